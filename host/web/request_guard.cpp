#include "request_guard.h"

#include <httplib.h>
#if !defined(_WIN32)  // Windows: the library's winsock2.h and ws2tcpip.h have these
#include <arpa/inet.h>
#include <netinet/in.h>
#endif

#include <cctype>
#include <cstdio>
#include <random>

#include "assets.h"

namespace web {

namespace {

// A browser names who asks in Sec-Fetch-Site even where it sends no Origin (an <img>, a <script>,
// a form's GET). Only the panel's own page ("same-origin") and the user ("none": typed, bookmarked)
// may use it; "same-site" is another port of this machine, another server. A link followed from
// elsewhere may still open the page itself. Clients that are not browsers send nothing.
bool FromThisPage(const httplib::Request& req) {
    if (!req.has_header("Sec-Fetch-Site")) return true;
    const std::string site = req.get_header_value("Sec-Fetch-Site");
    if (site == "same-origin" || site == "none") return true;
    return req.method == "GET" && req.path == "/" &&
           req.get_header_value("Sec-Fetch-Mode") == "navigate" &&
           req.get_header_value("Sec-Fetch-Dest") == "document";
}

// The page's own files (its HTML, script, style and icons) are the same bytes for everyone and hold
// nothing of the flight: they are served without the token, so that the page, opened from the
// printed address, can load them (a browser asks for them without the address's query) and can
// tell a visitor without the token what to do. Everything that acts on the flight or shows it (the
// API, the stream, the pictures, the manifest that carries the token) still needs the token.
bool IsPagePath(const httplib::Request& req) {
    if (req.method != "GET" && req.method != "HEAD") return false;
    if (req.path == "/" || req.path == "/favicon.ico") return true;
    for (size_t i = 0; i < kAssetCount; ++i)
        if (req.path == kAssets[i].path && req.path != "/index.html") return true;
    return false;
}

}  // namespace

std::optional<GuardRefusal> CheckRequest(const httplib::Request& req, const GuardRules& rules) {
    if (rules.loopback && !IsLoopbackName(HostNameOf(req.get_header_value("Host"))))
        return GuardRefusal{403, "forbidden: the panel answers only to this machine's own names"};
    // Another site's page may not drive the panel.
    if (req.has_header("Origin") &&
        AuthorityOf(req.get_header_value("Origin")) != AuthorityOf(req.get_header_value("Host")))
        return GuardRefusal{403, "forbidden: request from another site"};
    if (!FromThisPage(req)) return GuardRefusal{403, "forbidden: request from another site"};
    if (!rules.token.empty() && !IsPagePath(req)) {
        const std::string given = req.has_header("X-Panel-Token")
                                      ? req.get_header_value("X-Panel-Token")
                                      : req.get_param_value("token");
        if (!SameSecret(given, rules.token))
            return GuardRefusal{401,
                                "an access token is needed: open the address that panelhost "
                                "printed"};
    }
    return std::nullopt;
}

bool IsLoopbackName(std::string_view name) {
    if (name == "localhost") return true;
    if (name.size() >= 2 && name.front() == '[' && name.back() == ']')
        name = name.substr(1, name.size() - 2);
    if (name.size() >= INET6_ADDRSTRLEN) return false;
    const std::string text(name);
    in_addr v4{};
    if (inet_pton(AF_INET, text.c_str(), &v4) == 1)
        return (ntohl(v4.s_addr) >> 24) == 127;  // 127.0.0.0/8
    in6_addr v6{};
    return inet_pton(AF_INET6, text.c_str(), &v6) == 1 && IN6_IS_ADDR_LOOPBACK(&v6);
}

std::string HostNameOf(std::string_view value) {
    if (const size_t scheme = value.find("://"); scheme != std::string_view::npos)
        value.remove_prefix(scheme + 3);
    if (const size_t slash = value.find('/'); slash != std::string_view::npos)
        value = value.substr(0, slash);
    std::string_view name = value;
    if (!value.empty() && value.front() == '[') {
        const size_t close = value.find(']');
        name = close == std::string_view::npos ? value : value.substr(0, close + 1);
    } else if (const size_t colon = value.rfind(':'); colon != std::string_view::npos) {
        name = value.substr(0, colon);
    }
    std::string out(name);
    for (char& c : out) c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
    return out;
}

std::string AuthorityOf(std::string_view value) {
    if (const size_t scheme = value.find("://"); scheme != std::string_view::npos)
        value.remove_prefix(scheme + 3);
    if (const size_t slash = value.find('/'); slash != std::string_view::npos)
        value = value.substr(0, slash);
    std::string out(value);
    for (char& c : out) c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
    return out;
}

std::string RandomToken() {
    std::random_device random;
    std::string token;
    char hex[9];
    for (int i = 0; i < 4; ++i) {
        std::snprintf(hex, sizeof hex, "%08x", static_cast<unsigned>(random()));
        token += hex;
    }
    return token;
}

bool SameSecret(std::string_view a, std::string_view b) {
    unsigned diff = a.size() == b.size() ? 0u : 1u;
    for (size_t i = 0; i < a.size(); ++i)
        diff |=
            static_cast<unsigned char>(a[i]) ^ static_cast<unsigned char>(i < b.size() ? b[i] : 0);
    return diff == 0;
}

}  // namespace web
