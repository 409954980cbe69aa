// Reading a file that a user named (a panel configuration, a recording) whole, safely: only a
// regular file is read, without blocking at its open (a FIFO in its place would wait for a writer
// with the stop signals blocked, and only SIGKILL would end the wait), and only up to a size that
// the reader can afford.
#pragma once

#include <cstddef>
#include <string>

namespace platform {

// The whole file into `out`; false with a message for the user in `error` ("is a folder", "is not a
// regular file", "is larger than 64 MiB", the system's reason).
bool ReadRegularFile(const std::string& path, size_t max_bytes, std::string* out,
                     std::string* error);

// Whether the two paths name one file (through links too). False when either does not exist.
bool SameFile(const std::string& a, const std::string& b);

}  // namespace platform
