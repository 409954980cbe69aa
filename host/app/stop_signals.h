// SIGINT, SIGTERM and SIGHUP as requests to stop, for the front ends that read their input on the
// main thread (console, run). The signals are blocked and read from a signalfd, so a stop is
// handled between two commands on the main thread: the host then shuts down the normal way
// (every gauge killed, last installed first, so the engine hours are saved). On Windows
// (stop_signals_windows.cpp, chosen by CMake) the console's Ctrl+C, Ctrl+Break and close events
// are the stop requests.
#pragma once

#include <cstddef>

#if !defined(_WIN32)
#include <signal.h>
#endif

class StopSignals {
public:
    StopSignals();  // blocks the three signals; threads started later inherit the mask
    ~StopSignals();
    StopSignals(const StopSignals&) = delete;
    StopSignals& operator=(const StopSignals&) = delete;

    // Reads what standard input has, waiting until it has something, ends, or a stop request
    // comes: the number of bytes, 0 at the end of the input or at a stop request (Take() tells
    // which), -1 on an error.
    long ReadInput(char* buffer, size_t size);
    // The pending stop signal, taken; 0 when none is pending. Never waits.
    int Take();

private:
    int fd_ = -1;  // the signalfd; -1 if none could be made (unused on Windows)
};

// "interrupt", "terminate", "hangup".
const char* StopSignalName(int signal_number);

#if !defined(_WIN32)
// The three signals that ask a front end to stop (`serve` waits for them too).
sigset_t StopSignalSet();
#endif
