// The live panel's socket layer (host/platform/poller.h, stream_socket.h) on a real loopback TCP
// connection, written once for both systems: tests/web/poller_test.cpp runs it under GoogleTest on
// Linux (epoll), tests/windows/windows_tests.cpp under wine (WSAPoll). `check(ok, what)` reports
// each expectation.
#pragma once

#include <array>
#include <functional>
#include <span>
#include <string>
#include <thread>

#include "poller.h"
#include "stream_socket.h"

#if defined(_WIN32)
#include <winsock2.h>
#include <ws2tcpip.h>
#else
#include <netinet/in.h>
#include <sys/socket.h>
#include <unistd.h>
#endif

namespace poller_checks {

using Check = std::function<void(bool ok, const std::string& what)>;
using platform::SocketHandle;

// A connected pair on the loopback address: `server` as the panel's accepting thread hands it over,
// `client` a blocking peer.
struct Pair {
    SocketHandle server = platform::kNoSocket;
    SocketHandle client = platform::kNoSocket;
    ~Pair() {
        platform::CloseSocket(server);
        platform::CloseSocket(client);
    }
};

inline bool Connect(Pair& pair) {
#if defined(_WIN32)
    WSADATA data;
    WSAStartup(MAKEWORD(2, 2), &data);
    using Length = int;
#else
    using Length = socklen_t;
#endif
    const auto listener = socket(AF_INET, SOCK_STREAM, 0);
    sockaddr_in address{};
    address.sin_family = AF_INET;
    address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    Length length = sizeof address;
    bool ok = bind(listener, reinterpret_cast<sockaddr*>(&address), sizeof address) == 0 &&
              listen(listener, 1) == 0 &&
              getsockname(listener, reinterpret_cast<sockaddr*>(&address), &length) == 0;
    const auto client = socket(AF_INET, SOCK_STREAM, 0);
    ok = ok && connect(client, reinterpret_cast<sockaddr*>(&address), sizeof address) == 0;
    pair.client = static_cast<SocketHandle>(client);
    pair.server =
        ok ? static_cast<SocketHandle>(accept(listener, nullptr, nullptr)) : platform::kNoSocket;
    platform::CloseSocket(static_cast<SocketHandle>(listener));
    if (pair.server == platform::kNoSocket) return false;
    platform::PrepareConnection(pair.server);
    return true;
}

inline int Wait(platform::Poller& poller, std::array<platform::PollReady, 8>& ready, int ms) {
    return poller.Wait(std::span(ready), ms);
}

inline void Run(const Check& check) {
    platform::Poller poller;
    check(poller.ok(), "the poller starts");
    Pair pair;
    if (!Connect(pair)) return check(false, "a loopback connection");
    std::array<platform::PollReady, 8> ready{};
    constexpr uint64_t kKey = 41;
    check(poller.Add(pair.server, kKey, platform::kReadable), "a socket is watched");

    // Nothing sent: nothing ready, and a read would block.
    check(Wait(poller, ready, 0) == 0, "a socket with nothing to read is not ready");
    char buffer[64];
    check(platform::Receive(pair.server, buffer, sizeof buffer) == platform::kWouldBlock,
          "a read with nothing sent would block");

    // Bytes sent: readable under the socket's key.
    send(pair.client, "abc", 3, 0);
    int n = Wait(poller, ready, 5000);
    check(n == 1 && ready[0].key == kKey && (ready[0].events & platform::kReadable),
          "sent bytes make the socket readable under its key");
    check(platform::Receive(pair.server, buffer, sizeof buffer) == 3, "the bytes are read");

    // Writable when asked; a gathered write arrives whole and in order.
    poller.Change(pair.server, kKey, platform::kReadable | platform::kWritable);
    n = Wait(poller, ready, 5000);
    check(n == 1 && (ready[0].events & platform::kWritable), "a socket with room is writable");
    const platform::SendPart parts[] = {{"head ", 5}, {"", 0}, {"body", 4}};
    check(platform::SendParts(pair.server, parts) == 9, "a gathered write takes every part");
    std::string got;
    while (got.size() < 9) {
        const auto r = recv(pair.client, buffer, sizeof buffer, 0);
        if (r <= 0) break;
        got.append(buffer, static_cast<size_t>(r));
    }
    check(got == "head body", "the parts arrive in order: \"" + got + "\"");

    // A wake-up from another thread ends a wait that has no time limit.
    poller.Change(pair.server, kKey, platform::kReadable);
    std::thread waker([&] { poller.Wake(); });
    n = Wait(poller, ready, -1);
    waker.join();
    check(n == 0, "a wake-up ends the wait with nothing ready");

    // A change made while another thread waits counts from then on: the waiter sees the socket
    // writable within a few rounds (on Windows the first round ends for the change itself).
    bool writable = false;
    std::thread waiter([&] {
        std::array<platform::PollReady, 8> seen{};
        for (int round = 0; round < 3 && !writable; ++round)
            if (Wait(poller, seen, 5000) == 1 && (seen[0].events & platform::kWritable))
                writable = true;
    });
    poller.Change(pair.server, kKey, platform::kReadable | platform::kWritable);
    waiter.join();
    check(writable, "a change made during a wait reaches it");

    // The peer's end of sending: readable, and the read finds the end. Watched for nothing, the
    // socket is not reported for it; removed, not at all.
    poller.Change(pair.server, kKey, platform::kReadable);
#if defined(_WIN32)
    shutdown(pair.client, SD_SEND);
#else
    shutdown(pair.client, SHUT_WR);
#endif
    n = Wait(poller, ready, 5000);
    check(n == 1 && (ready[0].events & platform::kReadable), "the peer's end makes it readable");
    check(platform::Receive(pair.server, buffer, sizeof buffer) == 0, "the read finds the end");
    poller.Change(pair.server, kKey, 0);
    check(Wait(poller, ready, 0) == 0, "a socket watched for nothing is not reported for its end");
    poller.Change(pair.server, kKey, platform::kReadable);
    poller.Remove(pair.server);
    check(Wait(poller, ready, 0) == 0, "a removed socket is not reported");
}

}  // namespace poller_checks
