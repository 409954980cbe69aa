// `panelhost serve` in a build without the live panel (Windows: Debian has no cpp-httplib or Cairo
// for MinGW). CMake compiles this file in place of serve.cpp. The sub-command stays, so that it
// answers with the reason instead of "unknown command", whatever options it is given.
#include <CLI/CLI.hpp>

#include <iostream>

#include "front_ends.h"

void AddServeOptions(CLI::App& serve, ServeRequest&) {
    serve.description("not in this build: the live panel needs cpp-httplib and Cairo");
    // Whatever follows is the refused command's: kept here, not handed to the host's options.
    serve.fallthrough(false);
    serve.allow_extras();
}

int ServeFrontEnd(const host::LaunchOptions&, const ServeRequest&) {
    std::cerr << "panelhost: serve is not in this build (no live panel without cpp-httplib and "
                 "Cairo); this build has console, run and inspect\n";
    return 1;
}
