// TCP for the live panel's connections: BSD sockets on Linux, Winsock 2 on Windows, behind one set
// of calls. The connections are non-blocking; every call here returns at once.
#pragma once

#include <cstddef>
#include <cstdint>
#include <span>
#include <string>
#include <vector>

namespace platform {

// A socket as the system names it: a file descriptor on Linux, a SOCKET (an unsigned handle) on
// Windows; the HTTP library's socket_t is the same type.
#if defined(_WIN32)
using SocketHandle = uintptr_t;
inline constexpr SocketHandle kNoSocket = ~uintptr_t(0);
#else
using SocketHandle = int;
inline constexpr SocketHandle kNoSocket = -1;
#endif

// What Receive, Send and SendParts give back besides a count of bytes (> 0): the socket would
// block, or it failed (reset, closed under us). An interrupted call is repeated inside.
inline constexpr long kWouldBlock = -1;
inline constexpr long kSocketFailed = -2;

// Bytes read (> 0), 0 at the peer's end, kWouldBlock or kSocketFailed.
long Receive(SocketHandle s, char* buffer, size_t size);
// Bytes written (> 0), kWouldBlock or kSocketFailed. A peer gone never raises a signal.
long Send(SocketHandle s, const char* data, size_t size);

// One piece of a gathered write.
struct SendPart {
    const char* data;
    size_t size;
};
// Writes the parts in order with one system call, as far as the socket takes them: bytes written
// (> 0), kWouldBlock or kSocketFailed.
long SendParts(SocketHandle s, std::span<const SendPart> parts);

// A socket taken over from the accepting thread, made ready for the connections: non-blocking,
// and small writes sent at once (no Nagle delay).
void PrepareConnection(SocketHandle s);
// The system's send buffer for the socket, in bytes.
void SetSendBuffer(SocketHandle s, int bytes);
// No more writes: the peer reads its end after what was sent.
void ShutdownSend(SocketHandle s);
void CloseSocket(SocketHandle s);

// The peer's address as text ("192.168.1.20", "::1") and its port; false when the system cannot
// tell (the peer is gone).
bool PeerAddress(SocketHandle s, std::string* ip, int* port);

// Why a TCP socket cannot listen on `address` and `port`, by trying it alone: a sentence for the
// user ("the port is in use (is another panelhost serving on it?)").
std::string WhyNotListening(const std::string& address, int port);

// This machine's name, or "localhost" when it has none.
std::string MachineName();

// An address of one of this machine's network interfaces that is up, written as digits.
struct InterfaceAddress {
    std::string text;  // "192.168.1.20", "fd00::20"
    bool v6 = false;
    bool loopback = false;
    bool link_local = false;  // IPv6 fe80::/10, which a browser cannot open
};
// Every address of every interface that is up; empty when the system cannot list them.
std::vector<InterfaceAddress> InterfaceAddresses();

}  // namespace platform
