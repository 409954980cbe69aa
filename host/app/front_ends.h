// The front ends of panelhost. main.cpp parses the command line (one sub-command per front end)
// and calls the front end's function here; a front end in a file of its own in this folder
// defines it. Each returns the exit status.
#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <vector>

#include "launch.h"
#include "server.h"

namespace CLI {
class App;
}

// `panelhost console`: JSON commands on stdin, one answer a line on stdout.
int ConsoleFrontEnd(const host::LaunchOptions& launch);

// `panelhost run FILE...`: scenario files, each with a fresh host; stops at the first failure.
int RunFrontEnd(const host::LaunchOptions& launch, const std::vector<std::string>& files);

// `panelhost inspect MODULE`: a module's Linkage and records as JSON.
int InspectFrontEnd(const host::LaunchOptions& launch, const std::string& module);

// `panelhost serve`: the live panel over HTTP, and its options.
struct ServeRequest {
    web::ServeOptions options;
    bool new_token = false;  // replace the token kept in the simulation's folder
};
void AddServeOptions(CLI::App& serve, ServeRequest& request);
int ServeFrontEnd(const host::LaunchOptions& launch, const ServeRequest& request);

// `panelhost render`: a PNG of a window or an instance.
struct RenderRequest {
    std::string out;                 // the PNG file
    std::optional<uint32_t> window;  // default: the main panel
    std::string instance;            // one instance alone instead of a window
    double scale = 1;
    uint64_t updates = 1;  // host updates before drawing
};
int RenderFrontEnd(const host::LaunchOptions& launch, const RenderRequest& request);
