// Request framing on raw bytes: where a request ends, what is refused and with which status, and
// what waits for more bytes.
#include "http_framing.h"

#include <gtest/gtest.h>

#include <string>

namespace web {
namespace {

// Small limits, so that short inputs reach the refusals: a Content-Length of 65 or chunks
// totalling 0x40+1 bytes exceed max_body 64 (413), 300 header bytes exceed max_head 256 (431), and
// five header lines exceed four (431).
constexpr FramingLimits kLimits{.max_body = 64, .max_head = 256, .max_header_lines = 4};

struct Case {
    const char* what;
    std::string bytes;
    // A refusal's HTTP status; 0 covers both a request framed whole and one still waiting for
    // bytes.
    int status;         // 0: framed (or waiting)
    bool complete;      // framed whole
    // Left at 0, the expected length is the whole input; the pipelined case sets it to one 27-byte
    // GET out of 54 bytes.
    size_t length = 0;  // of the first request, when complete
};

TEST(HttpFraming, RawRequestsToStatuses) {
    const std::string get = "GET / HTTP/1.1\r\nHost: x\r\n\r\n";
    // The NUL case gives its length, 29, explicitly, because a char literal would end the string
    // at the \0. The chunked refusals show that the body limit is checked on chunk sizes as they
    // are read, before the body has fully arrived.
    const Case cases[] = {
        {"a plain GET", get, 0, true},
        {"two pipelined: the first alone", get + get, 0, true, get.size()},
        {"a head still coming", "GET / HTTP/1.1\r\nHost: x\r\n", 0, false},
        {"nothing yet", "", 0, false},
        {"a body by length", "POST /api HTTP/1.1\r\nContent-Length: 3\r\n\r\nabc", 0, true},
        {"a body still coming", "POST /api HTTP/1.1\r\nContent-Length: 3\r\n\r\nab", 0, false},
        {"leading zeros in the length",
         "POST /api HTTP/1.1\r\nContent-Length: 00000000000000000003\r\n\r\nabc", 0, true},
        {"a chunked body",
         "POST /api HTTP/1.1\r\nTransfer-Encoding: chunked\r\n\r\n3\r\nabc\r\n0\r\n\r\n", 0, true},
        {"leading zeros in a chunk size",
         "POST /api HTTP/1.1\r\nTransfer-Encoding: chunked\r\n\r\n0000000003\r\nabc\r\n0\r\n\r\n",
         0, true},
        {"chunk extension and trailer",
         "POST /api HTTP/1.1\r\nTransfer-Encoding: chunked\r\n\r\n3;x=y\r\nabc\r\n0\r\nT: "
         "1\r\n\r\n",
         0, true},

        {"HTTP/1.0", "GET / HTTP/1.0\r\n\r\n", 0, true},
        {"HTTP/2 in plain text", "GET / HTTP/2.0\r\n\r\n", 505, false},
        {"not HTTP", "GET / FTP/1.0\r\n\r\n", 400, false},
        {"no target", "GET  HTTP/1.1\r\n\r\n", 400, false},
        {"a bad method", "G(T / HTTP/1.1\r\n\r\n", 400, false},
        {"a target too long", "GET /" + std::string(8200, 'a') + " HTTP/1.1\r\n\r\n", 431, false},
        {"a head too large", "GET / HTTP/1.1\r\nX: " + std::string(300, 'a') + "\r\n\r\n", 431,
         false},
        {"a head too large, still coming", "GET / HTTP/1.1\r\nX: " + std::string(300, 'a'), 431,
         false},
        {"too many header lines", "GET / HTTP/1.1\r\nA: 1\r\nB: 1\r\nC: 1\r\nD: 1\r\nE: 1\r\n\r\n",
         431, false},
        {"a line without a colon", "GET / HTTP/1.1\r\nHost x\r\n\r\n", 400, false},
        {"a continuation line", "GET / HTTP/1.1\r\nHost: x\r\n y\r\n\r\n", 400, false},
        {"a bare LF, at once", "GET / HTTP/1.1\nHost: x\n", 400, false},
        {"a bare LF inside the head", "GET / HTTP/1.1\r\nHost: x\n\r\n\r\n", 400, false},
        {"a NUL in a value", std::string("GET / HTTP/1.1\r\nHost: x\0y\r\n\r\n", 29), 400, false},
        {"an escape in a value", "GET / HTTP/1.1\r\nX: \x1b[2J\r\n\r\n", 400, false},
        {"a tab in a value is fine", "GET / HTTP/1.1\r\nX: a\tb\r\n\r\n", 0, true},
        {"two Host lines", "GET / HTTP/1.1\r\nHost: a\r\nHost: b\r\n\r\n", 400, false},
        {"two lengths", "POST / HTTP/1.1\r\nContent-Length: 1\r\nContent-Length: 1\r\n\r\na", 400,
         false},
        {"length and chunked",
         "POST / HTTP/1.1\r\nContent-Length: 1\r\nTransfer-Encoding: chunked\r\n\r\n", 400, false},
        {"a length that is no number", "POST / HTTP/1.1\r\nContent-Length: 1x\r\n\r\n", 400, false},
        {"a body too large", "POST / HTTP/1.1\r\nContent-Length: 65\r\n\r\n", 413, false},
        {"gzip", "POST / HTTP/1.1\r\nTransfer-Encoding: gzip\r\n\r\n", 501, false},
        {"chunks too large together",
         "POST / HTTP/1.1\r\nTransfer-Encoding: chunked\r\n\r\n40\r\n" + std::string(64, 'a') +
             "\r\n1\r\na\r\n",
         413, false},
        {"a chunk size past 32 bits",
         "POST / HTTP/1.1\r\nTransfer-Encoding: chunked\r\n\r\n100000000\r\n", 413, false},
        {"a chunk size that is no number",
         "POST / HTTP/1.1\r\nTransfer-Encoding: chunked\r\n\r\nzz\r\n", 400, false},
        {"a chunk without its CRLF",
         "POST / HTTP/1.1\r\nTransfer-Encoding: chunked\r\n\r\n1\r\nab\r\n", 400, false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        const RequestFraming f = FrameRequest(c.bytes, kLimits);
        EXPECT_EQ(f.status, c.status) << f.reason;
        EXPECT_EQ(f.complete, c.complete);
        // A request that is not complete must report length 0. A complete one must report the
        // case's length, or the whole input when that length is 0.
        EXPECT_EQ(f.length, !c.complete ? 0 : c.length != 0 ? c.length : c.bytes.size());
        // Every refusal must carry a reason and every non-refusal an empty one; the reason also
        // appears in the status failure message.
        EXPECT_EQ(f.status != 0, std::string(f.reason) != "") << "a refusal says why";
    }
}

// An Expect: 100-continue line is found, so that the connection answers it and leaves it out of
// what the HTTP library gets (which would answer it again).
TEST(HttpFraming, ExpectContinueIsFound) {
    const std::string head =
        "POST /api HTTP/1.1\r\nHost: x\r\nExpect: 100-continue\r\nContent-Length: 2\r\n\r\n";
    // The head is complete but the 2-byte body has not arrived, so the request is still waiting.
    // The Expect line is found already, so the connection can answer 100 Continue before the body
    // comes.
    const RequestFraming waiting = FrameRequest(head, kLimits);
    EXPECT_EQ(waiting.status, 0);
    EXPECT_FALSE(waiting.complete);
    ASSERT_TRUE(waiting.expects_continue);
    // expect_begin and expect_end are offsets into the input, and the span includes the line's
    // CRLF, so cutting it out leaves a well-formed head.
    EXPECT_EQ(head.substr(waiting.expect_begin, waiting.expect_end - waiting.expect_begin),
              "Expect: 100-continue\r\n");
    EXPECT_TRUE(FrameRequest(head + "{}", kLimits).complete);
}

TEST(HttpFraming, RangeIsFoundAndTakenOnce) {
    const std::string head = "GET /app.js HTTP/1.1\r\nRange: bytes=0-,0-,0-\r\nHost: x\r\n\r\n";
    const RequestFraming f = FrameRequest(head, kLimits);
    ASSERT_TRUE(f.complete);
    // The Range span also includes its CRLF. Its value is not checked here, and the repeated 0-
    // ranges frame without complaint.
    EXPECT_EQ(head.substr(f.range_begin, f.range_end - f.range_begin), "Range: bytes=0-,0-,0-\r\n");
    // A second Range line differing only in letter case is refused, so header names are compared
    // without regard to case.
    EXPECT_EQ(
        FrameRequest("GET / HTTP/1.1\r\nRange: bytes=0-1\r\nrange: bytes=2-3\r\n\r\n", kLimits)
            .status,
        400);
    // With no Range line, range_end stays 0.
    EXPECT_EQ(FrameRequest("GET / HTTP/1.1\r\n\r\n", kLimits).range_end, 0u);
}

TEST(HttpFraming, CannedAnswerIsWholeAndCloses) {
    const std::string a = CannedAnswer(413, "request body too large");
    // rfind with position 0 tests that the answer starts with the status line.
    EXPECT_EQ(a.rfind("HTTP/1.1 413 Payload Too Large\r\n", 0), 0u);
    EXPECT_NE(a.find("Content-Length: 23\r\n"), std::string::npos);
    EXPECT_NE(a.find("Connection: close\r\n"), std::string::npos);
    // The final 27 bytes are the blank line's 4 bytes and the 23-byte body with its newline,
    // matching Content-Length 23.
    EXPECT_EQ(a.substr(a.size() - 27), "\r\n\r\nrequest body too large\n");
}

}  // namespace
}  // namespace web
