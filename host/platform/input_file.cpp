/*
 * Reads a named file whole into a string, after checking that it is a regular file no larger than
 * a given limit, and compares two paths by device and inode. The POSIX path opens without blocking
 * and runs its checks on the opened descriptor, so the checks and the read concern one file.
 * Windows checks by path first and then reads through a stream.
 */
#include "input_file.h"

#include <sys/stat.h>

#include <cerrno>
#include <cstring>

#if defined(_WIN32)
#include <fstream>
#include <iterator>
#else
#include <fcntl.h>
#include <unistd.h>
#endif

namespace platform {

namespace {

// Formats a limit for messages: from 1 MiB up, whole mebibytes rounded down, so (3 << 20) + 5
// gives "3 MiB"; below that, the exact byte count.
std::string Size(size_t bytes) {
    return bytes >= (size_t{1} << 20) ? std::to_string(bytes >> 20) + " MiB"
                                      : std::to_string(bytes) + " bytes";
}

}  // namespace

#if defined(_WIN32)

bool ReadRegularFile(const std::string& path, size_t max_bytes, std::string* out,
                     std::string* error) {
    struct _stat64 st {};
    if (_stat64(path.c_str(), &st) != 0) {
        *error = std::strerror(errno);
        return false;
    }
    if ((st.st_mode & _S_IFMT) == _S_IFDIR) {
        *error = "is a folder";
        return false;
    }
    if ((st.st_mode & _S_IFMT) != _S_IFREG) {
        *error = "is not a regular file";
        return false;
    }
    if (static_cast<unsigned long long>(st.st_size) > max_bytes) {
        *error = "is larger than " + Size(max_bytes);
        return false;
    }
    std::ifstream in(path, std::ios::binary);
    if (!in) {
        *error = "cannot be read";
        return false;
    }
    out->assign(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
    return true;
}

// Always false here, so two Windows paths are never reported as one file.
bool SameFile(const std::string&, const std::string&) { return false; }

#else

bool ReadRegularFile(const std::string& path, size_t max_bytes, std::string* out,
                     std::string* error) {
    const int fd = open(path.c_str(), O_RDONLY | O_NONBLOCK | O_CLOEXEC);
    if (fd < 0) {
        *error = std::strerror(errno);
        return false;
    }
    struct stat st {};
    bool ok = fstat(fd, &st) == 0;
    if (!ok) {
        *error = std::strerror(errno);
    } else if (S_ISDIR(st.st_mode)) {
        *error = "is a folder";
        ok = false;
    } else if (!S_ISREG(st.st_mode)) {
        *error = "is not a regular file (a FIFO, a socket or a device)";
        ok = false;
    } else if (static_cast<unsigned long long>(st.st_size) > max_bytes) {
        *error = "is larger than " + Size(max_bytes);
        ok = false;
    }
    // A failed check leaves ok false, so the loop is skipped and the descriptor is still closed
    // below; out is cleared in every case.
    out->clear();
    char buffer[65536];
    while (ok) {
        const ssize_t n = read(fd, buffer, sizeof buffer);
        // An interrupted read has read nothing and is retried.
        if (n < 0 && errno == EINTR) continue;
        if (n < 0) {
            *error = std::strerror(errno);
            ok = false;
        } else if (n == 0) {
            break;
        } else if (out->size() + static_cast<size_t>(n) > max_bytes) {
            *error = "is larger than " + Size(max_bytes);  // it grew while being read
            ok = false;
        } else {
            out->append(buffer, static_cast<size_t>(n));
        }
    }
    close(fd);
    return ok;
}

bool SameFile(const std::string& a, const std::string& b) {
    struct stat sa {
    }, sb{};
    // Equal device and inode numbers identify one file, so hard links and the symbolic links stat
    // follows both count as the same file.
    return stat(a.c_str(), &sa) == 0 && stat(b.c_str(), &sb) == 0 && sa.st_dev == sb.st_dev &&
           sa.st_ino == sb.st_ino;
}

#endif

}  // namespace platform
