// "Airspeed", "VSI" and "Fuelpres": one needle each over a dial. Airspeed takes knots straight onto
// a km/h dial (the table's marks do the conversion); VSI is held to its table's ends; Fuelpres
// squeezes the middle of its range so that the needle sits near 0.3 bar in normal running.
#include <array>
#include <cmath>

#include "instruments/instruments.h"
#include "module.h"
#include "resources/bitmap_ids.h"
#include "resources/dial_marks.h"
#include "skelvan_gauges.h"
#include "skelvan_tokens.h"

namespace instruments {
namespace {

using namespace dial_marks;

constexpr int32_t kAirspeedDialBitmap = bitmaps::kAirspeedDial;  // km/h
constexpr int32_t kAirspeedNeedleBitmap = bitmaps::kAirspeedNeedle;
constexpr int32_t kVsiDialBitmap = bitmaps::kVsiDial;  // m/s
constexpr int32_t kVsiNeedleBitmap = bitmaps::kVsiNeedle;
constexpr int32_t kFuelDialBitmap = bitmaps::kFuelPressureDial;      // 0 to 1 bar
constexpr int32_t kFuelNeedleBitmap = bitmaps::kFuelPressureNeedle;  // 16 colours

constexpr uint32_t kAirspeedHelp = 43778;
constexpr uint32_t kVsiHelp = 43894;
constexpr uint32_t kFuelpresHelp = 43820;

// VerticalSpeedValue clamps the variable to plus or minus this value before the needle's table
// sees it.
constexpr double kVerticalSpeedLimit = 1792.0;  // 7 m/s, the table's last point either way
// FuelPressureValue divides the fuel pressure variable by this, so the fuel needle's table works
// in fractions of full scale, not raw units.
constexpr double kFuelPressureFullScale = 5200.0;

}  // namespace

// NaN leaves the needle at 0 m/s instead of passing an unplaceable value to the host.
double VerticalSpeedValue(ElementHeader* element) {
    // Comparisons with NaN are false, so NaN passes both clamps and is caught by the last test.
    // For example, 2000 gives 1792 and -5000 gives -1792.
    const double v = VariableNumber(ElementAs<NeedleElement>(element)->variable);
    if (v > kVerticalSpeedLimit) return kVerticalSpeedLimit;
    if (v < -kVerticalSpeedLimit) return -kVerticalSpeedLimit;
    if (std::isnan(v)) return 0.0;
    return v;
}

// The open band 0.1..0.6 is mapped onto 0.26..0.36, so the needle jumps at both of its ends:
// exactly 0.1 and 0.6 are drawn as they are. NaN reads as no pressure.
double FuelPressureValue(ElementHeader* element) {
    // Dividing by full scale turns the raw value into a 0..1 fraction. For example, 1040 / 5200 =
    // 0.2. Positive infinity clamps to 1.0. NaN fails both comparisons and reaches the isnan
    // branch.
    double x = VariableNumber(ElementAs<NeedleElement>(element)->variable) / kFuelPressureFullScale;
    if (x > 1.0)
        x = 1.0;
    else if (x < 0.0)
        x = 0.0;
    else if (std::isnan(x))
        x = 0.0;
    // Squeezes the band to a fifth of its width around 0.3. For example, 0.2 becomes (0.2 - 0.3) /
    // 5 + 0.3 = 0.28, and 0.5 becomes 0.34. Just above 0.1 the result is about 0.26, and just
    // below 0.6 it is about 0.36, while 0.6 itself stays 0.6.
    if (x > 0.1 && x < 0.6) x = (x - 0.3) / 5.0 + 0.3;
    return x;
}

namespace {

// ---- Airspeed -----------------------------------------------------------------------------------

const FailureRecord airspeed_failures[] = {
    Failure(kFailAirspeed, kFailZero),
    Failure(kFailPitotStatic, kFailFreeze),
    kFailureEnd,
};

// Values in knots on marks of the km/h dial.
auto airspeed_table = std::to_array(kAirspeed);

// Declared ahead so the dial's child list can take the needle's address before the needle is
// defined.
extern NeedleElement airspeed_needle;

// Null-terminated list with a single entry, so the needle is the dial's only child and is drawn
// over it.
ElementHeader* airspeed_dial_children[] = {&airspeed_needle.header, nullptr};

// The dial carries the same failure list as the needle, so a pitot-static failure freezes both
// together.
StaticImageElement airspeed_dial = {
    .header = {.kind = kStaticImage,
               .bitmap_id = kAirspeedDialBitmap,
               .x = 0,
               .y = 0,
               .owner = &AirspeedGauge,
               .children = airspeed_dial_children,
               .failures = airspeed_failures,
               .image_flags = kImageColorKey},
};

// This needle has no callback, so the knots variable goes straight to the table. The pivot point
// on the dial and the pivot within the needle bitmap are both named in dial_marks.
NeedleElement airspeed_needle = {
    .header = {.kind = kNeedle,
               .bitmap_id = kAirspeedNeedleBitmap,
               .x = kAirspeedPivot.x,
               .y = kAirspeedPivot.y,
               .offset_x = kAirspeedNeedlePivot.x,
               .offset_y = kAirspeedNeedlePivot.y,
               .owner = &AirspeedGauge,
               .failures = airspeed_failures,
               .image_flags = kImageColorKey | kImageRedraw},
    .variable = Var(tokens::kAirspeed),
    .table = airspeed_table.data(),
    .entries = airspeed_table.size(),
    .turn_limit = 6,
};

// Root element list for the gauge; it is null-terminated and holds only the dial.
ElementHeader* airspeed_elements[] = {&airspeed_dial.header, nullptr};

// Holds only a whole-gauge parent area carrying the help id, with no click handlers. The parent
// end marker must come before the list end marker.
MouseArea airspeed_mouse_areas[] = {
    MouseParentArea(kWholeGauge, kAirspeedHelp),
    kMouseEndOfParent,
    kMouseEndOfList,
};

// ---- VSI ----------------------------------------------------------------------------------------

const FailureRecord vsi_failures[] = {
    Failure(kFailVerticalSpeed, kFailZero),
    Failure(kFailPitotStatic, kFailFreeze),
    kFailureEnd,
};

// 0 at the left; climb clockwise over the top, descent counter-clockwise under the bottom.
auto vsi_table = std::to_array(kVsi);

extern NeedleElement vsi_needle;

ElementHeader* vsi_dial_children[] = {&vsi_needle.header, nullptr};

StaticImageElement vsi_dial = {
    .header = {.kind = kStaticImage,
               .bitmap_id = kVsiDialBitmap,
               .x = 0,
               .y = 0,
               .owner = &VsiGauge,
               .children = vsi_dial_children,
               .failures = vsi_failures,
               .image_flags = kImageColorKey},
};

// The callback clamps the value before the table lookup, unlike the airspeed needle, which has
// none.
NeedleElement vsi_needle = {
    .header = {.kind = kNeedle,
               .bitmap_id = kVsiNeedleBitmap,
               .x = kVsiPivot.x,
               .y = kVsiPivot.y,
               .offset_x = 5,
               .offset_y = 3,
               .owner = &VsiGauge,
               .failures = vsi_failures,
               .image_flags = kImageColorKey | kImageRedraw},
    .variable = Var(tokens::kVerticalSpeed),
    .table = vsi_table.data(),
    .entries = vsi_table.size(),
    .turn_limit = 6,
    .callback = VerticalSpeedValue,
};

ElementHeader* vsi_elements[] = {&vsi_dial.header, nullptr};

MouseArea vsi_mouse_areas[] = {
    MouseParentArea(kWholeGauge, kVsiHelp),
    kMouseEndOfParent,
    kMouseEndOfList,
};

// ---- Fuelpres -----------------------------------------------------------------------------------

const FailureRecord fuelpres_failures[] = {
    Failure(kFailEngine, kFailZero),
    kFailureEnd,
};

// Indexed by the 0..1 fraction that FuelPressureValue returns, not by raw pressure.
auto fuelpres_table = std::to_array(kFuelPressure);

extern NeedleElement fuelpres_needle;

ElementHeader* fuelpres_dial_children[] = {&fuelpres_needle.header, nullptr};

// Unlike the other two dials, only the engine failure affects this one, and it zeroes the gauge
// rather than freezing it.
StaticImageElement fuelpres_dial = {
    .header = {.kind = kStaticImage,
               .bitmap_id = kFuelDialBitmap,
               .x = 0,
               .y = 0,
               .owner = &FuelpresGauge,
               .children = fuelpres_dial_children,
               .failures = fuelpres_failures,
               .image_flags = kImageColorKey},
};

// FuelPressureValue replaces the variable's value, so a change to the full scale or to the band
// mapping moves every reading on this dial.
NeedleElement fuelpres_needle = {
    .header = {.kind = kNeedle,
               .bitmap_id = kFuelNeedleBitmap,
               .x = kFuelPressurePivot.x,
               .y = kFuelPressurePivot.y,
               .offset_x = kFuelPressureNeedlePivot.x,
               .offset_y = kFuelPressureNeedlePivot.y,
               .owner = &FuelpresGauge,
               .failures = fuelpres_failures,
               .image_flags = kImageColorKey | kImageRedraw},
    .variable = Var(tokens::kFuelPressure),
    .table = fuelpres_table.data(),
    .entries = fuelpres_table.size(),
    .turn_limit = 6,
    .callback = FuelPressureValue,
};

ElementHeader* fuelpres_elements[] = {&fuelpres_dial.header, nullptr};

MouseArea fuelpres_mouse_areas[] = {
    MouseParentArea(kWholeGauge, kFuelpresHelp),
    kMouseEndOfParent,
    kMouseEndOfList,
};

}  // namespace
}  // namespace instruments

// The gauge records stand outside the namespace to match their declarations in skelvan_gauges.h.
// All three share kModuleRoutines and a default size of 100 mm.
GaugeHeader AirspeedGauge = {
    .version = kGaugeHeaderVersion,
    .name = "Airspeed",
    .elements = instruments::airspeed_elements,
    .routines = kModuleRoutines,
    .default_size_mm = 100,
    .mouse_areas = instruments::airspeed_mouse_areas,
};

GaugeHeader VsiGauge = {
    .version = kGaugeHeaderVersion,
    .name = "VSI",
    .elements = instruments::vsi_elements,
    .routines = kModuleRoutines,
    .default_size_mm = 100,
    .mouse_areas = instruments::vsi_mouse_areas,
};

GaugeHeader FuelpresGauge = {
    .version = kGaugeHeaderVersion,
    .name = "Fuelpres",
    .elements = instruments::fuelpres_elements,
    .routines = kModuleRoutines,
    .default_size_mm = 100,
    .mouse_areas = instruments::fuelpres_mouse_areas,
};
