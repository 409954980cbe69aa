#include "platform.h"

#if defined(_WIN32)
#define WIN32_LEAN_AND_MEAN
#ifndef NOMINMAX
#define NOMINMAX
#endif
#include <windows.h>

#include <cstdio>
#else
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstdio>
#include <cstring>
#endif

namespace platform {

#if defined(_WIN32)

namespace {

// folder\name into a fixed buffer; false when it does not fit.
bool Join(const char* folder, const char* name, char (&path)[MAX_PATH]) {
    const int n = std::snprintf(path, sizeof path, "%s\\%s", folder, name);
    return n > 0 && n < static_cast<int>(sizeof path);
}

// A name that is there and is no junction or symbolic link (a reparse point).
bool PlainEntry(const char* path, bool folder) {
    const DWORD attributes = GetFileAttributesA(path);
    if (attributes == INVALID_FILE_ATTRIBUTES) return false;
    if ((attributes & FILE_ATTRIBUTE_REPARSE_POINT) != 0) return false;
    return ((attributes & FILE_ATTRIBUTE_DIRECTORY) != 0) == folder;
}

}  // namespace

int ReadFileStart(const char* folder, const char* name, char* buffer, int capacity) {
    char path[MAX_PATH];
    if (!Join(folder, name, path) || !PlainEntry(folder, true) || !PlainEntry(path, false))
        return -1;
    HANDLE file = CreateFileA(path, GENERIC_READ, FILE_SHARE_READ | FILE_SHARE_WRITE, nullptr,
                              OPEN_EXISTING, FILE_FLAG_OPEN_REPARSE_POINT, nullptr);
    if (file == INVALID_HANDLE_VALUE) return -1;
    DWORD read = 0;
    const bool ok = GetFileType(file) == FILE_TYPE_DISK &&
                    ReadFile(file, buffer, static_cast<DWORD>(capacity), &read, nullptr) != 0;
    CloseHandle(file);
    return ok ? static_cast<int>(read) : -1;
}

void RemoveStale(const char* folder, const char* temporary) {
    char path[MAX_PATH];
    if (Join(folder, temporary, path) && PlainEntry(folder, true)) DeleteFileA(path);
}

bool ReplaceWholeFile(const char* folder, const char* name, const char* temporary, const char* data,
                      size_t size) {
    char path[MAX_PATH];
    char temporary_path[MAX_PATH];
    if (!Join(folder, name, path) || !Join(folder, temporary, temporary_path) ||
        !PlainEntry(folder, true))
        return false;
    DeleteFileA(temporary_path);
    // CREATE_NEW: the name must be free, so a link put there after the delete is not followed.
    HANDLE file = CreateFileA(temporary_path, GENERIC_WRITE, 0, nullptr, CREATE_NEW,
                              FILE_ATTRIBUTE_NORMAL, nullptr);
    if (file == INVALID_HANDLE_VALUE) return false;
    DWORD written = 0;
    bool ok =
        WriteFile(file, data, static_cast<DWORD>(size), &written, nullptr) != 0 && written == size;
    ok = FlushFileBuffers(file) != 0 && ok;
    ok = CloseHandle(file) != 0 && ok;
    if (!ok || !RenameOver(temporary_path, path)) {
        DeleteFileA(temporary_path);
        return false;
    }
    return true;
}

bool RenameOver(const char* from, const char* to) {
    // Write-through: the call returns when the new name is on the disk, not in a cache that a
    // simulator crash right after the flight would lose.
    return MoveFileExA(from, to, MOVEFILE_REPLACE_EXISTING | MOVEFILE_WRITE_THROUGH) != 0;
}

#else

namespace {

// The folder, opened one name at a time without following a link anywhere on the way. -1 if it
// cannot be opened.
int OpenFolder(const char* folder) {
    int fd = open(folder[0] == '/' ? "/" : ".", O_RDONLY | O_DIRECTORY | O_CLOEXEC);
    for (const char* p = folder; fd >= 0 && *p != '\0';) {
        while (*p == '/') ++p;
        const char* end = p;
        while (*end != '\0' && *end != '/') ++end;
        if (end == p) break;
        char part[256];
        const size_t length = static_cast<size_t>(end - p);
        int next = -1;
        if (length < sizeof part) {
            std::memcpy(part, p, length);
            part[length] = '\0';
            next = openat(fd, part, O_RDONLY | O_DIRECTORY | O_NOFOLLOW | O_CLOEXEC);
        }
        close(fd);
        fd = next;
        p = end;
    }
    return fd;
}

bool WriteAll(int fd, const char* data, size_t size) {
    while (size > 0) {
        const ssize_t n = write(fd, data, size);
        if (n < 0 && errno == EINTR) continue;
        if (n <= 0) return false;
        data += n;
        size -= static_cast<size_t>(n);
    }
    return true;
}

}  // namespace

int ReadFileStart(const char* folder, const char* name, char* buffer, int capacity) {
    const int dir = OpenFolder(folder);
    if (dir < 0) return -1;
    // Only a regular file is opened: a FIFO would block the open, a device might do worse.
    struct stat st {};
    int fd = -1;
    if (fstatat(dir, name, &st, AT_SYMLINK_NOFOLLOW) == 0 && S_ISREG(st.st_mode))
        fd = openat(dir, name, O_RDONLY | O_NOFOLLOW | O_NONBLOCK | O_CLOEXEC);
    close(dir);
    if (fd < 0) return -1;
    int count = -1;
    if (fstat(fd, &st) == 0 && S_ISREG(st.st_mode)) {  // still the file looked at above
        count = 0;
        while (count < capacity) {
            const ssize_t n = read(fd, buffer + count, static_cast<size_t>(capacity - count));
            if (n < 0 && errno == EINTR) continue;
            if (n <= 0) break;
            count += static_cast<int>(n);
        }
    }
    close(fd);
    return count;
}

void RemoveStale(const char* folder, const char* temporary) {
    const int dir = OpenFolder(folder);
    if (dir < 0) return;
    unlinkat(dir, temporary, 0);
    close(dir);
}

bool ReplaceWholeFile(const char* folder, const char* name, const char* temporary, const char* data,
                      size_t size) {
    const int dir = OpenFolder(folder);
    if (dir < 0) return false;
    unlinkat(dir, temporary, 0);
    // O_EXCL with O_NOFOLLOW: a fresh file of our own, never one that a link points to.
    const int fd =
        openat(dir, temporary, O_WRONLY | O_CREAT | O_EXCL | O_NOFOLLOW | O_CLOEXEC, 0666);
    bool ok = fd >= 0;
    if (ok) {
        ok = WriteAll(fd, data, size) && fsync(fd) == 0;
        ok = close(fd) == 0 && ok;
        // rename does not follow a link in place of `name`: it replaces the link itself.
        ok = ok && renameat(dir, temporary, dir, name) == 0;
        if (!ok)
            unlinkat(dir, temporary, 0);
        else
            fsync(dir);  // the new name itself on the disk
    }
    close(dir);
    return ok;
}

bool RenameOver(const char* from, const char* to) { return std::rename(from, to) == 0; }

#endif

}  // namespace platform
