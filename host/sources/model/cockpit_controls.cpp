/*
 * Carries out the model's panel controls on its tokens, and on its pilot, fuel and engine fields,
 * keeping each value in range. PanelEvent handles a panel event. It checks the switch roles first,
 * then the fixed events, and passes anything else to ComEvent. ApplyControl, ControlValue and
 * NudgeControl handle controls by name, after FindControl and ControlAccepts, and NudgeControl
 * reads the result back through ControlValue. ReadPanel copies the control tokens into m.panel and
 * writes them back normalised.
 */
#include "cockpit_controls.h"

#include <algorithm>
#include <cmath>

#include "radio.h"

namespace host::sim {
namespace {

// NaN passes through both std::max and std::min unchanged, which is why TrimOf, KollsmanOf and
// SetThrottle test for NaN before clamping.
double Clamp(double v, double lo, double hi) { return std::min(std::max(v, lo), hi); }

}  // namespace

// Uses the same 0.5 threshold as the FlightGear conversions, so both sides agree on what counts as
// on.
bool SwitchOn(double v) { return v >= 0.5; }

double TrimOf(double v) { return std::isnan(v) ? 0.0 : Clamp(v, -1, 1); }

double KollsmanOf(double v) {
    return std::isnan(v) ? kKollsmanStandard : Clamp(v, kKollsmanMin, kKollsmanMax);
}

void SetMaster(Model& m, bool on) { m.tokens.Set(kTokenMaster, on ? 1 : 0); }

void SetMagnetos(Model& m, bool left, bool right) {
    m.tokens.Set(kTokenMagnetoLeft, left ? 1 : 0);
    m.tokens.Set(kTokenMagnetoRight, right ? 1 : 0);
}

void SetSwitch(Model& m, uint32_t token, bool on) { m.tokens.Set(token, on ? 1 : 0); }

void SetThrottle(Model& m, double throttle) {
    m.tokens.Set(kTokenThrottle, std::isnan(throttle) ? 0.0 : Clamp(throttle, 0, 1));
}

void SetFlapNotch(Model& m, int notch) {
    m.tokens.Set(kTokenFlapHandle, kFlapHandleNotch[std::clamp(notch, 0, 2)]);
}

void SetTrim(Model& m, double trim) { m.tokens.Set(kTokenTrim, TrimOf(trim)); }

// The altitude token is in the setting's unit. Converted here at once, so that a paused model
// (whose tokens stay as set) shows the same height on both altimeters after a change of units.
void SetUnits(Model& m, double units) {
    // Units 0 and 1 both count as non-metric, so switching between them leaves the altitude as it
    // is. Setting 2 twice converts only once, because the old unit is checked first.
    TokenStore& t = m.tokens;
    const bool was_metres = t.Get(kTokenUnits) == 2;
    const bool metres = units == 2;
    const double altitude = t.Get(kTokenAltitude);
    if (was_metres && !metres) t.Set(kTokenAltitude, altitude * kFeetPerMetre);
    if (!was_metres && metres) t.Set(kTokenAltitude, altitude / kFeetPerMetre);
    t.Set(kTokenUnits, units);
}

void SetStarter(Model& m) {
    // Each starter event restarts the full hold.
    m.engine.starter_hold = kStarterHoldSeconds;
    m.tokens.Set(kTokenStarter, 1);
}

// This is a fixed list that does not consult kSwitchRoles or ComEvent. An event handled in
// PanelEvent must also be listed here.
bool IsKnownEvent(uint32_t event) {
    switch (event) {
        case kEventMasterToggle:
        case kEventStarter:
        case kEventFuelPump:
        case kEventStrobe:
        case kEventLandingLight:
        case kEventMagnetosOff:
        case kEventMagnetosRight:
        case kEventMagnetosLeft:
        case kEventMagnetosBoth:
        case kEventKollsmanDown:
        case kEventKollsmanUp:
        case kEventTrimDown:
        case kEventTrimUp:
        case kEventFlapsDown:
        case kEventFlapsUp:
        case kEventComSwap:
        case kEventComWholeDown:
        case kEventComWholeUp:
        case kEventComFractionDown:
        case kEventComFractionUp:
            return true;
        default:
            return false;
    }
}

bool PanelEvent(Model& m, uint32_t event) {
    TokenStore& t = m.tokens;
    // Switch roles are checked before the switch statement, so an event found in kSwitchRoles is
    // toggled here even if a case below names it.
    for (const SwitchRole& role : kSwitchRoles) {
        if (event == role.event) {
            SetSwitch(m, role.token, !SwitchOn(t.Get(role.token)));
            return true;
        }
    }
    switch (event) {
        case kEventMasterToggle:
            SetMaster(m, !SwitchOn(t.Get(kTokenMaster)));
            return true;
        case kEventStarter:
            SetStarter(m);
            return true;
        case kEventMagnetosOff:
            SetMagnetos(m, false, false);
            return true;
        case kEventMagnetosRight:
            SetMagnetos(m, false, true);
            return true;
        case kEventMagnetosLeft:
            SetMagnetos(m, true, false);
            return true;
        case kEventMagnetosBoth:
            SetMagnetos(m, true, true);
            return true;
        case kEventKollsmanDown:
            // The inner KollsmanOf turns NaN into the standard setting before stepping. The outer
            // one holds the result within the limits.
            t.Set(kTokenKollsman, KollsmanOf(KollsmanOf(t.Get(kTokenKollsman)) - kKollsmanStep));
            return true;
        case kEventKollsmanUp:
            t.Set(kTokenKollsman, KollsmanOf(KollsmanOf(t.Get(kTokenKollsman)) + kKollsmanStep));
            return true;
        case kEventTrimDown:
            // SetTrim clamps the stepped value, so pressing at full trim leaves it at ±1.
            SetTrim(m, TrimOf(t.Get(kTokenTrim)) - kTrimStep);
            return true;
        case kEventTrimUp:
            SetTrim(m, TrimOf(t.Get(kTokenTrim)) + kTrimStep);
            return true;
        case kEventFlapsDown:
            // SetFlapNotch clamps the notch into 0 to 2, so "down" at landing and "up" at zero
            // leave the handle where it is.
            SetFlapNotch(m, FlapNotchOf(t.Get(kTokenFlapHandle)) + 1);
            return true;
        case kEventFlapsUp:
            SetFlapNotch(m, FlapNotchOf(t.Get(kTokenFlapHandle)) - 1);
            return true;
        default:
            return ComEvent(t, event);
    }
}

bool ApplyControl(Model& m, std::string_view name, double value, bool* takes_over) {
    const ControlInfo* info = FindControl(name);
    // Refuses an unknown name or a value that ControlAccepts rejects. A known name with no branch
    // below still returns true without changing anything.
    if (info == nullptr || !ControlAccepts(*info, value)) return false;
    if (takes_over) *takes_over = info->takes_over;

    if (name == "throttle")
        SetThrottle(m, value);
    else if (name == "pitch")
        m.pilot.pitch = value;
    else if (name == "roll")
        m.pilot.roll = value;
    else if (name == "yaw")
        m.pilot.yaw = value;
    else if (name == "brakes")
        m.pilot.brakes = value;
    else if (name == "flaps")
        SetFlapNotch(m, value >= 2 ? 2 : value >= 1 ? 1 : 0);
    else if (name == "trim")
        SetTrim(m, value);
    else if (name == "fuel")
        m.fuel.litres = value;
    else if (name == "units")
        SetUnits(m, value);
    return true;
}

double ControlValue(const Model& m, std::string_view name) {
    const TokenStore& t = m.tokens;
    if (name == "throttle") return t.Get(kTokenThrottle);
    if (name == "pitch") return m.pilot.pitch;
    if (name == "roll") return m.pilot.roll;
    if (name == "yaw") return m.pilot.yaw;
    if (name == "brakes") return m.pilot.brakes;
    // Flaps are reported as the notch, not the handle token, which is the same scale ApplyControl
    // accepts.
    if (name == "flaps") return FlapNotchOf(t.Get(kTokenFlapHandle));
    if (name == "trim") return TrimOf(t.Get(kTokenTrim));
    if (name == "fuel") return m.fuel.litres;
    if (name == "units") return t.Get(kTokenUnits);
    // An unknown name returns NaN.
    return std::nan("");
}

bool NudgeControl(Model& m, std::string_view name, double delta, bool* takes_over, double* value) {
    const ControlInfo* info = FindControl(name);
    if (info == nullptr) return false;
    // Works from the value ControlValue reports now. No step, or a refused value, returns false
    // without writing *value.
    const std::optional<double> v = SteppedControl(*info, ControlValue(m, name), delta);
    if (!v || !ApplyControl(m, name, *v, takes_over)) return false;
    *value = ControlValue(m, name);
    return true;
}

void ReadPanel(Model& m) {
    TokenStore& t = m.tokens;
    Panel& p = m.panel;
    // Each control is read and written back sane, so the gauges show what the model uses.
    p.master = SwitchOn(t.Get(kTokenMaster));
    p.magneto_left = SwitchOn(t.Get(kTokenMagnetoLeft));
    p.magneto_right = SwitchOn(t.Get(kTokenMagnetoRight));
    p.fuel_pump = SwitchOn(t.Get(kTokenFuelPump));
    p.strobe = SwitchOn(t.Get(kTokenStrobe));
    p.landing_light = SwitchOn(t.Get(kTokenLandingLight));
    SetMaster(m, p.master);
    SetMagnetos(m, p.magneto_left, p.magneto_right);
    SetSwitch(m, kTokenFuelPump, p.fuel_pump);
    SetSwitch(m, kTokenStrobe, p.strobe);
    SetSwitch(m, kTokenLandingLight, p.landing_light);

    // The throttle is clamped first and then read, so p.throttle is the value in range.
    SetThrottle(m, t.Get(kTokenThrottle));
    p.throttle = t.Get(kTokenThrottle);
    p.flap_notch = FlapNotchOf(t.Get(kTokenFlapHandle));
    SetFlapNotch(m, p.flap_notch);
    p.trim = TrimOf(t.Get(kTokenTrim));
    t.Set(kTokenTrim, p.trim);
    p.kollsman = KollsmanOf(t.Get(kTokenKollsman));
    t.Set(kTokenKollsman, p.kollsman);
    const double units = t.Get(kTokenUnits);
    // Values other than 1 or 2 become 0. For example, 1.5 gives 0. Only exactly 2 counts as
    // metres, so this never changes the unit, and the altitude needs no conversion as it does in
    // SetUnits.
    p.units = units == 2 ? 2 : units == 1 ? 1 : 0;
    t.Set(kTokenUnits, p.units);
}

}  // namespace host::sim
