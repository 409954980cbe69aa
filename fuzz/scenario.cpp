// Scenario files: the input is a scenario file, run as `panelhost run` runs one, with the build's
// two modules and in a fresh simulation folder.
#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <sstream>
#include <string>

#include "fuzz_support.h"
#include "scenario.h"

extern "C" int LLVMFuzzerInitialize(int*, char***) {
    fuzz::SetUpProcess();
    return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    const std::string_view text(reinterpret_cast<const char*>(data), size);
    // "@module path/to/lib.so" loads any library the file names: the file's author is trusted with
    // that, the fuzzer is not.
    bool affordable = true;
    fuzz::ForEachLine(text, 1 << 20, [&](std::string_view line) {
        const size_t start = line.find_first_not_of(" \t\r");
        if (start == std::string_view::npos) return;
        line.remove_prefix(start);
        if (line.starts_with("@module") && line.find('/') != std::string_view::npos)
            affordable = false;
        if (line.starts_with("{") && !fuzz::Affordable(line)) affordable = false;
    });
    if (!affordable) return 0;

    host::ScratchFolder folder;
    if (!folder.Make("panelhost-fuzz")) std::abort();
    const std::string path = folder.path() + "/fuzz.scn";
    {
        std::ofstream out(path, std::ios::binary);
        out.write(text.data(), static_cast<std::streamsize>(text.size()));
    }
    std::ostringstream report;
    (void)host::RunScenarioFile(path, fuzz::DefaultLaunch(""), report);
    if (std::getenv("FUZZ_SHOW") != nullptr) std::fputs(report.str().c_str(), stderr);
    return 0;
}
