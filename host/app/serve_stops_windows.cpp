// ServeStops on Windows, chosen by CMake in place of serve_stops.cpp. The console sends its control
// events on a thread of their own: the handler notes the event and wakes the waiting thread, which
// stops the server. A close, logoff or shutdown event ends the process as soon as the handler
// returns, so the handler waits (up to the few seconds Windows allows) until the host has shut
// down and the engine hours are saved.
#include "serve_stops.h"

#include "windows_api.h"

#include <atomic>
#include <thread>

namespace {

std::atomic<DWORD> pending{~DWORD(0)};
HANDLE wake = nullptr;      // set by an event, or by serve returning by itself
HANDLE finished = nullptr;  // set when the server has stopped and the host shut down

BOOL WINAPI OnConsoleEvent(DWORD event) {
    DWORD none = ~DWORD(0);
    pending.compare_exchange_strong(none, event);
    if (wake != nullptr) SetEvent(wake);
    if (event != CTRL_C_EVENT && event != CTRL_BREAK_EVENT && finished != nullptr)
        WaitForSingleObject(finished, 4500);
    return TRUE;
}

}  // namespace

ServeStops::ServeStops() {
    wake = CreateEventA(nullptr, TRUE, FALSE, nullptr);
    finished = CreateEventA(nullptr, TRUE, FALSE, nullptr);
    SetConsoleCtrlHandler(OnConsoleEvent, TRUE);
}

// The handler stays: an event that comes while the process ends must not cut the shutdown short.
ServeStops::~ServeStops() {
    if (finished != nullptr) SetEvent(finished);
}

std::string ServeStops::Run(const std::function<void()>& serve, const std::function<void()>& stop) {
    std::thread serving([&] {
        serve();
        SetEvent(wake);  // returned by itself, or after the stop below
    });
    WaitForSingleObject(wake, INFINITE);
    const DWORD event = pending.load();  // before the stop, after which serve returns too
    stop();
    serving.join();
    if (event == ~DWORD(0)) return "";
    return event == CTRL_C_EVENT ? "interrupt" : event == CTRL_BREAK_EVENT ? "break" : "terminate";
}
