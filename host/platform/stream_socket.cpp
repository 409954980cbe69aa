/*
 * Carries the TCP calls of stream_socket.h over Winsock on Windows and BSD sockets on Linux,
 * chosen at compile time. Small helpers for each platform (error tests, closing, Winsock's start)
 * give the public functions one shape, so most of them differ only in the system call they make.
 * Receive, Send and SendParts pass their call through Moved, which turns its result into a count
 * of bytes, kWouldBlock or kSocketFailed. The functions that may make the process's first Winsock
 * call (WhyNotListening, MachineName, InterfaceAddresses) call StartSockets first; AddressText
 * turns addresses into text for PeerAddress and InterfaceAddresses.
 */
#include "stream_socket.h"

#include <algorithm>
#include <array>
#include <climits>
#include <cstring>

#include "error_text.h"

#if defined(_WIN32)
#include "windows_api.h"
// After windows.h, whose lean form leaves winsock.h out.
#include <winsock2.h>
#include <ws2tcpip.h>
// After winsock2.h, which they need.
#include <iphlpapi.h>
#else
#include <arpa/inet.h>
#include <errno.h>
#include <fcntl.h>
#include <ifaddrs.h>
#include <net/if.h>
#include <netinet/in.h>
#include <netinet/tcp.h>
#include <sys/socket.h>
#include <sys/uio.h>
#include <unistd.h>
#endif

