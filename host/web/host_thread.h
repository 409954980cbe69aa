// The host is single-threaded: one thread runs the host's updates at their fixed rate and, between
// two of them, the host work of every request, handed to it through this queue. Request threads
// never touch the host themselves; they wait here for their work to be done.
#pragma once

#include <atomic>
#include <chrono>
#include <condition_variable>
#include <deque>
#include <functional>
#include <mutex>

namespace web {

class HostThread {
public:
    explicit HostThread(std::chrono::nanoseconds update_period) : period_(update_period) {}

    // Runs `work` on the host thread and waits for it. False (nothing ran) once the loop has
    // stopped taking work. An exception in `work` ends the work, not the host thread.
    bool Run(const std::function<void()>& work);

    // The host thread's loop, on the calling thread, until Stop(): `update` once a period (without
    // a burst after falling behind), the queued work as it comes, then `after_work` once per batch.
    // Work queued before Stop() still runs; work that comes later is refused.
    void Loop(const std::function<void()>& update, const std::function<void()>& after_work);

    // From any thread.
    void Stop();
    bool stopped() const;
    // Updates a second, whole, over the last five seconds as the loop counted them: a figure that
    // holds still while the rate does.
    int rate() const { return rate_.load(); }

private:
    const std::chrono::nanoseconds period_;
    mutable std::mutex mutex_;
    std::condition_variable cv_;
    std::deque<std::function<void()>> tasks_;
    bool accepting_ = true;
    bool stopping_ = false;
    std::atomic<int> rate_{0};
};

}  // namespace web
