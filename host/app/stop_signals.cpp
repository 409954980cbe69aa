#include "stop_signals.h"

#include <poll.h>
#include <signal.h>
#include <sys/signalfd.h>
#include <unistd.h>

#include <cerrno>

sigset_t StopSignalSet() {
    sigset_t set;
    sigemptyset(&set);
    sigaddset(&set, SIGINT);
    sigaddset(&set, SIGTERM);
    sigaddset(&set, SIGHUP);  // the terminal it was started from closed
    return set;
}

StopSignals::StopSignals() {
    const sigset_t set = StopSignalSet();
    pthread_sigmask(SIG_BLOCK, &set, nullptr);
    fd_ = signalfd(-1, &set, SFD_NONBLOCK | SFD_CLOEXEC);
}

StopSignals::~StopSignals() {
    if (fd_ >= 0) close(fd_);
    // The signals stay blocked: one that comes while the process ends must not cut the shutdown.
}

int StopSignals::Take() {
    signalfd_siginfo info{};
    if (fd_ >= 0 && read(fd_, &info, sizeof info) == static_cast<ssize_t>(sizeof info))
        return static_cast<int>(info.ssi_signo);
    return 0;
}

long StopSignals::ReadInput(char* buffer, size_t size) {
    // poll and read, not std::getline, so that a stop signal is seen while the console waits.
    for (;;) {
        pollfd fds[2] = {{.fd = 0, .events = POLLIN, .revents = 0},
                         {.fd = fd_, .events = POLLIN, .revents = 0}};
        if (poll(fds, fd_ >= 0 ? 2 : 1, -1) < 0) {
            if (errno == EINTR) continue;
            return -1;
        }
        if (fds[1].revents != 0) return 0;
        const ssize_t n = read(0, buffer, size);
        if (n < 0 && (errno == EINTR || errno == EAGAIN)) continue;
        return n;
    }
}

const char* StopSignalName(int signal_number) {
    switch (signal_number) {
        case SIGINT:
            return "interrupt";
        case SIGTERM:
            return "terminate";
        case SIGHUP:
            return "hangup";
        default:
            return "signal";
    }
}
