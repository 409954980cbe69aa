// `panelhost serve`: the live panel in a browser (docs/live-panel.md).
#if !defined(_WIN32)
#include <sys/resource.h>
#endif
#include <CLI/CLI.hpp>

#include <algorithm>
#include <iostream>
#include <string>
#include <vector>

#include "front_ends.h"
#include "lan_access.h"
#include "serve_stops.h"
#include "server.h"
#include "udp_socket.h"

void AddServeOptions(CLI::App& serve, ServeRequest& request) {
    web::ServeOptions& options = request.options;
    // The validators' descriptions stay empty: CLI11 would add them to the value's name in --help
    // (--bind ADDR:ADDR).
    serve
        .add_option("--port", options.port,
                    "port to listen on, 0 to 65535 (default 8080; 0: any free port)")
        ->type_name("N")
        ->check(CLI::Range(0, 65535).description(""));
    serve
        .add_option("--bind", options.bind,
                    "address to listen on (default 127.0.0.1, this machine only); any other "
                    "address asks for "
                    "an access token, printed in the page's address")
        ->type_name("ADDR")
        ->check(CLI::Validator(
            [](const std::string& v) {
                return v == "localhost" || platform::IsNumericAddress(v)
                           ? std::string()
                           : "an IPv4 or IPv6 address (127.0.0.1, 0.0.0.0, ::1), "
                             "found \"" +
                                 v + "\"";
            },
            ""));
    auto* no_token = serve.add_flag(
        "--no-token", options.token_waived,
        "listen beyond this machine without an access token (anyone who reaches the port can fly "
        "the panel and write in the simulation's folder)");
    auto* token =
        serve
            .add_option("--token", options.token,
                        "the access token (default: the one kept in the simulation's folder, "
                        "panel-token, made at the first start)")
            ->type_name("T")
            ->excludes(no_token)
            ->check(CLI::Validator(
                [](const std::string& v) {
                    return web::IsValidToken(v)
                               ? std::string()
                               : "8 to 128 letters, digits, '-' or '_', found \"" + v + "\"";
                },
                ""));
    serve
        .add_flag("--new-token", request.new_token,
                  "replace the token kept in the simulation's folder with a new one")
        ->excludes(token);
    serve
        .add_option("--max-viewers", options.max_streams,
                    "update streams (browsers watching) open at once, 1 to 1000 (default 128)")
        ->type_name("N")
        ->check(CLI::Range(1, 1000).description(""));
}

namespace {

// Where the panel can be opened: beyond this machine every address by IP (a tablet may not resolve
// this machine's name), the first as a QR code for the tablet's camera.
void PrintAddresses(const web::PanelServer& server, const web::ServeOptions& serve) {
    if (web::IsLoopbackName(serve.bind)) {
        std::cout << "Skelvan live panel: " << server.Url() << std::endl;
        return;
    }
    const std::vector<std::string> urls =
        web::ReachableUrls(serve.bind, server.port(), server.token());
    for (size_t i = 0; i < urls.size(); ++i)
        std::cout << (i == 0 ? "Skelvan live panel: " : "                 or ") << urls[i] << "\n";
    if (!urls.empty()) {
        const std::vector<std::string> code = web::QrLines(urls.front());
        for (const std::string& line : code) std::cout << line << "\n";
        if (code.empty())
            std::cout << "(no QR code in this build: type the address on the tablet)\n";
    }
    std::cout << std::flush;
}

// Every viewer and connection holds a descriptor: room for as many as the limits let in (viewers,
// and other connections up to their cap plus the free viewer places), as far as the system allows.
void MakeRoomForConnections(const web::ServeOptions& serve) {
#if defined(_WIN32)
    (void)serve;  // sockets are not counted against a descriptor limit there
#else
    rlimit limit{};
    if (getrlimit(RLIMIT_NOFILE, &limit) != 0) return;
    const rlim_t wanted =
        static_cast<rlim_t>(serve.max_streams) + static_cast<rlim_t>(serve.max_connections) + 64;
    if (limit.rlim_cur >= wanted) return;
    limit.rlim_cur = limit.rlim_max == RLIM_INFINITY ? wanted : std::min(wanted, limit.rlim_max);
    setrlimit(RLIMIT_NOFILE, &limit);
#endif
}

}  // namespace

int ServeFrontEnd(const host::LaunchOptions& launch, const ServeRequest& request) {
    web::ServeOptions serve = request.options;
    MakeRoomForConnections(serve);
    // Before the host's and the server's threads start (serve_stops.h).
    ServeStops stops;

    std::string error;
    std::string warning;
    auto h = host::StartHost(launch, nullptr, &error, &warning);
    if (!h) {
        std::cerr << "panelhost: " << error << "\n";
        return 1;
    }
    if (!warning.empty()) std::cerr << "panelhost: " << warning << "\n";
    // Beyond this machine the token stays the same across starts, so a tablet set up once keeps
    // working; --new-token replaces it (say, after it was shared by mistake).
    const bool token_needed = !web::IsLoopbackName(serve.bind) && !serve.token_waived;
    if (serve.token.empty() && (token_needed || request.new_token)) {
        const std::string kept = web::KeptToken(launch.root, request.new_token, &error);
        if (kept.empty()) {
            std::cerr << "panelhost: " << error << "\n";
            return 1;
        }
        if (token_needed) serve.token = kept;
    }
    web::PanelServer server(std::move(h), serve);
    if (!server.Bind(&error)) {
        std::cerr << "panelhost: " << error << "\n";
        return 1;
    }
    PrintAddresses(server, serve);
    if (!web::IsLoopbackName(serve.bind) && serve.token_waived)
        std::cout << "warning: listening on " << serve.bind << " without an access token"
                  << std::endl;

    const std::string stopped_by = stops.Run([&] { server.Run(); }, [&] { server.Stop(); });
    if (stopped_by.empty()) {
        std::cerr << "panelhost: the server stopped by itself\n";
        return 1;
    }
    std::cout << "panelhost: stopped (" << stopped_by << ")" << std::endl;
    return 0;
}
