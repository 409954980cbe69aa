// The host's tokens: every simulation variable that the gauges read, by number, with the name that
// the control API, scenario files and the page accept in place of the number, its unit, and how it
// is stored. This is the one table of them; docs/tokens.md shows it (a test keeps the two in step).
#pragma once

#include <array>
#include <cstdint>
#include <string_view>

namespace host {

// The host's update rate, the one place it is written: the host updates the gauges this often,
// the tick counter (token 1) counts updates, the model steps a whole number of times per update,
// the FlightGear link keeps the tick counter at this rate, a recording holds one frame per update
// and a second of frames per block, and the page paces its drawing by it (the control API's
// `status` and the live panel's metadata give it as "updates_per_second").
inline constexpr int kUpdatesPerSecond = 18;

inline constexpr uint32_t kTokenTickCounter = 1;
inline constexpr uint32_t kTokenStrobe = 11;
inline constexpr uint32_t kTokenLandingLight = 14;
inline constexpr uint32_t kTokenComActive = 23;
inline constexpr uint32_t kTokenAirspeed = 61;
inline constexpr uint32_t kTokenVerticalSpeed = 65;
inline constexpr uint32_t kTokenSlipBall = 69;
inline constexpr uint32_t kTokenAltitude = 74;
inline constexpr uint32_t kTokenKollsman = 75;
inline constexpr uint32_t kTokenPitch = 78;
inline constexpr uint32_t kTokenBank = 80;
inline constexpr uint32_t kTokenHeading = 83;
inline constexpr uint32_t kTokenFlapHandle = 328;
inline constexpr uint32_t kTokenUnits = 335;
inline constexpr uint32_t kTokenMaster = 364;
inline constexpr uint32_t kTokenFuelWarning = 386;
inline constexpr uint32_t kTokenEngineSpeed = 390;
inline constexpr uint32_t kTokenThrottle = 392;
inline constexpr uint32_t kTokenMagnetoLeft = 399;
inline constexpr uint32_t kTokenMagnetoRight = 400;
inline constexpr uint32_t kTokenStarter = 401;
inline constexpr uint32_t kTokenExhaustGas = 413;
inline constexpr uint32_t kTokenCylinderHead = 415;
inline constexpr uint32_t kTokenOilTemperature = 416;
inline constexpr uint32_t kTokenOilPressure = 418;
inline constexpr uint32_t kTokenFuelPressure = 425;
inline constexpr uint32_t kTokenEngineElapsed = 607;
inline constexpr uint32_t kTokenComStandby = 617;
inline constexpr uint32_t kTokenFuelPump = 740;
inline constexpr uint32_t kTokenCharging = 762;
inline constexpr uint32_t kTokenTrim = 783;

struct TokenInfo {
    uint32_t token;
    const char* name;
    const char* unit;  // as the gauges expect it; the sources deliver it so
    bool bcd;          // a 32-bit BCD integer (four digits) rather than a 64-bit float
};

// In token order.
inline constexpr TokenInfo kTokens[] = {
    {.token = kTokenTickCounter,
     .name = "tick_counter",
     .unit = "host ticks, 18 per second since the reset",
     .bcd = false},
    {.token = kTokenStrobe,
     .name = "strobe_light",
     .unit = "0 off, 1 on (the middle switch)",
     .bcd = false},
    {.token = kTokenLandingLight,
     .name = "landing_light",
     .unit = "0 off, 1 on (the right switch)",
     .bcd = false},
    {.token = kTokenComActive,
     .name = "com_active_frequency",
     .unit = "BCD digits of 1xx.xx MHz",
     .bcd = true},
    {.token = kTokenAirspeed, .name = "airspeed", .unit = "knots", .bcd = false},
    {.token = kTokenVerticalSpeed, .name = "vertical_speed", .unit = "256 per m/s", .bcd = false},
    {.token = kTokenSlipBall,
     .name = "slip_ball",
     .unit = "-127 to 127, right positive",
     .bcd = false},
    {.token = kTokenAltitude,
     .name = "altitude",
     .unit = "feet (metres when units_setting is 2)",
     .bcd = false},
    {.token = kTokenKollsman, .name = "kollsman_setting", .unit = "millibars", .bcd = false},
    {.token = kTokenPitch, .name = "pitch", .unit = "degrees, nose down positive", .bcd = false},
    {.token = kTokenBank,
     .name = "bank",
     .unit = "degrees, right wing down positive",
     .bcd = false},
    {.token = kTokenHeading, .name = "heading", .unit = "degrees magnetic", .bcd = false},
    {.token = kTokenFlapHandle,
     .name = "flap_handle",
     .unit = "0 up, 8192 take-off, 16383 landing",
     .bcd = false},
    {.token = kTokenUnits, .name = "units_setting", .unit = "0 or 1 feet, 2 metres", .bcd = false},
    {.token = kTokenMaster, .name = "master_switch", .unit = "0 off, 1 on", .bcd = false},
    {.token = kTokenFuelWarning,
     .name = "fuel_warning_source",
     .unit = "fuel in 5-litre reserves; below 1 lights the lamp",
     .bcd = false},
    {.token = kTokenEngineSpeed,
     .name = "engine_speed",
     .unit = "the monitor shows 1.9 x the value in rpm",
     .bcd = false},
    {.token = kTokenThrottle, .name = "throttle_lever", .unit = "0 closed to 1 full", .bcd = false},
    {.token = kTokenMagnetoLeft, .name = "magneto_left", .unit = "0 off, 1 on", .bcd = false},
    {.token = kTokenMagnetoRight, .name = "magneto_right", .unit = "0 off, 1 on", .bcd = false},
    {.token = kTokenStarter,
     .name = "starter",
     .unit = "1 while the starter button is held",
     .bcd = false},
    {.token = kTokenExhaustGas,
     .name = "exhaust_gas_temperature",
     .unit = "raw, (x - 428) * 5 / 9 is degrees Celsius",
     .bcd = false},
    {.token = kTokenCylinderHead,
     .name = "cylinder_head_temperature",
     .unit = "raw, (x - 428) * 5 / 9 is degrees Celsius",
     .bcd = false},
    {.token = kTokenOilTemperature,
     .name = "oil_temperature",
     .unit = "raw, (x - 428) * 5 / 9 is degrees Celsius",
     .bcd = false},
    {.token = kTokenOilPressure, .name = "oil_pressure", .unit = "2080 per bar", .bcd = false},
    {.token = kTokenFuelPressure, .name = "fuel_pressure", .unit = "5200 per bar", .bcd = false},
    {.token = kTokenEngineElapsed,
     .name = "engine_elapsed_time",
     .unit = "seconds of engine running this flight",
     .bcd = false},
    {.token = kTokenComStandby,
     .name = "com_standby_frequency",
     .unit = "BCD digits of 1xx.xx MHz",
     .bcd = true},
    {.token = kTokenFuelPump,
     .name = "fuel_pump",
     .unit = "0 off, 1 on (the left switch)",
     .bcd = false},
    {.token = kTokenCharging,
     .name = "charging",
     .unit = "amperes, 0 or below lights the alternator lamp",
     .bcd = false},
    {.token = kTokenTrim,
     .name = "elevator_trim_indicator",
     .unit = "-1 nose down to 1 nose up",
     .bcd = false},
};

// The table's entry of a token, or nullptr for a token that no gauge reads.
// The simulator's failures, by the key that a gauge's failure records name. A closed set: a key
// outside it names no failure, and the failure commands refuse it.
struct FailureInfo {
    uint32_t key;
    const char* name;
};
inline constexpr FailureInfo kFailures[] = {
    {.key = 2, .name = "engine"},
    {.key = 3, .name = "pitot-static system"},
    {.key = 4, .name = "vacuum system"},
    {.key = 6, .name = "airspeed indicator"},
    {.key = 7, .name = "altimeter"},
    {.key = 8, .name = "attitude indicator"},
    {.key = 9, .name = "COM radio"},
    {.key = 10, .name = "fuel indicators"},
    {.key = 12, .name = "magnetic compass"},
    {.key = 18, .name = "turn coordinator"},
    {.key = 19, .name = "vertical speed indicator"},
    {.key = 20, .name = "electrical system (panel)"},
    {.key = 21, .name = "avionics electrical system"},
};
inline const FailureInfo* FindFailure(uint32_t key) {
    for (const FailureInfo& f : kFailures)
        if (f.key == key) return &f;
    return nullptr;
}

const TokenInfo* FindToken(uint32_t token);
const TokenInfo* FindToken(std::string_view name);

// Whether the store keeps the token as a BCD integer (the radio frequencies). On the runtime's path
// for every variable refresh: a look-up in an array made from the table at compile time.
inline constexpr uint32_t kTokenLimit = 1024;  // every token of the table is below this
inline constexpr auto kBcdTokens = [] {
    std::array<bool, kTokenLimit> bcd{};
    for (const TokenInfo& info : kTokens) bcd[info.token] = info.bcd;
    return bcd;
}();
inline bool IsBcdToken(uint32_t token) { return token < kTokenLimit && kBcdTokens[token]; }

}  // namespace host
