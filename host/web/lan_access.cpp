#include "lan_access.h"

#if !defined(_WIN32)
#include <fcntl.h>
#include <qrencode.h>
#include <sys/stat.h>
#include <unistd.h>
#endif

#include <algorithm>
#include <cerrno>
#include <cstring>
#include <optional>

#include <filesystem>
#include <fstream>
#include <memory>

#include "server.h"
#include "stream_socket.h"

namespace web {

namespace {

constexpr const char* kTokenFile = "panel-token";
constexpr int kQuietZone = 2;

std::string Url(std::string address, int port, const std::string& token) {
    if (address.find(':') != std::string::npos) address = "[" + address + "]";
    std::string url = "http://" + address + ":" + std::to_string(port) + "/";
    if (!token.empty()) url += "?token=" + token;
    return url;
}

}  // namespace

std::vector<std::string> ReachableUrls(const std::string& bind, int port,
                                       const std::string& token) {
    const bool any4 = bind == "0.0.0.0", any6 = bind == "::";
    if (!any4 && !any6) return {Url(bind == "localhost" ? "127.0.0.1" : bind, port, token)};
    const std::vector<platform::InterfaceAddress> addresses = platform::InterfaceAddresses();
    if (addresses.empty()) return {Url(any6 ? "::1" : "127.0.0.1", port, token)};
    std::vector<std::string> outward, loopback;
    // A socket on :: takes IPv4 connections too (unless the system says otherwise); one on
    // 0.0.0.0 takes IPv4 alone.
    for (const platform::InterfaceAddress& a : addresses) {
        if (a.v6 && (!any6 || a.link_local)) continue;
        const std::string url = Url(a.text, port, token);
        std::vector<std::string>& to = a.loopback ? loopback : outward;
        if (std::find(to.begin(), to.end(), url) == to.end()) to.push_back(url);
    }
    outward.insert(outward.end(), loopback.begin(), loopback.end());
    return outward;
}

bool IsValidToken(const std::string& token) {
    return token.size() >= 8 && token.size() <= 128 &&
           token.find_first_not_of(
               "abcdefghijklmnopqrstuvwxyzABCDEFGHIJKLMNOPQRSTUVWXYZ"
               "0123456789-_") == std::string::npos;
}

namespace {

#if defined(_WIN32)

// The kept token's file, read only when it is a plain file: a link (symbolic link or junction)
// could read another file, and a device name such as CON in its place would wait for input.
// Empty `error`: no file.
std::optional<std::string> ReadTokenFile(const std::filesystem::path& path, std::string* error) {
    std::error_code failed;
    const std::filesystem::file_status status = std::filesystem::symlink_status(path, failed);
    if (status.type() == std::filesystem::file_type::not_found) return std::nullopt;
    if (failed) {
        *error = path.string() + ": " + failed.message();
        return std::nullopt;
    }
    if (status.type() != std::filesystem::file_type::regular) {
        *error = path.string() + ": not a regular file (remove it, or start with --new-token)";
        return std::nullopt;
    }
    std::ifstream in(path, std::ios::binary);
    char buffer[256];
    in.read(buffer, sizeof buffer);
    if (in.bad() || (!in && !in.eof())) {
        *error = path.string() + ": cannot be read";
        return std::nullopt;
    }
    return std::string(buffer, static_cast<size_t>(in.gcount()));
}

#else

// The kept token's file, read without blocking and without following a link: a FIFO or a device in
// its place would hold up the start (with the stop signals blocked), and a link could read another
// file. Empty `error`: no file.
std::optional<std::string> ReadTokenFile(const std::filesystem::path& path, std::string* error) {
    const int fd = open(path.c_str(), O_RDONLY | O_NONBLOCK | O_NOFOLLOW | O_CLOEXEC);
    if (fd < 0) {
        if (errno != ENOENT) *error = path.string() + ": " + std::strerror(errno);
        return std::nullopt;
    }
    struct stat st {};
    std::string text;
    if (fstat(fd, &st) != 0 || !S_ISREG(st.st_mode)) {
        *error = path.string() + ": not a regular file (remove it, or start with --new-token)";
    } else {
        char buffer[256];
        const ssize_t n = read(fd, buffer, sizeof buffer);
        if (n < 0) *error = path.string() + ": " + std::strerror(errno);
        if (n > 0) text.assign(buffer, static_cast<size_t>(n));
    }
    close(fd);
    if (!error->empty()) return std::nullopt;
    return text;
}

#endif

}  // namespace

std::string KeptToken(const std::string& folder, bool renew, std::string* error) {
    const std::filesystem::path path = std::filesystem::path(folder) / kTokenFile;
    if (!renew) {
        const std::optional<std::string> text = ReadTokenFile(path, error);
        if (!error->empty()) return "";
        if (text) {
            std::string token = text->substr(0, text->find('\n'));
            if (!token.empty() && token.back() == '\r') token.pop_back();
            if (IsValidToken(token)) return token;
            *error = path.string() +
                     ": expected one line of 8 to 128 letters, digits, '-' or '_' (or remove "
                     "the file, or start with --new-token)";
            return "";
        }
    }
    std::string token = RandomToken() + "\n";
    const std::filesystem::path temporary = path.string() + ".new";
#if defined(_WIN32)
    // A fresh file under the temporary name, then renamed over the old one. The file takes the
    // folder's permissions: a simulation folder in the user's own profile is the user's alone.
    std::error_code failed;
    std::filesystem::remove(temporary, failed);  // a link there goes, not what it names
    {
        std::ofstream out(temporary, std::ios::binary | std::ios::trunc);
        out.write(token.data(), static_cast<std::streamsize>(token.size()));
        out.flush();
        if (!out) {
            *error = "cannot write " + temporary.string();
            out.close();
            std::filesystem::remove(temporary, failed);
            return "";
        }
    }
    std::filesystem::rename(temporary, path, failed);
    if (failed) {
        *error = "cannot write " + path.string() + ": " + failed.message();
        std::filesystem::remove(temporary, failed);
        return "";
    }
#else
    // A fresh file, readable by its owner alone from its first byte: whatever had the temporary
    // name (a link placed there, a stale file) goes first and is never written through.
    unlink(temporary.c_str());
    const int fd =
        open(temporary.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_NOFOLLOW | O_CLOEXEC, 0600);
    bool written =
        fd >= 0 && write(fd, token.data(), token.size()) == static_cast<ssize_t>(token.size());
    written = fd >= 0 && fsync(fd) == 0 && written;
    if (fd >= 0) close(fd);
    if (!written) {
        *error = "cannot write " + temporary.string() + ": " + std::strerror(errno);
        unlink(temporary.c_str());
        return "";
    }
    if (rename(temporary.c_str(), path.c_str()) != 0) {
        *error = "cannot write " + path.string() + ": " + std::strerror(errno);
        unlink(temporary.c_str());
        return "";
    }
#endif
    token.pop_back();
    return token;
}

#if defined(_WIN32)

// Debian has no libqrencode for MinGW: the Windows build prints the addresses alone.
std::vector<std::string> QrLines(const std::string&) { return {}; }
std::string QrSvg(const std::string&) { return {}; }

#else

std::vector<std::string> QrLines(const std::string& text) {
    std::unique_ptr<QRcode, decltype(&QRcode_free)> code(
        QRcode_encodeString(text.c_str(), 0, QR_ECLEVEL_L, QR_MODE_8, 1), QRcode_free);
    if (!code) return {};
    const int width = code->width, side = width + 2 * kQuietZone;
    // Light: the quiet zone and the modules whose lowest bit is clear.
    auto light = [&](int x, int y) {
        if (y >= side) return false;  // below the picture: the terminal's own background
        x -= kQuietZone;
        y -= kQuietZone;
        if (x < 0 || y < 0 || x >= width || y >= width) return true;
        return (code->data[y * width + x] & 1) == 0;
    };
    std::vector<std::string> lines;
    for (int y = 0; y < side; y += 2) {
        std::string line;
        for (int x = 0; x < side; ++x) {
            const bool top = light(x, y), bottom = light(x, y + 1);
            line += top && bottom ? "\u2588" : top ? "\u2580" : bottom ? "\u2584" : " ";
        }
        lines.push_back(std::move(line));
    }
    return lines;
}

std::string QrSvg(const std::string& text) {
    std::unique_ptr<QRcode, decltype(&QRcode_free)> code(
        QRcode_encodeString(text.c_str(), 0, QR_ECLEVEL_L, QR_MODE_8, 1), QRcode_free);
    if (!code) return {};
    constexpr int kMargin = 4;  // the quiet zone readers expect around a code on a screen
    const int width = code->width, side = width + 2 * kMargin;
    std::string svg = "<svg xmlns=\"http://www.w3.org/2000/svg\" viewBox=\"0 0 ";
    svg += std::to_string(side);
    svg += ' ';
    svg += std::to_string(side);
    svg +=
        "\" shape-rendering=\"crispEdges\"><rect width=\"100%\" height=\"100%\" "
        "fill=\"#fff\"/><path fill=\"#000\" d=\"";
    for (int y = 0; y < width; ++y)
        for (int x = 0; x < width; ++x)
            if ((code->data[y * width + x] & 1) != 0) {
                // Appended piece by piece: GCC 12 at -O3 warns of an overlap in "M" + ... .
                svg += 'M';
                svg += std::to_string(x + kMargin);
                svg += ' ';
                svg += std::to_string(y + kMargin);
                svg += "h1v1h-1z";
            }
    svg += "\"/></svg>";
    return svg;
}
#endif

}  // namespace web
