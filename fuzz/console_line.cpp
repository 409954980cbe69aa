// The console: each line of the input goes to ControlApi::HandleLine of a host with the build's two
// modules and the default panel, as `panelhost console` reads stdin. Every answer must be one
// line of valid JSON with a boolean "ok". One host serves the whole run, reset before each input.
#include <cstdio>
#include <cstdlib>
#include <memory>
#include <string>

#include "control_api.h"
#include "fuzz_support.h"

namespace {

void CheckAnswer(std::string_view line, const std::string& answer) {
    if (std::getenv("FUZZ_SHOW") != nullptr) std::fprintf(stderr, "%s\n", answer.c_str());
    if (answer.find('\n') == std::string::npos && fuzz::IsOkAnswer(answer)) return;
    std::fprintf(stderr, "line: %.*s\nanswer is not one line of JSON with \"ok\": %s\n",
                 static_cast<int>(line.size()), line.data(), answer.c_str());
    std::abort();
}

// Made once, gone at exit (the host shut down, its folder removed).
std::unique_ptr<fuzz::FuzzHost> console_host;
std::unique_ptr<host::ControlApi> api;

}  // namespace

// The bitmaps are decoded here, once, rather than in the first input that draws (seconds under the
// sanitizers, which the fuzzer would count against that input).
extern "C" int LLVMFuzzerInitialize(int*, char***) {
    fuzz::SetUpProcess();
    console_host = std::make_unique<fuzz::FuzzHost>();
    api = std::make_unique<host::ControlApi>(console_host->get());
    api->HandleLine(R"({"cmd":"display"})");
    api->HandleLine(R"({"cmd":"window","id":10101,"shown":true})");
    api->HandleLine(R"({"cmd":"display","window":10101})");
    return 0;
}

// Commands an input runs: enough for a sequence to build on itself (the seeds have up to nine), and
// few enough that libFuzzer's inputs, which grow towards its length limit over a run, stay cheap.
constexpr int kMostLines = 16;

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    console_host->Reset();
    const std::string_view text(reinterpret_cast<const char*>(data), size);
    fuzz::ForEachLine(text, kMostLines, [&](std::string_view line) {
        if (fuzz::Affordable(line, console_host->get())) CheckAnswer(line, api->HandleLine(line));
    });
    return 0;
}
