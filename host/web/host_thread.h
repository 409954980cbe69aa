// The host is single-threaded: one thread runs the host's updates and, between two of them, the
// host work of every request, handed to it through this queue. Request threads never touch the
// host themselves; they wait here for their work to be done.
//
// The updates come on the clock, or follow the flight's data as it arrives (update_pacer.h): then
// Wake() says that data waits, and the update that takes it runs at once, within the pacer's
// limits.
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

    // Before Loop(): the updates follow the data that Wake() announces.
    void FollowData() { follow_ = true; }

    // Runs `work` on the host thread and waits for it. False (nothing ran) once the loop has
    // stopped taking work. An exception in `work` ends the work, not the host thread.
    bool Run(const std::function<void()>& work);

    // The host thread's loop, on the calling thread, until Stop(): `update` as the pacer has it,
    // the queued work as it comes, then `after_work` once per batch. Work queued before Stop()
    // still runs; work that comes later is refused.
    void Loop(const std::function<void()>& update, const std::function<void()>& after_work);

    // From any thread: data waits for an update.
    void Wake();
    // From any thread: updates done so far, and a wait for the count to pass `seen` (false when
    // `until` came first or the loop stopped).
    uint64_t updates() const;
    bool WaitForUpdate(uint64_t seen, Clock::time_point until) const;

    // From any thread.
    void Stop();
    bool stopped() const;
    // Updates a second, whole, over the last five seconds as the loop counted them: a figure that
    // holds still while the rate does.
    int rate() const { return rate_.load(); }

private:
    const std::chrono::nanoseconds period_;
    bool follow_ = false;
    mutable std::mutex mutex_;
    mutable std::condition_variable cv_;
    std::deque<std::function<void()>> tasks_;
    bool accepting_ = true;
    bool stopping_ = false;
    bool woken_ = false;
    uint64_t updates_ = 0;
    std::atomic<int> rate_{0};
};

}  // namespace web
