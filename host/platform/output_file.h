// A file written from its start by plain system writes, no buffer of the C library between: what
// one Write hands over is with the system when it returns, so a killed host leaves whole writes.
#pragma once

#include <cstddef>
#include <string>

namespace platform {

class OutputFile {
public:
    OutputFile() = default;
    ~OutputFile();
    OutputFile(const OutputFile&) = delete;
    OutputFile& operator=(const OutputFile&) = delete;

    // Creates the file, or empties it if it exists; false with the system's reason in `error`.
    bool Create(const std::string& path, std::string* error);
    // Writes all of `data`, in as few system writes as the system allows; false with the
    // system's reason.
    bool Write(const void* data, size_t size, std::string* error);

private:
    int fd_ = -1;
};

}  // namespace platform
