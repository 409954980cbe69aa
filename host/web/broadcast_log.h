// The live panel's broadcast log and the viewers' places in it: what is broadcast goes into one
// log, once, numbered; each viewer keeps its own place. So a broadcast costs the same for one
// viewer as for a hundred. Plain data: the connections (connections.h) hold the lock and do the
// sending.
#pragma once

#include <cstdint>
#include <memory>
#include <string>
#include <vector>

namespace web {

// Bytes shared by every viewer that is sent them.
using SharedBytes = std::shared_ptr<const std::string>;

// A viewer's queue holds at most this many updates (about 14 s of them) besides the byte limit.
inline constexpr size_t kViewerFrames = 256;

// Every broadcast once, numbered from 0, in a fixed ring, so that broadcasting allocates nothing.
// An entry goes when the viewers that still need it are gone or have passed it, or when keeping it
// would only serve a viewer that is to be dropped anyway: one more than the ring's length behind,
// or more bytes behind it than a viewer's backlog.
struct BroadcastLog {
    std::vector<SharedBytes> entries = std::vector<SharedBytes>(kViewerFrames);
    std::vector<uint64_t> ends = std::vector<uint64_t>(kViewerFrames);  // `bytes` after each entry
    uint64_t head = 0;                                                  // the next entry's number
    uint64_t tail = 0;                                                  // the oldest kept
    uint64_t bytes = 0;                                                 // every byte ever appended

    const SharedBytes& At(uint64_t n) const { return entries[n % entries.size()]; }
    uint64_t EndOf(uint64_t n) const { return ends[n % ends.size()]; }
    void Append(const SharedBytes& b, size_t backlog) {
        if (head - tail == entries.size()) Pop();
        bytes += b->size();
        entries[head % entries.size()] = b;
        ends[head % ends.size()] = bytes;
        ++head;
        while (head - tail > 1 && bytes - EndOf(tail) > backlog) Pop();
    }
    void Pop() { entries[tail++ % entries.size()].reset(); }
    void TrimTo(uint64_t n) {
        while (tail < n && tail < head) Pop();
    }
};

// A viewer's place in the log. Its first bytes (the whole picture) are its own; after them come
// the log's entries from `start` on.
struct Viewer {
    // Under the connections' viewers_mutex_.
    SharedBytes first;
    uint64_t start = 0;        // the log entry after `first`
    uint64_t start_bytes = 0;  // the log's byte count at `start`
    bool started = false;      // has its first bytes: takes what is broadcast
    bool dropped = false;
    bool taken = false;  // the I/O thread sends it (set by that thread)
    // The I/O thread's own once taken.
    bool on_first = true;  // still sending `first`
    uint64_t next = 0;     // the log entry being sent
    size_t offset = 0;     // bytes of the piece being sent already sent

    // The bytes waiting behind the piece being sent, as the log stands.
    uint64_t Behind(const BroadcastLog& log) const {
        if (on_first) return log.bytes - start_bytes;
        return next < log.head ? log.bytes - log.EndOf(next) : 0;
    }
    void Drop() {
        dropped = true;
        first.reset();
    }
};

}  // namespace web
