// The stop requests of `panelhost serve`: on Linux SIGINT, SIGTERM and SIGHUP, taken by the
// waiting thread alone (serve_stops.cpp); on Windows the console's Ctrl+C, Ctrl+Break and close
// events (serve_stops_windows.cpp, chosen by CMake). Either way the server is stopped from the
// waiting thread and the host shuts down the normal way, so the engine hours are saved.
#pragma once

#include <functional>
#include <string>

class ServeStops {
public:
    // Made before any other thread starts: on Linux the threads started later inherit the blocked
    // stop signals, and a peer that closes its connection raises no SIGPIPE.
    ServeStops();
    ~ServeStops();
    ServeStops(const ServeStops&) = delete;
    ServeStops& operator=(const ServeStops&) = delete;

    // Runs `serve` on a thread of its own until a stop request comes, then calls `stop` and waits
    // for `serve` to return. The request's name ("interrupt", "terminate", "hangup", "break"), or
    // empty when `serve` returned by itself.
    std::string Run(const std::function<void()>& serve, const std::function<void()>& stop);
};
