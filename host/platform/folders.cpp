#include "folders.h"

#include <filesystem>
#include <system_error>

#if defined(_WIN32)
#include "windows_api.h"

#include <cstdlib>
#include <random>
#else
#include <pwd.h>
#include <stdlib.h>
#include <unistd.h>

#include <vector>
#endif

namespace platform {

#if defined(_WIN32)

std::string ExecutablePath() {
    // The call truncates silently when the buffer is short: grow it until the path fits.
    std::string path(MAX_PATH, '\0');
    for (;;) {
        const DWORD length = GetModuleFileNameA(nullptr, path.data(), DWORD(path.size()));
        if (length == 0) return "";
        if (length < path.size()) {
            path.resize(length);
            return path;
        }
        if (path.size() >= 32768) return "";  // longer than any Windows path can be
        path.resize(path.size() * 2);
    }
}

std::string UserDataFolder() {
    const char* local = std::getenv("LOCALAPPDATA");
    return local != nullptr ? std::string(local) : std::string();
}

std::string MakeTemporaryFolder(const std::string& prefix) {
    // No mkdtemp here. create_directory makes the folder only if nothing has that name, so a
    // name that another run took meanwhile is simply tried again with other characters.
    std::error_code ec;
    const std::filesystem::path base = std::filesystem::temp_directory_path(ec);
    if (ec) return "";
    static constexpr char kChars[] = "abcdefghijklmnopqrstuvwxyz0123456789";
    std::random_device random;
    std::uniform_int_distribution<size_t> pick(0, sizeof kChars - 2);
    for (int attempt = 0; attempt < 100; ++attempt) {
        std::string name = prefix + "-";
        for (int i = 0; i < 6; ++i) name += kChars[pick(random)];
        const std::filesystem::path folder = base / name;
        if (std::filesystem::create_directory(folder, ec)) return folder.string();
        if (ec) return "";
    }
    return "";
}

#else

std::string ExecutablePath() {
    std::error_code ec;
    const auto exe = std::filesystem::read_symlink("/proc/self/exe", ec);
    return ec ? std::string() : exe.string();
}

namespace {

// The home folder: $HOME, else the user database's entry (a service or cron job may run without
// $HOME).
std::string HomeFolder() {
    const char* home = getenv("HOME");
    if (home != nullptr && home[0] == '/') return home;
    long size = sysconf(_SC_GETPW_R_SIZE_MAX);
    std::vector<char> buffer(size > 0 ? size_t(size) : 16384);
    passwd entry{};
    passwd* found = nullptr;
    if (getpwuid_r(getuid(), &entry, buffer.data(), buffer.size(), &found) != 0 ||
        found == nullptr || found->pw_dir == nullptr || found->pw_dir[0] != '/')
        return "";
    return found->pw_dir;
}

}  // namespace

std::string UserDataFolder() {
    // The XDG base directory rules: a relative $XDG_DATA_HOME is to be ignored.
    const char* data = getenv("XDG_DATA_HOME");
    if (data != nullptr && data[0] == '/') return data;
    const std::string home = HomeFolder();
    return home.empty() ? home : (std::filesystem::path(home) / ".local/share").string();
}

std::string MakeTemporaryFolder(const std::string& prefix) {
    std::error_code ec;
    std::string pattern =
        (std::filesystem::temp_directory_path(ec) / (prefix + "-XXXXXX")).string();
    if (ec || mkdtemp(pattern.data()) == nullptr) return "";
    return pattern;
}

#endif

}  // namespace platform
