// Where a needle points for a value: through its NonlinearityTable, exactly at each mark, linear in
// angle between marks, and at the rate of the nearest interval beyond both ends. Angles are degrees
// clockwise from straight up, made continuous along the table so that a hand whose marks pass a
// full turn keeps turning the same way.
#pragma once

#include <algorithm>
#include <bit>
#include <cmath>
#include <cstddef>
#include <cstdint>

#include "gauge.h"

namespace host {

// Tables are read to this many entries at most, whatever count a needle gives.
inline constexpr uint32_t kMaxTableEntries = 256;

// Continuous angle of each mark of the table about the pivot (px, py). Each step between marks is
// taken the short way round; a step of exactly half a turn is taken clockwise. Returns the number
// of marks written (at most kMaxTableEntries).
size_t NeedleMarkAngles(const NonlinearityTable* table, uint32_t entries, int32_t px, int32_t py,
                        double* angles);

// Angles are kept within this many degrees of zero, so that wild values stay finite and exact
// enough to step.
inline constexpr double kMaxAngle = 1e9;

// The angle for a value. NaN for a NaN value or an empty table.
double NeedleAngle(const NonlinearityTable* table, const double* angles, size_t count,
                   double value);

// The rate of one interval between two marks, in degrees per unit of value, kept with the marks:
// the division is most of what mapping a value costs. The two values it was made from are kept
// with it, so that an interval whose values changed since is never read at a stale rate.
struct IntervalRate {
    uint64_t from_bits = 0;  // the two marks' values, as bits
    uint64_t to_bits = 0;
    double rate = 0;
};

// The rates of the count - 1 intervals between the marks (angles as NeedleMarkAngles made them).
void NeedleIntervalRates(const NonlinearityTable* table, const double* angles, size_t count,
                         IntervalRate* rates);

// NeedleAngle with the intervals' rates at hand (or none: nullptr): the same angle, to the bit.
// An interval whose table values are not those its rate was made from is computed afresh.
// Inline: it runs for every needle at every update.
inline double NeedleAngle(const NonlinearityTable* table, const double* angles,
                          const IntervalRate* rates, size_t count, double value) {
    if (count == 0 || std::isnan(value)) return NAN;
    if (count == 1) return angles[0];
    if (value == table[count - 1].value) return angles[count - 1];
    // The interval: the last mark at or below the value, kept within the table for extrapolation.
    size_t i = 0;
    while (i + 2 < count && table[i + 1].value <= value) ++i;
    const double v0 = table[i].value;
    const double v1 = table[i + 1].value;
    const double span = v1 - v0;
    if (!(span > 0) || !std::isfinite(span)) return angles[i];
    const bool kept = rates != nullptr && rates[i].from_bits == std::bit_cast<uint64_t>(v0) &&
                      rates[i].to_bits == std::bit_cast<uint64_t>(v1);
    const double rate = kept ? rates[i].rate : (angles[i + 1] - angles[i]) / span;
    const double angle = angles[i] + (value - v0) * rate;
    if (std::isnan(angle)) return angles[i];
    return std::clamp(angle, -kMaxAngle, kMaxAngle);
}

// One update of the shown angle toward the target, by at most `limit` degrees (0: no limit).
// Whole turns between the two are dropped first, so a needle never spins more than a turn to
// reach its target; it turns the way that the target lies. Inline: it runs for every needle at
// every update.
inline double TurnToward(double shown, double target, uint32_t limit) {
    if (std::isnan(target)) return shown;
    double diff = target - shown;
    if (std::fabs(diff) > 360.0) {
        shown += 360.0 * std::trunc(diff / 360.0);
        diff = target - shown;
    }
    if (limit == 0 || std::fabs(diff) <= limit) return target;
    return shown + (diff > 0 ? static_cast<double>(limit) : -static_cast<double>(limit));
}

}  // namespace host
