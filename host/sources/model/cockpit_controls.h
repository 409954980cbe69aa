// The panel's controls and the pilot's: events from the gauges, named controls from the control
// API, and the reading back of control tokens at each step.
#pragma once

#include <cstdint>
#include <string_view>

#include "model.h"
#include "pilot_controls.h"

namespace host::sim {

// The three toggle switches of the "Switches" gauge, left to right.
struct SwitchRole {
    uint32_t token;
    uint32_t event;
    const char* name;
    const char* help;  // tooltip text for the switch
};
inline constexpr SwitchRole kSwitchRoles[] = {
    {kTokenFuelPump, kEventFuelPump, "fuel pump",
     "Electric fuel pump: on for start, take-off and landing"},
    {kTokenStrobe, kEventStrobe, "strobe", "Strobe light"},
    {kTokenLandingLight, kEventLandingLight, "landing light", "Landing light"},
};

// Performs a gauge event; false (and nothing changes) for an event the model does not know.
bool PanelEvent(Model& m, uint32_t event);
bool IsKnownEvent(uint32_t event);

// Sets a named control (kControls); false for an unknown name or a value outside its range (NaN
// included). *takes_over, when given, tells whether the control ends the demo.
bool ApplyControl(Model& m, std::string_view name, double value, bool* takes_over);
// The control's present value (a flap notch for "flaps"); NaN for an unknown name.
double ControlValue(const Model& m, std::string_view name);
// Moves a control by delta from where it is, held to its range; *value is where it ends. False for
// an unknown name, a delta that is not finite, or one that is not whole for a whole control.
bool NudgeControl(Model& m, std::string_view name, double delta, bool* takes_over, double* value);

// Writers used by the events, SetControl and the demo: each sets the control's token.
void SetMaster(Model& m, bool on);
void SetMagnetos(Model& m, bool left, bool right);
void SetSwitch(Model& m, uint32_t token, bool on);
void SetThrottle(Model& m, double throttle);
void SetFlapNotch(Model& m, int notch);
void SetTrim(Model& m, double trim);
void SetUnits(Model& m, double units);
void SetStarter(Model& m);  // one starter event: engaged for kStarterHoldSeconds more

// Control token readers; each turns a wild token value into a sane control position.
bool SwitchOn(double token_value);  // on at 0.5 and above; NaN is off
double TrimOf(double token_value);
double KollsmanOf(double token_value);

}  // namespace host::sim
