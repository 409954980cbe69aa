// A connection without a socket: the bytes a client would send are read from memory and what the
// server writes back is kept. PanelServer::AnswerBytes serves it exactly as a socket's connection,
// so that the fuzzer reaches the whole request handling in process.
#pragma once

#include <httplib.h>

#include <string>
#include <string_view>

namespace web {

class MemoryConnection final : public httplib::Stream {
public:
    explicit MemoryConnection(std::string_view request) : request_(request) {}

    bool is_readable() const override { return true; }
    // An update stream gets its first event, and then finds the peer gone.
    bool is_writable() const override { return !closed_; }
    ssize_t read(char* ptr, size_t size) override;
    ssize_t write(const char* ptr, size_t size) override;
    void get_remote_ip_and_port(std::string& ip, int& port) const override;
    void get_local_ip_and_port(std::string& ip, int& port) const override;
    socket_t socket() const override { return INVALID_SOCKET; }

    bool drained() const { return request_.empty(); }
    const std::string& written() const { return written_; }

private:
    std::string_view request_;
    std::string written_;
    bool closed_ = false;
};

}  // namespace web
