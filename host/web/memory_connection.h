// A connection without a socket, for the HTTP library: the bytes of whole requests are read from
// memory and the answer is appended to a string. The connections' I/O thread does the network
// (connections.h) and hands a worker each whole request so; PanelServer::AnswerBytes serves the
// fuzzer's bytes the same way, so that it reaches the whole request handling in process.
#pragma once

#include <httplib.h>

#include <string>
#include <string_view>

namespace web {

class MemoryConnection final : public httplib::Stream {
public:
    MemoryConnection(std::string_view request, std::string& answer,
                     std::string remote_ip = "127.0.0.1", int remote_port = 40000)
        : request_(request),
          answer_(answer),
          remote_ip_(std::move(remote_ip)),
          remote_port_(remote_port) {}

    bool is_readable() const override { return true; }
    bool is_writable() const override { return true; }
    ssize_t read(char* ptr, size_t size) override;
    ssize_t write(const char* ptr, size_t size) override;
    void get_remote_ip_and_port(std::string& ip, int& port) const override;
    void get_local_ip_and_port(std::string& ip, int& port) const override;
    socket_t socket() const override { return INVALID_SOCKET; }

    bool drained() const { return request_.empty(); }

private:
    std::string_view request_;
    std::string& answer_;
    std::string remote_ip_;
    int remote_port_;
};

}  // namespace web
