// The console: each line of the input goes to ControlApi::HandleLine of a host with the build's two
// modules and the default panel, as `panelhost console` reads stdin. Every answer must be one
// line of valid JSON with a boolean "ok". One host serves the whole run, reset before each input.
#include <cstdio>
#include <cstdlib>
#include <string>

#include <nlohmann/json.hpp>

#include "control_api.h"
#include "fuzz_support.h"

namespace {

using nlohmann::json;

void CheckAnswer(std::string_view line, const std::string& answer) {
    if (std::getenv("FUZZ_SHOW") != nullptr) std::fprintf(stderr, "%s\n", answer.c_str());
    const json a = json::parse(answer, nullptr, false);
    if (a.is_object() && a.contains("ok") && a["ok"].is_boolean() &&
        answer.find('\n') == std::string::npos)
        return;
    std::fprintf(stderr, "line: %.*s\nanswer is not one line of JSON with \"ok\": %s\n",
                 static_cast<int>(line.size()), line.data(), answer.c_str());
    std::abort();
}

}  // namespace

extern "C" int LLVMFuzzerInitialize(int*, char***) {
    fuzz::KeepModulesLoaded();
    return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    static fuzz::FuzzHost host;
    static host::ControlApi api(host.get());
    host.Reset();
    const std::string_view text(reinterpret_cast<const char*>(data), size);
    fuzz::ForEachLine(text, 64, [&](std::string_view line) {
        if (fuzz::Affordable(line)) CheckAnswer(line, api.HandleLine(line));
    });
    return 0;
}
