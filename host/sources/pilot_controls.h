// The pilot's named controls, the one table of them: the model sets them (Simulation::SetControl),
// the FlightGear link takes the ones that the panel shows on a token and sends them on, the control
// API steps them ("delta"), and the `controls` command gives the table to the page, which draws
// its on-screen controls and reads the flap notches from it.
#pragma once

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <optional>
#include <string_view>

#include "model_constants.h"
#include "token_store.h"
#include "tokens.h"

namespace host {

struct ControlInfo {
    std::string_view name;
    uint32_t token;  // the token the panel shows it on; 0: the model's own (stick, brakes, fuel)
    double min;      // the range, both ends included
    double max;
    int notches;  // 0: any value in the range; else the whole numbers from min to max
    bool
        takes_over;  // a flight control: setting it ends the demo flight, since the pilot now flies
    const char* help;
};

inline constexpr ControlInfo kControls[] = {
    {"throttle", kTokenThrottle, 0, 1, 0, true, "throttle lever, 0 idle to 1 full"},
    {"pitch", 0, -1, 1, 0, true, "elevator, -1 full forward (nose down) to 1 full back (nose up)"},
    {"roll", 0, -1, 1, 0, true, "ailerons, -1 full left to 1 full right"},
    {"yaw", 0, -1, 1, 0, true, "rudder, -1 full left to 1 full right"},
    {"brakes", 0, 0, 1, 0, true, "wheel brakes, 0 off to 1 full"},
    {"flaps", kTokenFlapHandle, 0, 2, 3, true, "flap handle notch: 0 up, 1 take-off, 2 landing"},
    {"trim", kTokenTrim, -1, 1, 0, true, "elevator trim, -1 nose down to 1 nose up"},
    {"fuel", 0, 0, sim::kFuelCapacityLitres, 0, false, "fuel in the tank, litres"},
    {"units", kTokenUnits, 0, 2, 3, false, "units setting: 0 or 1 altitude in feet, 2 in metres"},
};
static_assert(std::ranges::all_of(kControls,
                                  [](const ControlInfo& c) {
                                      return c.min < c.max &&
                                             (c.notches == 0 || c.min + c.notches - 1 == c.max);
                                  }),
              "a notched control has one notch per whole number of its range");

// The flap handle token at each notch, and the handle gauge's bands for reading it back: a handle
// above kFlapHandleBand[i] stands in notch i + 1.
inline constexpr double kFlapHandleNotch[3] = {0, 8192, 16383};
inline constexpr double kFlapHandleBand[2] = {4000, 12000};
constexpr int FlapNotchOf(double handle) {
    if (handle > kFlapHandleBand[1]) return 2;
    if (handle > kFlapHandleBand[0]) return 1;
    return 0;  // NaN too
}

// The table's entry, or nullptr.
constexpr const ControlInfo* FindControl(std::string_view name) {
    for (const ControlInfo& c : kControls)
        if (c.name == name) return &c;
    return nullptr;
}

// Within the range (NaN is not), and whole for a notched control.
inline bool ControlAccepts(const ControlInfo& c, double value) {
    return value >= c.min && value <= c.max && (c.notches == 0 || value == std::floor(value));
}

// Where the panel's token shows a control that has one: the notch for the flaps, the others held
// to their range (a NaN token reads as 0 held to it).
inline double ControlOnPanel(const ControlInfo& c, const TokenStore& tokens) {
    const double v = tokens.Get(c.token);
    if (c.token == kTokenFlapHandle) return FlapNotchOf(v);
    return std::clamp(std::isnan(v) ? 0.0 : v, c.min, c.max);
}

// A step of `delta` from `now` (NaN: the range's low end), held to the range; none for a delta
// that is not finite, or not whole for a notched control.
inline std::optional<double> SteppedControl(const ControlInfo& c, double now, double delta) {
    if (!std::isfinite(delta) || (c.notches != 0 && delta != std::floor(delta)))
        return std::nullopt;
    double v = std::clamp((std::isnan(now) ? c.min : now) + delta, c.min, c.max);
    // Keys step in hundredths and sixteenths; a long run of binary sums would drift off the
    // marks (ten steps of -0.05 from 1 give 0.49999999999999994).
    if (c.notches == 0) v = std::clamp(std::round(v * 1e6) / 1e6, c.min, c.max);
    return v;
}

}  // namespace host
