#include "host_thread.h"

#include <algorithm>
#include <cmath>
#include <future>

namespace web {

bool HostThread::Run(const std::function<void()>& work) {
    std::promise<void> done;
    std::future<void> finished = done.get_future();
    {
        std::lock_guard lock(mutex_);
        if (!accepting_) return false;
        tasks_.push_back([&] {
            // Whatever happens, the waiting request thread is released and the host thread lives.
            try {
                work();
            } catch (...) {}
            done.set_value();
        });
    }
    cv_.notify_all();
    finished.wait();
    return true;
}

void HostThread::Loop(const std::function<void()>& update,
                      const std::function<void()>& after_work) {
    using Clock = std::chrono::steady_clock;
    const auto start = Clock::now();
    auto next = start;
    std::deque<Clock::time_point> recent;  // times of the updates in the last five seconds
    for (;;) {
        std::deque<std::function<void()>> work;
        {
            std::unique_lock lock(mutex_);
            cv_.wait_until(lock, next, [&] { return stopping_ || !tasks_.empty(); });
            work.swap(tasks_);
            if (stopping_) accepting_ = false;  // what is queued still runs, nothing more comes
        }
        for (auto& task : work) task();
        if (!work.empty()) after_work();
        {
            std::lock_guard lock(mutex_);
            // Closed in the same step as the last look at the queue: a request that comes later
            // is refused rather than left waiting for a host thread that has gone.
            if (stopping_ && tasks_.empty()) {
                accepting_ = false;
                return;
            }
        }
        const auto now = Clock::now();
        if (now < next) continue;
        next += period_;
        if (now - next > std::chrono::milliseconds(500)) next = now + period_;  // no burst
        recent.push_back(now);
        constexpr auto kWindow = std::chrono::seconds(5);
        while (!recent.empty() && now - recent.front() > kWindow) recent.pop_front();
        // At the start, over the time there has been: one update a period from the first.
        const double span = std::min(std::chrono::duration<double>(now - start + period_).count(),
                                     std::chrono::duration<double>(kWindow).count());
        rate_.store(static_cast<int>(std::lround(static_cast<double>(recent.size()) / span)));
        update();
    }
}

void HostThread::Stop() {
    {
        std::lock_guard lock(mutex_);
        stopping_ = true;
    }
    cv_.notify_all();
}

bool HostThread::stopped() const {
    std::lock_guard lock(mutex_);
    return stopping_;
}

}  // namespace web
