// `panelhost serve`: the live panel in a browser (docs/live-panel.md).
#include <pthread.h>
#include <signal.h>
#include <CLI/CLI.hpp>

#include <atomic>
#include <iostream>
#include <string>
#include <thread>
#include <vector>

#include "front_ends.h"
#include "server.h"

void AddServeOptions(CLI::App& serve, web::ServeOptions& options) {
    serve.add_option("--port", options.port, "port to listen on (default 8080; 0: any free port)")
        ->check(CLI::Range(0, 65535));
    serve
        .add_option("--bind", options.bind,
                    "address to listen on (default 127.0.0.1, this machine only); any other "
                    "address asks for "
                    "an access token, printed in the page's address")
        ->type_name("ADDR")
        ->check(CLI::Validator(
            [](const std::string& v) {
                return v == "localhost" || web::IsAddress(v)
                           ? std::string()
                           : "an IPv4 or IPv6 address (127.0.0.1, 0.0.0.0, ::1), "
                             "found \"" +
                                 v + "\"";
            },
            "ADDR"));
    serve.add_flag(
        "--no-token", options.token_waived,
        "listen beyond this machine without an access token (anyone who reaches the port can fly "
        "the panel and write in the simulation's folder)");
}

int ServeFrontEnd(const host::LaunchOptions& launch, const web::ServeOptions& serve) {
    // SIGINT and SIGTERM are taken by this thread alone (sigwait below), so the server's and the
    // host's threads, which inherit the mask, are never interrupted by them. A peer that closes
    // its connection must not kill the process either.
    signal(SIGPIPE, SIG_IGN);
    sigset_t stop_signals;
    sigemptyset(&stop_signals);
    sigaddset(&stop_signals, SIGINT);
    sigaddset(&stop_signals, SIGTERM);
    pthread_sigmask(SIG_BLOCK, &stop_signals, nullptr);

    std::string error;
    std::string warning;
    auto h = host::StartHost(launch, nullptr, &error, &warning);
    if (!h) {
        std::cerr << "panelhost: " << error << "\n";
        return 1;
    }
    if (!warning.empty()) std::cerr << "panelhost: " << warning << "\n";
    web::PanelServer server(std::move(h), serve);
    if (!server.Bind(&error)) {
        std::cerr << "panelhost: " << error << "\n";
        return 1;
    }
    std::cout << "Skelvan live panel: " << server.Url() << std::endl;
    if (!web::IsLoopbackName(serve.bind) && serve.token_waived)
        std::cout << "warning: listening on " << serve.bind << " without an access token"
                  << std::endl;

    const pthread_t main_thread = pthread_self();
    std::atomic<bool> finished_alone{false};
    std::thread serving([&] {
        server.Run();
        finished_alone = true;
        pthread_kill(main_thread, SIGTERM);  // wakes sigwait below if the server stopped by itself
    });
    int signal_number = 0;
    sigwait(&stop_signals, &signal_number);
    const bool failed = finished_alone.load();
    server.Stop();
    serving.join();
    if (failed) {
        std::cerr << "panelhost: the server stopped by itself\n";
        return 1;
    }
    std::cout << "panelhost: stopped (" << (signal_number == SIGINT ? "interrupt" : "terminate")
              << ")" << std::endl;
    return 0;
}
