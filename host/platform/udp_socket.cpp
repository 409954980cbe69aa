/*
 * Carries UdpSocket and the UDP address helpers over Winsock on Windows and BSD sockets on Linux.
 * A UdpAddress keeps a sockaddr_storage image in `bytes` plus its meaningful length; Load and
 * Store copy between it and the system's structs. The usual path is ResolveUdpAddress to fill an
 * address, then Bind or OpenFor to open a non-blocking socket of its family, then WaitReadable,
 * Receive and SendTo. Receive fills a UdpDatagram with the length taken, a truncation flag and the
 * sender, and on Linux with the system's count of dropped datagrams. Bind and OpenFor first close
 * any socket the object held, and the destructor closes it.
 */
#include "udp_socket.h"

#include <algorithm>
#include <climits>
#include <cstring>

#include "error_text.h"

#if defined(_WIN32)
#include "windows_api.h"
// After windows.h, whose lean form leaves winsock.h out.
#include <winsock2.h>
#include <ws2tcpip.h>
// After winsock2.h, which it needs.
#include <mswsock.h>
#else
#include <arpa/inet.h>
#include <errno.h>
#include <netdb.h>
#include <netinet/in.h>
#include <poll.h>
#include <sys/socket.h>
#include <unistd.h>
#endif

namespace platform {

// Load and Store copy whole sockaddr_storage images into and out of `bytes`, so the build fails
// unless the sizes match and UdpAddress is aligned at least as strictly.
static_assert(sizeof(sockaddr_storage) == sizeof(UdpAddress::bytes) &&
              alignof(sockaddr_storage) <= alignof(UdpAddress));

namespace {

// Copying into a typed local gives properly aligned storage that the sockaddr casts below can
// read.
sockaddr_storage Load(const UdpAddress& address) {
    sockaddr_storage storage{};
    std::memcpy(&storage, address.bytes, sizeof storage);
    return storage;
}

// The whole storage is copied whatever the length; `length` records how many bytes the system
// calls should use.
void Store(const sockaddr_storage& storage, socklen_t length, UdpAddress* address) {
    std::memcpy(address->bytes, &storage, sizeof storage);
    address->length = static_cast<uint32_t>(length);
}

// The port in host order, or 0 for any other family.
uint16_t PortOf(const sockaddr_storage& storage) {
    if (storage.ss_family == AF_INET)
        return ntohs(reinterpret_cast<const sockaddr_in&>(storage).sin_port);
    if (storage.ss_family == AF_INET6)
        return ntohs(reinterpret_cast<const sockaddr_in6&>(storage).sin6_port);
    return 0;
}

}  // namespace

#if defined(_WIN32)

namespace {

// Winsock wants WSAStartup before its first call. Never cleaned up: the process's end does that,
// and a socket closed after WSACleanup would fail.
bool StartSockets(std::string* error) {
    // WSAStartup runs once and its status is kept, so every call reports the same failure. `error`
    // may be null, as IsNumericAddress passes it.
    static const int status = [] {
        WSADATA data;
        return WSAStartup(MAKEWORD(2, 2), &data);
    }();
    if (status != 0 && error != nullptr) *error = "Winsock did not start: " + ErrorText(status);
    return status == 0;
}

std::string LastSocketError() { return ErrorText(WSAGetLastError()); }

// getaddrinfo answers with a Winsock error number.
std::string LookupError(int status) { return ErrorText(status); }

}  // namespace

bool UdpSocket::Open(const UdpAddress& address, std::string* error) {
    if (!StartSockets(error)) return false;
    // Not inherited by programs the host starts, as SOCK_CLOEXEC on Linux.
    const SOCKET s = WSASocketW(Load(address).ss_family, SOCK_DGRAM, IPPROTO_UDP, nullptr, 0,
                                WSA_FLAG_NO_HANDLE_INHERIT);
    if (s == INVALID_SOCKET) {
        *error = LastSocketError();
        return false;
    }
    // Set before the ioctl, so the Close below also closes the new socket when the ioctl fails.
    socket_ = s;
    u_long non_blocking = 1;
    if (ioctlsocket(s, FIONBIO, &non_blocking) != 0) {
        *error = LastSocketError();
        Close();
        return false;
    }
    // Windows reports an ICMP "port unreachable" for an earlier send as WSAECONNRESET on the next
    // receive; Linux keeps it from unconnected sockets, and so does the host. Best effort: a system
    // without the switch only ends one update's reading early.
    BOOL report = FALSE;
    DWORD returned = 0;
    WSAIoctl(s, SIO_UDP_CONNRESET, &report, sizeof report, nullptr, 0, &returned, nullptr, nullptr);
    return true;
}

void UdpSocket::Close() {
    if (socket_ != INVALID_SOCKET) closesocket(socket_);
    socket_ = INVALID_SOCKET;
}

bool UdpSocket::Receive(std::span<char> buffer, UdpDatagram* datagram) {
    sockaddr_storage from{};
    int from_length = sizeof from;
    // recvfrom takes an int length, so larger buffers are clamped to INT_MAX.
    const int capacity = int(std::min<size_t>(buffer.size(), INT_MAX));
    const int n = recvfrom(socket_, buffer.data(), capacity, 0, reinterpret_cast<sockaddr*>(&from),
                           &from_length);
    if (n == SOCKET_ERROR) {
        // Windows has no MSG_TRUNC: a datagram longer than the buffer fills it and says so.
        if (WSAGetLastError() != WSAEMSGSIZE) return false;  // WSAEWOULDBLOCK: nothing waits
        // The true length is unknown here: a 1500-byte datagram read into 1024 bytes gives length
        // 1024 and truncated true. The sender is stored below all the same.
        datagram->length = size_t(capacity);
        datagram->truncated = true;
    } else {
        datagram->length = size_t(n);
        datagram->truncated = false;
    }
    Store(from, from_length, &datagram->sender);
    return true;
}

bool UdpSocket::SendTo(const UdpAddress& to, std::string_view data) {
    // Sizes above INT_MAX are refused before the int cast below.
    if (data.size() > INT_MAX) return false;
    const sockaddr_storage address = Load(to);
    return sendto(socket_, data.data(), int(data.size()), 0,
                  reinterpret_cast<const sockaddr*>(&address), int(to.length)) != SOCKET_ERROR;
}

bool UdpSocket::WaitReadable(int timeout_ms) const {
    if (socket_ == INVALID_SOCKET) return false;
    WSAPOLLFD watched{};
    watched.fd = socket_;
    watched.events = POLLRDNORM;
    // A positive count means the socket is readable; 0 (time ran out) and SOCKET_ERROR both give
    // false.
    return WSAPoll(&watched, 1, timeout_ms) > 0;
}

#else

namespace {

bool StartSockets(std::string*) { return true; }

std::string LastSocketError() { return ErrorText(errno); }

std::string LookupError(int status) { return gai_strerror(status); }

}  // namespace

bool UdpSocket::Open(const UdpAddress& address, std::string* error) {
    // Both flags are set when the socket is made, with no gap before they take effect.
    socket_ = socket(Load(address).ss_family, SOCK_DGRAM | SOCK_NONBLOCK | SOCK_CLOEXEC, 0);
    if (socket_ < 0) {
        *error = LastSocketError();
        return false;
    }
    // Each datagram taken then carries the count of those the system dropped for a full buffer,
    // which no other counter would show.
    const int on = 1;
    // The result is not checked: without it no counts arrive, and system_dropped keeps whatever
    // the caller had put there.
    setsockopt(socket_, SOL_SOCKET, SO_RXQ_OVFL, &on, sizeof on);
    return true;
}

void UdpSocket::Close() {
    if (socket_ >= 0) close(socket_);
    socket_ = -1;
}

bool UdpSocket::Receive(std::span<char> buffer, UdpDatagram* datagram) {
    for (;;) {
        sockaddr_storage from{};
        iovec part{buffer.data(), buffer.size()};
        // Room for one control message carrying a uint32_t, aligned as cmsghdr needs.
        alignas(cmsghdr) char control[CMSG_SPACE(sizeof(uint32_t))];
        msghdr message{};
        message.msg_name = &from;
        message.msg_namelen = sizeof from;
        message.msg_iov = &part;
        message.msg_iovlen = 1;
        message.msg_control = control;
        message.msg_controllen = sizeof control;
        // MSG_TRUNC: the datagram's true length, also when the buffer took only its start.
        const ssize_t n = recvmsg(socket_, &message, MSG_TRUNC);
        if (n < 0) {
            // An interrupted call is made again; any other failure means nothing was read.
            if (errno == EINTR) continue;
            return false;  // EAGAIN: nothing waits
        }
        const auto size = static_cast<size_t>(n);
        // A 2000-byte datagram with a 1500-byte buffer gives n = 2000, length 1500 and truncated
        // true.
        datagram->length = std::min(size, buffer.size());
        datagram->truncated = size > buffer.size();
        // The system has set msg_namelen to the sender's actual address length.
        Store(from, message.msg_namelen, &datagram->sender);
        // The count is copied with memcpy because CMSG_DATA need not be aligned for a uint32_t.
        for (cmsghdr* c = CMSG_FIRSTHDR(&message); c != nullptr; c = CMSG_NXTHDR(&message, c))
            if (c->cmsg_level == SOL_SOCKET && c->cmsg_type == SO_RXQ_OVFL)
                std::memcpy(&datagram->system_dropped, CMSG_DATA(c), sizeof(uint32_t));
        return true;
    }
}

bool UdpSocket::SendTo(const UdpAddress& to, std::string_view data) {
    const sockaddr_storage address = Load(to);
    // A UDP send either takes the whole datagram or fails, so any result of zero or more is
    // success.
    return sendto(socket_, data.data(), data.size(), 0, reinterpret_cast<const sockaddr*>(&address),
                  to.length) >= 0;
}

bool UdpSocket::WaitReadable(int timeout_ms) const {
    if (socket_ < 0) return false;
    pollfd watched{socket_, POLLIN, 0};
    return poll(&watched, 1, timeout_ms) > 0;  // EINTR: the caller looks again
}

#endif

UdpSocket::~UdpSocket() { Close(); }

bool UdpSocket::Bind(const UdpAddress& local, std::string* error) {
    // Closing first keeps a second Bind on the same object from leaking the earlier socket.
    Close();
    if (!Open(local, error)) return false;
    const sockaddr_storage address = Load(local);
    if (bind(socket_, reinterpret_cast<const sockaddr*>(&address), socklen_t(local.length)) != 0) {
        *error = LastSocketError();
        Close();
        return false;
    }
    return true;
}

// The socket is not bound: the system picks a local port at its first SendTo, and LocalPort can
// read it after that.
bool UdpSocket::OpenFor(const UdpAddress& remote, std::string* error) {
    Close();
    return Open(remote, error);
}

uint16_t UdpSocket::LocalPort() const {
    sockaddr_storage bound{};
    socklen_t length = sizeof bound;
    // 0 when getsockname fails, as it does with no socket open.
    if (getsockname(socket_, reinterpret_cast<sockaddr*>(&bound), &length) != 0) return 0;
    return PortOf(bound);
}

bool ResolveUdpAddress(const std::string& host, uint16_t port, UdpLookup lookup,
                       UdpAddress* address, std::string* error) {
    if (!StartSockets(error)) return false;
    addrinfo hints{};
    hints.ai_family = AF_UNSPEC;
    hints.ai_socktype = SOCK_DGRAM;
    // kLocalNumeric accepts only numeric text and never looks a name up; any other lookup may
    // resolve names.
    hints.ai_flags = lookup == UdpLookup::kLocalNumeric ? AI_NUMERICHOST | AI_PASSIVE : 0;
    addrinfo* found = nullptr;
    // The port is given as decimal service text, so getaddrinfo fills it in.
    const int status = getaddrinfo(host.c_str(), std::to_string(port).c_str(), &hints, &found);
    if (status != 0 || found == nullptr) {
        *error = "cannot resolve " + host + ": " + LookupError(status);
        return false;
    }
    sockaddr_storage storage{};
    // Only the first result is used, clamped to the storage's size.
    const size_t length = std::min<size_t>(found->ai_addrlen, sizeof storage);
    std::memcpy(&storage, found->ai_addr, length);
    Store(storage, socklen_t(length), address);
    freeaddrinfo(found);
    return true;
}

bool IsNumericAddress(const std::string& text) {
    if (!StartSockets(nullptr)) return false;
    // Large enough for either family; the parsed bytes are thrown away, since only whether the
    // text parses counts.
    unsigned char address[sizeof(in6_addr)];
    return inet_pton(AF_INET, text.c_str(), address) == 1 ||
           inet_pton(AF_INET6, text.c_str(), address) == 1;
}

std::string UdpAddressText(const UdpAddress& address) {
    const sockaddr_storage a = Load(address);
    char text[INET6_ADDRSTRLEN] = {};
    std::string out;
    // Appended piece by piece: GCC 12 warns falsely (-Wrestrict) of "[" + std::string(...).
    if (a.ss_family == AF_INET) {
        inet_ntop(AF_INET, &reinterpret_cast<const sockaddr_in&>(a).sin_addr, text, sizeof text);
        out += text;
    } else if (a.ss_family == AF_INET6) {
        inet_ntop(AF_INET6, &reinterpret_cast<const sockaddr_in6&>(a).sin6_addr, text, sizeof text);
        out += '[';
        out += text;
        out += ']';
    } else {
        return "";
    }
    out += ':';
    out += std::to_string(PortOf(a));
    return out;
}

// Only the family, port and address bytes are compared; other sockaddr fields, such as the IPv6
// scope, are not.
bool SameUdpAddress(const UdpAddress& a, const UdpAddress& b) {
    const sockaddr_storage x = Load(a);
    const sockaddr_storage y = Load(b);
    // Differing families never match, so an IPv4 address and its IPv4-mapped IPv6 form count as
    // different.
    if (x.ss_family != y.ss_family) return false;
    if (x.ss_family == AF_INET) {
        const auto& p = reinterpret_cast<const sockaddr_in&>(x);
        const auto& q = reinterpret_cast<const sockaddr_in&>(y);
        return p.sin_port == q.sin_port && p.sin_addr.s_addr == q.sin_addr.s_addr;
    }
    if (x.ss_family == AF_INET6) {
        const auto& p = reinterpret_cast<const sockaddr_in6&>(x);
        const auto& q = reinterpret_cast<const sockaddr_in6&>(y);
        return p.sin6_port == q.sin6_port &&
               std::memcmp(&p.sin6_addr, &q.sin6_addr, sizeof p.sin6_addr) == 0;
    }
    return false;
}

}  // namespace platform
