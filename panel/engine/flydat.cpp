// "Flydat": the digital engine monitor. Eight text boxes in a green display window show engine
// speed, the two exhaust-gas temperatures, cylinder-head and oil temperature, oil pressure, engine
// hours and the side (left or right) that the exhaust-gas readings belong to. The display is live
// only with the engine turning at 500/min or more and a magneto on; any alarm then raises
// "flydat.warning", which the Flydatwarning lamp repeats.
#include <cstdint>
#include <cstring>

#include "engine.h"
#include "lcd_text_box.h"
#include "module.h"
#include "resources/bitmap_ids.h"
#include "resources/face_geometry.h"
#include "skelvan_gauges.h"
#include "skelvan_tokens.h"
#include "text_format.h"

namespace engine {

// ---- Constants
// ------------------------------------------------------------------------------------

constexpr int32_t kFlydatBitmap = bitmaps::kFlydatFace;  // the monitor's face

// Engine speed arrives as 1/1.9 of the engine's rpm; the box shows rpm in tens, so one unit is
// 0.19 tens. 500 units (950 rpm) is a running engine: below it the display stays dark.
constexpr double kRpmTensPerUnit = 0.19;
constexpr int32_t kRpmShownPerTen = 10;
constexpr int32_t kDisplayMinimumSpeed = 500;
constexpr int32_t kRpmAlarmAboveTens = 600;  // 6000 rpm

// The host's temperature scale: 428 is 0 degrees Celsius, and 9 units make 5 degrees.
constexpr double kTemperatureZero = 428;

// The host's temperatures run hotter than this engine's. Above a threshold the monitor shows a
// tenth of the excess (cylinder head, oil), and the exhaust gas always as a tenth of the host's
// value on a base that rises at 1500 units; so the readings stay in the engine's band: exhaust
// about 540 at idle and 850 in cruise, cylinder head and oil creeping toward their alarm limits
// instead of leaping past them.
constexpr int32_t kExhaustGasUpperBandSpeed = 1500;
constexpr double kExhaustGasLowerBase = 500;
constexpr double kExhaustGasUpperBase = 790;
constexpr double kCylinderHeadKnee = 100;
constexpr double kOilTemperatureKnee = 95;
constexpr double kCompression = 10;

// The host has one exhaust-gas temperature; the monitor has a probe on the power-take-off (PTO)
// and one on the magneto (MAG) cylinder, which read apart, and each reading alternates between
// the left and right exhaust. These fixed factors make the four readings differ as the probes do.
constexpr double kEgtPtoLeftFactor = 1.03;
constexpr double kEgtMagFactor = 1.02;
constexpr double kEgtMagRightFactor = 1.01;

// Alarm bands, in what the boxes show.
constexpr double kEgtAlarmAbove = 880;
constexpr double kChtAlarmAbove = 150;
constexpr double kOilTemperatureAlarmAbove = 140;
constexpr double kOilPressureAlarmBelow = 15;  // 1.5 bar
constexpr double kOilPressureAlarmAbove = 50;  // 5.0 bar

// Oil pressure arrives as 2080 units per bar; the box shows tenths of a bar.
constexpr double kOilPressureUnitsPerTenth = 208;

// Engine elapsed time arrives in seconds; the box shows tenths of an hour.
constexpr uint32_t kSecondsPerTenthHour = 360;

// The side alternates every 180 ticks (10 s at the host's 18 ticks a second): 5 units of 72 ticks
// make one period, left in its first half.
constexpr int32_t kSidePeriod = 5 * 72;

constexpr uint32_t kHelpExhaustGas = 43805;
constexpr uint32_t kHelpCylinderHead = 43797;
constexpr uint32_t kHelpOilTemperature = 43855;
constexpr uint32_t kHelpOilPressure = 43854;

// ---- Module state
// ---------------------------------------------------------------------------------

int32_t FlydatWarning = 0;
int32_t RpmAlarm = 0;
int32_t EgtPtoAlarm = 0;
int32_t ChtAlarm = 0;
int32_t OilTemperatureAlarm = 0;
int32_t EgtMagAlarm = 0;
int32_t OilPressureAlarm = 0;
int32_t HoursBase = 0;
int32_t HoursValue = 0;

namespace {

// The gauge's own records, outside the element tree: the host never refreshes them, each is
// looked up at the moment it is read.
HostVariable tick_counter = Var(tokens::kTickCounter);
HostVariable left_magneto = Var(tokens::kLeftMagneto);
HostVariable right_magneto = Var(tokens::kRightMagneto);
HostVariable engine_speed = Var(tokens::kEngineSpeed);

double Refreshed(HostVariable& variable) {
    HostServices()->lookup_variable(&variable);
    return VariableNumber(variable);
}

double OwnValue(const ElementHeader* element) {
    return VariableNumber(ElementAs<StringElement>(element)->variables[0]);
}

// Outside a band, or not a number at all: a reading that is NaN sets its alarm rather than
// slipping through both comparisons.
int32_t OutsideBand(double v, double low, double high) { return v >= low && v <= high ? 0 : 1; }

// A box's text as last formatted. The same format and argument give the same text, and most
// readings hold still from one update to the next, so a box formats only when its number changed.
// One for each box (every instance of the gauge shows the same boxes).
struct FormattedText {
    const char* format = nullptr;  // a string literal of the box's channel; none yet
    int32_t argument = 0;
    uint32_t length = 0;
    char text[32] = {};
};

FormattedText rpm_text, egt_pto_text, cht_text, oil_temperature_text, hours_text, egt_mag_text,
    side_text, oil_pressure_text;

// Writes the box's text. A number that needs more characters than the box holds shows as a row of
// dashes: cutting it to the box would show another, plausible number.
void WriteBoxText(StringElement* box, const char* format, int32_t argument, FormattedText& last) {
    char* const text = box->text;
    const uint32_t count = box->char_count;
    if (text == nullptr) return;
    if (last.format != format || last.argument != argument) {
        last.length = text_format::Format(last.text, sizeof last.text - 1, format, argument);
        last.format = format;
        last.argument = argument;
    }
    if (last.length <= count) {
        std::memcpy(text, last.text, last.length + 1);
        return;
    }
    for (uint32_t i = 0; i < count; ++i) text[i] = '-';
    text[count] = '\0';
}

bool AnyAlarm() {
    return RpmAlarm != 0 || EgtPtoAlarm != 0 || ChtAlarm != 0 || OilTemperatureAlarm != 0 ||
           EgtMagAlarm != 0 || OilPressureAlarm != 0;
}

}  // namespace

// ---- Operations
// -----------------------------------------------------------------------------------

double ConvertTemperature(double x) { return (x - kTemperatureZero) * 5 / 9; }

namespace {

// CompressTemperature at the engine speed `r`, as looked up (and truncated) by the caller.
double CompressAt(Temperature kind, double v, int32_t r) {
    if (r < kDisplayMinimumSpeed) return v;
    switch (kind) {
        case Temperature::kExhaustGas:
            // 1500 itself takes the upper band, so that no single engine speed shows the
            // unmapped temperature.
            return v / kCompression +
                   (r < kExhaustGasUpperBandSpeed ? kExhaustGasLowerBase : kExhaustGasUpperBase);
        case Temperature::kCylinderHead:
            return v > kCylinderHeadKnee ? v / kCompression + kCylinderHeadKnee : v;
        case Temperature::kOil:
            return v > kOilTemperatureKnee ? v / kCompression + kOilTemperatureKnee : v;
    }
    return v;
}

}  // namespace

double CompressTemperature(Temperature kind, double v) {
    return CompressAt(kind, v, TruncateToInt32(Refreshed(engine_speed)));
}

// The tick counter as the host gives it, truncated: a negative count reads as the left side.
Side CurrentSide() {
    const int32_t t = TruncateToInt32(Refreshed(tick_counter));
    return t % kSidePeriod < kSidePeriod / 2 ? Side::kLeft : Side::kRight;
}

namespace {

// The display gate of one box at the given readings, its text formatted into `last`.
double GateAt(ElementHeader* element, double left, double right, double speed, const char* format,
              int32_t argument, FormattedText& last) {
    const int32_t r = TruncateToInt32(speed);
    const int32_t g = r < kDisplayMinimumSpeed ? 0 : TruncateToInt32(left + right);
    StringElement* box = ElementAs<StringElement>(element);
    if (g == 0) {
        if (box->text != nullptr) box->text[0] = '\0';
        FlydatWarning = 0;
    } else {
        FlydatWarning = AnyAlarm() ? 1 : 0;
        WriteBoxText(box, format, argument, last);
    }
    return g;
}

// The gate with the magnetos and the engine speed looked up now.
double Gate(ElementHeader* element, const char* format, int32_t argument, FormattedText& last) {
    const double left = Refreshed(left_magneto);
    const double right = Refreshed(right_magneto);
    return GateAt(element, left, right, Refreshed(engine_speed), format, argument, last);
}

// The gate of a temperature box, whose callback looked up the engine speed already: the host's
// values do not change within a callback, so the speed is not looked up twice.
double GateAtSpeed(ElementHeader* element, double speed, const char* format, int32_t argument,
                   FormattedText& last) {
    const double left = Refreshed(left_magneto);
    const double right = Refreshed(right_magneto);
    return GateAt(element, left, right, speed, format, argument, last);
}

}  // namespace

double DisplayGate(ElementHeader* element, const char* format, int32_t argument) {
    FormattedText none;  // the caller's format may be any text: nothing is kept
    return Gate(element, format, argument, none);
}

// ---- Value callbacks, in draw order
// ------------------------------------------------------------------

double RpmChannel(ElementHeader* element) {
    const double x = OwnValue(element);
    const int32_t a = TruncateToInt32(x * kRpmTensPerUnit);
    RpmAlarm = a < 0 || a > kRpmAlarmAboveTens ? 1 : 0;
    Gate(element, "%4d", WrappingMultiply(a, kRpmShownPerTen), rpm_text);
    return x;
}

double EgtPtoChannel(ElementHeader* element) {
    const double speed = Refreshed(engine_speed);
    double v = CompressAt(Temperature::kExhaustGas, ConvertTemperature(OwnValue(element)),
                          TruncateToInt32(speed));
    if (CurrentSide() == Side::kLeft) v = v * kEgtPtoLeftFactor;
    EgtPtoAlarm = OutsideBand(v, 0, kEgtAlarmAbove);
    GateAtSpeed(element, speed, "%4d", TruncateToInt32(v), egt_pto_text);
    return v;
}

double ChtChannel(ElementHeader* element) {
    const double speed = Refreshed(engine_speed);
    const double v = CompressAt(Temperature::kCylinderHead, ConvertTemperature(OwnValue(element)),
                                TruncateToInt32(speed));
    ChtAlarm = OutsideBand(v, 0, kChtAlarmAbove);
    GateAtSpeed(element, speed, "%4d", TruncateToInt32(v), cht_text);
    return v;
}

double OilTemperatureChannel(ElementHeader* element) {
    const double speed = Refreshed(engine_speed);
    const double v = CompressAt(Temperature::kOil, ConvertTemperature(OwnValue(element)),
                                TruncateToInt32(speed));
    OilTemperatureAlarm = OutsideBand(v, 0, kOilTemperatureAlarmAbove);
    GateAtSpeed(element, speed, "%4d", TruncateToInt32(v), oil_temperature_text);
    return v;
}

double HoursChannel(ElementHeader* element) {
    const double x = OwnValue(element);
    const uint32_t s = static_cast<uint32_t>(TruncateToInt32(x));
    // Whole tenths of an hour, rounded down; the sum wraps as 32-bit arithmetic does.
    const int32_t h =
        static_cast<int32_t>(static_cast<uint32_t>(HoursBase) + s / kSecondsPerTenthHour);
    HoursValue = h;
    Gate(element, "%4d", h, hours_text);
    return x;
}

double EgtMagChannel(ElementHeader* element) {
    const double speed = Refreshed(engine_speed);
    double v = CompressAt(Temperature::kExhaustGas, ConvertTemperature(OwnValue(element)),
                          TruncateToInt32(speed)) *
               kEgtMagFactor;
    if (CurrentSide() == Side::kRight) v = v * kEgtMagRightFactor;
    EgtMagAlarm = OutsideBand(v, 0, kEgtAlarmAbove);
    GateAtSpeed(element, speed, "%4d", TruncateToInt32(v), egt_mag_text);
    return v;
}

double SideChannel(ElementHeader* element) {
    const double x = OwnValue(element);
    Gate(element, CurrentSide() == Side::kLeft ? " <--" : " -->", 0, side_text);
    return x;
}

double OilPressureChannel(ElementHeader* element) {
    const double v = OwnValue(element) / kOilPressureUnitsPerTenth;
    OilPressureAlarm = OutsideBand(v, kOilPressureAlarmBelow, kOilPressureAlarmAbove);
    Gate(element, "%4d", TruncateToInt32(v), oil_pressure_text);
    return v;
}

// ---- Service callback
// --------------------------------------------------------------------------------

void FlydatService(uint32_t, uint32_t service_code, uint32_t) {
    if (service_code == kServiceInstall) {
        HostServices()->register_named_variable(&FlydatWarning, kNamedVariableInt32, kWarningName);
        // The number a kill will save, for the host to check the file against afterwards.
        HostServices()->register_named_variable(&HoursValue, kNamedVariableInt32, kHoursName);
        LoadEngineHours();
    } else if (service_code == kServiceKill) {
        SaveEngineHours();
        HostServices()->unregister_named_variable(kHoursName);
        HostServices()->unregister_named_variable(kWarningName);
    }
}

// ---- Records, in draw order
// ----------------------------------------------------------------------------

namespace {

using namespace face_geometry;

// On the electrical failure the host does not draw the boxes.
const FailureRecord box_failures[] = {
    Failure(kFailElectrical, kFailHide),
    kFailureEnd,
};

// The eight boxes differ only in position, first variable and callback.
constexpr StringElement Box(MouseBox at, uint32_t token, ValueCallback callback) {
    return LcdTextBox(at, &FlydatGauge, box_failures, token, kFlydatWindowColour, 5, callback);
}

StringElement rpm_box = Box(kRpmBox, tokens::kEngineSpeed, RpmChannel);
StringElement egt_pto_box = Box(kEgtPtoBox, tokens::kExhaustGasTemperature, EgtPtoChannel);
StringElement cht_box = Box(kChtBox, tokens::kCylinderHeadTemperature, ChtChannel);
StringElement oil_temperature_box =
    Box(kOilTemperatureBox, tokens::kOilTemperature, OilTemperatureChannel);
StringElement hours_box = Box(kHoursBox, tokens::kEngineSeconds, HoursChannel);
StringElement egt_mag_box = Box(kEgtMagBox, tokens::kExhaustGasTemperature, EgtMagChannel);
StringElement side_box = Box(kSideBox, 0, SideChannel);
StringElement oil_pressure_box = Box(kOilPressureBox, tokens::kOilPressure, OilPressureChannel);

ElementHeader* root_children[] = {
    &rpm_box.header,   &egt_pto_box.header, &cht_box.header,  &oil_temperature_box.header,
    &hours_box.header, &egt_mag_box.header, &side_box.header, &oil_pressure_box.header,
    nullptr,
};

StaticImageElement root = {
    .header = {.kind = kStaticImage,
               .bitmap_id = kFlydatBitmap,
               .x = 0,
               .y = 0,
               .owner = &FlydatGauge,
               .children = root_children,
               .image_flags = kImageColorKey},
};

ElementHeader* elements[] = {&root.header};

// No click: the areas only place the host's tooltips over the boxes.
MouseArea mouse_areas[] = {
    MouseParentArea(kWholeGauge, 0),
    MouseParentArea(kRpmBox, 0),
    kMouseEndOfParent,
    MouseParentArea(kHoursBox, 0),
    kMouseEndOfParent,
    MouseParentArea({200, 65, 75, 60}, kHelpExhaustGas),  // both EGT boxes
    kMouseEndOfParent,
    MouseParentArea(kChtBox, kHelpCylinderHead),
    kMouseEndOfParent,
    MouseParentArea(kSideBox, 0),  // LEFT-RIGHT
    kMouseEndOfParent,
    MouseParentArea(kOilTemperatureBox, kHelpOilTemperature),
    kMouseEndOfParent,
    MouseParentArea(kOilPressureBox, kHelpOilPressure),
    kMouseEndOfParent,
    kMouseEndOfParent,
    kMouseEndOfList,
};

}  // namespace
}  // namespace engine

GaugeHeader FlydatGauge = {
    .version = kGaugeHeaderVersion,
    .name = "Flydat",
    .elements = engine::elements,
    .routines = kModuleRoutines,
    .default_size_mm = 100,
    .mouse_areas = engine::mouse_areas,
    .service = engine::FlydatService,
};
