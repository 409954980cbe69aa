#include "poller.h"

#include <algorithm>
#include <array>

#if defined(_WIN32)
#include "windows_api.h"
// After windows.h, whose lean form leaves winsock.h out.
#include <winsock2.h>
#include <ws2tcpip.h>

#include <mutex>
#include <unordered_map>
#include <vector>
#else
#include <sys/epoll.h>
#include <sys/eventfd.h>
#include <unistd.h>

#include <cerrno>
#endif

namespace platform {

#if defined(_WIN32)

// WSAPoll over a list of the watched sockets, copied for each wait so that the list may change
// meanwhile. The wake-up is a UDP socket on the loopback address that sends to itself: Windows has
// no eventfd, and WSAPoll waits for sockets alone.
struct Poller::State {
    struct Entry {
        SOCKET socket;
        uint64_t key;
        uint32_t events;
    };
    std::mutex mutex;
    std::vector<Entry> entries;
    std::unordered_map<SOCKET, size_t> index;  // socket -> its place in entries
    bool waiting = false;
    SOCKET wake = INVALID_SOCKET;
    // The wait's own copy, and the key of each of its places.
    std::vector<WSAPOLLFD> polled;
    std::vector<uint64_t> keys;

    // After a change: a wait under way takes it from its next round.
    void Changed(std::unique_lock<std::mutex>& lock) {
        const bool wake_now = waiting;
        lock.unlock();
        if (wake_now) SendWake();
    }
    void SendWake() const {
        const char one = 1;
        send(wake, &one, 1, 0);  // a full buffer is a wake-up already pending
    }
};

namespace {

SOCKET WakeSocket() {
    WSADATA data;
    if (WSAStartup(MAKEWORD(2, 2), &data) != 0) return INVALID_SOCKET;
    const SOCKET s =
        WSASocketW(AF_INET, SOCK_DGRAM, IPPROTO_UDP, nullptr, 0, WSA_FLAG_NO_HANDLE_INHERIT);
    if (s == INVALID_SOCKET) return s;
    sockaddr_in self{};
    self.sin_family = AF_INET;
    self.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    int length = sizeof self;
    u_long nonblocking = 1;
    if (bind(s, reinterpret_cast<sockaddr*>(&self), sizeof self) != 0 ||
        getsockname(s, reinterpret_cast<sockaddr*>(&self), &length) != 0 ||
        connect(s, reinterpret_cast<sockaddr*>(&self), sizeof self) != 0 ||
        ioctlsocket(s, FIONBIO, &nonblocking) != 0) {
        closesocket(s);
        return INVALID_SOCKET;
    }
    return s;
}

SHORT PollEventsOf(uint32_t events) {
    SHORT e = 0;
    if (events & kReadable) e |= POLLRDNORM;
    if (events & kWritable) e |= POLLWRNORM;
    return e;
}

}  // namespace

Poller::Poller() : state_(std::make_unique<State>()) { state_->wake = WakeSocket(); }

Poller::~Poller() {
    if (state_->wake != INVALID_SOCKET) closesocket(state_->wake);
}

bool Poller::ok() const { return state_->wake != INVALID_SOCKET; }

bool Poller::Add(SocketHandle s, uint64_t key, uint32_t events) {
    std::unique_lock lock(state_->mutex);
    const SOCKET socket = static_cast<SOCKET>(s);
    if (state_->wake == INVALID_SOCKET || state_->index.contains(socket)) return false;
    state_->index.emplace(socket, state_->entries.size());
    state_->entries.push_back({socket, key, events});
    state_->Changed(lock);
    return true;
}

void Poller::Change(SocketHandle s, uint64_t key, uint32_t events) {
    std::unique_lock lock(state_->mutex);
    const auto it = state_->index.find(static_cast<SOCKET>(s));
    if (it == state_->index.end()) return;
    State::Entry& entry = state_->entries[it->second];
    entry.key = key;
    entry.events = events;
    state_->Changed(lock);
}

void Poller::Remove(SocketHandle s) {
    std::unique_lock lock(state_->mutex);
    const auto it = state_->index.find(static_cast<SOCKET>(s));
    if (it == state_->index.end()) return;
    const size_t place = it->second;
    state_->index.erase(it);
    if (place + 1 != state_->entries.size()) {
        state_->entries[place] = state_->entries.back();
        state_->index[state_->entries[place].socket] = place;
    }
    state_->entries.pop_back();
    // A wait under way may still report the socket, by its key, which the caller no longer has.
}

int Poller::Wait(std::span<PollReady> out, int timeout_ms) {
    State& s = *state_;
    if (s.wake == INVALID_SOCKET) return 0;
    {
        std::lock_guard lock(s.mutex);
        s.polled.clear();
        s.keys.clear();
        s.polled.push_back({s.wake, POLLRDNORM, 0});
        s.keys.push_back(0);
        // A socket watched for nothing is left out: WSAPoll reports a peer's end whatever it is
        // asked, and the caller would be woken for it over and over.
        for (const State::Entry& e : s.entries) {
            if (e.events == 0) continue;
            s.polled.push_back({e.socket, PollEventsOf(e.events), 0});
            s.keys.push_back(e.key);
        }
        s.waiting = true;
    }
    const int n = WSAPoll(s.polled.data(), static_cast<ULONG>(s.polled.size()), timeout_ms);
    {
        std::lock_guard lock(s.mutex);
        s.waiting = false;
    }
    if (n <= 0) return 0;
    if (s.polled[0].revents != 0) {
        char sink[64];
        while (recv(s.wake, sink, sizeof sink, 0) > 0) {}
    }
    int count = 0;
    for (size_t i = 1; i < s.polled.size() && static_cast<size_t>(count) < out.size(); ++i) {
        const SHORT r = s.polled[i].revents;
        if (r == 0) continue;
        uint32_t events = 0;
        // The peer's end of sending is POLLHUP here: a read finds it.
        if (r & (POLLRDNORM | POLLHUP)) events |= kReadable;
        if (r & POLLWRNORM) events |= kWritable;
        if (r & (POLLERR | POLLNVAL)) events |= kSocketError;
        out[static_cast<size_t>(count++)] = {s.keys[i], events};
    }
    return count;
}

void Poller::Wake() {
    if (state_->wake != INVALID_SOCKET) state_->SendWake();
}

#else

// epoll, level-triggered, and an eventfd for the wake-up, under a key no caller uses.
struct Poller::State {
    int epoll = -1;
    int wake = -1;
};

namespace {

constexpr uint64_t kWakeKey = ~uint64_t(0);

uint32_t EpollEventsOf(uint32_t events) {
    uint32_t e = 0;
    if (events & kReadable) e |= EPOLLIN | EPOLLRDHUP;
    if (events & kWritable) e |= EPOLLOUT;
    return e;
}

}  // namespace

Poller::Poller() : state_(std::make_unique<State>()) {
    state_->epoll = epoll_create1(EPOLL_CLOEXEC);
    state_->wake = eventfd(0, EFD_NONBLOCK | EFD_CLOEXEC);
    epoll_event e{};
    e.events = EPOLLIN;
    e.data.u64 = kWakeKey;
    if (state_->epoll >= 0 && state_->wake >= 0)
        epoll_ctl(state_->epoll, EPOLL_CTL_ADD, state_->wake, &e);
}

Poller::~Poller() {
    if (state_->wake >= 0) close(state_->wake);
    if (state_->epoll >= 0) close(state_->epoll);
}

bool Poller::ok() const { return state_->epoll >= 0 && state_->wake >= 0; }

bool Poller::Add(SocketHandle s, uint64_t key, uint32_t events) {
    epoll_event e{};
    e.events = EpollEventsOf(events);
    e.data.u64 = key;
    return epoll_ctl(state_->epoll, EPOLL_CTL_ADD, s, &e) == 0;
}

void Poller::Change(SocketHandle s, uint64_t key, uint32_t events) {
    epoll_event e{};
    e.events = EpollEventsOf(events);
    e.data.u64 = key;
    epoll_ctl(state_->epoll, EPOLL_CTL_MOD, s, &e);
}

void Poller::Remove(SocketHandle s) { epoll_ctl(state_->epoll, EPOLL_CTL_DEL, s, nullptr); }

int Poller::Wait(std::span<PollReady> out, int timeout_ms) {
    std::array<epoll_event, 64> events;
    const int most = static_cast<int>(std::min(out.size(), events.size()));
    const int n = epoll_wait(state_->epoll, events.data(), most, timeout_ms);
    int count = 0;
    for (int i = 0; i < n; ++i) {
        const epoll_event& e = events[static_cast<size_t>(i)];
        if (e.data.u64 == kWakeKey) {  // its count only needs emptying
            uint64_t wakes = 0;
            [[maybe_unused]] const ssize_t r = read(state_->wake, &wakes, sizeof wakes);
            continue;
        }
        uint32_t ready = 0;
        if (e.events & (EPOLLIN | EPOLLRDHUP)) ready |= kReadable;
        if (e.events & EPOLLOUT) ready |= kWritable;
        if (e.events & EPOLLHUP) ready |= kHangUp;
        if (e.events & EPOLLERR) ready |= kSocketError;
        out[static_cast<size_t>(count++)] = {e.data.u64, ready};
    }
    return count;
}

void Poller::Wake() {
    const uint64_t one = 1;
    [[maybe_unused]] const ssize_t n = write(state_->wake, &one, sizeof one);
}

#endif

}  // namespace platform
