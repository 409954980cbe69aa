// SIGINT, SIGTERM and SIGHUP as requests to stop, for the front ends that read their input on the
// main thread (console, run). The signals are blocked and read from a signalfd, so a stop is
// handled between two commands on the main thread: the host then shuts down the normal way
// (every gauge killed, last installed first, so the engine hours are saved).
#pragma once

class StopSignals {
public:
    StopSignals();  // blocks the three signals; threads started later inherit the mask
    ~StopSignals();
    StopSignals(const StopSignals&) = delete;
    StopSignals& operator=(const StopSignals&) = delete;

    // Readable (poll) when a stop signal is pending; -1 if none could be made.
    int fd() const { return fd_; }
    // The pending stop signal, taken; 0 when none is pending. Never waits.
    int Take();

private:
    int fd_ = -1;
};

// "interrupt", "terminate", "hangup".
const char* StopSignalName(int signal_number);
