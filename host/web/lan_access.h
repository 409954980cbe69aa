// Opening the panel from other devices (a tablet beside the pilot): the addresses this machine can
// be reached at, an access token that stays the same across starts, and an address as a QR code
// for the tablet's camera.
#pragma once

#include <string>
#include <vector>

namespace web {

// The panel's addresses for a server listening on `bind` and `port`, by IP address, with the
// token when there is one. For 0.0.0.0 and :: every address of an interface that is up (IPv6 only
// for ::; link-local ones left out, as browsers cannot open them), loopback ones last; for any
// other address that one alone.
std::vector<std::string> ReachableUrls(const std::string& bind, int port, const std::string& token);

// Whether a token is one the panel takes: 8 to 128 letters, digits, '-' or '_' (it goes in URLs).
bool IsValidToken(const std::string& token);

// The access token kept in FOLDER/panel-token (readable by its owner alone): read when the file is
// there, else made and written; `renew` makes and writes a new one whatever is there. Empty with a
// message naming the file when it cannot be read or written or holds no valid token.
std::string KeptToken(const std::string& folder, bool renew, std::string* error);

// `text` as a QR code in terminal lines: each character is two modules one above the other, the
// light modules drawn (U+2580, U+2584, U+2588), with a quiet zone of two modules. Empty when the
// text does not fit a QR code.
std::vector<std::string> QrLines(const std::string& text);

// `text` as a QR code in an SVG picture (one unit a module, dark on white, a quiet zone of four
// modules): the page's Screens menu shows a pop-out's address so. Empty when it does not fit.
std::string QrSvg(const std::string& text);

}  // namespace web
