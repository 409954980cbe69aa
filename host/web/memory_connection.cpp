/*
 * Reads take bytes from the front of the held request view, and writes append to the caller's
 * answer string, always reporting every byte as taken.
 */
#include "memory_connection.h"

#include <algorithm>
#include <cstring>

namespace web {

ssize_t MemoryConnection::read(char* ptr, size_t size) {
    // Once the view is empty, each read returns 0, the end of input.
    const size_t n = std::min(size, request_.size());
    std::memcpy(ptr, request_.data(), n);
    request_.remove_prefix(n);
    return static_cast<ssize_t>(n);
}

ssize_t MemoryConnection::write(const char* ptr, size_t size) {
    answer_.append(ptr, size);
    return static_cast<ssize_t>(size);
}

void MemoryConnection::get_remote_ip_and_port(std::string& ip, int& port) const {
    ip = remote_ip_;
    port = remote_port_;
}

void MemoryConnection::get_local_ip_and_port(std::string& ip, int& port) const {
    ip.clear();
    port = 0;
}

}  // namespace web
