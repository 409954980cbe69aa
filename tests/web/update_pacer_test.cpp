// When the live server's updates come: on the clock, or following the flight's data. The pacer is
// driven here on made-up times, a feed of datagrams played against it as the host thread would.
#include "update_pacer.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <chrono>
#include <cstdint>
#include <vector>

namespace web {
namespace {

using namespace std::chrono_literals;
using Time = UpdatePacer::Time;
constexpr UpdatePacer::Duration kPeriod = 55'555'556ns;  // 18 a second

struct Played {
    std::vector<Time> updates;
    std::vector<UpdatePacer::Duration> waits;  // each datagram: arrival to the update that took it
};

// Plays datagrams arriving at `arrivals` (in order) against a pacer that follows data, until
// `end`: each update runs when due, as the host thread runs it.
Played Play(const std::vector<Time>& arrivals, Time start, Time end) {
    UpdatePacer pacer(kPeriod, start, true);
    Played out;
    size_t next = 0;
    std::vector<Time> waiting;  // arrived, not yet taken
    for (Time now = start; now < end;) {
        const Time due = pacer.Due(!waiting.empty());
        if (next < arrivals.size() && arrivals[next] <= due) {
            now = arrivals[next++];
            waiting.push_back(now);
            continue;
        }
        now = std::max(now, due);  // as the host thread finds it due: not before it looks
        if (now >= end) break;
        pacer.Ran(now, !waiting.empty());
        out.updates.push_back(now);
        for (const Time t : waiting) out.waits.push_back(now - t);
        waiting.clear();
    }
    return out;
}

// A feed at `rate_factor` times the host's rate, each datagram late by up to `jitter` periods
// (a fixed pseudo-random pattern, as a simulator's frames make it).
std::vector<Time> Feed(Time start, int count, double rate_factor, double jitter) {
    std::vector<Time> arrivals;
    uint32_t x = 12345;
    for (int i = 0; i < count; ++i) {
        x = x * 1103515245u + 12345u;
        const double late = jitter * static_cast<double>((x >> 8) % 1000) / 1000.0;
        arrivals.push_back(start + std::chrono::duration_cast<UpdatePacer::Duration>(
                                       (i / rate_factor + late) * kPeriod));
    }
    std::sort(arrivals.begin(), arrivals.end());
    return arrivals;
}

TEST(UpdatePacer, OnTheClockEachUpdateHasItsSlotAndALongStallIsNotCaughtUpInABurst) {
    const Time start{};
    UpdatePacer pacer(kPeriod, start, false);
    EXPECT_EQ(pacer.Due(false), start);
    pacer.Ran(start + 3ms, false);  // late: the next slot stays where it was
    EXPECT_EQ(pacer.Due(false), start + kPeriod);
    EXPECT_EQ(pacer.Due(true), start + kPeriod);  // data makes no difference on the clock
    pacer.Ran(start + kPeriod, false);
    pacer.Ran(start + 2s, false);  // a stall of seconds
    EXPECT_EQ(pacer.Due(false), start + 2s + kPeriod);
}

// A feed at the host's rate is followed datagram by datagram: none waits for an update, whichever
// way the feed's clock runs against the host's (a little slow or fast: another machine's) and
// however its datagrams come late within a frame or two of a simulator.
TEST(UpdatePacer, AFeedAtTheRateGetsAnUpdateAsEachDatagramArrives) {
    struct Case {
        const char* name;
        double rate_factor;
        double jitter;
    };
    for (const Case c :
         {Case{"exact", 1.0, 0.0}, Case{"frames late", 1.0, 0.4},
          Case{"clock 0.1 % fast", 1.001, 0.3}, Case{"clock 0.1 % slow", 0.999, 0.3}}) {
        SCOPED_TRACE(c.name);
        const Time start{};
        const int count = 20'000;  // about 19 minutes
        const auto arrivals = Feed(start, count, c.rate_factor, c.jitter);
        const Played p = Play(arrivals, start, arrivals.back() + 1ns);
        ASSERT_EQ(p.waits.size(), arrivals.size());
        // The first datagram may find an update just made on the clock (the host starts before
        // the feed); from the second on the updates follow the feed.
        const auto longest = *std::max_element(p.waits.begin() + 1, p.waits.end());
        EXPECT_EQ(longest, 0ns) << "a datagram waited for its update";
        // One update a datagram, and none between them.
        EXPECT_LE(p.updates.size(), arrivals.size() + 1);
    }
}

// However fast data comes, the updates keep to the rate (a needle's turn per update keeps its
// meaning): never closer than half a period, and over the run no more than the rate and its small
// margin allow. Every datagram is still taken within a period.
TEST(UpdatePacer, AFloodOfDataIsTakenAtTheRateAndNoFaster) {
    for (const double factor : {1.5, 3.0, 40.0}) {
        SCOPED_TRACE(factor);
        const Time start{};
        const auto arrivals = Feed(start, static_cast<int>(2000 * factor), factor, 0.5);
        const Played p = Play(arrivals, start, arrivals.back() + 1ns);
        for (size_t i = 1; i < p.updates.size(); ++i)
            ASSERT_GE(p.updates[i] - p.updates[i - 1], kPeriod / 2) << "updates " << i;
        const double periods = std::chrono::duration<double>(p.updates.back() - start) / kPeriod;
        EXPECT_LE(static_cast<double>(p.updates.size()),
                  periods * UpdatePacer::kFeedMargin + UpdatePacer::kBurst + 1);
        EXPECT_LE(*std::max_element(p.waits.begin(), p.waits.end()), kPeriod);
    }
}

// A feed that stops for a while (the simulator loading scenery) and comes again, with a command's
// update now and then, is followed as before: only the datagram that comes within half a period
// of an update on the clock waits, and no more than that.
TEST(UpdatePacer, APauseOfTheFeedDoesNotCostItsFollowing) {
    const Time start{};
    std::vector<Time> arrivals = Feed(start, 4000, 1.0, 0.3);
    std::vector<Time> kept;
    for (size_t i = 0; i < arrivals.size(); ++i)
        if (i % 400 < 397 || i < 400) kept.push_back(arrivals[i]);  // three missing every 400
    const Played p = Play(kept, start, kept.back() + 1ns);
    int waited = 0;
    for (size_t i = 1; i < p.waits.size(); ++i) {
        if (p.waits[i] == 0ns) continue;
        ++waited;
        EXPECT_LE(p.waits[i], kPeriod / 2) << "datagram " << i;
    }
    EXPECT_LE(waited, 9) << "one a pause at most";
}

// Without data the updates go on on the clock: the first a period and a half after the last
// datagram's, then one a period; a datagram that comes again is followed again at once.
TEST(UpdatePacer, WithoutDataTheUpdatesGoOnAtTheRate) {
    const Time start{};
    std::vector<Time> arrivals = Feed(start, 100, 1.0, 0.0);
    const Time last = arrivals.back();
    const Time back = last + 10s + kPeriod / 3;
    arrivals.push_back(back);
    const Played p = Play(arrivals, start, back + 1s);
    const auto after = std::find(p.updates.begin(), p.updates.end(), last);
    ASSERT_NE(after, p.updates.end());
    ASSERT_GT(p.updates.end() - after, 3);
    EXPECT_EQ(after[1] - after[0], kPeriod + kPeriod / 2);
    EXPECT_EQ(after[2] - after[1], kPeriod);
    EXPECT_NE(std::find(p.updates.begin(), p.updates.end(), back), p.updates.end())
        << "the datagram after the silence waited";
    const double silent_updates = static_cast<double>(std::count_if(
        p.updates.begin(), p.updates.end(), [&](Time t) { return t > last && t < back; }));
    EXPECT_NEAR(silent_updates, 10.0 / std::chrono::duration<double>(kPeriod).count(), 2.0);
}

}  // namespace
}  // namespace web
