// The simulation folder's files on Windows, chosen by CMake in place of root_files.cpp (which
// walks the path with openat, which Windows lacks). The same rules: plain relative names, no link
// followed (a symbolic link or junction is a reparse point here), only regular files read or
// written. Each name is looked at before it is used, so a link made in between is not caught: the
// folder is the user's own. Windows adds names that are no files at all (CON, NUL, COM1): only a
// disk file is read or written, and a ':' (a drive, or a file's hidden stream) is refused.
#include "root_files.h"

#include "windows_api.h"

#include <vector>

#include "error_text.h"

namespace host {

namespace {

std::string Why(const std::string& path, DWORD code) {
    return path + ": " + platform::ErrorText(static_cast<int>(code));
}

std::string InTheWay(const std::string& path) {
    return path + ": a link or a file stands in the way";
}

bool IsLink(DWORD attributes) { return (attributes & FILE_ATTRIBUTE_REPARSE_POINT) != 0; }
bool IsFolder(DWORD attributes) { return (attributes & FILE_ATTRIBUTE_DIRECTORY) != 0; }

// The path's names, split at '/' and '\'; an empty list with a message when one is not plain.
std::vector<std::string> Parts(const std::string& path, std::string* error) {
    std::vector<std::string> parts;
    size_t start = 0;
    while (start <= path.size()) {
        size_t end = path.find_first_of("/\\", start);
        if (end == std::string::npos) end = path.size();
        std::string part = path.substr(start, end - start);
        if (part == "..") {
            *error = path + ": leaves the simulation's folder";
            return {};
        }
        if (part.find(':') != std::string::npos) {
            *error = path + ": a name with ':' (a drive or a stream)";
            return {};
        }
        if (!part.empty() && part != ".") parts.push_back(std::move(part));
        start = end + 1;
    }
    if (parts.empty()) *error = path + ": no file name";
    return parts;
}

// The full path of the file, its folders checked on the way (and made with `make`).
std::string FilePath(const std::string& root, const std::string& path, bool make, std::string* file,
                     bool* missing = nullptr) {
    std::string error;
    const std::vector<std::string> parts = Parts(path, &error);
    if (parts.empty()) return error;
    std::string at = root;
    for (size_t i = 0; i + 1 < parts.size(); ++i) {
        at += "\\" + parts[i];
        DWORD attributes = GetFileAttributesA(at.c_str());
        if (attributes == INVALID_FILE_ATTRIBUTES && make) {
            if (!CreateDirectoryA(at.c_str(), nullptr) && GetLastError() != ERROR_ALREADY_EXISTS)
                return Why(path, GetLastError());
            attributes = GetFileAttributesA(at.c_str());
        }
        if (attributes == INVALID_FILE_ATTRIBUTES) {
            const DWORD code = GetLastError();
            if (missing != nullptr)
                *missing = code == ERROR_FILE_NOT_FOUND || code == ERROR_PATH_NOT_FOUND;
            return Why(path, code);
        }
        if (IsLink(attributes) || !IsFolder(attributes)) return InTheWay(path);
    }
    *file = at + "\\" + parts.back();
    return "";
}

// Opens a regular disk file that is no link; INVALID_HANDLE_VALUE otherwise.
HANDLE OpenFile(const std::string& file, DWORD access, DWORD disposition) {
    const DWORD attributes = GetFileAttributesA(file.c_str());
    if (attributes != INVALID_FILE_ATTRIBUTES && (IsLink(attributes) || IsFolder(attributes))) {
        SetLastError(ERROR_INVALID_PARAMETER);
        return INVALID_HANDLE_VALUE;
    }
    HANDLE handle = CreateFileA(file.c_str(), access, FILE_SHARE_READ, nullptr, disposition,
                                FILE_ATTRIBUTE_NORMAL | FILE_FLAG_OPEN_REPARSE_POINT, nullptr);
    if (handle != INVALID_HANDLE_VALUE && GetFileType(handle) != FILE_TYPE_DISK) {
        CloseHandle(handle);
        SetLastError(ERROR_INVALID_PARAMETER);
        return INVALID_HANDLE_VALUE;
    }
    return handle;
}

}  // namespace

std::string WriteRootFile(const std::string& root, const std::string& path, std::string_view data) {
    std::string file;
    if (std::string e = FilePath(root, path, true, &file); !e.empty()) return e;
    HANDLE handle = OpenFile(file, GENERIC_WRITE, CREATE_ALWAYS);
    if (handle == INVALID_HANDLE_VALUE) {
        const DWORD code = GetLastError();
        return code == ERROR_INVALID_PARAMETER ? path + ": not a regular file" : Why(path, code);
    }
    DWORD code = 0;
    while (!data.empty()) {
        DWORD written = 0;
        const DWORD ask = data.size() > (1u << 30) ? (1u << 30) : static_cast<DWORD>(data.size());
        if (!WriteFile(handle, data.data(), ask, &written, nullptr) || written == 0) {
            code = written == 0 && GetLastError() == 0 ? ERROR_DISK_FULL : GetLastError();
            break;
        }
        data.remove_prefix(written);
    }
    if (!CloseHandle(handle) && code == 0) code = GetLastError();
    return code == 0 ? "" : Why(path, code);
}

std::optional<std::string> ReadRootFile(const std::string& root, const std::string& path) {
    std::string file;
    if (!FilePath(root, path, false, &file).empty()) return std::nullopt;
    HANDLE handle = OpenFile(file, GENERIC_READ, OPEN_EXISTING);
    if (handle == INVALID_HANDLE_VALUE) return std::nullopt;
    std::string content;
    char buffer[65536];
    bool ok = true;
    for (;;) {
        DWORD n = 0;
        if (!ReadFile(handle, buffer, sizeof buffer, &n, nullptr)) ok = false;
        if (!ok || n == 0) break;
        content.append(buffer, n);
    }
    CloseHandle(handle);
    if (!ok) return std::nullopt;
    return content;
}

std::string RemoveRootFile(const std::string& root, const std::string& path) {
    std::string file;
    bool missing = false;
    if (std::string e = FilePath(root, path, false, &file, &missing); !e.empty())
        return missing ? "" : e;
    const DWORD attributes = GetFileAttributesA(file.c_str());
    if (attributes == INVALID_FILE_ATTRIBUTES) {
        const DWORD code = GetLastError();
        return code == ERROR_FILE_NOT_FOUND || code == ERROR_PATH_NOT_FOUND ? "" : Why(path, code);
    }
    // The aircraft folder removed would leave the hours unstored without a word. A link to a
    // folder (a junction) is removed as a link.
    if (IsFolder(attributes) && !IsLink(attributes))
        return path + ": a folder; only files are removed";
    const BOOL removed =
        IsFolder(attributes) ? RemoveDirectoryA(file.c_str()) : DeleteFileA(file.c_str());
    return removed ? "" : Why(path, GetLastError());
}

std::string OverwriteHoursRecord(const std::string& root, int32_t tenths) {
    const std::string path = root + "\\" + kHoursFilePath;
    const std::string record = HoursRecord(tenths);
    const HANDLE file = CreateFileA(path.c_str(), GENERIC_WRITE, 0, nullptr, OPEN_EXISTING,
                                    FILE_ATTRIBUTE_NORMAL | FILE_FLAG_OPEN_REPARSE_POINT, nullptr);
    if (file == INVALID_HANDLE_VALUE) return Why(kHoursFilePath, GetLastError());
    DWORD written = 0;
    const bool ok =
        WriteFile(file, record.data(), static_cast<DWORD>(record.size()), &written, nullptr) &&
        written == record.size() && SetEndOfFile(file) && FlushFileBuffers(file);
    const DWORD code = GetLastError();
    CloseHandle(file);
    return ok ? "" : Why(kHoursFilePath, code);
}

std::string HoursSaveProblem(const std::string& root, int32_t tenths) {
    const std::optional<std::string> content = ReadRootFile(root, kHoursFilePath);
    if (content && content->substr(0, 4) == HoursRecord(tenths).substr(0, 4)) return "";
    const std::string folder = root + "\\aircraft";
    const DWORD attributes = GetFileAttributesA(folder.c_str());
    if (attributes == INVALID_FILE_ATTRIBUTES) return "the folder " + folder + " is missing";
    if (!IsFolder(attributes) || IsLink(attributes)) return folder + " is not a folder";
    ULARGE_INTEGER free_bytes{};
    if (GetDiskFreeSpaceExA(folder.c_str(), &free_bytes, nullptr, nullptr) &&
        free_bytes.QuadPart == 0)
        return "the disk is full";
    return "the file does not hold the record \"" + HoursRecord(tenths) + "\"";
}

}  // namespace host
