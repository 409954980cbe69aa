// HTTP/1.1 request framing: where one request ends in the bytes a connection has sent, or why it is
// refused. The first code to see network bytes, so it is strict where the HTTP library would be
// lenient: a header line without a colon or with a bad name, a continuation line, a bare LF, both
// Content-Length and Transfer-Encoding (the way requests are smuggled past a proxy), a transfer
// encoding other than chunked, and a body over the limit in any encoding are refused before any
// route sees the request. What passes is a whole, well-framed request for the library to parse.
#pragma once

#include <cstddef>
#include <string>
#include <string_view>

namespace web {

struct FramingLimits {
    size_t max_body = 64 * 1024;  // bytes of a request body, whatever its transfer encoding
    size_t max_head = 16 * 1024;  // bytes of the request line and headers
    int max_header_lines = 100;
};

// The longest request target and header line; the HTTP library's own bounds.
inline constexpr size_t kMaxTarget = 8192;
inline constexpr size_t kMaxHeaderLine = 8192;

struct RequestFraming {
    int status = 0;  // 0: complete or not yet; else the refusal's HTTP status
    bool complete = false;
    size_t length = 0;  // bytes of the whole request, once complete
    bool expects_continue = false;
    // The Expect line, to be left out of what is passed on.
    size_t expect_begin = 0, expect_end = 0;
    // The Range line, left out of what is passed on (0, 0: none). The panel's answers are small,
    // and the HTTP library would answer thousands of overlapping ranges of one file with as many
    // copies of it: a few bytes of request for megabytes of answer.
    size_t range_begin = 0, range_end = 0;
    const char* reason = "";  // why it was refused
};

// Frames the request at the start of `in`: the request line, the header lines, the body by
// Content-Length or chunked. Incomplete (status 0, not complete) while more bytes may finish it.
RequestFraming FrameRequest(std::string_view in, const FramingLimits& limits);

// A whole plain-text answer that closes the connection, for a refusal made before any route runs.
std::string CannedAnswer(int status, const std::string& message);

}  // namespace web
