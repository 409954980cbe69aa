// When the live server's host updates come. Two ways:
//
// - On the clock (the built-in model, a replay): one update a period, each in a slot of its own; a
//   late update is caught up by the next slots, but never by a burst after a long stall.
// - Following the flight's data (FlightGear's datagrams): an update runs as data arrives, so that a
//   datagram's values reach the panel without waiting out a tick that runs beside the feed. With
//   the feed at the host's rate, that is one update a datagram. Two limits keep the host's count
//   of updates (its clock: the gauges' ticks, a needle's turn per update) to the rate however the
//   data comes: updates are at least half a period apart (data that comes sooner waits, and the
//   next update takes all of it), and over any stretch there are no more than the rate allows plus
//   a few: a bucket of kBurst updates, filled at the rate and a fifth of a percent more, so that a
//   feed whose clock runs a little fast (another machine's) still gets an update a datagram. When
//   no data comes for a period and a half, the updates go on at the rate on the clock.
//
// Pure arithmetic on the times it is given; HostThread asks it and sleeps.
#pragma once

#include <chrono>

namespace web {

class UpdatePacer {
public:
    using Clock = std::chrono::steady_clock;
    using Time = Clock::time_point;
    using Duration = std::chrono::nanoseconds;

    // Updates that may follow one another at the shortest gap, after a pause.
    static constexpr double kBurst = 3;
    // How much faster than the rate a feed may drive the updates in the long run.
    static constexpr double kFeedMargin = 1.002;

    UpdatePacer(Duration period, Time start, bool follow_data);

    // When the next update is due. `data_waiting`: data has arrived since the last update.
    Time Due(bool data_waiting) const;
    // An update ran at `now` (what Due gave, or later), taking the waiting data if any.
    void Ran(Time now, bool took_data);

private:
    // The bucket's level at `t`, in updates.
    double Level(Time t) const;

    const Duration period_;
    const bool follow_;
    Time next_;    // on the clock: the next slot
    Time last_{};  // the last update
    bool last_took_data_ = false;
    double level_ = kBurst;  // the bucket at last_
    bool ran_ = false;
};

}  // namespace web
