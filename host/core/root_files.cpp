/*
 * Reads, writes and removes files below a root folder by walking each path one name at a time with
 * openat, starting from the previous folder's descriptor and opening every folder on the way with
 * O_NOFOLLOW. OpenParent does this walk for the public functions and the hours overwrite. It
 * returns the last name and leaves a Folder holding the descriptor of the folder that contains it.
 * The caller then acts on that name relative to the descriptor. Results are messages that name the
 * path, and an empty message means success.
 */
#include "root_files.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <sys/statvfs.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>
#include <vector>

namespace host {

namespace {

// An open folder, closed when this goes.
class Folder {
public:
    explicit Folder(int fd) : fd_(fd) {}
    ~Folder() {
        if (fd_ >= 0) close(fd_);
    }
    Folder(const Folder&) = delete;
    Folder& operator=(const Folder&) = delete;
    int fd() const { return fd_; }
    // Closes the folder it holds before taking the next one, so a walk keeps only one descriptor
    // open; a failed open leaves -1, which the destructor skips.
    void Enter(int next) {
        if (fd_ >= 0) close(fd_);
        fd_ = next;
    }

private:
    int fd_;
};

// Drops empty and "." names, so "a//./b/" gives {"a","b"} and a leading '/' is ignored; running
// while start <= size also takes the text after the last '/'.
std::vector<std::string> Parts(const std::string& path) {
    std::vector<std::string> parts;
    size_t start = 0;
    while (start <= path.size()) {
        size_t end = path.find('/', start);
        if (end == std::string::npos) end = path.size();
        std::string part = path.substr(start, end - start);
        if (!part.empty() && part != ".") parts.push_back(std::move(part));
        start = end + 1;
    }
    return parts;
}

// ELOOP comes from O_NOFOLLOW meeting a link, ENOTDIR from O_DIRECTORY meeting a file: either way
// something other than a plain folder sits on the path.
std::string Why(const std::string& path, int error) {
    if (error == ELOOP || error == ENOTDIR) return path + ": a link or a file stands in the way";
    return path + ": " + std::strerror(error);
}

// Opens the folder that holds the path's last name, without following links; `make` makes the
// missing folders. The last name goes to *name.
std::string OpenParent(const std::string& root, const std::string& path, bool make, Folder& folder,
                       std::string* name, bool* missing = nullptr) {
    std::vector<std::string> parts = Parts(path);
    if (parts.empty()) return path + ": no file name";
    for (const std::string& part : parts)
        if (part == "..") return path + ": leaves the simulation's folder";
    // The root itself is opened through links; only the names below it are refused as links.
    folder.Enter(open(root.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC));
    if (folder.fd() < 0) return Why(root, errno);
    // Every name but the last must be a folder.
    for (size_t i = 0; i + 1 < parts.size(); ++i) {
        const int flags = O_RDONLY | O_DIRECTORY | O_NOFOLLOW | O_CLOEXEC;
        int next = openat(folder.fd(), parts[i].c_str(), flags);
        if (next < 0 && errno == ENOENT && make) {
            // EEXIST is accepted because the folder may appear between the two calls; the second
            // openat then decides.
            if (mkdirat(folder.fd(), parts[i].c_str(), 0777) != 0 && errno != EEXIST)
                return Why(path, errno);
            next = openat(folder.fd(), parts[i].c_str(), flags);
        }
        if (next < 0) {
            // Set only when a folder on the way is absent, which RemoveRootFile counts as nothing
            // to remove.
            if (missing != nullptr) *missing = errno == ENOENT;
            return Why(path, errno);
        }
        folder.Enter(next);
    }
    *name = parts.back();
    return "";
}

}  // namespace

std::string WriteRootFile(const std::string& root, const std::string& path, std::string_view data) {
    Folder folder(-1);
    std::string name;
    if (std::string e = OpenParent(root, path, true, folder, &name); !e.empty()) return e;
    // O_NONBLOCK keeps a FIFO at the name from holding up the open; fstat then refuses anything
    // that is not a regular file.
    const int fd = openat(folder.fd(), name.c_str(),
                          O_WRONLY | O_CREAT | O_TRUNC | O_NOFOLLOW | O_NONBLOCK | O_CLOEXEC, 0666);
    if (fd < 0) return Why(path, errno);
    struct stat st {};
    bool ok = fstat(fd, &st) == 0 && S_ISREG(st.st_mode);
    int error = ok ? 0 : EINVAL;
    while (ok && !data.empty()) {
        const ssize_t n = write(fd, data.data(), data.size());
        if (n < 0 && errno == EINTR) continue;
        // A write of zero bytes with data still left is reported as a full disk.
        if (n <= 0) {
            error = n < 0 ? errno : ENOSPC;
            ok = false;
            break;
        }
        data.remove_prefix(static_cast<size_t>(n));
    }
    // A close error counts only when writing went well, so the first error is the one reported.
    if (close(fd) != 0 && ok) {
        error = errno;
        ok = false;
    }
    if (!ok) return error == EINVAL ? path + ": not a regular file" : Why(path, error);
    return "";
}

std::optional<std::string> ReadRootFile(const std::string& root, const std::string& path) {
    Folder folder(-1);
    std::string name;
    if (!OpenParent(root, path, false, folder, &name).empty()) return std::nullopt;
    struct stat st {};
    // Refuses a link or a non-regular file before opening it; the fstat after the open checks the
    // object that was actually opened.
    if (fstatat(folder.fd(), name.c_str(), &st, AT_SYMLINK_NOFOLLOW) != 0 || !S_ISREG(st.st_mode))
        return std::nullopt;
    const int fd =
        openat(folder.fd(), name.c_str(), O_RDONLY | O_NOFOLLOW | O_NONBLOCK | O_CLOEXEC);
    if (fd < 0) return std::nullopt;
    std::string content;
    char buffer[65536];
    bool ok = fstat(fd, &st) == 0 && S_ISREG(st.st_mode);
    while (ok) {
        const ssize_t n = read(fd, buffer, sizeof buffer);
        if (n < 0 && errno == EINTR) continue;
        if (n < 0) ok = false;
        if (n <= 0) break;
        content.append(buffer, static_cast<size_t>(n));
    }
    close(fd);
    if (!ok) return std::nullopt;
    return content;
}

std::string RemoveRootFile(const std::string& root, const std::string& path) {
    Folder folder(-1);
    std::string name;
    bool missing = false;
    if (std::string e = OpenParent(root, path, false, folder, &name, &missing); !e.empty())
        return missing ? "" : e;
    struct stat st {};
    if (fstatat(folder.fd(), name.c_str(), &st, AT_SYMLINK_NOFOLLOW) != 0)
        return errno == ENOENT ? "" : Why(path, errno);
    // The aircraft folder removed would leave the hours unstored without a word.
    if (S_ISDIR(st.st_mode)) return path + ": a folder; only files are removed";
    if (unlinkat(folder.fd(), name.c_str(), 0) != 0) return Why(path, errno);
    return "";
}

std::string OverwriteHoursRecord(const std::string& root, int32_t tenths) {
    Folder folder(-1);
    std::string name;
    if (std::string e = OpenParent(root, kHoursFilePath, false, folder, &name); !e.empty())
        return e;
    // Without O_CREAT: this works only on a file that already exists.
    const int fd =
        openat(folder.fd(), name.c_str(), O_WRONLY | O_NOFOLLOW | O_NONBLOCK | O_CLOEXEC);
    if (fd < 0) return Why(kHoursFilePath, errno);
    const std::string record = HoursRecord(tenths);
    struct stat st {};
    // The chain stops at the first failing call. Truncation happens only when the file is longer
    // than the record, so a 12-byte file is cut to 5 bytes.
    bool ok = fstat(fd, &st) == 0 && S_ISREG(st.st_mode) &&
              pwrite(fd, record.data(), record.size(), 0) == static_cast<ssize_t>(record.size()) &&
              (st.st_size <= static_cast<off_t>(record.size()) ||
               ftruncate(fd, static_cast<off_t>(record.size())) == 0) &&
              fsync(fd) == 0;
    // errno is read before close can change it.
    const int error = errno;
    close(fd);
    return ok ? "" : Why(kHoursFilePath, error);
}

std::string HoursSaveProblem(const std::string& root, int32_t tenths) {
    const std::optional<std::string> content = ReadRootFile(root, kHoursFilePath);
    // Compares only the four digit characters, not the trailing space: for 1234 the record is
    // "1234 ".
    if (content && content->substr(0, 4) == HoursRecord(tenths).substr(0, 4)) return "";
    const std::string folder = root + "/aircraft";
    struct stat st {};
    // lstat, so a link at this name counts as "not a folder".
    if (lstat(folder.c_str(), &st) != 0) return "the folder " + folder + " is missing";
    if (!S_ISDIR(st.st_mode)) return folder + " is not a folder";
    if (access(folder.c_str(), W_OK) != 0) return "the folder " + folder + " is read-only";
    struct statvfs fs {};
    if (statvfs(folder.c_str(), &fs) == 0) {
        if (fs.f_bavail == 0) return "the disk is full";
        // f_files of zero means the file system reports no inode count, so it is not called out of
        // inodes.
        if (fs.f_favail == 0 && fs.f_files != 0) return "the disk has no free inodes";
    }
    return "the file does not hold the record \"" + HoursRecord(tenths) + "\"";
}

}  // namespace host
