// The host thread's pacing: fixed slots, or updates that follow the flight's data as it arrives.
#include "host_thread.h"

#include <gtest/gtest.h>

#include <chrono>
#include <random>
#include <thread>
#include <vector>

namespace web {
namespace {

using Clock = HostThread::Clock;
using namespace std::chrono_literals;

// Runs a host thread's loop for as long as `drive` takes and gives the times of its updates, as
// the loop found them due.
template <typename Drive>
std::vector<Clock::time_point> UpdateTimes(HostThread& thread, Drive drive) {
    std::vector<Clock::time_point> times;  // written on the loop's thread only
    std::thread loop([&] { thread.Loop([&] { times.push_back(thread.update_time()); }, [] {}); });
    drive();
    thread.Stop();
    loop.join();
    return times;
}

// Fixed slots catch up after a late update; updates that follow wakes are never closer than a
// period, so that a needle's turn limit per update keeps its meaning however fast data comes.
TEST(HostThreadPacing, WakesRunAnUpdateButNeverTwoWithinAPeriod) {
    constexpr auto kPeriod = 20ms;
    for (const bool follow : {false, true}) {
        SCOPED_TRACE(follow ? "following wakes" : "fixed slots");
        HostThread thread(kPeriod);
        if (follow) thread.FollowWakes(3 * kPeriod);
        std::mt19937 random(7);
        int woken_and_updated = 0;
        const auto times = UpdateTimes(thread, [&] {
            // Wakes at random moments, as datagrams come: sometimes in a burst, sometimes apart.
            for (int i = 0; i < 40; ++i) {
                std::this_thread::sleep_for(std::chrono::milliseconds(random() % 30));
                const uint64_t seen = thread.updates();
                thread.Wake();
                // Every wake is followed by an update, whichever way the loop is paced.
                if (thread.WaitForUpdate(seen, Clock::now() + 10s)) ++woken_and_updated;
            }
        });
        EXPECT_EQ(woken_and_updated, 40);
        ASSERT_GT(times.size(), 40u);
        if (!follow) continue;
        for (size_t i = 1; i < times.size(); ++i)
            ASSERT_GE(times[i] - times[i - 1], kPeriod) << "updates " << i - 1 << " and " << i;
    }
}

TEST(HostThreadPacing, WaitingForAnUpdateEndsWithTheLoop) {
    HostThread thread(1h);  // one update at the start, the next an hour later
    std::thread loop([&] { thread.Loop([] {}, [] {}); });
    const bool first = thread.WaitForUpdate(0, Clock::now() + 10s);
    std::thread stopper([&] {
        std::this_thread::sleep_for(20ms);
        thread.Stop();
    });
    EXPECT_TRUE(first);
    EXPECT_FALSE(thread.WaitForUpdate(thread.updates(), Clock::now() + 1h));
    stopper.join();
    loop.join();
}

}  // namespace
}  // namespace web