namespace platform {

namespace {

// At most this many parts go out in one gathered write; the caller sends the rest next time.
constexpr size_t kMostParts = 16;

#if defined(_WIN32)
using NativeSocket = SOCKET;
using NativeLength = int;
// The same tests exist on both platforms, so the shared code below can read an error number
// without its own #if.
int LastError() { return WSAGetLastError(); }
bool Interrupted(int e) { return e == WSAEINTR; }
bool WouldBlock(int e) { return e == WSAEWOULDBLOCK; }
bool InUse(int e) { return e == WSAEADDRINUSE; }
bool NotHere(int e) { return e == WSAEADDRNOTAVAIL; }
bool Denied(int e) { return e == WSAEACCES; }
void CloseNative(NativeSocket s) { closesocket(s); }
// Winsock wants WSAStartup before its first call. Never cleaned up: the process's end does that.
bool StartSockets() {
    // A function-local static runs its initializer once, even with several threads, so WSAStartup
    // is tried at most once; a failure is remembered and every later call returns false without
    // trying again.
    static const bool started = [] {
        WSADATA data;
        return WSAStartup(MAKEWORD(2, 2), &data) == 0;
    }();
    return started;
}
#else
using NativeSocket = int;
using NativeLength = socklen_t;
int LastError() { return errno; }
bool Interrupted(int e) { return e == EINTR; }
bool WouldBlock(int e) { return e == EAGAIN || e == EWOULDBLOCK; }
bool InUse(int e) { return e == EADDRINUSE; }
bool NotHere(int e) { return e == EADDRNOTAVAIL; }
bool Denied(int e) { return e == EACCES; }
void CloseNative(NativeSocket s) { close(s); }
// Linux sockets need no start, so this is always true.
bool StartSockets() { return true; }
#endif

// Casts the handle to the type the system calls take; on Linux both types are int.
NativeSocket Native(SocketHandle s) { return static_cast<NativeSocket>(s); }

// A system call's count of bytes, or why there is none.
template <typename Call>
long Moved(Call call) {
    // A count of zero or more is returned as it is, so 0 from recv still means the peer's end. An
    // interrupted call is made again: recv failing with EINTR and then returning 5 gives 5. EAGAIN
    // becomes kWouldBlock (-1), and any other error becomes kSocketFailed (-2).
    for (;;) {
        const long n = call();
        if (n >= 0) return n;
        const int e = LastError();
        if (Interrupted(e)) continue;
        return WouldBlock(e) ? kWouldBlock : kSocketFailed;
    }
}

// An address as digits, and its port.
bool AddressText(const sockaddr_storage& address, std::string* ip, int* port) {
    // Sized for the longest IPv6 text, so either family fits. `port` may be null, as
    // InterfaceAddresses passes it, and any other family leaves `ip` untouched.
    char text[INET6_ADDRSTRLEN] = {};
    if (address.ss_family == AF_INET) {
        const auto* a = reinterpret_cast<const sockaddr_in*>(&address);
        if (inet_ntop(AF_INET, &a->sin_addr, text, sizeof text) == nullptr) return false;
        if (port != nullptr) *port = ntohs(a->sin_port);
    } else if (address.ss_family == AF_INET6) {
        const auto* a = reinterpret_cast<const sockaddr_in6*>(&address);
        if (inet_ntop(AF_INET6, &a->sin6_addr, text, sizeof text) == nullptr) return false;
        if (port != nullptr) *port = ntohs(a->sin6_port);
    } else {
        return false;
    }
    *ip = text;
    return true;
}

}  // namespace

long Receive(SocketHandle s, char* buffer, size_t size) {
#if defined(_WIN32)
    // Winsock's recv takes an int length, so a size above INT_MAX asks for INT_MAX bytes instead
    // of turning negative; the caller sees a short read.
    const int ask = static_cast<int>(std::min<size_t>(size, INT_MAX));
    return Moved([&] { return static_cast<long>(recv(Native(s), buffer, ask, 0)); });
#else
    return Moved([&] { return static_cast<long>(recv(s, buffer, size, 0)); });
#endif
}

long Send(SocketHandle s, const char* data, size_t size) {
#if defined(_WIN32)
    // Winsock raises no signal for a peer that is gone.
    const int ask = static_cast<int>(std::min<size_t>(size, INT_MAX));
    return Moved([&] { return static_cast<long>(send(Native(s), data, ask, 0)); });
#else
    // MSG_NOSIGNAL keeps SIGPIPE from being raised when the peer is gone; the send fails with
    // EPIPE instead, which Moved reports as kSocketFailed.
    return Moved([&] { return static_cast<long>(send(s, data, size, MSG_NOSIGNAL)); });
#endif
}

long SendParts(SocketHandle s, std::span<const SendPart> parts) {
    // With 20 parts, only the first 16 are offered; the count returned covers only those, and the
    // caller sends the rest on its next call.
    const size_t count = std::min(parts.size(), kMostParts);
#if defined(_WIN32)
    std::array<WSABUF, kMostParts> buffers{};
    for (size_t i = 0; i < count; ++i) {
        buffers[i].buf = const_cast<char*>(parts[i].data);
        // WSABUF lengths are ULONG, so a larger size_t is clamped here rather than cut short when
        // it is narrowed.
        buffers[i].len = static_cast<ULONG>(std::min<size_t>(parts[i].size, ULONG_MAX / 2));
    }
    return Moved([&] {
        DWORD sent = 0;
        const int r = WSASend(Native(s), buffers.data(), static_cast<DWORD>(count), &sent, 0,
                              nullptr, nullptr);
        // WSASend signals failure with a nonzero result, so it is mapped to -1 and Moved reads the
        // reason from WSAGetLastError.
        return r == 0 ? static_cast<long>(sent) : -1L;
    });
#else
    std::array<iovec, kMostParts> buffers{};
    for (size_t i = 0; i < count; ++i) {
        buffers[i].iov_base = const_cast<char*>(parts[i].data);
        buffers[i].iov_len = parts[i].size;
    }
    msghdr message{};
    message.msg_iov = buffers.data();
    // msg_name stays null because the socket is connected; sendmsg may write only a leading part
    // of the pieces.
    message.msg_iovlen = count;
    return Moved([&] { return static_cast<long>(sendmsg(s, &message, MSG_NOSIGNAL)); });
#endif
}

void PrepareConnection(SocketHandle s) {
#if defined(_WIN32)
    u_long yes_nonblocking = 1;
    // FIONBIO is Winsock's form of O_NONBLOCK.
    ioctlsocket(Native(s), FIONBIO, &yes_nonblocking);
    const BOOL yes = TRUE;
    setsockopt(Native(s), IPPROTO_TCP, TCP_NODELAY, reinterpret_cast<const char*>(&yes),
               sizeof yes);
#else
    // The existing flags are read and O_NONBLOCK is added to them, so other flags are kept.
    fcntl(s, F_SETFL, fcntl(s, F_GETFL) | O_NONBLOCK);
    const int yes = 1;
    setsockopt(s, IPPROTO_TCP, TCP_NODELAY, &yes, sizeof yes);
#endif
}

void SetSendBuffer(SocketHandle s, int bytes) {
    // The cast is needed for Winsock's char* parameter and does no harm with POSIX's void*. Linux
    // doubles the value it is given, to leave room for its own bookkeeping.
    setsockopt(Native(s), SOL_SOCKET, SO_SNDBUF, reinterpret_cast<const char*>(&bytes),
               sizeof bytes);
}

void ShutdownSend(SocketHandle s) {
#if defined(_WIN32)
    // Only sending is closed: the socket can still read what the peer sends until the peer's end.
    shutdown(Native(s), SD_SEND);
#else
    shutdown(s, SHUT_WR);
#endif
}

void CloseSocket(SocketHandle s) {
    // kNoSocket is passed over, so callers can close without testing first.
    if (s != kNoSocket) CloseNative(Native(s));
}

bool PeerAddress(SocketHandle s, std::string* ip, int* port) {
    sockaddr_storage address{};
    NativeLength length = sizeof address;
    if (getpeername(Native(s), reinterpret_cast<sockaddr*>(&address), &length) != 0) return false;
    return AddressText(address, ip, port);
}

std::string WhyNotListening(const std::string& address, int port) {
    if (!StartSockets()) return "the system's sockets did not start";
    const bool v6 = address.find(':') != std::string::npos;
    const NativeSocket fd = socket(v6 ? AF_INET6 : AF_INET, SOCK_STREAM, 0);
#if defined(_WIN32)
    if (fd == INVALID_SOCKET) return "cannot make a socket";
    // Windows' SO_REUSEADDR lets a second socket take a port in use: its exclusive kind is what
    // the server asks for too.
    const BOOL yes = TRUE;
    setsockopt(fd, SOL_SOCKET, SO_EXCLUSIVEADDRUSE, reinterpret_cast<const char*>(&yes),
               sizeof yes);
#else
    if (fd < 0) return "cannot make a socket";
    const int yes = 1;
    // SO_REUSEADDR lets the bind succeed on a port held only by connections waiting out TIME_WAIT,
    // so only a real listener counts as in use.
    setsockopt(fd, SOL_SOCKET, SO_REUSEADDR, &yes, sizeof yes);
#endif
    // Stays -1 unless the text parsed and bind ran.
    int result = -1;
    const std::string name = address == "localhost" ? "127.0.0.1" : address;
    if (v6) {
        sockaddr_in6 a{};
        a.sin6_family = AF_INET6;
        a.sin6_port = htons(static_cast<uint16_t>(port));
        if (inet_pton(AF_INET6, name.c_str(), &a.sin6_addr) == 1)
            result = bind(fd, reinterpret_cast<sockaddr*>(&a), sizeof a);
    } else {
        sockaddr_in a{};
        a.sin_family = AF_INET;
        a.sin_port = htons(static_cast<uint16_t>(port));
        if (inet_pton(AF_INET, name.c_str(), &a.sin_addr) == 1)
            result = bind(fd, reinterpret_cast<sockaddr*>(&a), sizeof a);
    }
    // The error is read before CloseNative, whose own call could replace it.
    const int error = LastError();
    CloseNative(fd);
    // A bind that succeeds on its own gives no specific cause, so a general sentence is returned.
    if (result == 0) return "cannot listen there";
    if (InUse(error)) return "the port is in use (is another panelhost serving on it?)";
    if (NotHere(error)) return "not an address of this machine";
#if defined(_WIN32)
    if (Denied(error)) return "permission denied (another program may hold the port)";
#else
    if (Denied(error)) return "permission denied (ports below 1024 need privileges)";
#endif
    // Any other error gets the system's own text.
    return ErrorText(error);
}

std::string MachineName() {
    char name[256] = {};
    // Passing one byte less than the buffer keeps its last byte zero, so a cut-off name still
    // ends. A failure or an empty name gives "localhost".
    if (!StartSockets() || gethostname(name, sizeof name - 1) != 0 || name[0] == '\0')
        return "localhost";
    return name;
}

#if defined(_WIN32)

std::vector<InterfaceAddress> InterfaceAddresses() {
    std::vector<InterfaceAddress> out;
    if (!StartSockets()) return out;
    // The list's size is known only by asking: a few tries, as the adapters may change between.
    std::vector<unsigned char> buffer(16 * 1024);
    ULONG size = static_cast<ULONG>(buffer.size());
    // Only unicast addresses are read, so the other lists are not asked for.
    const ULONG flags = GAA_FLAG_SKIP_ANYCAST | GAA_FLAG_SKIP_MULTICAST | GAA_FLAG_SKIP_DNS_SERVER;
    ULONG result = ERROR_BUFFER_OVERFLOW;
    for (int tries = 0; tries < 3 && result == ERROR_BUFFER_OVERFLOW; ++tries) {
        buffer.resize(size);
        result =
            GetAdaptersAddresses(AF_UNSPEC, flags, nullptr,
                                 reinterpret_cast<IP_ADAPTER_ADDRESSES*>(buffer.data()), &size);
    }
    if (result != NO_ERROR) return out;
    for (auto* a = reinterpret_cast<const IP_ADAPTER_ADDRESSES*>(buffer.data()); a != nullptr;
         a = a->Next) {
        // Only adapters that are up count, as IFF_UP does on Linux.
        if (a->OperStatus != IfOperStatusUp) continue;
        for (const IP_ADAPTER_UNICAST_ADDRESS* u = a->FirstUnicastAddress; u != nullptr;
             u = u->Next) {
            const SOCKET_ADDRESS& sa = u->Address;
            // Lengths outside sockaddr_storage are passed over, so the memcpy stays within both
            // buffers.
            if (sa.lpSockaddr == nullptr || sa.iSockaddrLength <= 0 ||
                static_cast<size_t>(sa.iSockaddrLength) > sizeof(sockaddr_storage))
                continue;
            sockaddr_storage address{};
            std::memcpy(&address, sa.lpSockaddr, static_cast<size_t>(sa.iSockaddrLength));
            InterfaceAddress entry;
            if (!AddressText(address, &entry.text, nullptr)) continue;
            entry.v6 = address.ss_family == AF_INET6;
            // Windows judges loopback by the adapter's type, Linux by the interface's flag.
            entry.loopback = a->IfType == IF_TYPE_SOFTWARE_LOOPBACK;
            if (entry.v6) {
                const auto* v6 = reinterpret_cast<const sockaddr_in6*>(&address);
                entry.link_local = IN6_IS_ADDR_LINKLOCAL(&v6->sin6_addr);
            }
            out.push_back(std::move(entry));
        }
    }
    return out;
}

#else

std::vector<InterfaceAddress> InterfaceAddresses() {
    std::vector<InterfaceAddress> out;
    ifaddrs* list = nullptr;
    if (getifaddrs(&list) != 0) return out;
    for (const ifaddrs* i = list; i != nullptr; i = i->ifa_next) {
        // Some interfaces have no address; those and interfaces that are down are passed over.
        if (i->ifa_addr == nullptr || !(i->ifa_flags & IFF_UP)) continue;
        const int family = i->ifa_addr->sa_family;
        if (family != AF_INET && family != AF_INET6) continue;
        sockaddr_storage address{};
        // Only the family's own struct is copied; the rest of the storage stays zero.
        std::memcpy(&address, i->ifa_addr,
                    family == AF_INET ? sizeof(sockaddr_in) : sizeof(sockaddr_in6));
        InterfaceAddress entry;
        if (!AddressText(address, &entry.text, nullptr)) continue;
        entry.v6 = family == AF_INET6;
        entry.loopback = (i->ifa_flags & IFF_LOOPBACK) != 0;
        if (entry.v6) {
            const auto* v6 = reinterpret_cast<const sockaddr_in6*>(&address);
            entry.link_local = IN6_IS_ADDR_LINKLOCAL(&v6->sin6_addr);
        }
        out.push_back(std::move(entry));
    }
    // The entries' text has already been copied into strings, so the list can be freed here.
    freeifaddrs(list);
    return out;
}

#endif

}  // namespace platform
