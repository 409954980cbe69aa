#include "output_file.h"

#include <cerrno>
#include <climits>
#include <cstring>

#if defined(_WIN32)
#include <fcntl.h>
#include <io.h>
#include <sys/stat.h>

#include <algorithm>
#else
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>
#endif

namespace platform {

#if defined(_WIN32)

namespace {

// Binary: the C runtime's default text mode would turn each 10 byte into 13 10.
int CreateForWriting(const std::string& path) {
    return _open(path.c_str(), _O_WRONLY | _O_CREAT | _O_TRUNC | _O_BINARY | _O_NOINHERIT,
                 _S_IREAD | _S_IWRITE);
}

long WriteSome(int fd, const char* data, size_t size) {
    return _write(fd, data, unsigned(std::min<size_t>(size, INT_MAX)));
}

void CloseFile(int fd) { _close(fd); }

}  // namespace

#else

namespace {

// Only a regular file is written: a FIFO would wait at the open for a reader (with the stop signals
// blocked), and a device is nothing to record into. So the open does not wait, and the file is
// emptied only once it is known to be one.
int CreateForWriting(const std::string& path) {
    const int fd = open(path.c_str(), O_WRONLY | O_CREAT | O_NONBLOCK | O_CLOEXEC, 0644);
    if (fd < 0) {
        if (errno == ENXIO) errno = EINVAL;  // a FIFO without a reader
        return -1;
    }
    struct stat st {};
    if (fstat(fd, &st) != 0 || !S_ISREG(st.st_mode) || ftruncate(fd, 0) != 0 ||
        fcntl(fd, F_SETFL, fcntl(fd, F_GETFL) & ~O_NONBLOCK) != 0) {
        const int why = S_ISREG(st.st_mode) ? errno : EINVAL;
        close(fd);
        errno = why;
        return -1;
    }
    return fd;
}

long WriteSome(int fd, const char* data, size_t size) { return write(fd, data, size); }

void CloseFile(int fd) { close(fd); }

}  // namespace

#endif

OutputFile::~OutputFile() {
    if (fd_ >= 0) CloseFile(fd_);
}

bool OutputFile::Create(const std::string& path, std::string* error) {
    if (fd_ >= 0) CloseFile(fd_);
    fd_ = CreateForWriting(path);
    if (fd_ < 0) {
        *error = errno == EINVAL ? "not a regular file (a FIFO, a socket or a device)"
                                 : std::strerror(errno);
        return false;
    }
    return true;
}

bool OutputFile::Write(const void* data, size_t size, std::string* error) {
    const char* bytes = static_cast<const char*>(data);
    size_t done = 0;
    while (done < size) {
        const long n = WriteSome(fd_, bytes + done, size - done);
        if (n < 0 && errno == EINTR) continue;
        if (n <= 0) {
            *error = n < 0 ? std::strerror(errno) : "nothing written";
            return false;
        }
        done += static_cast<size_t>(n);
    }
    return true;
}

}  // namespace platform
