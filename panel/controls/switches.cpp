// "Switches": a row of three toggle switches. Data only: each lever follows its variable, and
// each switch's box carries the host's help text (a parent closed at once) and, on the same box,
// the child that sends the switch's event.
#include "module.h"
#include "resources/bitmap_ids.h"
#include "resources/face_geometry.h"
#include "skelvan_gauges.h"
#include "skelvan_tokens.h"

namespace controls {
namespace {

constexpr int32_t kNutsBitmap = bitmaps::kSwitchNuts;    // three hexagonal nuts
constexpr int32_t kLeverBitmap = bitmaps::kSwitchLever;  // icon 0 down (off), icon 1 up (on)

constexpr uint32_t kLeftSwitchEvent = 0x102f5;
constexpr uint32_t kMiddleSwitchEvent = 0x10018;
constexpr uint32_t kRightSwitchEvent = 0x100d7;

constexpr uint32_t kLeftSwitchHelp = 43791;
constexpr uint32_t kMiddleSwitchHelp = 43842;
constexpr uint32_t kRightSwitchHelp = 43838;

// Each box serves twice in the mouse list, as the help parent and as the event child, so moving a
// box moves both the tooltip and the click; the gaps differ (60 then 80 between left edges).
constexpr MouseBox kLeftSwitchBox{2, 2, 34, 46};
constexpr MouseBox kMiddleSwitchBox{62, 2, 34, 46};
constexpr MouseBox kRightSwitchBox{142, 2, 34, 46};

// All three levers share bitmap, flags and two icons and differ only in position and token, so a
// change here reaches every switch.
constexpr IconElement Lever(face_geometry::Point at, uint32_t token) {
    return IconElement{
        .header = {.kind = kIcon,
                   .bitmap_id = kLeverBitmap,
                   .x = at.x,
                   .y = at.y,
                   .owner = &SwitchesGauge,
                   .image_flags = kImageColorKey | kImageRedraw},
        .variable = Var(token),
        .switch_type = 0,
        .scale = 0.0,
        .offset_value = 0,
        .count = 2,
    };
}

// Each lever shows only its token's value; the click event further down never reads it, so a lever
// and its event stay paired only by sharing a row.
IconElement left_lever = Lever(face_geometry::kLeftSwitchLever, tokens::kFuelPumpSwitch);
IconElement middle_lever = Lever(face_geometry::kMiddleSwitchLever, tokens::kStrobeSwitch);
IconElement right_lever = Lever(face_geometry::kRightSwitchLever, tokens::kLandingLightSwitch);

ElementHeader* nuts_children[] = {&left_lever.header, &middle_lever.header, &right_lever.header,
                                  nullptr};

StaticImageElement nuts = {
    .header = {.kind = kStaticImage,
               .bitmap_id = kNutsBitmap,
               .x = 0,
               .y = 0,
               .owner = &SwitchesGauge,
               .children = nuts_children,
               .image_flags = kImageColorKey},
};

ElementHeader* elements[] = {&nuts.header, nullptr};

// The whole-gauge parent stays open for the list: each switch adds a help parent closed at once,
// then its event area on the same box as a child of the whole gauge. The last end-of-parent closes
// that outer parent before the list ends.
MouseArea mouse_areas[] = {
    MouseParentArea(kWholeGauge, 0),
    MouseParentArea(kLeftSwitchBox, kLeftSwitchHelp),
    kMouseEndOfParent,
    MouseEventArea(kLeftSwitchBox, kCursorHand, kMouseLeftSingle, kLeftSwitchEvent),
    MouseParentArea(kMiddleSwitchBox, kMiddleSwitchHelp),
    kMouseEndOfParent,
    MouseEventArea(kMiddleSwitchBox, kCursorHand, kMouseLeftSingle, kMiddleSwitchEvent),
    MouseParentArea(kRightSwitchBox, kRightSwitchHelp),
    kMouseEndOfParent,
    MouseEventArea(kRightSwitchBox, kCursorHand, kMouseLeftSingle, kRightSwitchEvent),
    kMouseEndOfParent,
    kMouseEndOfList,
};

}  // namespace
}  // namespace controls

// The levers and the base name this record as owner, and it points back to their element and mouse
// lists.
GaugeHeader SwitchesGauge = {
    .version = kGaugeHeaderVersion,
    .name = "Switches",
    .elements = controls::elements,
    .routines = kModuleRoutines,
    .default_size_mm = 100,
    .mouse_areas = controls::mouse_areas,
};
