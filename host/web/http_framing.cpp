/*
 * Decides, from the bytes received so far on a connection, whether they hold one whole HTTP/1.x
 * request, how long it is, or why it is refused, and builds the short error answers for refusals.
 * FrameRequest checks the head for bare LFs, then the request line and each header line, noting
 * Content-Length, Transfer-Encoding, Range and Expect, and measures the body either by its length
 * or by walking its chunks in ChunkedBody. Nothing is kept between calls: a request that is not
 * yet whole comes back not complete and unrefused, and the caller frames the whole buffer again
 * once more bytes arrive. Refusal carries a status and reason, which CannedAnswer turns into a
 * plain-text response that closes the connection.
 */
#include "http_framing.h"

#include <algorithm>
#include <cctype>
#include <string>

namespace web {

namespace {

// Letters, digits and the listed punctuation; method and header names must consist only of these.
bool IsTokenChar(char c) {
    return std::isalnum(static_cast<unsigned char>(c)) ||
           std::string_view("!#$%&'*+-.^_`|~").find(c) != std::string_view::npos;
}

// Compares ASCII words without regard to case, so "content-length" matches "Content-Length"; words
// of different sizes fail before any character is compared.
bool SameWord(std::string_view a, std::string_view b) {
    return a.size() == b.size() && std::equal(a.begin(), a.end(), b.begin(), [](char x, char y) {
               return std::tolower(static_cast<unsigned char>(x)) ==
                      std::tolower(static_cast<unsigned char>(y));
           });
}

// Strips only spaces and tabs, so a value of nothing but blanks becomes empty.
std::string_view Trim(std::string_view s) {
    while (!s.empty() && (s.front() == ' ' || s.front() == '\t')) s.remove_prefix(1);
    while (!s.empty() && (s.back() == ' ' || s.back() == '\t')) s.remove_suffix(1);
    return s;
}

// Leading zeros say nothing of a number's size.
std::string_view WithoutLeadingZeros(std::string_view digits) {
    while (digits.size() > 1 && digits.front() == '0') digits.remove_prefix(1);
    return digits;
}

// A control character other than a tab: in a header value it can only be an attack on whatever
// reads the value next (a NUL cuts a C string short).
bool HasControl(std::string_view s) {
    return std::any_of(s.begin(), s.end(), [](char c) {
        // Bytes 0x00 to 0x1f except the tab, and 0x7f; bytes from 0x80 up pass, so UTF-8 in a
        // value is accepted.
        const auto u = static_cast<unsigned char>(c);
        return (u < 0x20 && c != '\t') || u == 0x7f;
    });
}

RequestFraming Refusal(int status, const char* reason) {
    // Only status and reason are set; complete stays at its default.
    RequestFraming f;
    f.status = status;
    f.reason = reason;
    return f;
}

// A chunked body from `pos`: complete (f.length set), incomplete, or refused.
RequestFraming ChunkedBody(std::string_view in, size_t pos, const FramingLimits& limits,
                           RequestFraming f) {
    // The sum of all chunk sizes so far, so max_body limits the whole body, not each chunk.
    size_t total = 0;
    for (;;) {
        const size_t eol = in.find("\r\n", pos);
        // Without a CRLF yet, more than 1024 bytes cannot be a size line and are refused; fewer
        // mean more must be read.
        if (eol == std::string_view::npos)
            return in.size() - pos > 1024 ? Refusal(400, "bad chunk size line") : f;
        std::string_view line = in.substr(pos, eol - pos);
        if (const size_t semicolon = line.find(';'); semicolon != std::string_view::npos)
            line = line.substr(0, semicolon);  // chunk extensions are ignored
        line = WithoutLeadingZeros(Trim(line));
        // More than eight hex digits exceed 0xffffffff, so the body is too large (413) rather than
        // malformed; any other bad size is 400. Example: "00000001f" becomes "1f", a 31-byte
        // chunk.
        if (line.empty() || line.size() > 8 ||
            line.find_first_not_of("0123456789abcdefABCDEF") != std::string_view::npos)
            return line.size() > 8 && line.find_first_not_of("0123456789abcdefABCDEF") ==
                                          std::string_view::npos
                       ? Refusal(413, "request body too large")
                       : Refusal(400, "bad chunk size");
        // At most eight hex digits fit in 32 bits, so stoul cannot go out of range here.
        const size_t size = std::stoul(std::string(line), nullptr, 16);
        pos = eol + 2;
        if (size == 0) {
            // Trailer lines up to an empty one.
            for (int lines = 0;; ++lines) {
                const size_t end = in.find("\r\n", pos);
                if (end == std::string_view::npos)
                    return in.size() - pos > kMaxHeaderLine ? Refusal(431, "trailer too large") : f;
                // An empty line ends the trailers; the request then runs up to and including its
                // CRLF.
                if (end == pos) {
                    f.complete = true;
                    f.length = pos + 2;
                    return f;
                }
                // Counts the trailer lines before this one, against the same limit as header
                // lines.
                if (lines >= limits.max_header_lines) return Refusal(431, "too many trailer lines");
                pos = end + 2;
            }
        }
        total += size;
        // Checked before the chunk's data arrives, so an oversized chunk is refused as soon as its
        // size line is read.
        if (total > limits.max_body) return Refusal(413, "request body too large");
        // The chunk's data and its closing CRLF are not all here yet. Example: size 5 at pos 10
        // needs at least 17 bytes.
        if (in.size() < pos + size + 2) return f;
        if (in.substr(pos + size, 2) != "\r\n") return Refusal(400, "bad chunk");
        pos += size + 2;
    }
}

}  // namespace

RequestFraming FrameRequest(std::string_view in, const FramingLimits& limits) {
    RequestFraming f;
    const size_t head_end = in.find("\r\n\r\n");
    // A bare LF ends a line for some readers and not for others; it is refused as soon as it comes,
    // not after the request's time has run out waiting for a CRLF that never comes.
    const size_t scan = std::min(head_end == std::string_view::npos ? in.size() : head_end + 4,
                                 limits.max_head + 1);
    // Only the head, up to and including its blank line and at most max_head + 1 bytes, is
    // scanned, so LFs in a body pass; an LF at offset 0 has no CR before it.
    for (size_t i = in.find('\n'); i < scan; i = in.find('\n', i + 1))
        if (i == 0 || in[i - 1] != '\r') return Refusal(400, "a line ends without CRLF");
    if (head_end == std::string_view::npos) {
        if (in.size() > limits.max_head) return Refusal(431, "request header too large");
        return f;
    }
    // The head's size includes the CRLF CRLF that ends it.
    if (head_end + 4 > limits.max_head) return Refusal(431, "request header too large");
    // Keeping the last header line's CRLF lets the loop below find every line's end by searching
    // for CRLF.
    const std::string_view head = in.substr(0, head_end + 2);  // each line with its CRLF

    size_t pos = head.find("\r\n");
    const std::string_view request_line = head.substr(0, pos);
    // Split at the first and last space: one space only makes them equal, and extra spaces land in
    // the target, refused below.
    const size_t sp1 = request_line.find(' ');
    const size_t sp2 = request_line.rfind(' ');
    if (sp1 == std::string_view::npos || sp2 == sp1 || sp1 == 0)
        return Refusal(400, "bad request line");
    const std::string_view method = request_line.substr(0, sp1);
    const std::string_view target = request_line.substr(sp1 + 1, sp2 - sp1 - 1);
    const std::string_view version = request_line.substr(sp2 + 1);
    if (!std::all_of(method.begin(), method.end(), IsTokenChar) || target.empty() ||
        target.find_first_of(" \t\r\n") != std::string_view::npos)
        return Refusal(400, "bad request line");
    if (target.size() > kMaxTarget) return Refusal(414, "request target too long");
    // "HTTP/2.0" is a version not taken (505); anything not starting "HTTP/" is malformed (400).
    if (version != "HTTP/1.1" && version != "HTTP/1.0")
        return Refusal(version.rfind("HTTP/", 0) == 0 ? 505 : 400, "HTTP/1.1 only");

    int lines = 0, lengths = 0, hosts = 0;
    std::string_view length_value, encoding;
    bool has_encoding = false;
    // Each line ends in CRLF within head, so eol is always found.
    for (pos += 2; pos < head.size();) {
        const size_t eol = head.find("\r\n", pos);
        const std::string_view line = head.substr(pos, eol - pos);
        const size_t line_begin = pos;
        pos = eol + 2;
        if (++lines > limits.max_header_lines) return Refusal(431, "too many header lines");
        if (line.size() > kMaxHeaderLine) return Refusal(431, "header line too long");
        // A CR inside the line is refused here; bare LFs were refused above.
        if (line.find_first_of("\r\n") != std::string_view::npos)
            return Refusal(400, "a line ends without CRLF");
        const size_t colon = line.find(':');
        if (colon == std::string_view::npos) return Refusal(400, "a header line without a colon");
        const std::string_view name = line.substr(0, colon);
        // A line that starts with white space (an obsolete continuation) has no valid name either.
        if (name.empty() || !std::all_of(name.begin(), name.end(), IsTokenChar))
            return Refusal(400, "a header line without a valid name");
        const std::string_view value = Trim(line.substr(colon + 1));
        if (HasControl(value)) return Refusal(400, "a control character in a header value");
        // Two Host lines may name two servers: which one the request is for is not clear.
        if (SameWord(name, "Host") && ++hosts > 1) return Refusal(400, "Host given twice");
        // Only the last value is kept; a second Content-Length line is refused after the loop,
        // even with an equal value.
        if (SameWord(name, "Content-Length")) {
            ++lengths;
            length_value = value;
        } else if (SameWord(name, "Transfer-Encoding")) {
            if (has_encoding) return Refusal(400, "Transfer-Encoding given twice");
            has_encoding = true;
            encoding = value;
        } else if (SameWord(name, "Range")) {
            // range_end is 0 until a Range line is seen; the offsets span the whole line with its
            // CRLF, measured from the request's start.
            if (f.range_end != 0) return Refusal(400, "Range given twice");
            f.range_begin = line_begin;
            f.range_end = pos;
        } else if (SameWord(name, "Expect") && SameWord(value, "100-continue")) {
            f.expects_continue = true;
            f.expect_begin = line_begin;
            f.expect_end = pos;
        }
    }

    // The body starts right after the blank line.
    const size_t body = head_end + 4;
    if (has_encoding) {
        // Both framings at once is how requests are smuggled past a proxy.
        if (lengths > 0) return Refusal(400, "both Content-Length and Transfer-Encoding");
        // The value must be exactly "chunked" in any case; a list such as "gzip, chunked" gets
        // 501.
        if (!SameWord(encoding, "chunked"))
            return Refusal(501, "the only transfer encoding taken is chunked");
        return ChunkedBody(in, body, limits, f);
    }
    size_t length = 0;
    if (lengths > 1) return Refusal(400, "Content-Length given twice");
    if (lengths == 1) {
        length_value = WithoutLeadingZeros(length_value);
        // At most 18 digits keeps the number below 10^18, so stoull cannot overflow.
        if (length_value.empty() || length_value.size() > 18 ||
            length_value.find_first_not_of("0123456789") != std::string_view::npos)
            return Refusal(400, "bad Content-Length");
        length = std::stoull(std::string(length_value));
        if (length > limits.max_body) return Refusal(413, "request body too large");
    }
    // Example: body at 100 with length 20 is complete once 120 bytes are here; f.length covers
    // only this request, so bytes after it stay in the buffer.
    if (in.size() < body + length) return f;
    f.complete = true;
    f.length = body + length;
    return f;
}

namespace {

// Any status not listed gets the text "Error".
const char* StatusText(int status) {
    switch (status) {
        case 400:
            return "Bad Request";
        case 408:
            return "Request Timeout";
        case 413:
            return "Payload Too Large";
        case 414:
            return "URI Too Long";
        case 431:
            return "Request Header Fields Too Large";
        case 500:
            return "Internal Server Error";
        case 501:
            return "Not Implemented";
        case 503:
            return "Service Unavailable";
        case 505:
            return "HTTP Version Not Supported";
        default:
            return "Error";
    }
}

}  // namespace

std::string CannedAnswer(int status, const std::string& message) {
    // Example: "bad chunk" gives a 10-byte body, newline included, which Content-Length counts.
    const std::string body = message + "\n";
    return "HTTP/1.1 " + std::to_string(status) + " " + StatusText(status) +
           "\r\nContent-Type: text/plain; charset=utf-8\r\nContent-Length: " +
           std::to_string(body.size()) +
           "\r\nX-Content-Type-Options: nosniff\r\nConnection: close\r\n\r\n" + body;
}

}  // namespace web
