/*
 * Converts between FlightGear's generic-protocol lines and the host's tokens. ParsePacket checks
 * one output datagram and fills a Packet, and ApplyPacket writes its readings into the TokenStore
 * in token units. For the other direction, the kInputFields table drives three functions.
 * ControlTargets gives what the panel's tokens ask of each input field, ControlsOf gives what a
 * packet reports for the same fields, and InputLine formats a Controls array. All three are
 * indexed by Input and use the chunks' units, so a target and a reported value can be compared
 * field by field.
 */
#include "flightgear_protocol.h"

#include <algorithm>
#include <charconv>
#include <cmath>

#include "model_constants.h"
#include "pilot_controls.h"
#include "radio.h"
#include "tokens.h"

namespace host::fg {

namespace {

constexpr double kMetresPerFoot = 0.3048;
// Feet per second times 0.3048 gives m/s, and times 256 gives the token. For example, 10 fps is
// 3.048 m/s, which is about 780 on the token.
constexpr double kVerticalSpeedPerFps = 0.3048 * 256;       // token: 256 per m/s
constexpr double kOilPressurePerPsi = 0.0689475729 * 2080;  // token: 2080 per bar
constexpr double kTemperatureOffsetF = 396;                 // token = °C x 9/5 + 428 = °F + 396
// The engine monitor's own unit for engine speed (the model's too): not a fit to any aircraft.
constexpr double kEngineSpeedPerRpm = sim::kEngineSpeedPerRpm;
constexpr double kLitresPerGallon = 3.785411784;
constexpr double kLitresPerReserve = 5;  // token 386 counts 5-litre reserves
// FlightGear's ball: the side force over (at least) 60 ft/s² of normal force, times 10, so one g
// of side force in level flight reads 32.174 / 6; the ball moves against the side force.
constexpr double kSlipBallPerIndicated = -250 / (32.174 / 6);

// The flap handle's three notches and FlightGear's flap settings for them (the c172p's detents are
// 0, 1/3, 2/3 and 1: take-off is its 10° and landing its full 30°).
constexpr double kFlapsTakeOff = 1.0 / 3;
constexpr double kFlapsLanding = 1;

// Guards each field before and after the parse: the character filter refuses words and control
// bytes, and the parse must then use the whole text.
bool ParseNumber(std::string_view text, double* value) {
    if (text.empty()) return false;
    // Plain decimals only: from_chars would also take "inf", "nan" and hex floats.
    for (char c : text)
        if (!((c >= '0' && c <= '9') || c == '-' || c == '.' || c == 'e' || c == 'E' || c == '+'))
            return false;
    // A text can pass the filter and still fail here. For example, "1-2" leaves text unconsumed,
    // and "1e999" is out of range, so both are refused. The magnitude bound also refuses finite
    // values beyond kLargestReading.
    const auto [end, ec] = std::from_chars(text.data(), text.data() + text.size(), *value);
    return ec == std::errc() && end == text.data() + text.size() && std::isfinite(*value) &&
           std::fabs(*value) <= kLargestReading;
}

// Works for bool, int and float nodes alike, since 0 and 1 fall on either side of 0.5.
bool On(double v) { return v >= 0.5; }

}  // namespace

bool ParsePacket(std::string_view datagram, Packet* packet) {
    // Refuses anything larger than one IPv4 UDP datagram before scanning it.
    if (datagram.size() > kLargestDatagram) return false;
    // Only one "\n" and then one "\r" are taken off. A second newline would stay in the last field
    // and make it fail the character filter.
    if (!datagram.empty() && datagram.back() == '\n') datagram.remove_suffix(1);
    if (!datagram.empty() && datagram.back() == '\r') datagram.remove_suffix(1);
    // Fields are parsed into a local array, so *packet changes only when every field is good.
    Packet values{};
    size_t field = 0;
    size_t start = 0;
    for (;;) {
        const size_t comma = datagram.find(',', start);
        const std::string_view text = datagram.substr(
            start, comma == std::string_view::npos ? std::string_view::npos : comma - start);
        // The first check refuses an extra field before it could index past the array. An empty
        // field, such as one from a trailing comma or an empty datagram, fails ParseNumber.
        if (field == values.size() || !ParseNumber(text, &values[field])) return false;
        ++field;
        if (comma == std::string_view::npos) break;
        start = comma + 1;
    }
    // Refuses a line with too few fields.
    if (field != values.size()) return false;
    *packet = values;
    return true;
}

// Counts whole 25 kHz channels. For example, 121.5 MHz gives 4860 channels, which is MHz 121 with
// channel 20. Only the MHz part is clamped into the COM band, and the channel is kept.
uint32_t BcdOfMhz(double mhz) {
    // Whole 25 kHz channels; DecodeCom/EncodeCom hold the result inside the airband.
    const double channels = std::round(std::clamp(mhz, 0.0, 1000.0) * 40);
    sim::ComFrequency f{.mhz = static_cast<int>(channels / 40),
                        .channel = static_cast<int>(std::fmod(channels, 40))};
    f.mhz = std::clamp(f.mhz, sim::kComLowestMhz, sim::kComHighestMhz);
    return sim::EncodeCom(f);
}

double MhzOfBcd(uint32_t bcd) {
    const sim::ComFrequency f = sim::DecodeCom(bcd);
    return f.mhz + f.channel * 0.025;
}

// Each boundary lies midway between two settings: 2/3 between take-off and landing, and 1/6
// between up and take-off. For example, 0.5 shows the take-off notch and 0.7 shows the landing
// notch.
double FlapHandleOf(double flaps) {
    if (flaps >= (kFlapsTakeOff + kFlapsLanding) / 2) return kFlapHandleNotch[2];
    if (flaps >= kFlapsTakeOff / 2) return kFlapHandleNotch[1];
    return kFlapHandleNotch[0];
}

// The result is one of exactly three settings, so FlapsOf(FlapHandleOf(x)) snaps any x to 0, 1/3
// or 1.
double FlapsOf(double handle) {
    constexpr double kFlapsAtNotch[3] = {0, kFlapsTakeOff, kFlapsLanding};
    return kFlapsAtNotch[FlapNotchOf(handle)];
}

// Only a units token of exactly 2 means metres. Altitude is converted to metres only then, and
// feet are kept for any other value.
void ApplyPacket(const Packet& p, TokenStore& t) {
    const bool metres = t.Get(kTokenUnits) == 2;
    t.Set(kTokenAirspeed, p[kAirspeedKt]);
    t.Set(kTokenAltitude, p[kAltitudeFt] * (metres ? kMetresPerFoot : 1));
    t.Set(kTokenVerticalSpeed, p[kVerticalSpeedFps] * kVerticalSpeedPerFps);
    t.Set(kTokenPitch, -p[kPitchDeg]);  // the gauges count nose down positive
    t.Set(kTokenBank, p[kRollDeg]);
    // Wraps the heading into [0, 360). For example, -10 gives fmod -10, which becomes 350, and 370
    // becomes 10.
    const double heading = std::fmod(p[kHeadingMagneticDeg], 360.0);
    t.Set(kTokenHeading, heading < 0 ? heading + 360 : heading);
    // One indicated unit moves the ball about -46.6. The ±127 stop is reached near 2.7 indicated.
    t.Set(kTokenSlipBall, std::clamp(p[kSlipSkid] * kSlipBallPerIndicated, -127.0, 127.0));
    t.Set(kTokenEngineSpeed, std::max(0.0, p[kRpm]) * kEngineSpeedPerRpm);
    // With the monitor fitted, its Celsius and bar readings are used. Otherwise FlightGear's
    // Fahrenheit and psi engine nodes are used.
    if (MonitorFitted(p)) {
        t.Set(kTokenExhaustGas, sim::TemperatureToken(p[kMonitorEgtC]));
        t.Set(kTokenCylinderHead, sim::TemperatureToken(p[kMonitorChtC]));
        t.Set(kTokenOilTemperature, sim::TemperatureToken(p[kMonitorOilTemperatureC]));
        t.Set(kTokenOilPressure,
              std::max(0.0, p[kMonitorOilPressureBar]) * sim::kOilPressurePerBar);
    } else {
        t.Set(kTokenExhaustGas, p[kEgtDegF] + kTemperatureOffsetF);
        t.Set(kTokenCylinderHead, p[kChtDegF] + kTemperatureOffsetF);
        t.Set(kTokenOilTemperature, p[kOilTemperatureDegF] + kTemperatureOffsetF);
        t.Set(kTokenOilPressure, std::max(0.0, p[kOilPressurePsi]) * kOilPressurePerPsi);
    }
    t.Set(kTokenCharging, std::max(0.0, p[kAmps]));
    // Gallons become 5-litre reserves. For example, 10 US gal is 37.85 L, which is about 7.57
    // reserves.
    t.Set(kTokenFuelWarning, std::max(0.0, p[kFuelGallons]) * kLitresPerGallon / kLitresPerReserve);
    t.Set(kTokenStarter, On(p[kStarter]) ? 1 : 0);
    t.SetBcd(kTokenComActive, BcdOfMhz(p[kComSelectedMhz]));
    t.SetBcd(kTokenComStandby, BcdOfMhz(p[kComStandbyMhz]));
    t.Set(kTokenKollsman, p[kSettingHpa]);
    // The master token follows master-bat only. Master-alt is read back only through ControlsOf.
    t.Set(kTokenMaster, On(p[kMasterBattery]) ? 1 : 0);
    // Decodes magnetos as bit 2 for left and bit 1 for right. For example, 3 sets both and 1 sets
    // the right only. This matches the magnetos target in kInputFields.
    const int magnetos = static_cast<int>(std::clamp(std::round(p[kMagnetos]), 0.0, 3.0));
    t.Set(kTokenMagnetoLeft, (magnetos & 2) != 0 ? 1 : 0);
    t.Set(kTokenMagnetoRight, (magnetos & 1) != 0 ? 1 : 0);
    t.Set(kTokenThrottle, std::clamp(p[kThrottle], 0.0, 1.0));
    t.Set(kTokenFlapHandle, FlapHandleOf(p[kFlaps]));
    t.Set(kTokenTrim, std::clamp(-p[kElevatorTrim], -1.0, 1.0));  // FlightGear: positive nose down
    t.Set(kTokenStrobe, On(p[kStrobe]) ? 1 : 0);
    t.Set(kTokenLandingLight, On(p[kLandingLights]) ? 1 : 0);
    t.Set(kTokenFuelPump, On(p[kFuelPump]) ? 1 : 0);
}

namespace {

// Normalises any token value to exactly 0 or 1.
double Switch(const TokenStore& t, uint32_t token) { return On(t.Get(token)) ? 1 : 0; }
// The target of every serviceable row: the panel always asks for 1.
double Serviceable(const TokenStore&) { return 1; }

// The chunk's node, type and clip range as in the XML.
constexpr Chunk Clipped(const char* node, const char* type, double min, double max) {
    return {.node = node, .type = type, .min = min, .max = max};
}

constexpr Chunk ServiceableChunk(const char* node) { return Clipped(node, "int", 0, 1); }

// The rows are in Input order. Both master rows read the one master token, so one panel switch
// drives both of FlightGear's switches. The COM rows have min equal to max, so FlightGear does not
// clip them. The serviceable rows report kOutputCount and show on no token.
constexpr std::array<InputField, kInputCount> kInputFields = {{
    {kInMasterBattery,
     Clipped("/controls/switches/master-bat", "int", 0, 1),
     kMasterBattery,
     {kTokenMaster, 0},
     [](const TokenStore& t) { return Switch(t, kTokenMaster); }},
    {kInMasterAlternator,
     Clipped("/controls/switches/master-alt", "int", 0, 1),
     kMasterAlternator,
     {kTokenMaster, 0},
     [](const TokenStore& t) { return Switch(t, kTokenMaster); }},
    {kInMagnetos,
     Clipped("/controls/switches/magnetos", "int", 0, 3),
     kMagnetos,
     {kTokenMagnetoLeft, kTokenMagnetoRight},
     [](const TokenStore& t) {
         // Encodes left as 2 and right as 1. For example, the left only gives 2 and both give 3.
         return 2 * Switch(t, kTokenMagnetoLeft) + Switch(t, kTokenMagnetoRight);
     }},
    {kInStarter,
     Clipped("/controls/switches/starter", "int", 0, 1),
     kStarter,
     {kTokenStarter, 0},
     [](const TokenStore& t) { return Switch(t, kTokenStarter); }},
    {kInThrottle,
     Clipped("/controls/engines/current-engine/throttle", "float", 0, 1),
     kThrottle,
     {kTokenThrottle, 0},
     [](const TokenStore& t) {
         const double throttle = t.Get(kTokenThrottle);
         // Asks for 0 when the token is NaN, as the model's SetThrottle does.
         return std::isnan(throttle) ? 0 : std::clamp(throttle, 0.0, 1.0);
     }},
    {kInFlaps,
     Clipped("/controls/flight/flaps", "float", 0, 1),
     kFlaps,
     {kTokenFlapHandle, 0},
     [](const TokenStore& t) { return FlapsOf(t.Get(kTokenFlapHandle)); }},
    {kInElevatorTrim,
     Clipped("/controls/flight/elevator-trim", "float", -1, 1),
     kElevatorTrim,
     {kTokenTrim, 0},
     [](const TokenStore& t) {
         const double trim = t.Get(kTokenTrim);
         // Negated for FlightGear's sign. For example, a token of 0.2 asks for -0.2.
         return std::isnan(trim) ? 0 : -std::clamp(trim, -1.0, 1.0);  // FlightGear: + nose down
     }},
    {kInStrobe,
     Clipped("/controls/lighting/strobe", "int", 0, 1),
     kStrobe,
     {kTokenStrobe, 0},
     [](const TokenStore& t) { return Switch(t, kTokenStrobe); }},
    {kInLandingLights,
     Clipped("/controls/lighting/landing-lights", "int", 0, 1),
     kLandingLights,
     {kTokenLandingLight, 0},
     [](const TokenStore& t) { return Switch(t, kTokenLandingLight); }},
    {kInFuelPump,
     Clipped("/controls/engines/engine[0]/fuel-pump", "int", 0, 1),
     kFuelPump,
     {kTokenFuelPump, 0},
     [](const TokenStore& t) { return Switch(t, kTokenFuelPump); }},
    {kInSettingHpa,
     Clipped("/instrumentation/altimeter/setting-hpa", "float", sim::kKollsmanMin,
             sim::kKollsmanMax),
     kSettingHpa,
     {kTokenKollsman, 0},
     [](const TokenStore& t) {
         const double hpa = t.Get(kTokenKollsman);
         // Asks for the standard setting when the token is NaN.
         return std::isnan(hpa) ? sim::kKollsmanStandard
                                : std::clamp(hpa, sim::kKollsmanMin, sim::kKollsmanMax);
     }},
    {kInComSelectedMhz,
     Clipped("/instrumentation/comm[0]/frequencies/selected-mhz", "float", 0, 0),
     kComSelectedMhz,
     {kTokenComActive, 0},
     [](const TokenStore& t) { return MhzOfBcd(t.GetBcd(kTokenComActive)); }},
    {kInComStandbyMhz,
     Clipped("/instrumentation/comm[0]/frequencies/standby-mhz", "float", 0, 0),
     kComStandbyMhz,
     {kTokenComStandby, 0},
     [](const TokenStore& t) { return MhzOfBcd(t.GetBcd(kTokenComStandby)); }},
    {kInAirspeedServiceable,
     ServiceableChunk("/instrumentation/airspeed-indicator/serviceable"),
     kOutputCount,
     {0, 0},
     Serviceable},
    {kInAltimeterServiceable,
     ServiceableChunk("/instrumentation/altimeter/serviceable"),
     kOutputCount,
     {0, 0},
     Serviceable},
    {kInAttitudeServiceable,
     ServiceableChunk("/instrumentation/attitude-indicator/serviceable"),
     kOutputCount,
     {0, 0},
     Serviceable},
    {kInComServiceable,
     ServiceableChunk("/instrumentation/comm[0]/serviceable"),
     kOutputCount,
     {0, 0},
     Serviceable},
    {kInCompassServiceable,
     ServiceableChunk("/instrumentation/magnetic-compass/serviceable"),
     kOutputCount,
     {0, 0},
     Serviceable},
    {kInVerticalSpeedServiceable,
     ServiceableChunk("/instrumentation/vertical-speed-indicator/serviceable"),
     kOutputCount,
     {0, 0},
     Serviceable},
    {kInElectricalServiceable,
     ServiceableChunk("/systems/electrical/serviceable"),
     kOutputCount,
     {0, 0},
     Serviceable},
}};
// Checked at compile time: each row's field equals its index. This lets c[f.field] and InputLine's
// column i both use row i.
static_assert(
    [] {
        for (size_t i = 0; i < kInputFields.size(); ++i)
            if (kInputFields[i].field != i) return false;
        return true;
    }(),
    "kInputFields is in the order of Input, the order of the XML's <input> chunks");

}  // namespace

const std::array<InputField, kInputCount>& InputFields() { return kInputFields; }

Controls ControlTargets(const TokenStore& t) {
    Controls c{};
    for (const InputField& f : kInputFields) c[f.field] = f.target(t);
    return c;
}

Controls ControlsOf(const Packet& p) {
    Controls c{};
    // Serviceable rows read as 1, so they equal the targets that Serviceable gives.
    for (const InputField& f : kInputFields)
        c[f.field] = f.reported == kOutputCount ? 1 : p[f.reported];
    return c;
}

std::string InputLine(const Controls& changes) {
    std::string line;
    char number[32];
    for (size_t i = 0; i < changes.size(); ++i) {
        if (i > 0) line += ',';
        // Int and bool chunks are written as whole numbers, and float chunks with four decimals.
        // For example, a throttle of 0.25 gives "0.2500" and magnetos of 2.0 give "2".
        const bool whole = std::string_view(kInputFields[i].chunk.type) != "float";
        // This comparison is also true for -0.0, which fixed format would write as "-0.0000".
        const double v = changes[i] == 0 ? 0.0 : changes[i];  // no "-0"
        const auto [end, ec] =
            whole ? std::to_chars(number, number + sizeof number, static_cast<int>(std::round(v)))
                  : std::to_chars(number, number + sizeof number, v, std::chars_format::fixed, 4);
        line.append(number, ec == std::errc() ? end : number);
    }
    line += '\n';
    return line;
}

}  // namespace host::fg
