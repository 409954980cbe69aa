// The JSON front ends: `console`, `run` and `inspect`.
#include <algorithm>
#include <filesystem>
#include <iostream>
#include <string>
#include <vector>

#include "control_api.h"
#include "front_ends.h"
#include "host_json.h"
#include "inspect.h"
#include "scenario.h"
#include "stop_signals.h"

namespace {

// One answer a line. Nothing a command does may end the session without an answer: the host's
// shutdown (the hours saved) must still come.
std::string Answer(host::ControlApi& api, std::string_view line) {
    try {
        return api.HandleLine(line);
    } catch (const std::exception& e) {
        return host::JsonText(
            {{"ok", false}, {"error", std::string("command failed: ") + e.what()}});
    }
}

// A command line longer than this is no command (the HTTP API takes 64 KiB): it is answered with an
// error when it ends, and its bytes are not kept meanwhile.
constexpr size_t kLongestLine = size_t{16} << 20;

}  // namespace

int ConsoleFrontEnd(const host::LaunchOptions& launch) {
    StopSignals stop;
    std::string error;
    std::string warning;
    auto h = host::StartHost(launch, nullptr, &error, &warning);
    if (!h) {
        std::cerr << "panelhost: " << error << "\n";
        return 1;
    }
    if (!warning.empty()) std::cerr << "panelhost: " << warning << "\n";
    host::ControlApi api(*h);
    auto handle = [&](std::string_view line) {
        if (line.find_first_not_of(" \t\r") == std::string_view::npos) return;
        std::cout << Answer(api, line) << std::endl;
    };
    // stdin is read through StopSignals, not std::getline, so that a stop is seen while the
    // console waits for a line.
    std::string pending;
    size_t scanned = 0;     // the bytes of `pending` known to hold no line end: never read twice
    bool overlong = false;  // the line coming is past kLongestLine: dropped up to its end
    const auto too_long = [] {
        std::cout << host::JsonText({{"ok", false},
                                     {"error", "the line is longer than " +
                                                   std::to_string(kLongestLine >> 20) +
                                                   " MiB: no command is"}})
                  << std::endl;
    };
    int signal_number = 0;
    for (;;) {
        char buffer[65536];
        const long n = stop.ReadInput(buffer, sizeof buffer);
        if (n <= 0) {
            signal_number = stop.Take();
            break;
        }
        pending.append(buffer, static_cast<size_t>(n));
        size_t start = 0;
        for (size_t end; (end = pending.find('\n', std::max(start, scanned))) != std::string::npos;
             start = end + 1) {
            if (overlong)
                too_long();
            else
                handle(std::string_view(pending).substr(start, end - start));
            overlong = false;
        }
        pending.erase(0, start);
        scanned = pending.size();
        if (pending.size() > kLongestLine) {
            overlong = true;
            pending.clear();
            scanned = 0;
        }
    }
    if (signal_number == 0 && overlong) too_long();
    if (signal_number == 0 && !overlong) handle(pending);  // a last line without a line end
    h.reset();  // every gauge killed, last installed first: the engine hours are saved
    if (signal_number != 0)
        std::cerr << "panelhost: stopped (" << StopSignalName(signal_number) << ")\n";
    return 0;
}

int RunFrontEnd(const host::LaunchOptions& launch, const std::vector<std::string>& files) {
    StopSignals stop;
    int signal_number = 0;
    auto stop_requested = [&] {
        if (signal_number == 0) signal_number = stop.Take();
        return signal_number != 0;
    };
    for (const std::string& file : files) {
        const bool passed = host::RunScenarioFile(std::filesystem::absolute(file).string(), launch,
                                                  std::cout, stop_requested);
        if (signal_number != 0) {
            std::cerr << "panelhost: stopped (" << StopSignalName(signal_number) << ")\n";
            return 1;
        }
        if (!passed) return 1;
    }
    return 0;
}

int InspectFrontEnd(const host::LaunchOptions& launch, const std::string& module) {
    std::string path = module;
    // A bare name is a build module's; a folder (with '/', or a backslash on Windows) or an
    // extension makes it a file.
    const std::filesystem::path given(module);
    if (!given.has_parent_path() && !given.has_extension()) {
        path = host::FindModuleFile(module, launch);
        if (path.empty()) {
            std::cerr << "panelhost: no module named " << module
                      << " in the build (give its path)\n";
            return 1;
        }
    }
    std::string error;
    auto loaded = host::LoadedModule::Load(std::filesystem::absolute(path).string(),
                                           host::Host::ServiceTable(), &error);
    if (!loaded) {
        std::cerr << "panelhost: " << error << "\n";
        return 1;
    }
    std::cout << host::OrderedJsonText(host::InspectModule(*loaded), 2) << "\n";
    return 0;
}
