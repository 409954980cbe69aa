// The console: each line of the input goes to ControlApi::HandleLine of a host with the build's two
// modules and the default panel, as `panelhost console` reads stdin. Every answer must be one
// line of valid JSON with a boolean "ok". One host serves the whole run, reset before each input.
#include <cstdio>
#include <cstdlib>
#include <memory>
#include <string>

#include <nlohmann/json.hpp>

#include "control_api.h"
#include "fuzz_support.h"

namespace {

using nlohmann::json;

// Reads an answer without building it: whether it is one JSON object with a boolean "ok" among
// its own members. (Building every answer's tree again, the whole tables of "display" and "help"
// among them, was a noticeable share of an input.)
class OkMember final : public nlohmann::json_sax<json> {
public:
    bool found() const { return ok_ && top_object_; }

    bool null() override { return Value(false); }
    bool boolean(bool) override { return Value(true); }
    bool number_integer(number_integer_t) override { return Value(false); }
    bool number_unsigned(number_unsigned_t) override { return Value(false); }
    bool number_float(number_float_t, const string_t&) override { return Value(false); }
    bool string(string_t&) override { return Value(false); }
    bool binary(binary_t&) override { return Value(false); }
    bool start_object(std::size_t) override {
        if (depth_ == 0) top_object_ = true;
        ok_key_ = false;
        ++depth_;
        return true;
    }
    bool key(string_t& name) override {
        ok_key_ = depth_ == 1 && name == "ok";
        return true;
    }
    bool end_object() override { return End(); }
    bool start_array(std::size_t) override {
        ok_key_ = false;
        ++depth_;
        return true;
    }
    bool end_array() override { return End(); }
    bool parse_error(std::size_t, const std::string&, const nlohmann::detail::exception&) override {
        return false;
    }

private:
    bool Value(bool boolean) {
        if (ok_key_ && boolean) ok_ = true;
        ok_key_ = false;
        return true;
    }
    bool End() {
        --depth_;
        return true;
    }
    int depth_ = 0;
    bool top_object_ = false;
    bool ok_key_ = false;
    bool ok_ = false;
};

void CheckAnswer(std::string_view line, const std::string& answer) {
    if (std::getenv("FUZZ_SHOW") != nullptr) std::fprintf(stderr, "%s\n", answer.c_str());
    OkMember ok;
    if (answer.find('\n') == std::string::npos && json::sax_parse(answer, &ok) && ok.found())
        return;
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
