// UDP for the FlightGear link: BSD sockets on Linux, Winsock 2 on Windows. Non-blocking sockets
// only: the host reads what waits at each update and never waits itself.
#pragma once

#include <cstddef>
#include <cstdint>
#include <span>
#include <string>
#include <string_view>

namespace platform {

// An IPv4 or IPv6 address with its port, kept as the system's socket address (a sockaddr_storage,
// 128 bytes on both systems) so that it goes back to the system as it came.
struct UdpAddress {
    alignas(8) unsigned char bytes[128] = {};
    uint32_t length = 0;  // 0: no address
};

// How a host name is looked up.
enum class UdpLookup {
    kLocalNumeric,  // an address of this machine to bind, written as digits; "0.0.0.0" is any
    kAnyName,       // a name or address to send to
};

// The first address of `host` and `port` for UDP; false with the system's reason in `error`
// ("cannot resolve HOST: ...").
bool ResolveUdpAddress(const std::string& host, uint16_t port, UdpLookup lookup,
                       UdpAddress* address, std::string* error);

// Whether `text` is an IPv4 or IPv6 address written as digits ("127.0.0.1", "::1").
bool IsNumericAddress(const std::string& text);

// "ADDR:PORT", or "[V6]:PORT" for IPv6.
std::string UdpAddressText(const UdpAddress& address);

// Same family, address and port.
bool SameUdpAddress(const UdpAddress& a, const UdpAddress& b);

// One datagram taken from a socket.
struct UdpDatagram {
    size_t length = 0;       // bytes in the buffer
    bool truncated = false;  // the datagram was longer than the buffer; the rest is gone
    UdpAddress sender;
    // Datagrams the system dropped for a full receive buffer since the socket was opened, as it
    // counted them when this one was taken (Linux; 0 elsewhere).
    uint32_t system_dropped = 0;
};

// A non-blocking UDP socket, closed when this goes.
class UdpSocket {
public:
    UdpSocket() = default;
    ~UdpSocket();
    UdpSocket(const UdpSocket&) = delete;
    UdpSocket& operator=(const UdpSocket&) = delete;

    // Opens a socket of the address's family bound to it (port 0: any free port); false with the
    // system's reason in `error`.
    bool Bind(const UdpAddress& local, std::string* error);
    // Opens an unbound socket to send to addresses of `remote`'s family.
    bool OpenFor(const UdpAddress& remote, std::string* error);

    // The port the socket is bound to; 0 when it is not.
    uint16_t LocalPort() const;
    // Takes the next waiting datagram into `buffer`; false when none waits (or the socket fails).
    bool Receive(std::span<char> buffer, UdpDatagram* datagram);
    // Sends one datagram; false when the system refused it (a full buffer, no route).
    bool SendTo(const UdpAddress& to, std::string_view data);
    // Waits up to `timeout_ms` for a datagram to be waiting; true when one is (or the socket has
    // failed, so that a reader finds out at once). Safe beside Receive on another thread: it only
    // looks.
    bool WaitReadable(int timeout_ms) const;

private:
    bool Open(const UdpAddress& address, std::string* error);
    void Close();

#if defined(_WIN32)
    uintptr_t socket_ = ~uintptr_t(0);  // a SOCKET; INVALID_SOCKET when closed
#else
    int socket_ = -1;
#endif
};

}  // namespace platform
