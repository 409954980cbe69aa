#include "serve_stops.h"

#include <pthread.h>
#include <signal.h>

#include <atomic>
#include <thread>

#include "stop_signals.h"

// SIGINT, SIGTERM and SIGHUP are taken by the waiting thread alone (sigwait below), so the server's
// and the host's threads, which inherit the mask, are never interrupted by them. A peer that closes
// its connection must not kill the process either.
ServeStops::ServeStops() {
    signal(SIGPIPE, SIG_IGN);
    const sigset_t set = StopSignalSet();
    pthread_sigmask(SIG_BLOCK, &set, nullptr);
}

ServeStops::~ServeStops() = default;

std::string ServeStops::Run(const std::function<void()>& serve, const std::function<void()>& stop) {
    const sigset_t set = StopSignalSet();
    const pthread_t waiting_thread = pthread_self();
    std::atomic<bool> finished_alone{false};
    std::thread serving([&] {
        serve();
        finished_alone = true;
        pthread_kill(waiting_thread, SIGTERM);  // wakes sigwait below if serve returned by itself
    });
    int signal_number = 0;
    sigwait(&set, &signal_number);
    const bool alone = finished_alone.load();  // before the stop, after which serve returns too
    stop();
    serving.join();
    if (alone) return "";
    return StopSignalName(signal_number);
}
