/*
 * Maps a needle's value to an angle through its mark table: NeedleMarkAngles turns each mark's
 * position about the pivot into a continuous angle, NeedleIntervalRates caches each interval's
 * degrees per unit, and the inline NeedleAngle reads both.
 */
#include "needle_mapping.h"

#include <algorithm>
#include <cmath>

namespace host {

namespace {

constexpr double kPi = 3.14159265358979323846;

double MarkAngle(const NonlinearityTable& mark, int32_t px, int32_t py) {
    const double dx = static_cast<double>(mark.x) - px;
    const double dy = static_cast<double>(mark.y) - py;
    // A mark straight above the pivot gives atan2(0, positive) = 0; one straight right gives 90.
    return std::atan2(dx, -dy) * 180.0 / kPi;  // 0 up, 90 right, y grows downward
}

}  // namespace

size_t NeedleMarkAngles(const NonlinearityTable* table, uint32_t entries, int32_t px, int32_t py,
                        double* angles) {
    if (table == nullptr) return 0;
    const size_t n = std::min(entries, kMaxTableEntries);
    double previous_raw = 0;
    for (size_t i = 0; i < n; ++i) {
        const double raw = MarkAngle(table[i], px, py);
        if (i == 0) {
            angles[0] = raw;
        } else {
            // From a raw 170 to a raw -170 the step is remainder(-340, 360) = 20, so the mark
            // lands at 190, not -170.
            double step = std::remainder(raw - previous_raw, 360.0);  // within [-180, 180]
            // remainder may return -180 or 180 for a half turn; forcing 180 keeps it clockwise.
            if (std::fabs(std::fabs(step) - 180.0) < 1e-9) step = 180.0;
            angles[i] = angles[i - 1] + step;
        }
        // The raw angle, not the continuous one, so each step compares like with like.
        previous_raw = raw;
    }
    return n;
}

double NeedleAngle(const NonlinearityTable* table, const double* angles, size_t count,
                   double value) {
    return NeedleAngle(table, angles, nullptr, count, value);
}

void NeedleIntervalRates(const NonlinearityTable* table, const double* angles, size_t count,
                         IntervalRate* rates) {
    for (size_t i = 0; i + 1 < count; ++i) {
        const double v0 = table[i].value;
        const double v1 = table[i + 1].value;
        const double span = v1 - v0;
        // An interval that does not rise is never read at a rate (NeedleAngle stops before it).
        const bool rises = span > 0 && std::isfinite(span);
        // Values kept as bits so NeedleAngle's check is exact, telling -0.0 from 0.0; a rate of 0
        // for an interval that does not rise is never read.
        rates[i] = IntervalRate{.from_bits = std::bit_cast<uint64_t>(v0),
                                .to_bits = std::bit_cast<uint64_t>(v1),
                                .rate = rises ? (angles[i + 1] - angles[i]) / span : 0.0};
    }
}

}  // namespace host
