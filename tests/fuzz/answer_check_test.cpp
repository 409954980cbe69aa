// The console target's reading of an answer (fuzz::IsOkAnswer), which stands in for a JSON
// parser: it must take what the host writes and refuse what a parser refuses, or the target's
// check of every answer would pass anything.
#include <gtest/gtest.h>

#include <nlohmann/json.hpp>

#include "fuzz_support.h"

namespace {

using nlohmann::json;

TEST(AnswerCheckTest, TakesAnOkMemberOfTheTopObjectOnly) {
    const struct {
        const char* text;
        bool ok;
    } cases[] = {
        {R"({"ok":true})", true},
        {R"( { "active" : [ 1 , -2.5e+3 , 0 ] , "ok" : false } )", true},
        {R"({"a":{"b":[{}]},"ok":true,"z":"\"ok\""})", true},
        {R"({"ok":null})", false},
        {R"({"ok":"true"})", false},
        {R"({"ok":1})", false},
        {R"({"nested":{"ok":true}})", false},
        {R"([{"ok":true}])", false},
        {R"({"o\u006b":true})", false},  // the name is matched as written
        {R"({})", false},
        {"", false},
    };
    for (const auto& c : cases) EXPECT_EQ(fuzz::IsOkAnswer(c.text), c.ok) << c.text;
}

// Each text is an answer with one flaw that a JSON parser refuses; the same text without it is
// taken.
TEST(AnswerCheckTest, RefusesWhatIsNotJson) {
    const char* const flaws[] = {
        R"({"ok":true,})",
        R"({"ok":true}})",
        R"({"ok":true} x)",
        R"({"ok":true)",
        R"({"ok":true,"a":[1,]})",
        R"({"ok":true,"a":[1 2]})",
        R"({"ok":true "a":1})",
        R"({"ok":true,"a":01})",
        R"({"ok":true,"a":1.})",
        R"({"ok":true,"a":.5})",
        R"({"ok":true,"a":1e})",
        R"({"ok":true,"a":+1})",
        R"({"ok":true,"a":-})",
        R"({"ok":true,"a":NaN})",
        R"({"ok":true,"a":tru})",
        R"({"ok":true,"a":nul})",
        R"({"ok":true,a:1})",
        R"({"ok":true,"a":'x'})",
        R"({"ok":true,"a":"\x"})",
        R"({"ok":true,"a":"\u12g4"})",
        R"({"ok":true,"a":"\ud800"})",        // a high surrogate alone
        R"({"ok":true,"a":"\udc00"})",        // a low surrogate alone
        R"({"ok":true,"a":"\ud800\u0041"})",  // followed by no low one
        "{\"ok\":true,\"a\":\"\x01\"}",       // a control character
        "{\"ok\":true,\"a\":\"\x80\"}",       // a continuation byte alone
        "{\"ok\":true,\"a\":\"\xc3\"}",       // a sequence cut short
        "{\"ok\":true,\"a\":\"\xc0\xaf\"}",   // an overlong form
        "{\"ok\":true,\"a\":\"\xe0\x80\xaf\"}",
        "{\"ok\":true,\"a\":\"\xed\xa0\x80\"}",      // a surrogate in UTF-8
        "{\"ok\":true,\"a\":\"\xf4\x90\x80\x80\"}",  // beyond U+10FFFF
        "{\"ok\":true,\"a\":\"\xff\"}",
        "{\"ok\":true,\"a\":\"x",
    };
    for (const char* text : flaws) {
        EXPECT_FALSE(json::accept(text)) << "not a flaw for the parser either: " << text;
        EXPECT_FALSE(fuzz::IsOkAnswer(text)) << text;
    }
    const char* const sound[] = {
        R"({"ok":true,"a":[1,2],"b":0.5,"c":-0,"d":1E-7,"e":null,"f":false})",
        R"({"ok":true,"a":"\"\\\/\b\f\n\r\t\u00e9\ud83d\ude00"})",
        "{\"ok\":true,\"a\":\"\xc3\xa9\xe2\x82\xac\xf0\x9f\x98\x80\xef\xbf\xbd\xf4\x8f\xbf\xbf\"}",
    };
    for (const char* text : sound) {
        EXPECT_TRUE(json::accept(text)) << text;
        EXPECT_TRUE(fuzz::IsOkAnswer(text)) << text;
    }
}

// What the host writes: values of every kind and text that is not UTF-8 (written as U+FFFD).
TEST(AnswerCheckTest, TakesWhatTheHostWrites) {
    json answer = {{"ok", false},
                   {"error", std::string("not JSON: last read: '\xff\xfe\x01\"'")},
                   {"values", {1e300, -1e-300, 0, -7, 18446744073709551615ull, nullptr, true}},
                   {"nested", {{"a", json::array({json::object(), json::array()})}}}};
    const std::string text = answer.dump(-1, ' ', false, json::error_handler_t::replace);
    EXPECT_TRUE(fuzz::IsOkAnswer(text)) << text;
    // Deep, but no deeper than a parser takes.
    const std::string deep =
        R"({"ok":true,"a":)" + std::string(400, '[') + std::string(400, ']') + "}";
    EXPECT_TRUE(fuzz::IsOkAnswer(deep));
}

}  // namespace
