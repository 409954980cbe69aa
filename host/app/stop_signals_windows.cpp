// StopSignals on Windows, chosen by CMake in place of stop_signals.cpp. Windows has no SIGTERM or
// SIGHUP to block; its console sends control events on a thread of their own instead. The handler
// notes the event and cancels the main thread's waiting read of standard input, so the front end
// stops between two commands as on Linux. A close, logoff or shutdown event ends the process as
// soon as the handler returns: it waits (up to the few seconds Windows allows) until the front end
// has shut the host down and the engine hours are saved.
#include "stop_signals.h"

#include "windows_api.h"

#include <atomic>
#include <csignal>

namespace {

// Windows has these two; the third stands for a close, logoff or shutdown.
constexpr int kInterrupt = SIGINT;
constexpr int kBreak = SIGBREAK;
constexpr int kTerminate = SIGTERM;

std::atomic<int> pending{0};
std::atomic<HANDLE> reading_thread{nullptr};
HANDLE finished = nullptr;  // set when the front end is done with its shutdown

BOOL WINAPI OnConsoleEvent(DWORD event) {
    const int code = event == CTRL_C_EVENT       ? kInterrupt
                     : event == CTRL_BREAK_EVENT ? kBreak
                                                 : kTerminate;
    int none = 0;
    pending.compare_exchange_strong(none, code);
    if (HANDLE thread = reading_thread.load()) CancelSynchronousIo(thread);
    if (code == kTerminate && finished != nullptr) WaitForSingleObject(finished, 4500);
    return TRUE;
}

}  // namespace

StopSignals::StopSignals() {
    HANDLE thread = nullptr;
    DuplicateHandle(GetCurrentProcess(), GetCurrentThread(), GetCurrentProcess(), &thread, 0, FALSE,
                    DUPLICATE_SAME_ACCESS);
    reading_thread = thread;
    finished = CreateEventA(nullptr, TRUE, FALSE, nullptr);
    SetConsoleCtrlHandler(OnConsoleEvent, TRUE);
}

StopSignals::~StopSignals() {
    // The handler stays: an event that comes while the process ends must not cut the shutdown.
    if (HANDLE thread = reading_thread.exchange(nullptr)) CloseHandle(thread);
    if (finished != nullptr) SetEvent(finished);
}

int StopSignals::Take() { return pending.exchange(0); }

long StopSignals::ReadInput(char* buffer, size_t size) {
    // An event between this look and the read finds no read to cancel: the read then ends with
    // the next input, which is not handled (the stop comes first).
    if (pending.load() != 0) return 0;
    DWORD n = 0;
    const DWORD ask = size > 65536 ? 65536 : static_cast<DWORD>(size);
    if (ReadFile(GetStdHandle(STD_INPUT_HANDLE), buffer, ask, &n, nullptr))
        return pending.load() != 0 ? 0 : static_cast<long>(n);
    const DWORD error = GetLastError();
    if (error == ERROR_BROKEN_PIPE || error == ERROR_HANDLE_EOF || error == ERROR_OPERATION_ABORTED)
        return 0;  // the input's end, or a stop that cancelled the read
    return -1;
}

const char* StopSignalName(int signal_number) {
    switch (signal_number) {
        case kInterrupt:
            return "interrupt";
        case kBreak:
            return "break";
        case kTerminate:
            return "terminate";
        default:
            return "signal";
    }
}
