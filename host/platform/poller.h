// Waiting for many sockets at once, for the live panel's I/O thread: epoll on Linux, WSAPoll on
// Windows (docs/windows.md says why not a library), with a wake-up that any thread may send.
//
// Each watched socket carries a key of the caller's (its connection's id); a readiness comes back
// with that key. Keys are the caller's to keep unique: one that was removed may still come back
// from a wait that was under way, and is then simply not found.
#pragma once

#include <cstdint>
#include <memory>
#include <span>

#include "stream_socket.h"

namespace platform {

// What a socket is watched for (kReadable, kWritable) and what it is found ready for.
enum PollEvent : uint32_t {
    // Bytes wait, or the peer has closed its end: a read will not block.
    kReadable = 1u << 0,
    kWritable = 1u << 1,
    // Linux: both directions are closed. Never reported on Windows, whose "hang-up" is the peer's
    // end of sending and comes as kReadable (the read then finds the end).
    kHangUp = 1u << 2,
    kSocketError = 1u << 3,
};

struct PollReady {
    uint64_t key = 0;
    uint32_t events = 0;  // PollEvent bits
};

class Poller {
public:
    Poller();
    ~Poller();
    Poller(const Poller&) = delete;
    Poller& operator=(const Poller&) = delete;

    // Whether the system gave what the poller needs (an epoll set and an eventfd; a wake-up
    // socket); false leaves every call doing nothing.
    bool ok() const;

    // Watches a socket for `events` (kReadable, kWritable or both; 0 for its hang-up and errors
    // alone on Linux, nothing at all on Windows). Add, Change and Remove may come from any thread,
    // a wait under way included: a change made meanwhile counts from the next wait on (on
    // Windows that wait ends at once to take it).
    // Add is false when the system refuses the socket.
    bool Add(SocketHandle s, uint64_t key, uint32_t events);
    void Change(SocketHandle s, uint64_t key, uint32_t events);
    // Before the socket is closed.
    void Remove(SocketHandle s);

    // Waits until a watched socket is ready, Wake() is called, or `timeout_ms` passes (-1: no
    // limit), from one thread at a time. The ready sockets, at most out.size(), fill `out`
    // from its start; their count is returned (0 for a wake-up or the time's end).
    int Wait(std::span<PollReady> out, int timeout_ms);
    // Ends a wait under way, or the next one, from any thread.
    void Wake();

private:
    struct State;
    std::unique_ptr<State> state_;
};

}  // namespace platform
