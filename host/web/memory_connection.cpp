#include "memory_connection.h"

#include <algorithm>
#include <cstring>

namespace web {

ssize_t MemoryConnection::read(char* ptr, size_t size) {
    const size_t n = std::min(size, request_.size());
    std::memcpy(ptr, request_.data(), n);
    request_.remove_prefix(n);
    return static_cast<ssize_t>(n);
}

ssize_t MemoryConnection::write(const char* ptr, size_t size) {
    if (closed_) return -1;
    // The first write after the response's head is the first piece of a streamed body.
    if (written_.find("\r\n\r\n") != std::string::npos &&
        written_.find("Transfer-Encoding: chunked") != std::string::npos)
        closed_ = true;
    written_.append(ptr, size);
    return static_cast<ssize_t>(size);
}

void MemoryConnection::get_remote_ip_and_port(std::string& ip, int& port) const {
    ip = "127.0.0.1";
    port = 40000;
}

void MemoryConnection::get_local_ip_and_port(std::string& ip, int& port) const {
    ip = "127.0.0.1";
    port = 8080;
}

}  // namespace web
