// Scenario files: control API commands one a line, plus expectations (docs/scenarios.md).
#pragma once

#include <functional>
#include <ostream>
#include <string>

#include "launch.h"

namespace host {

// Runs one file with a fresh host. Prints a line per file to `out`; on the first failed
// expectation or command, prints file, line, expected and found and returns false.
// `stop_requested` is asked before each line; when it says yes the run ends there, the host shut
// down the normal way, and the file counts as not passed.
bool RunScenarioFile(const std::string& path, const LaunchOptions& options, std::ostream& out,
                     const std::function<bool()>& stop_requested = {});

}  // namespace host
