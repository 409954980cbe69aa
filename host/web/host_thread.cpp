#include "host_thread.h"

#include <algorithm>
#include <cmath>
#include <future>

#include "update_pacer.h"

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
    const auto start = Clock::now();
    UpdatePacer pacer(period_, start, follow_);
    std::deque<Clock::time_point> recent;  // times of the updates in the last five seconds
    for (;;) {
        std::deque<std::function<void()>> work;
        {
            std::unique_lock lock(mutex_);
            for (;;) {
                if (stopping_ || !tasks_.empty()) break;
                const auto due = pacer.Due(woken_);
                if (Clock::now() >= due) break;
                const bool was_woken = woken_;
                cv_.wait_until(lock, due,
                               [&] { return stopping_ || !tasks_.empty() || woken_ != was_woken; });
            }
            work.swap(tasks_);
            if (stopping_) accepting_ = false;  // what is queued still runs, nothing more comes
        }
        for (auto& task : work) task();
        if (!work.empty()) after_work();
        const auto now = Clock::now();
        bool took_data = false;
        {
            std::lock_guard lock(mutex_);
            // Closed in the same step as the last look at the queue: a request that comes later
            // is refused rather than left waiting for a host thread that has gone.
            if (stopping_ && tasks_.empty()) {
                accepting_ = false;
                cv_.notify_all();  // WaitForUpdate sees the loop end
                return;
            }
            if (now < pacer.Due(woken_)) continue;
            took_data = woken_;
            woken_ = false;  // what woke the loop is taken by this update
        }
        pacer.Ran(now, took_data);
        recent.push_back(now);
        constexpr auto kWindow = std::chrono::seconds(5);
        while (!recent.empty() && now - recent.front() > kWindow) recent.pop_front();
        // At the start, over the time there has been: one update a period from the first.
        const double span = std::min(std::chrono::duration<double>(now - start + period_).count(),
                                     std::chrono::duration<double>(kWindow).count());
        rate_.store(static_cast<int>(std::lround(static_cast<double>(recent.size()) / span)));
        update();
        {
            // Counted once done: a waiter on the count then knows that the update has taken the
            // data it woke the loop for (a wake-up for data already taken would cost an update).
            std::lock_guard lock(mutex_);
            ++updates_;
        }
        cv_.notify_all();
    }
}

void HostThread::Wake() {
    {
        std::lock_guard lock(mutex_);
        woken_ = true;
    }
    cv_.notify_all();
}

uint64_t HostThread::updates() const {
    std::lock_guard lock(mutex_);
    return updates_;
}

bool HostThread::WaitForUpdate(uint64_t seen, Clock::time_point until) const {
    std::unique_lock lock(mutex_);
    return cv_.wait_until(lock, until, [&] { return updates_ > seen || !accepting_; }) &&
           updates_ > seen;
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
