// The host is single-threaded: one thread runs the host's updates and, between two of them, the
// host work of every request, handed to it through this queue. Request threads never touch the
// host themselves; they wait here for their work to be done.
//
// Updates come at a fixed rate: one a period, each in a slot of its own. When the flight's data
// arrives from outside (FlightGear's datagrams), an update may wait a little past its slot for the
// data, and Wake() runs it as the data comes: a feed at the host's rate then locks on, each
// datagram drawn as it arrives instead of waiting out a tick that runs beside the feed. Updates are
// never closer than a period nor earlier than their slot, so the host's count of updates (its
// clock: the gauges' ticks, the engine's time) still keeps to the rate.
#pragma once

#include <atomic>
#include <chrono>
#include <condition_variable>
#include <cstdint>
#include <deque>
#include <functional>
#include <mutex>

namespace web {

class HostThread {
public:
    using Clock = std::chrono::steady_clock;

    explicit HostThread(std::chrono::nanoseconds update_period) : period_(update_period) {}

    // Before Loop(): an update may wait up to `most_wait` past its slot for a Wake().
    void FollowWakes(std::chrono::nanoseconds most_wait);

    // Runs `work` on the host thread and waits for it. False (nothing ran) once the loop has
    // stopped taking work. An exception in `work` ends the work, not the host thread.
    bool Run(const std::function<void()>& work);

    // The host thread's loop, on the calling thread, until Stop(): `update` once a period (without
    // a burst after falling behind) or as Wake() asks, the queued work as it comes, then
    // `after_work` once per batch. Work queued before Stop() still runs; work that comes later is
    // refused.
    void Loop(const std::function<void()>& update, const std::function<void()>& after_work);

    // From any thread: new data waits for an update.
    void Wake();
    // From any thread: updates begun so far, and a wait for the count to pass `seen` (false when
    // `until` came first or the loop stopped).
    uint64_t updates() const;
    bool WaitForUpdate(uint64_t seen, Clock::time_point until) const;

    // On the host thread, in `update`: the time at which the loop found the update due (the
    // pacing's own clock, without the delays of getting to run it).
    Clock::time_point update_time() const { return update_time_; }

    // From any thread.
    void Stop();
    bool stopped() const;
    // Updates a second, whole, over the last few seconds as the loop counted them: a figure that
    // holds still while the rate does.
    int rate() const { return rate_.load(); }

private:
    // When the next update is due, with the lock held: `last` the last update, `slot` the next
    // one's place in the fixed rate.
    Clock::time_point Due(Clock::time_point last, Clock::time_point slot) const;

    const std::chrono::nanoseconds period_;
    std::chrono::nanoseconds most_wait_{0};  // 0: updates keep to their slots
    mutable std::mutex mutex_;
    mutable std::condition_variable cv_;
    std::deque<std::function<void()>> tasks_;
    bool accepting_ = true;
    bool stopping_ = false;
    bool woken_ = false;
    uint64_t updates_ = 0;
    Clock::time_point update_time_{};  // host thread only
    std::atomic<int> rate_{0};
};

}  // namespace web
