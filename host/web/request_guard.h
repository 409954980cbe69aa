// What every request of the live panel passes before any route sees it: on the loopback address,
// only this machine's own names (so a web page whose name resolves to 127.0.0.1, DNS rebinding,
// cannot read the panel); no other site's page (Origin, Sec-Fetch-Site); and, beyond the loopback
// address, the access token for everything that shows or acts on the flight.
#pragma once

#include <optional>
#include <string>
#include <string_view>

namespace httplib {
struct Request;
}  // namespace httplib

namespace web {

struct GuardRules {
    bool loopback = true;  // listening on the loopback address only
    std::string token;     // empty: no token asked for
};

struct GuardRefusal {
    int status;
    std::string message;
};

// Nothing when the request may go on to its route.
std::optional<GuardRefusal> CheckRequest(const httplib::Request& req, const GuardRules& rules);

// Whether an address or host name (without port) is on this machine only: 127.0.0.0/8, ::1
// (also as "[::1]"), "localhost".
bool IsLoopbackName(std::string_view name);
// The host name of a Host or Origin header value ("127.0.0.1:8080", "[::1]:8080",
// "http://localhost:8080"), lower-cased, without the port and scheme.
std::string HostNameOf(std::string_view value);
// Host and port of a Host or Origin header value, lower-cased, without scheme and path: two are
// the same site only when these are equal.
std::string AuthorityOf(std::string_view value);
// 32 random hexadecimal digits.
std::string RandomToken();
// Compares in time independent of where the texts differ.
bool SameSecret(std::string_view a, std::string_view b);

}  // namespace web
