// The host variables that the Skelvan gauges read, by the host's token numbers. Each gauge binds
// them in its records or looks them up itself; a token that two gauges read is named once here.
#pragma once

#include <cstdint>

namespace tokens {

// Controls
inline constexpr uint32_t kMasterSwitch = 364;
inline constexpr uint32_t kLeftMagneto = 399;  // 1 on; the Flydat display needs one on
inline constexpr uint32_t kRightMagneto = 400;
inline constexpr uint32_t kStarter = 401;
inline constexpr uint32_t kFuelPumpSwitch = 740;     // the left switch
inline constexpr uint32_t kStrobeSwitch = 11;        // the middle switch
inline constexpr uint32_t kLandingLightSwitch = 14;  // the right switch
inline constexpr uint32_t kThrottleLever = 392;
inline constexpr uint32_t kFlapHandle = 328;
inline constexpr uint32_t kElevatorTrim = 783;
inline constexpr uint32_t kKollsmanSetting = 75;  // millibars
inline constexpr uint32_t kUnitsSetting = 335;    // 2 means metres
inline constexpr uint32_t kComActive = 23;        // BCD, four digits after the leading 1
inline constexpr uint32_t kComStandby = 617;      // BCD

// Engine
inline constexpr uint32_t kTickCounter = 1;
inline constexpr uint32_t kEngineSpeed = 390;
inline constexpr uint32_t kExhaustGasTemperature = 413;
inline constexpr uint32_t kCylinderHeadTemperature = 415;
inline constexpr uint32_t kOilTemperature = 416;
inline constexpr uint32_t kOilPressure = 418;
inline constexpr uint32_t kEngineSeconds = 607;  // engine elapsed time, this flight
inline constexpr uint32_t kFuelPressure = 425;
inline constexpr uint32_t kFuelWarning = 386;
inline constexpr uint32_t kCharging = 762;

// Flight
inline constexpr uint32_t kAirspeed = 61;       // knots
inline constexpr uint32_t kVerticalSpeed = 65;  // 256 per m/s
inline constexpr uint32_t kAltitude = 74;       // feet, or metres under units setting 2
inline constexpr uint32_t kPitch = 78;          // degrees, nose down positive
inline constexpr uint32_t kBank = 80;           // degrees, right wing down positive
inline constexpr uint32_t kHeading = 83;        // degrees
inline constexpr uint32_t kSlipBall = 69;

}  // namespace tokens
