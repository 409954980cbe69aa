// Request framing on whatever bytes a connection sends: FrameRequest must never read past the
// bytes, and what it frames must hold together. A complete request is no longer than the bytes and
// ends its head with CRLF CRLF; a refusal has a 4xx or 5xx status and a reason; a request framed
// whole frames the same with more bytes behind it (pipelining), and a prefix of it never frames
// as complete and shorter.
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>
#include <string_view>

#include "http_framing.h"

namespace {

[[noreturn]] void Fail(const char* what) {
    std::fprintf(stderr, "http_framing: %s\n", what);
    std::abort();
}

constexpr web::FramingLimits kLimits{.max_body = 4096, .max_head = 2048, .max_header_lines = 20};

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    const std::string_view in(reinterpret_cast<const char*>(data), size);
    const web::RequestFraming f = web::FrameRequest(in, kLimits);
    if (f.status != 0) {
        if (f.status < 400 || f.status > 599 || f.complete) Fail("a refusal's status");
        if (f.reason == nullptr || f.reason[0] == '\0') Fail("a refusal without a reason");
        return 0;
    }
    if (!f.complete) return 0;
    if (f.length == 0 || f.length > in.size()) Fail("a length beyond the bytes");
    if (in.find("\r\n\r\n") == std::string_view::npos || in.find("\r\n\r\n") + 4 > f.length)
        Fail("a request whose head does not end");
    if (f.expects_continue && (f.expect_begin >= f.expect_end || f.expect_end > f.length ||
                               in.substr(f.expect_begin, f.expect_end - f.expect_begin).find(':') ==
                                   std::string_view::npos))
        Fail("the Expect line's place");
    if (f.range_end != 0 &&
        (f.range_begin >= f.range_end || f.range_end > f.length ||
         (f.expects_continue && f.range_begin < f.expect_end && f.expect_begin < f.range_end)))
        Fail("the Range line's place");
    // More bytes behind a whole request change nothing about it.
    std::string longer(in.substr(0, f.length));
    longer += "GET / HTTP/1.1\r\n\r\n";
    const web::RequestFraming again = web::FrameRequest(longer, kLimits);
    if (!again.complete || again.length != f.length) Fail("framing with bytes behind");
    // Any shorter prefix waits (or is refused); it never frames as a shorter request.
    const web::RequestFraming prefix = web::FrameRequest(in.substr(0, f.length - 1), kLimits);
    if (prefix.complete) Fail("a prefix framed whole");
    return 0;
}
