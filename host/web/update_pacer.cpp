#include "update_pacer.h"

#include <algorithm>

namespace web {

namespace {

constexpr auto kNoBurstAfter = std::chrono::milliseconds(500);

double Seconds(UpdatePacer::Duration d) { return std::chrono::duration<double>(d).count(); }

}  // namespace

UpdatePacer::UpdatePacer(Duration period, Time start, bool follow_data)
    : period_(std::max(period, Duration(1))), follow_(follow_data), next_(start) {}

double UpdatePacer::Level(Time t) const {
    if (!ran_) return kBurst;
    const double filled = Seconds(t - last_) / Seconds(period_) * kFeedMargin;
    return std::min(kBurst, level_ + std::max(0.0, filled));
}

UpdatePacer::Time UpdatePacer::Due(bool data_waiting) const {
    if (!follow_ || !ran_) return next_;
    if (!data_waiting) {
        // After an update for data, the next datagram is expected within a period; a feed that
        // comes late by up to half a period more is still followed.
        return last_ + (last_took_data_ ? period_ + period_ / 2 : period_);
    }
    const Time earliest = last_ + period_ / 2;
    const double short_by = 1.0 - level_;
    if (short_by <= 0) return earliest;
    const auto refill = std::chrono::duration_cast<Duration>(
        std::chrono::duration<double>(short_by * Seconds(period_) / kFeedMargin));
    return std::max(earliest, last_ + refill + Duration(1));
}

void UpdatePacer::Ran(Time now, bool took_data) {
    if (follow_) {
        // Only the updates for data draw on the bucket: those on the clock come when no data
        // does, at the rate, and the count of updates for data is the feed's, so that the
        // bucket empties only under a feed faster than the rate (a command, a late datagram or
        // a pause of the feed would otherwise cost an update that takes minutes to win back).
        level_ = took_data ? std::max(0.0, Level(now) - 1.0) : Level(now);
        last_ = now;
        last_took_data_ = took_data;
        ran_ = true;
        return;
    }
    ran_ = true;
    last_ = now;
    next_ += period_;
    if (now - next_ > kNoBurstAfter) next_ = now + period_;
}

}  // namespace web
