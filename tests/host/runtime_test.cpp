// Parts of the host that stand alone: needle mapping, panel configuration, module loading.
#include <gtest/gtest.h>

#include <bit>
#include <cmath>
#include <limits>
#include <vector>

#include "host.h"
#include "needle_mapping.h"
#include "panel_config.h"

namespace host {
namespace {

// Marks straight up, right and down of a pivot at (50, 50): 0, 90 and 180 degrees for 0, 100, 200.
NonlinearityTable kDial[] = {{50, 0, 0, 0}, {100, 50, 100, 0}, {50, 100, 200, 0}};
// Marks crossing straight up: 315 degrees for 0, 45 degrees for 100, a quarter turn clockwise.
NonlinearityTable kAcrossNorth[] = {{0, 0, 0, 0}, {100, 0, 100, 0}};
// Two opposite marks: up for 0, down for 1799.
NonlinearityTable kOpposite[] = {{50, 10, 0, 0}, {50, 90, 1799, 0}};

// The marks' angles are measured around a pivot at (50, 50) first, and NeedleAngle then maps a
// value using however many angles NeedleMarkAngles returned.
double Angle(NonlinearityTable* table, uint32_t n, double value) {
    double marks[kMaxTableEntries];
    const size_t count = NeedleMarkAngles(table, n, 50, 50, marks);
    return NeedleAngle(table, marks, count, value);
}

// Between marks the angle is interpolated linearly, and beyond the ends each end interval's rate
// continues: for kDial, -100 is 100 below the first mark at 0.9 degrees per unit, giving -90. For
// kAcrossNorth, 50 gives 0, not 180: from 315 the needle turns clockwise through straight up to
// 45.
TEST(NeedleMapping, ExactAtMarksLinearBetweenAndExtrapolatedBeyond) {
    struct Case {
        NonlinearityTable* table;
        uint32_t entries;
        double value;
        double angle;
    } cases[] = {
        {kDial, 3, 0, 0},
        {kDial, 3, 100, 90},
        {kDial, 3, 200, 180},
        {kDial, 3, 50, 45},
        {kDial, 3, 150, 135},
        {kDial, 3, -100, -90},
        {kDial, 3, 400, 360},
        {kDial, 3, 1000, 900},
        {kAcrossNorth, 2, 50, 0},
        {kAcrossNorth, 2, 100, 45},
        {kAcrossNorth, 2, 150, 90},
        // Opposite marks turn clockwise, and keep the table's one rate past both ends.
        {kOpposite, 2, 1799, 180},
        {kOpposite, 2, 899.5, 90},
        {kOpposite, 2, 3598, 360},
        {kOpposite, 2, -1799, -180},
    };
    // std::remainder compares the angles modulo whole turns, so this loop accepts an answer off by
    // 360; the checks below demand the continuous value.
    for (const Case& c : cases) {
        const double a = Angle(c.table, c.entries, c.value);
        EXPECT_NEAR(std::remainder(a - c.angle, 360.0), 0.0, 1e-6)
            << "value " << c.value << " gave " << a;
    }
    // Exactly at every mark, not merely close; and continuous: past a full turn it goes on rising.
    EXPECT_EQ(Angle(kDial, 3, 100), 90.0);
    // EXPECT_EQ, not NEAR: at a mark the result must be the mark's angle itself, with no rounding
    // from rate times distance.
    EXPECT_EQ(Angle(kDial, 3, 200), 180.0);
    EXPECT_DOUBLE_EQ(Angle(kDial, 3, 1000), 900.0);
    // 90, not -270: the angle keeps rising across straight up instead of wrapping from 315 to 45.
    EXPECT_DOUBLE_EQ(Angle(kAcrossNorth, 2, 100) - Angle(kAcrossNorth, 2, 0), 90.0);
}

// NaN values propagate, while infinite or huge values clamp to plus or minus kMaxAngle; with no
// marks the result is NaN, and a single mark, straight up, pins the needle at 0 for every value.
TEST(NeedleMapping, WildValuesAndTablesStayDefined) {
    EXPECT_TRUE(std::isnan(Angle(kDial, 3, std::nan(""))));
    const double inf = std::numeric_limits<double>::infinity();
    EXPECT_EQ(Angle(kDial, 3, inf), kMaxAngle);
    EXPECT_EQ(Angle(kDial, 3, -inf), -kMaxAngle);
    EXPECT_EQ(Angle(kDial, 3, 1e308), kMaxAngle);
    EXPECT_TRUE(std::isnan(Angle(kDial, 0, 5)));                    // no marks
    EXPECT_EQ(Angle(kDial, 1, 12345), 0.0);                         // one mark: always there
    // Both marks carry value 10, so the interval's rise is zero; the result must still be a finite
    // number.
    NonlinearityTable flat[] = {{50, 0, 10, 0}, {100, 50, 10, 0}};  // no rise: no division by zero
    EXPECT_TRUE(std::isfinite(Angle(flat, 2, 20)));
}

// The rates kept with the marks give the angle NeedleAngle computes, to the bit, for any value;
// and a table whose values changed after its rates were made is not read at the old rates.
TEST(NeedleMapping, KeptRatesGiveTheSameAngleToTheBit) {
    // The fourth mark, left of the pivot at 270 degrees, gives three intervals; flat has a
    // zero-width first interval followed by a rising one.
    NonlinearityTable table[] = {
        {50, 0, 0, 0}, {100, 50, 100, 0}, {50, 100, 200, 0}, {0, 50, 300, 0}};
    NonlinearityTable flat[] = {{50, 0, 10, 0}, {100, 50, 10, 0}, {50, 100, 20, 0}};
    const double nan = std::nan("");
    const double inf = std::numeric_limits<double>::infinity();
    // The values cover both infinities, NaN, -0.0, points just either side of marks, and 10, 15,
    // 20 and 25 around flat's zero-width interval.
    const double values[] = {-1e300, -inf,  -100, -0.0, 0,   0.1, 33.3, 99.999, 100, 100.001, 150,
                             200,    299.5, 300,  1e6,  inf, nan, 10,   15,     20,  25};
    auto check = [&](NonlinearityTable* t, uint32_t n, const IntervalRate* rates,
                     const double* marks) {
        for (double v : values) {
            const double plain = NeedleAngle(t, marks, n, v);
            const double kept = NeedleAngle(t, marks, rates, n, v);
            // Comparing bit patterns distinguishes -0.0 from 0.0 and lets two NaNs count as equal,
            // which a comparison of doubles would not.
            EXPECT_EQ(std::bit_cast<uint64_t>(plain), std::bit_cast<uint64_t>(kept)) << v;
        }
    };
    for (auto [t, n] : {std::pair{table, 4u}, std::pair{flat, 3u}}) {
        double marks[kMaxTableEntries];
        IntervalRate rates[kMaxTableEntries];
        const size_t count = NeedleMarkAngles(t, n, 50, 50, marks);
        // NeedleIntervalRates fills one IntervalRate per interval from the mark angles and the
        // table's current values.
        NeedleIntervalRates(t, marks, count, rates);
        check(t, n, rates, marks);
        // After the change the overload given the rates must still match the plain computation
        // from the altered table, so it cannot apply the rates made before the change.
        t[1].value = 40;  // the rates stay as they were made
        check(t, n, rates, marks);
        t[1].value = nan;
        check(t, n, rates, marks);
    }
}

// The gap to the target has its whole turns dropped and is then covered by at most limit degrees,
// with the result expressed in the target's turn: for shown 0 and target -730, the gap of -10
// shrinks by 6 to -4, giving -730 + 4 = -726.
TEST(NeedleMapping, TurnLimitStepsTowardTheTargetWithoutSpinning) {
    struct Case {
        double shown, target;
        uint32_t limit;
        double expected;
    } cases[] = {
        {0, 90, 6, 6},       // one step of the limit
        {90, 0, 6, 84},      // and back
        {0, 4, 6, 4},        // within the limit: straight there
        {350, 370, 6, 356},  // across 360 the short way
        {0, 725, 6, 725},    // whole turns dropped, 5 left: in the limit
        {0, -730, 6, -726},  // -10 after dropping two turns: one step of 6 the same way
        {10, 200, 0, 200},   // no limit
    };
    for (const Case& c : cases)
        EXPECT_DOUBLE_EQ(TurnToward(c.shown, c.target, c.limit), c.expected);
    // A NaN target leaves the needle where it is shown.
    EXPECT_EQ(TurnToward(33, std::nan(""), 6), 33);
}

// The first block only checks that a title holding non-ASCII UTF-8 text is accepted. The main text
// shows comments on their own lines and after fields, blank lines, escaped quotes in titles, a
// gauge without a size getting width 0, negative positions, gauges belonging to the latest window
// line, and help texts keyed by id.
TEST(PanelConfig, ParsesWindowsGaugesAndHelp) {
    {
        PanelConfig config;
        std::string error;
        EXPECT_TRUE(ParsePanelConfig("window 1 \"Tür \xe2\x86\x92 \xf0\x9f\x9b\xa9\" 10 10 shown",
                                     "cfg", &config, &error))
            << error;
    }
    PanelConfig config;
    std::string error;
    ASSERT_TRUE(
        ParsePanelConfig("# panel\n"
                         "window 1 \"Main \\\"panel\\\"\" 800 600 shown\n"
                         "gauge Mod Dial 10 -20   # sized by its bitmap\n"
                         "gauge Mod Dial 100 0 50 60\n"
                         "\n"
                         "window 10101 \"Pop\" 100 100 hidden\n"
                         "gauge Other Icon 0 0 12 12\n"
                         "help 43850 \"Master switch\"\n",
                         "test.cfg", &config, &error))
        << error;
    ASSERT_EQ(config.windows.size(), 2u);
    EXPECT_EQ(config.windows[0].title, "Main \"panel\"");
    EXPECT_FALSE(config.windows[1].shown);
    ASSERT_EQ(config.gauges.size(), 3u);
    EXPECT_EQ(config.gauges[0].y, -20);
    EXPECT_EQ(config.gauges[0].width, 0);
    EXPECT_EQ(config.gauges[1].height, 60);
    EXPECT_EQ(config.gauges[2].window, 10101u);
    EXPECT_EQ(config.help[43850], "Master switch");
}

// Each message begins with the file name given to the parser and a line number counted from 1;
// rfind at position 0 checks it as a prefix, so a message may go on after the expected text.
TEST(PanelConfig, BadLinesNameTheLineAndWhatWasExpected) {
    struct Case {
        const char* text;
        const char* message;
    } cases[] = {
        {"gauge M G 0 0", "cfg:1: expected a window line before the first gauge line"},
        {"window 1 \"A\" 10 10 shown\ngauge M G 0",
         "cfg:2: expected gauge MODULE NAME X Y [WIDTH HEIGHT]"},
        {"window 1 \"A\" 10 10 shown\ngauge M G 0 zero",
         "cfg:2: expected a y position (32-bit integer), found \"zero\""},
        {"window 1 \"A\" 10 10 shown\ngauge M G 0 0 0 5",
         "cfg:2: expected a gauge width above 0, found \"0\""},
        {"window 1 \"A\" 10 10 shown\ngauge M G 99999999999 0", "cfg:2: expected an x position"},
        {"window 1 \"A\" 10 10 visible", "cfg:1: expected shown or hidden, found \"visible\""},
        {"window -1 \"A\" 10 10 shown", "cfg:1: expected a window id"},
        {"window 1 \"A 10 10 shown", "cfg:1: expected a closing \""},
        {"window 1 \"A\" 10 10 shown\nwindow 1 \"B\" 10 10 shown",
         "cfg:2: expected a window id not used before"},
        {"\n\npanel 1", "cfg:3: expected window, gauge or help, found \"panel\""},
        {"help x \"t\"", "cfg:1: expected a help id"},
        // Text that is not UTF-8 would reach the browser's JSON and the control API's answers.
        {"window 1 \"Ti\xfftle\" 10 10 shown",
         "cfg:1: expected UTF-8 text in the window title, found the byte 0xFF at character 3"},
        {"window 1 \"A\" 10 10 shown\ngauge M G\xc3 0 0",
         "cfg:2: expected UTF-8 text in the gauge name, found the byte 0xC3 at character 2"},
        {"window 1 \"A\" 10 10 shown\ngauge \xed\xa0\x80 G 0 0",  // a surrogate
         "cfg:2: expected UTF-8 text in the module name, found the byte 0xED at character 1"},
        {"help 7 \"over\xc0\xaflong\"", "cfg:1: expected UTF-8 text in the help text"},
    };
    // Character positions in the UTF-8 messages count from 1: in "Ti\xfftle" the bad byte follows
    // two letters, so it is character 3.
    for (const Case& c : cases) {
        PanelConfig config;
        std::string error;
        EXPECT_FALSE(ParsePanelConfig(c.text, "cfg", &config, &error)) << c.text;
        EXPECT_EQ(error.rfind(c.message, 0), 0u) << "got: " << error;
    }
}

// The default text has a shown main panel and a hidden flight computer window; only the Q4D gauge
// goes in the latter, every other gauge in the main panel, and 19 gauges come from Skelvan.
TEST(PanelConfig, DefaultPlacesThePanelAndTheFlightComputerWindow) {
    PanelConfig config;
    std::string error;
    ASSERT_TRUE(ParsePanelConfig(DefaultPanelConfigText(), "default", &config, &error)) << error;
    ASSERT_EQ(config.windows.size(), 2u);
    EXPECT_TRUE(config.windows[0].shown);
    EXPECT_EQ(config.windows[1].id, kFlightComputerWindow);
    EXPECT_FALSE(config.windows[1].shown);
    int skelvan = 0;
    for (const PlacementConfig& p : config.gauges) {
        EXPECT_GT(p.width, 0) << p.gauge;  // every gauge at its own bitmap's size
        if (p.module == "Skelvan") ++skelvan;
        if (p.gauge == "Q4D")
            EXPECT_EQ(p.window, kFlightComputerWindow);
        else
            EXPECT_EQ(p.window, kMainPanelWindow) << p.gauge;
    }
    EXPECT_EQ(skelvan, 19);
}

// The builder makes a zero-filled buffer of the given size with the "BM" magic, the width and
// height as little-endian 32-bit values at offsets 18 and 22, and 8 bits per pixel at offset 28.
// Writes past the end are dropped, so a short buffer is simply a cut-off header.
TEST(Loader, ReadsBitmapSizesOnlyFromWholeBmpHeaders) {
    // A BMP file header and an info header: width 300, height given, 8 bits per pixel.
    auto bmp = [](int32_t width, int32_t height, size_t size) {
        std::vector<unsigned char> b(size, 0);
        if (size >= 2) b[0] = 'B', b[1] = 'M';
        auto put = [&](size_t at, int32_t v) {
            for (int i = 0; i < 4 && at + i < size; ++i)
                b[at + i] = static_cast<unsigned char>(static_cast<uint32_t>(v) >> (8 * i));
        };
        put(18, width);
        put(22, height);
        if (size > 28) b[28] = 8;
        return b;
    };
    // 54 bytes is the 14-byte file header plus the 40-byte info header, so 53 is one byte short. A
    // negative height marks a top-down bitmap and is reported as positive. A zero width is
    // refused, and so is a height of INT32_MIN, which has no positive 32-bit counterpart.
    struct Case {
        std::vector<unsigned char> bytes;
        bool ok;
        int32_t width, height;
    } cases[] = {
        {bmp(300, 290, 54), true, 300, 290}, {bmp(12, -12, 60), true, 12, 12},  // stored top-down
        {bmp(300, 290, 53), false, 0, 0},                                       // cut short
        {bmp(0, 10, 54), false, 0, 0},       {bmp(10, INT32_MIN, 54), false, 0, 0},
    };
    for (const Case& c : cases) {
        BitmapSize size;
        const BitmapResource resource{1, c.bytes.data(), static_cast<uint32_t>(c.bytes.size())};
        EXPECT_EQ(ReadBitmapSize(resource, &size), c.ok);
        if (c.ok) {
            EXPECT_EQ(size.width, c.width);
            EXPECT_EQ(size.height, c.height);
            EXPECT_EQ(size.bpp, 8);
        }
    }
    // A valid header with the first magic byte changed must be refused as well.
    std::vector<unsigned char> not_bmp = bmp(10, 10, 54);
    not_bmp[0] = 'P';
    BitmapSize size;
    EXPECT_FALSE(ReadBitmapSize(BitmapResource{1, not_bmp.data(), 54}, &size));
}

// Each failure returns null and an error naming the path and the cause: a file that cannot be
// loaded, one without the entry symbol, and Linkage data with the wrong version or module id.
TEST(Loader, RefusesWhatIsNotAGaugeModuleWithAMessage) {
    struct Case {
        const char* path;
        const char* fragment;
    } cases[] = {
        {"/nonexistent/libNothing.so", "cannot load"},
        {NOT_A_MODULE_PATH, "no symbol ModuleEntryPoint"},
        {BAD_VERSION_PATH, "Linkage has version 0x700, expected 0x800"},
        {BAD_ID_PATH, "Linkage has module id 0x12, expected 0x13"},
    };
    for (const Case& c : cases) {
        std::string error;
        EXPECT_EQ(LoadedModule::Load(c.path, Host::ServiceTable(), &error), nullptr) << c.path;
        EXPECT_NE(error.find(c.path), std::string::npos) << error;
        EXPECT_NE(error.find(c.fragment), std::string::npos) << error;
    }
}

// The fixture's list holds FixtureHidden after a zero entry, so it is not among the three gauges
// read; GaugeIndex counts from 0, making FixtureC, the last gauge, index 2.
TEST(Loader, BindsTheServiceTableAndReadsTheGaugeList) {
    std::string error;
    auto module = LoadedModule::Load(FIXTURE_MODULE_PATH, Host::ServiceTable(), &error);
    ASSERT_NE(module, nullptr) << error;
    EXPECT_EQ(module->name(), "Fixture");
    ASSERT_EQ(module->gauges().size(), 3u);  // the list ends at its first zero entry
    EXPECT_EQ(module->FindGauge("FixtureHidden"), nullptr);
    EXPECT_EQ(module->GaugeIndex(module->FindGauge("FixtureC")), 2);
}

}  // namespace
}  // namespace host
