// The broadcast log on its own: what it keeps for the viewers behind, and how far behind a viewer
// is.
#include "broadcast_log.h"

#include <gtest/gtest.h>

namespace web {
namespace {

// Each entry is n bytes of 'x'; only its size matters to the log.
SharedBytes Bytes(size_t n) { return std::make_shared<const std::string>(n, 'x'); }

TEST(BroadcastLog, KeepsAtMostARingAndABacklogOfBytes) {
    struct Case {
        const char* what;
        size_t appended, size, backlog;
        uint64_t tail;  // the oldest entry kept afterwards
    } cases[] = {
        {"within both bounds", 10, 100, 10000, 0},
        {"a ring's length", kViewerFrames, 1, 1 << 20, 0},
        {"one past the ring", kViewerFrames + 1, 1, 1 << 20, 1},
        {"what lies past the backlog goes", 10, 100, 350, 6},
        {"the newest stays whatever its size", 3, 1000, 10, 2},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        BroadcastLog log;
        for (size_t i = 0; i < c.appended; ++i) log.Append(Bytes(c.size), c.backlog);
        EXPECT_EQ(log.head, c.appended);
        EXPECT_EQ(log.tail, c.tail);
        // bytes counts every byte ever appended, dropped entries included, because it equals
        // appended*size even where the tail has moved.
        EXPECT_EQ(log.bytes, c.appended * c.size);
        EXPECT_FALSE(log.At(log.tail) == nullptr);
        // Checked only while the entry just before the tail is still within a ring's length of the
        // head, where At can still reach its slot.
        if (log.tail > 0 && log.head - log.tail < kViewerFrames) {
            EXPECT_TRUE(log.At(log.tail - 1) == nullptr) << "a dropped entry is freed";
        }
    }
}

// Behind is measured in bytes. Before the first piece is sent, it is log.bytes minus start_bytes:
// 4 appends of 10 give 40.
TEST(BroadcastLog, AViewerIsBehindByWhatWaitsAfterItsPiece) {
    BroadcastLog log;
    Viewer v;
    v.start = log.head;
    v.start_bytes = log.bytes;
    for (int i = 0; i < 4; ++i) log.Append(Bytes(10), 1000);
    EXPECT_EQ(v.Behind(log), 40u) << "still on its first bytes: everything since its start";
    v.on_first = false;
    v.next = 1;  // sending entry 1: entries 2 and 3 wait
    EXPECT_EQ(v.Behind(log), 20u);
    v.next = 4;
    EXPECT_EQ(v.Behind(log), 0u);
    // TrimTo moves the tail forward, and a target past the head stops at the head.
    log.TrimTo(3);
    EXPECT_EQ(log.tail, 3u);
    log.TrimTo(99);
    EXPECT_EQ(log.tail, log.head) << "never past the head";
}

}  // namespace
}  // namespace web
