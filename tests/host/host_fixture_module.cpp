// A gauge module for the host's tests: every element kind, failure lists, a mouse list with nested
// parents, a tooltip insert, repeat and single children, and three gauges that publish and bind a
// named variable. The module reports what it sees through host events (ids 0xE000 and up), since
// it exports nothing that a test could read directly.
#include "fixture_records.h"
#include "module.h"
#include "text_format.h"

// Each element points back to its owning gauge, so the gauges are declared before the elements
// that name them.
extern GaugeHeader DialGauge;
extern GaugeHeader PublisherGauge;
extern GaugeHeader BinderGauge;
extern GaugeHeader PlainGauge;

namespace {

// ---- Module state ----------------------------------------------------------------------------

double DiscValue = 0;      // stepped by the disc arrows
// Read by the tooltip callback to fill the tooltip's insert.
double TooltipValue = 42;  // fills the tooltip's insert
// Its address is what gets published, so a binder reads the current value, 7.
int32_t Published = 7;     // published as "hostfixture.value"
// Filled at install by bind_named_variable. If nothing is bound, the pointer stays null and
// BinderService reports 0xFFFFFFFF.
HostVariable Binding = {};

// Report to the test through the host's event log.
void Report(uint32_t id, uint32_t arg) { HostServices()->trigger_event(id, arg); }

// ---- Dial: every element kind ----------------------------------------------------------------

// Marks straight up, right and down of the pivot (50, 50): 0.9 degrees per unit.
NonlinearityTable dial_table[] = {
    {.x = 50, .y = 0, .value = 0},
    {.x = 100, .y = 50, .value = 100},
    {.x = 50, .y = 100, .value = 200},
};
// Two opposite marks, as the flight computer's disc has them.
NonlinearityTable disc_table[] = {
    {.x = 50, .y = 10, .value = 0},
    {.x = 50, .y = 90, .value = 1799},
};

// kFailureEnd ends every list. This one freezes the root when the altimeter fails.
FailureRecord freeze_list[] = {Failure(kFailAltimeter, kFailFreeze), kFailureEnd};
FailureRecord needle_list[] = {Failure(kFailAirspeed, kFailZero),
                               Failure(kFailPitotStatic, kFailFreeze), kFailureEnd};
// Shared by the lamp and the wild text, both hidden by an electrical failure.
FailureRecord hide_list[] = {Failure(kFailElectrical, kFailHide), kFailureEnd};
// Holds only the terminator, unlike an element whose failures pointer is null.
FailureRecord empty_list[] = {kFailureEnd};

// Raised by 100 for each DiscStep, so after n repeats the disc reads 100 times n.
double DiscCallback(ElementHeader*) { return DiscValue; }

// Writes exactly its character count and the zero.
double KollsmanText(ElementHeader* e) {
    auto* s = ElementAs<StringElement>(e);
    // Takes variables[0], which is Var(75) in dial_text.
    const double v = VariableNumber(s->variables[0]);
    // Values outside plus or minus 1e9, and NaN (every comparison with NaN is false), print as 0
    // so the int32 cast stays in range. For example, 29.92 prints as "  29" in the four places.
    text_format::Format(s->text, s->char_count, "%4d",
                        static_cast<int32_t>(v > -1e9 && v < 1e9 ? v : 0));
    return v;
}

// Breaks the contract: fills the whole buffer, the terminator's place included, and returns NaN.
double WildText(ElementHeader* e) {
    auto* s = ElementAs<StringElement>(e);
    // With char_count 3, indices 0 to 3 each get 'X', which is four bytes with no terminator.
    for (uint32_t i = 0; i <= s->char_count; ++i) s->text[i] = 'X';
    return __builtin_nan("");
}

// Gives the strip's y a fixed 1.0 from its callback.
double StripY(ElementHeader*) { return 1.0; }

// A child of the needle rather than the root, so the host has to walk nested children to reach it.
StringElement dial_text = {
    .header = {.kind = kString,
               .bitmap_id = -1,
               .x = 10,
               .y = 60,
               .owner = &DialGauge,
               .image_flags = kImageRedraw},
    .variables = {Var(75), Var(0), Var(0)},
    .box_width = 40,
    .box_height = 12,
    .fore_color = 0xFFFFFF,
    .back_color = 0x010101,
    .highlight_color = 0x010101,
    .font_face = "Courier New",
    .font_weight = 100,
    .charset = 1,
    .format_flags = kTextCenter | kTextVCenter | kTextSingleLine,
    .char_count = 4,
    .callback = KollsmanText,
};
// Child lists end at a null entry.
ElementHeader* needle_children[] = {&dial_text.header, nullptr};

// Pivots at (50, 50) with a bitmap offset of (3, 2). By the three marks, a value of 100 points
// right, 90 degrees from straight up.
NeedleElement dial_needle = {
    .header = {.kind = kNeedle,
               .bitmap_id = 0x110,
               .x = 50,
               .y = 50,
               .offset_x = 3,
               .offset_y = 2,
               .owner = &DialGauge,
               .children = needle_children,
               .failures = needle_list,
               .image_flags = kImageColorKey | kImageRedraw},
    .variable = Var(61),
    .table = dial_table,
    .entries = 3,
    .turn_limit = 6,
};

// Its callback supplies the value, so Var(0) is never read. The marks 0 and 1799 sit at opposite
// ends of the vertical line through the pivot.
NeedleElement dial_disc = {
    .header = {.kind = kNeedle,
               .bitmap_id = 0x120,
               .x = 50,
               .y = 50,
               .offset_x = 40,
               .offset_y = 40,
               .owner = &DialGauge,
               .image_flags = kImageColorKey | kImageRedraw},
    .variable = Var(0),
    .table = disc_table,
    .entries = 2,
    .turn_limit = 6,
    .callback = DiscCallback,
};

// An icon with three images, hidden by an electrical failure.
IconElement dial_lamp = {
    .header = {.kind = kIcon,
               .bitmap_id = 0x200,
               .x = 0,
               .y = 0,
               .owner = &DialGauge,
               .failures = hide_list,
               .image_flags = kImageColorKey | kImageRedraw},
    .variable = Var(401),
    .switch_type = 0,
    .scale = 0,
    .offset_value = 0,
    .count = 3,
};

// Moves x by half of variable 69. Its failure list holds only the terminator.
SliderElement dial_slider = {
    .header = {.kind = kSlider,
               .bitmap_id = 0x300,
               .x = 20,
               .y = 20,
               .owner = &DialGauge,
               .failures = empty_list,
               .image_flags = kImageColorKey | kImageRedraw},
    .x_variable = Var(69),
    .x_scale = 0.5,
    .y_variable = Var(0),
    .y_scale = 0,
};

// Slides x over the range 0 to 360 of variable 83, and takes y from StripY.
MovingImageElement dial_strip = {
    .header = {.kind = kMovingImage,
               .bitmap_id = 0x400,
               .x = 5,
               .y = 5,
               .owner = &DialGauge,
               .image_flags = kImageColorKey | kImageRedraw},
    .x_variable = Var(83),
    .x_min = 0,
    .x_max = 360,
    .y_variable = Var(0),
    .y_min = 0,
    .y_max = 0,
    .y_callback = StripY,
};

// Scales y by 2 and turns opposite to variable 80, drawn at half texture scale with smooth
// turning.
SpriteElement dial_sprite = {
    .header = {.kind = kSprite,
               .bitmap_id = 0x500,
               .x = 0,
               .y = 0,
               .offset_x = 50,
               .offset_y = 50,
               .owner = &DialGauge,
               .image_flags = kImageColorKey | kImageSmoothTurn},
    .x_variable = Var(0),
    .x_scale = 0,
    .y_variable = Var(78),
    .y_scale = 2.0,
    .rotation_variable = Var(80),
    .rotation_scale = -1.0,
    .texture_scale_x = 0.5f,
    .texture_scale_y = 0.5f,
};

// Hidden by the electrical failure like the lamp. With char_count 3, its callback writes past
// where the terminator would go.
StringElement dial_wild_text = {
    .header = {.kind = kString,
               .bitmap_id = -1,
               .x = 60,
               .y = 60,
               .owner = &DialGauge,
               .failures = hide_list,
               .image_flags = kImageRedraw},
    .variables = {Var(0), Var(0), Var(0)},
    .box_width = 30,
    .box_height = 12,
    .fore_color = 0x010101,
    .back_color = 0xFFFFFF,
    .highlight_color = 0x010101,
    .font_face = "Courier New",
    .font_weight = 400,
    .charset = 1,
    .format_flags = kTextCenter | kTextVCenter | kTextSingleLine,
    .char_count = 3,
    .callback = WildText,
};

// The root's seven children, in the order the host walks them, ending at null.
ElementHeader* dial_children[] = {
    &dial_needle.header, &dial_disc.header,   &dial_lamp.header,      &dial_slider.header,
    &dial_strip.header,  &dial_sprite.header, &dial_wild_text.header, nullptr};

// The whole dial freezes with the altimeter through freeze_list.
StaticImageElement dial_root = {
    .header = {.kind = kStaticImage,
               .bitmap_id = 0x100,
               .x = 0,
               .y = 0,
               .owner = &DialGauge,
               .children = dial_children,
               .failures = freeze_list,
               .image_flags = kImageColorKey},
};
// No zero entry after the root: the host reads only the root.
ElementHeader* dial_elements[] = {&dial_root.header};

// Reads point->x, so the host must pass a real point to this handler.
uint32_t DialButton(const MousePoint* point, uint32_t) {
    Report(0xE200, static_cast<uint32_t>(point->x));
    return 0;
}
uint32_t DiscStep(const MousePoint*, uint32_t) {
    DiscValue += 100;
    return 0;
}
// Asks the host to toggle window 77 and reports its answer under 0xE300.
uint32_t ToggleWindow(const MousePoint*, uint32_t) {
    const uint32_t result = HostServices()->toggle_panel_window(77);
    Report(0xE300, result);
    return result;
}
double TooltipCallback(TooltipArgs*) { return TooltipValue; }

// The callback supplies the tooltip's value, so Var(0) is not read.
TooltipArgs dial_tooltip_args = {.variable = Var(0), .callback = TooltipCallback};

// An outer parent spanning the whole gauge holds the tooltip, two nested parents that each close
// with no children, and then the handler and event areas. The last end-of-parent closes the outer
// parent, and end-of-list follows it.
MouseArea dial_mouse[] = {
    MouseParentArea(kWholeGauge, 43850),
    MouseTooltipArea("Value: %1!d! units", &dial_tooltip_args),
    MouseParentArea({0, 80, 20, 20}, 0),  // gives nothing
    kMouseEndOfParent,
    MouseParentArea({20, 80, 20, 20}, 101),
    kMouseEndOfParent,
    MouseHandlerArea({20, 80, 20, 20}, kCursorHand, kMouseLeftSingle, DialButton),
    MouseEventArea({0, 0, 10, 10}, kCursorDownArrow, kMouseLeftSingle, 0x10001),
    MouseEventArea({10, 0, 10, 10}, kCursorUpArrow, kMouseLeftRepeat, 0x10002),
    MouseHandlerArea({30, 0, 10, 10}, kCursorUpArrow, kMouseLeftRepeat, DiscStep),
    MouseHandlerArea({40, 0, 10, 10}, kCursorHand, kMouseLeftSingle, ToggleWindow),
    MouseEventArea({60, 0, 10, 10}, kCursorHand, 0, 0x10009),  // no left-button flag: never acts
    kMouseEndOfParent,
    kMouseEndOfList,
};

// ---- Publisher and Binder: a named variable set up at code 2 -------------------------------

// Code 2 must come before install and code 12 before kill: the host's update operation answers 1
// only for an installed instance, so the service reports what it answers at each code.
void PublisherService(uint32_t, uint32_t code, uint32_t) {
    if (code == kServiceInstall) {
        // Reported before registering, so the test sees what the host's update answers at code 2.
        Report(0xE002, HostServices()->element_list_update(nullptr));
        HostServices()->register_named_variable(&Published, kNamedVariableInt32,
                                                "hostfixture.value");
    } else if (code == kServiceKill) {
        // Reported under 0xE00C, then the same name as at install is unregistered.
        Report(0xE00C, HostServices()->element_list_update(nullptr));
        HostServices()->unregister_named_variable("hostfixture.value");
    }
}

void BinderService(uint32_t, uint32_t code, uint32_t) {
    if (code == kServiceInstall) {
        HostServices()->bind_named_variable(&Binding, "hostfixture.value");
        // If the publisher registered first, the binding reads 7 through the pointer.
        Report(0xE102, Binding.pointer != nullptr
                           ? static_cast<uint32_t>(*static_cast<int32_t*>(Binding.pointer))
                           : 0xFFFFFFFFu);
    } else if (code == kServiceKill) {
        Report(0xE10C, 0);
    }
}

// Each plain gauge has its own root, bitmap id and owner.
StaticImageElement publisher_root = fixture::Root(0x600, &PublisherGauge);
// Unlike dial_elements, these lists end with a null entry.
ElementHeader* publisher_elements[] = {&publisher_root.header, nullptr};

StaticImageElement binder_root = fixture::Root(0x700, &BinderGauge);
ElementHeader* binder_elements[] = {&binder_root.header, nullptr};

StaticImageElement plain_root = fixture::Root(0x800, &PlainGauge);
ElementHeader* plain_elements[] = {&plain_root.header, nullptr};

}  // namespace

using fixture::Gauge;
using fixture::kQuietMouseAreas;

// The dial is the only gauge with its own mouse areas. The others use kQuietMouseAreas.
GaugeHeader DialGauge = Gauge("Dial", dial_elements, dial_mouse);
GaugeHeader PublisherGauge =
    Gauge("Publisher", publisher_elements, kQuietMouseAreas, 100, PublisherService);
GaugeHeader BinderGauge = Gauge("Binder", binder_elements, kQuietMouseAreas, 100, BinderService);
GaugeHeader PlainGauge = Gauge("Plain", plain_elements, kQuietMouseAreas, 12);

// MODULE_LINKAGE_HEAD fills the head fields. The gauge list ends at the null after the four
// gauges.
ModuleLinkage Linkage = {
    MODULE_LINKAGE_HEAD,
    .gauges = {&DialGauge, &PublisherGauge, &BinderGauge, &PlainGauge, nullptr},
};

// An empty bitmap table, so FindBitmap gives null for every id.
const BitmapTable ModuleBitmaps = {.count = 0, .entries = nullptr};
