// The control gauges as the host reads them: the shape of every record tree and mouse list, and
// what a click or a hover does at points across each gauge, by the host's own hit test.
#include <gtest/gtest.h>

#include <cstring>
#include <string>
#include <vector>

#include "control_callbacks.h"
#include "module.h"
#include "mouse_router.h"
#include "skelvan_gauges.h"

namespace {

using namespace controls;

// Pairs a gauge header with the name its header must carry; the tests check that name and find
// each hit case's gauge by it.
struct Named {
    GaugeHeader* gauge;
    const char* name;
};

const Named kGauges[] = {
    {&MasterswitchGauge, "Masterswitch"},
    {&StartbuttonGauge, "Startbutton"},
    {&SwitchesGauge, "Switches"},
    {&MagnetosGauge, "Magnetos"},
    {&ThrottleGauge, "Throttle"},
    {&FlapTrimHandleGauge, "Flap_trim_handle"},
    {&IcomGauge, "Icom"},
};

// Walks the element tree depth first: each children array ends at a null pointer, and an element
// with no array ends its branch. Every element met must point back to the gauge that holds it.
void ExpectOwnedBy(const ElementHeader* element, const GaugeHeader* gauge, const char* name) {
    EXPECT_EQ(element->owner, gauge) << name << ": element with bitmap " << element->bitmap_id;
    if (element->children == nullptr) return;
    for (ElementHeader** child = element->children; *child != nullptr; ++child)
        ExpectOwnedBy(*child, gauge, name);
}

TEST(ControlGauges, HeadersTreesAndMouseListsAreWellFormed) {
    for (const Named& g : kGauges) {
        const GaugeHeader& h = *g.gauge;
        EXPECT_STREQ(h.name, g.name);
        // All seven control gauges must carry the same version, default size and no service
        // callback, and every routine must be the module's shared one.
        EXPECT_EQ(h.version, 800u) << g.name;
        EXPECT_EQ(h.default_size_mm, 100u) << g.name;
        EXPECT_EQ(h.service, nullptr) << g.name;
        EXPECT_EQ(h.routines.query, kModuleRoutines.query) << g.name;
        EXPECT_EQ(h.routines.install, kModuleRoutines.install) << g.name;
        EXPECT_EQ(h.routines.initialize, kModuleRoutines.initialize) << g.name;
        EXPECT_EQ(h.routines.update, kModuleRoutines.update) << g.name;
        EXPECT_EQ(h.routines.generate, kModuleRoutines.generate) << g.name;
        EXPECT_EQ(h.routines.draw, kModuleRoutines.draw) << g.name;
        EXPECT_EQ(h.routines.kill, kModuleRoutines.kill) << g.name;

        // Fatal, because the next lines read elements[0] through this pointer.
        ASSERT_NE(h.elements, nullptr);
        // The tree's root must be a static image, whatever hangs below it.
        EXPECT_EQ(h.elements[0]->kind, kStaticImage) << g.name;
        ExpectOwnedBy(h.elements[0], &h, g.name);

        // Top parent over the whole gauge; help-only parents closed at once; children either
        // send an event or call a handler; closed by end of parent and end of list.
        const MouseArea* m = h.mouse_areas;
        // Fatal, since every record below is read through m.
        ASSERT_NE(m, nullptr);
        EXPECT_EQ(m[0].kind, kMouseParent) << g.name;
        // Compared byte by byte against kWholeGauge, so the top parent's box must match it in
        // every field.
        EXPECT_EQ(std::memcmp(&m[0].box, &kWholeGauge, sizeof kWholeGauge), 0) << g.name;
        // Starts after the top parent. The loop stops at the first end-of-parent it does not step
        // over as a help-only parent's close, which must be the top parent's close.
        size_t i = 1;
        for (; m[i].kind != kMouseEndParent; ++i) {
            if (m[i].kind == kMouseParent) {
                EXPECT_NE(m[i].help_id, 0u) << g.name << " record " << i;
                // A help-only parent must be closed by the very next record; the ++i then steps
                // over that close so it does not end the loop.
                ASSERT_EQ(m[i + 1].kind, kMouseEndParent) << g.name << " record " << i;
                ++i;
            } else {
                ASSERT_EQ(m[i].kind, kMouseChild) << g.name << " record " << i;
                // Compares two bools, so exactly one must hold. Masterswitch's child has event
                // 0x10346 and no handler: false against true passes. A child with both or neither
                // fails.
                EXPECT_NE(m[i].event_id == 0, m[i].action.handler == nullptr)
                    << g.name << " record " << i << ": an event id or a handler, never both";
            }
        }
        // m[i] is the top parent's close, so the list must end right after it.
        EXPECT_EQ(m[i + 1].kind, kMouseEndList) << g.name;
    }
}

// What the host does at a point: the child that takes a click there, and the help shown.
struct Hit {
    // The defaults stand for a point with no child and no help, so the empty expectation {} below
    // means that nothing is found.
    uint32_t event_id = 0;
    MouseHandler handler = nullptr;
    uint32_t flags = 0;
    int32_t cursor = kCursorNone;
    uint32_t help_id = 0;
};

// The host's own hit test. No size: the whole-gauge parent then reaches as far as any box.
Hit HitAt(const GaugeHeader& gauge, int32_t x, int32_t y) {
    const host::MouseHit found = host::HitTest(gauge.mouse_areas, x, y, 0, 0);
    Hit hit;
    // Help comes from the parent even when no child is found. Masterswitch at 110,110 gives help
    // 43850 with no event, handler or cursor.
    if (found.parent != nullptr) hit.help_id = found.parent->help_id;
    if (found.child != nullptr) {
        hit.event_id = found.child->event_id;
        hit.handler = found.child->action.handler;
        hit.flags = found.child->event_flags;
        hit.cursor = found.child->cursor;
    }
    return hit;
}

TEST(ControlGauges, ClicksAndHelpAcrossEachGauge) {
    constexpr uint32_t once = kMouseLeftSingle, held = kMouseLeftRepeat;
    constexpr int32_t hand = kCursorHand, up = kCursorUpArrow, down = kCursorDownArrow,
                      none = kCursorNone;
    struct Case {
        const char* gauge;
        int32_t x, y;
        Hit expected;
    };
    // Each point is chosen either inside a child, to give its event or handler, or between
    // children, to give only the parent's help.
    const Case cases[] = {
        {"Masterswitch", 50, 50, {0x10346, nullptr, once, hand, 43850}},
        {"Masterswitch", 110, 110, {0, nullptr, 0, none, 43850}},
        {"Startbutton", 50, 50, {0x102fc, nullptr, held, hand, 43877}},
        {"Switches", 10, 20, {0x102f5, nullptr, once, hand, 43791}},
        {"Switches", 70, 20, {0x10018, nullptr, once, hand, 43842}},
        {"Switches", 150, 40, {0x100d7, nullptr, once, hand, 43838}},
        {"Switches", 50, 20, {}},  // between the switches: nothing
        {"Magnetos", 20, 40, {0, MagnetosLeftClick, once, hand, 41478}},
        {"Magnetos", 70, 40, {0, MagnetosRightClick, once, hand, 41478}},
        {"Throttle", 150, 250, {0, nullptr, 0, none, 43884}},
        {"Throttle", 10, 10, {0, nullptr, 0, none, 43884}},
        {"Flap_trim_handle", 10, 10, {0x10047, nullptr, held, down, 43859}},
        {"Flap_trim_handle", 10, 200, {0x1004f, nullptr, held, up, 43859}},
        {"Flap_trim_handle", 90, 10, {0, nullptr, 0, none, 43859}},
        {"Flap_trim_handle", 150, 10, {0x100df, nullptr, once, down, 43902}},
        {"Flap_trim_handle", 150, 200, {0x100de, nullptr, once, up, 43902}},
        {"Flap_trim_handle", 110, 200, {0, nullptr, 0, none, 43902}},
        {"Icom", 160, 110, {0x10344, nullptr, once, hand, 42765}},
        {"Icom", 100, 50, {0, nullptr, 0, none, 43611}},
        {"Icom", 250, 50, {0, nullptr, 0, none, 43612}},
        {"Icom", 400, 20, {0, nullptr, 0, none, 42766}},
        {"Icom", 520, 50, {0, ComLargeKnobDown, once, down, 42766}},
        {"Icom", 560, 50, {0, ComLargeKnobUp, once, up, 42766}},
        {"Icom", 560, 100, {0, ComSmallKnobDown, once, down, 42766}},
        {"Icom", 580, 100, {0, ComSmallKnobUp, once, up, 42766}},
    };
    for (const Case& c : cases) {
        const GaugeHeader* gauge = nullptr;
        for (const Named& g : kGauges)
            if (std::string(g.name) == c.gauge) gauge = g.gauge;
        // Fatal, because a misspelt gauge name would otherwise be dereferenced as null.
        ASSERT_NE(gauge, nullptr) << c.gauge;
        const Hit hit = HitAt(*gauge, c.x, c.y);
        // Names the gauge and the point in every failure message, since a single case table covers
        // all the gauges.
        const std::string where =
            std::string(c.gauge) + " at " + std::to_string(c.x) + "," + std::to_string(c.y);
        EXPECT_EQ(hit.event_id, c.expected.event_id) << where;
        EXPECT_EQ(hit.handler, c.expected.handler) << where;
        EXPECT_EQ(hit.flags, c.expected.flags) << where;
        EXPECT_EQ(hit.cursor, c.expected.cursor) << where;
        EXPECT_EQ(hit.help_id, c.expected.help_id) << where;
    }
}

}  // namespace
