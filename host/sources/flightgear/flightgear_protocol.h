// The panel's side of flightgear/Protocol/skelvan.xml: FlightGear's properties that the panel reads
// (one field of an <output> line each, in order) and the ones it writes (<input>), with the
// conversions into and out of the host's tokens. The XML file and these tables must list the same
// nodes in the same order; a test compares them.
//
// Every <input> chunk is relative (<relative>true</relative>): a field is a change added to
// FlightGear's value, so a line carries 0 for every control the pilot did not move and FlightGear
// keeps its own state of those. An absolute line would push every control at once and undo what
// FlightGear (or the aircraft's own scripts, such as the c172p's in-air start) did since the last
// packet.
#pragma once

#include <array>
#include <cstdint>
#include <string>
#include <string_view>

#include "token_store.h"

namespace host::fg {

enum Output : uint8_t {
    kAirspeedKt,
    kAltitudeFt,
    kVerticalSpeedFps,
    kPitchDeg,
    kRollDeg,
    kHeadingMagneticDeg,
    kSlipSkid,
    kRpm,
    kEgtDegF,
    kChtDegF,
    kOilTemperatureDegF,
    kOilPressurePsi,
    kEngineRunning,
    kAmps,
    kFuelGallons,
    kStarter,
    kComSelectedMhz,
    kComStandbyMhz,
    kSettingHpa,
    kMasterBattery,
    kMasterAlternator,
    kMagnetos,
    kThrottle,
    kFlaps,
    kElevatorTrim,
    kStrobe,
    kLandingLights,
    kFuelPump,
    kMonitorFitted,
    kMonitorEgtC,
    kMonitorChtC,
    kMonitorOilTemperatureC,
    kMonitorOilPressureBar,
    kMonitorFuelPressureBar,
    kOutputCount
};

enum Input : uint8_t {
    kInMasterBattery,
    kInMasterAlternator,
    kInMagnetos,
    kInStarter,
    kInThrottle,
    kInFlaps,
    kInElevatorTrim,
    kInStrobe,
    kInLandingLights,
    kInFuelPump,
    kInSettingHpa,
    kInComSelectedMhz,
    kInComStandbyMhz,
    kInAirspeedServiceable,
    kInAltimeterServiceable,
    kInAttitudeServiceable,
    kInComServiceable,
    kInCompassServiceable,
    kInVerticalSpeedServiceable,
    kInElectricalServiceable,
    kInputCount
};

struct Chunk {
    const char* node;
    const char* type;  // "float", "int" or "bool", as in the XML
    double min = 0;    // <input> only: FlightGear clips the sum into [min, max] when max > min
    double max = 0;
};

inline constexpr std::array<Chunk, kOutputCount> kOutputChunks = {{
    {.node = "/instrumentation/airspeed-indicator/indicated-speed-kt", .type = "float"},
    {.node = "/instrumentation/altimeter/indicated-altitude-ft", .type = "float"},
    {.node = "/velocities/vertical-speed-fps", .type = "float"},
    {.node = "/orientation/pitch-deg", .type = "float"},
    {.node = "/orientation/roll-deg", .type = "float"},
    {.node = "/orientation/heading-magnetic-deg", .type = "float"},
    {.node = "/instrumentation/slip-skid-ball/indicated-slip-skid", .type = "float"},
    {.node = "/engines/engine[0]/rpm", .type = "float"},
    {.node = "/engines/engine[0]/egt-degf", .type = "float"},
    {.node = "/engines/engine[0]/cht-degf", .type = "float"},
    {.node = "/engines/engine[0]/oil-temperature-degf", .type = "float"},
    {.node = "/engines/engine[0]/oil-pressure-psi", .type = "float"},
    {.node = "/engines/engine[0]/running", .type = "bool"},
    {.node = "/systems/electrical/amps", .type = "float"},
    {.node = "/consumables/fuel/total-fuel-gal_us", .type = "float"},
    {.node = "/controls/switches/starter", .type = "bool"},
    {.node = "/instrumentation/comm[0]/frequencies/selected-mhz", .type = "float"},
    {.node = "/instrumentation/comm[0]/frequencies/standby-mhz", .type = "float"},
    {.node = "/instrumentation/altimeter/setting-hpa", .type = "float"},
    {.node = "/controls/switches/master-bat", .type = "bool"},
    {.node = "/controls/switches/master-alt", .type = "bool"},
    {.node = "/controls/switches/magnetos", .type = "int"},
    {.node = "/controls/engines/current-engine/throttle", .type = "float"},
    {.node = "/controls/flight/flaps", .type = "float"},
    {.node = "/controls/flight/elevator-trim", .type = "float"},
    {.node = "/controls/lighting/strobe", .type = "bool"},
    {.node = "/controls/lighting/landing-lights", .type = "bool"},
    {.node = "/controls/engines/engine[0]/fuel-pump", .type = "bool"},
    {.node = "/systems/engine-monitor/fitted", .type = "bool"},
    {.node = "/systems/engine-monitor/egt-degc", .type = "float"},
    {.node = "/systems/engine-monitor/cht-degc", .type = "float"},
    {.node = "/systems/engine-monitor/oil-temperature-degc", .type = "float"},
    {.node = "/systems/engine-monitor/oil-pressure-bar", .type = "float"},
    {.node = "/systems/engine-monitor/fuel-pressure-bar", .type = "float"},
}};

using Packet = std::array<double, kOutputCount>;
using Controls = std::array<double, kInputCount>;

// One <input> field, the one table of them: its chunk as in the XML; the <output> field that
// reports the same node (kOutputCount for the serviceable nodes, which the panel does not read
// back: they count as 1); the tokens that show it on the panel, held while a change sent is pending
// (0: none); and what the panel's tokens ask of it, in the chunk's units. Input lines, the targets
// and the reported values are all made from it.
struct InputField {
    Input field;  // the row's own index, checked
    Chunk chunk;
    Output reported;
    std::array<uint32_t, 2> tokens;
    double (*target)(const TokenStore& tokens);
};
const std::array<InputField, kInputCount>& InputFields();

// The panel's failure keys that have a serviceable node in FlightGear.
struct ServiceableFailure {
    uint32_t key;
    Input field;
};
inline constexpr ServiceableFailure kServiceableFailures[] = {
    {.key = 6, .field = kInAirspeedServiceable},
    {.key = 7, .field = kInAltimeterServiceable},
    {.key = 8, .field = kInAttitudeServiceable},
    {.key = 9, .field = kInComServiceable},
    {.key = 12, .field = kInCompassServiceable},
    {.key = 19, .field = kInVerticalSpeedServiceable},
    {.key = 20, .field = kInElectricalServiceable},
};

// No property the panel reads goes beyond this; a larger number is garbage, not a reading.
inline constexpr double kLargestReading = 1e6;
// The largest UDP datagram over IPv4.
inline constexpr size_t kLargestDatagram = 65507;

// One <output> line: exactly kOutputCount plain decimal numbers separated by commas, ending with
// at most one newline. Anything else (a missing or extra field, an empty field, a word, a number
// followed by junk, NaN, an infinity, a number beyond kLargestReading, a NUL or other control
// byte) refuses the whole datagram: false, and *packet is left as it was.
bool ParsePacket(std::string_view datagram, Packet* packet);

// Writes the tokens that a packet gives (everything but fuel pressure, engine time and the tick
// counter, which the link derives, and the host's own units setting).
void ApplyPacket(const Packet& packet, TokenStore& tokens);

// What the panel's control tokens ask of FlightGear (InputFields' targets).
Controls ControlTargets(const TokenStore& tokens);
// The same fields as FlightGear reported them in a packet (InputFields' reported fields).
Controls ControlsOf(const Packet& packet);

// One <input> line: the changes, comma-separated, ending with the newline FlightGear needs.
std::string InputLine(const Controls& changes);

// COM frequencies: megahertz <-> the radio tokens' BCD (to the nearest 25 kHz channel).
uint32_t BcdOfMhz(double mhz);
double MhzOfBcd(uint32_t bcd);

// Whether the packet comes from an aircraft with the Skelvan's engine monitor.
inline bool MonitorFitted(const Packet& packet) { return packet[kMonitorFitted] >= 0.5; }

// The flap handle token for FlightGear's flap setting (0 to 1), and back.
double FlapHandleOf(double flaps);
double FlapsOf(double handle);

}  // namespace host::fg
