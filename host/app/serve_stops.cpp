#include "serve_stops.h"

#include <pthread.h>
#include <signal.h>

#include <atomic>
#include <thread>

namespace {

sigset_t StopSet() {
    sigset_t set;
    sigemptyset(&set);
    sigaddset(&set, SIGINT);
    sigaddset(&set, SIGTERM);
    sigaddset(&set, SIGHUP);  // the terminal it was started from closed
    return set;
}

}  // namespace

// SIGINT, SIGTERM and SIGHUP are taken by the waiting thread alone (sigwait below), so the server's
// and the host's threads, which inherit the mask, are never interrupted by them. A peer that closes
// its connection must not kill the process either.
ServeStops::ServeStops() {
    signal(SIGPIPE, SIG_IGN);
    const sigset_t set = StopSet();
    pthread_sigmask(SIG_BLOCK, &set, nullptr);
}

ServeStops::~ServeStops() = default;

std::string ServeStops::Run(const std::function<void()>& serve, const std::function<void()>& stop) {
    const sigset_t set = StopSet();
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
    switch (signal_number) {
        case SIGINT:
            return "interrupt";
        case SIGHUP:
            return "hangup";
        default:
            return "terminate";
    }
}
