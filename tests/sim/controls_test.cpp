/*
 * Drives the simulation's controls through three entry points and checks the tokens they leave
 * behind: panel events sent with Simulation::Event, named values set with SetControl, and relative
 * steps sent with NudgeControl. Some tests build a fresh Aircraft for each table row and others
 * reuse one across rows. Several pause the model with SetRunning(false), so a change is read back
 * before any Step can rewrite it. The cases cover clamped ranges, the stop or wrap at each end,
 * and how NaN, infinite and out-of-band token values are read. The last test checks that one Step
 * pulls wild control tokens back into range.
 */
#include <gtest/gtest.h>

#include <cmath>
#include <limits>
#include <optional>

#include "aircraft.h"

namespace host::sim {
namespace {

// Stands for a token that holds no number. The cases below expect each control to read it as its
// resting value: off for toggles, centred trim, flaps up, 1013.25 for the Kollsman window and 0
// for the throttle.
constexpr double kNaN = std::numeric_limits<double>::quiet_NaN();

TEST(Controls, MagnetoSelectorSetsBothMagnetos) {
    struct Case {
        uint32_t event;
        double left;
        double right;
    };
    // Each row gives the left and right magneto tokens expected after its selector event; 'both'
    // sets the two to 1.
    const Case cases[] = {
        {kEventMagnetosOff, 0, 0},
        {kEventMagnetosRight, 0, 1},
        {kEventMagnetosLeft, 1, 0},
        {kEventMagnetosBoth, 1, 1},
    };
    Aircraft a;
    // Runs all 16 ordered pairs of selector positions through one aircraft, so both tokens must
    // depend only on the last selector event, never on the position it came from.
    for (const Case& from : cases) {
        for (const Case& to : cases) {
            a.sim.Event(from.event, 0);
            a.sim.Event(to.event, 0);
            EXPECT_EQ(a.Get(kTokenMagnetoLeft), to.left)
                << std::hex << from.event << " then " << to.event;
            EXPECT_EQ(a.Get(kTokenMagnetoRight), to.right)
                << std::hex << from.event << " then " << to.event;
        }
    }
}

TEST(Controls, ToggleEventsFlipWhatTheTokenShows) {
    struct Case {
        uint32_t event;
        uint32_t token;
    };
    const Case cases[] = {
        {kEventMasterToggle, kTokenMaster},
        {kEventFuelPump, kTokenFuelPump},
        {kEventStrobe, kTokenStrobe},
        {kEventLandingLight, kTokenLandingLight},
    };
    // A fresh aircraft per case, so each token starts off: the first event must show 1 and the
    // second 0.
    for (const Case& c : cases) {
        Aircraft a;
        a.sim.SetRunning(false);  // the change shows before the next step
        a.sim.Event(c.event, 0);
        EXPECT_EQ(a.Get(c.token), 1) << c.token;
        a.sim.Event(c.event, 0);
        EXPECT_EQ(a.Get(c.token), 0) << c.token;
        // A token that a test or the host set by hand counts as on from 0.5: the toggle turns
        // it off, whatever other toggles did.
        a.tokens.Set(c.token, 0.7);
        a.sim.Event(c.event, 0);
        EXPECT_EQ(a.Get(c.token), 0) << c.token;
        // NaN reads as off, so the toggle after it shows 1.
        a.tokens.Set(c.token, kNaN);
        a.sim.Event(c.event, 0);
        EXPECT_EQ(a.Get(c.token), 1) << c.token;
    }
}

// The Kollsman window steps by exactly 1 mbar and is held between 948 and 1084. A step that would
// cross an end stops at the end, so 1083.5 up gives 1084, not 1084.5.
TEST(Controls, KollsmanStepsOneMillibarWithinItsRange) {
    struct Case {
        double from;
        uint32_t event;
        double to;
    };
    // The last three rows start out of range. NaN is read as 1013.25 before the step, 5000 is
    // first clamped to 1084 and -infinity to 948, so the step lands one millibar inside the range.
    const Case cases[] = {
        {1013.25, kEventKollsmanUp, 1014.25},
        {1013.25, kEventKollsmanDown, 1012.25},
        {1083.5, kEventKollsmanUp, 1084},
        {1084, kEventKollsmanUp, 1084},
        {948.5, kEventKollsmanDown, 948},
        {948, kEventKollsmanDown, 948},
        {kNaN, kEventKollsmanUp, 1014.25},
        {5000, kEventKollsmanDown, 1083},
        {-std::numeric_limits<double>::infinity(), kEventKollsmanUp, 949},
    };
    Aircraft a;
    for (const Case& c : cases) {
        a.tokens.Set(kTokenKollsman, c.from);
        a.sim.Event(c.event, 0);
        EXPECT_EQ(a.Get(kTokenKollsman), c.to) << c.from;
    }
}

// Thirty-two presses up must land exactly on 1.0 with no floating drift, and one more stays there.
// Then 64 presses down cross the whole range to exactly -1.0.
TEST(Controls, TrimStopsExactlyAtItsLimits) {
    Aircraft a;
    for (int i = 0; i < 32; ++i) a.sim.Event(kEventTrimUp, 0);
    EXPECT_EQ(a.Get(kTokenTrim), 1.0);
    a.sim.Event(kEventTrimUp, 0);
    EXPECT_EQ(a.Get(kTokenTrim), 1.0);
    for (int i = 0; i < 64; ++i) a.sim.Event(kEventTrimDown, 0);
    EXPECT_EQ(a.Get(kTokenTrim), -1.0);
    a.sim.Event(kEventTrimDown, 0);
    EXPECT_EQ(a.Get(kTokenTrim), -1.0);
    // NaN trim is read as centred, so one step up gives exactly kTrimStep.
    a.tokens.Set(kTokenTrim, kNaN);
    a.sim.Event(kEventTrimUp, 0);
    EXPECT_EQ(a.Get(kTokenTrim), kTrimStep);
}

// The flap handle gauge shows icon 0 up to 4000, icon 1 above that up to 12000, icon 2 above.
int GaugeIcon(double handle) { return handle > 12000 ? 2 : handle > 4000 ? 1 : 0; }

// Flap events move the handle token between the three detents 0, 8192 and 16383, one per gauge
// band. Worked rows: 5000 sits in the middle band, so down goes to the top detent; NaN reads as 0,
// so down gives 8192; 1e300 reads as the top, so up gives 8192.
TEST(Controls, FlapHandlePositionsFallInTheGaugeBands) {
    struct Case {
        double from;
        uint32_t event;
        int icon;
    };
    const Case cases[] = {
        {0, kEventFlapsDown, 1},    {8192, kEventFlapsDown, 2}, {16383, kEventFlapsDown, 2},
        {16383, kEventFlapsUp, 1},  {8192, kEventFlapsUp, 0},   {0, kEventFlapsUp, 0},
        {5000, kEventFlapsDown, 2}, {kNaN, kEventFlapsDown, 1}, {-3, kEventFlapsUp, 0},
        {1e300, kEventFlapsUp, 1},
    };
    Aircraft a;
    for (const Case& c : cases) {
        a.tokens.Set(kTokenFlapHandle, c.from);
        a.sim.Event(c.event, 0);
        const double handle = a.Get(kTokenFlapHandle);
        EXPECT_EQ(GaugeIcon(handle), c.icon) << c.from;
        // Every position sits well inside its band, away from the edges.
        EXPECT_TRUE(handle == 0 || handle == 8192 || handle == 16383) << handle;
    }
}

// SetControl returns false for an unknown name or an out-of-range value, and names must match
// exactly, so 'Throttle' is refused.
TEST(Controls, SetControlAcceptsOnlyKnownNamesInRange) {
    struct Case {
        const char* name;
        double value;
        bool accepted;
    };
    // Ranges the rows imply: throttle 0 to 1, pitch and trim down to -1, flaps only the whole
    // notches 0 to 2, fuel not below 0, units only whole numbers. NaN throttle and infinite yaw
    // are refused.
    const Case cases[] = {
        {"throttle", 0, true},
        {"throttle", 1, true},
        {"throttle", 1.01, false},
        {"throttle", kNaN, false},
        {"pitch", -1, true},
        {"pitch", -1.5, false},
        {"roll", 1, true},
        {"yaw", std::numeric_limits<double>::infinity(), false},
        {"brakes", 0.5, true},
        {"flaps", 2, true},
        {"flaps", 1.5, false},
        {"flaps", 3, false},
        {"trim", -1, true},
        {"fuel", 50, true},
        {"fuel", -1, false},
        {"units", 2, true},
        {"units", 0.5, false},
        {"Throttle", 0.5, false},
        {"", 0, false},
        {"warp", 1, false},
    };
    // A fresh aircraft per row, so an accepted value cannot affect a later row.
    for (const Case& c : cases) {
        Aircraft a;
        EXPECT_EQ(a.sim.SetControl(c.name, c.value), c.accepted) << c.name << " " << c.value;
    }
    Aircraft a;
    // Every listed control must carry non-empty help text, so a name added to ControlNames needs a
    // matching ControlHelp entry.
    for (const std::string& name : a.sim.ControlNames())
        EXPECT_FALSE(Simulation::ControlHelp(name).empty()) << name;
}

TEST(Controls, PanelControlsSetTheirTokens) {
    Aircraft a;
    a.sim.SetRunning(false);
    ASSERT_TRUE(a.sim.SetControl("throttle", 0.25));
    ASSERT_TRUE(a.sim.SetControl("flaps", 2));
    ASSERT_TRUE(a.sim.SetControl("trim", -0.5));
    ASSERT_TRUE(a.sim.SetControl("units", 2));
    EXPECT_EQ(a.Get(kTokenThrottle), 0.25);
    // Flap notch 2 is stored as the top handle detent 16383, not as 2; the other three controls
    // are stored as given.
    EXPECT_EQ(a.Get(kTokenFlapHandle), 16383);
    EXPECT_EQ(a.Get(kTokenTrim), -0.5);
    EXPECT_EQ(a.Get(kTokenUnits), 2);
}

// Keys send steps, not values: the host applies them in order from where the control is, so quick
// presses are never lost to a status the page saw a moment ago.
TEST(Controls, NudgeStepsFromThePresentValueWithinTheRange) {
    struct Step {
        const char* name;
        double delta;
        int times;
        double ends_at;
    };
    // The rows run in order on one aircraft, each starting where the previous left off. Throttle 1
    // minus 0.05 ten times is 0.5, and thirty steps up then stop at 1. Flaps go to 2, stay at 2,
    // then three steps down stop at 0. Trim climbs to 0.25, then forty steps down stop at -1.
    const Step steps[] = {
        {"throttle", -0.05, 10, 0.5},  // from full throttle
        {"throttle", 0.05, 30, 1},     // held at full
        {"flaps", 1, 2, 2},           {"flaps", 1, 1, 2},          {"flaps", -1, 3, 0},
        {"trim", 1.0 / 16, 4, 0.25},  {"trim", -1.0 / 16, 40, -1}, {"pitch", 0.1, 3, 0.3},
        {"roll", -0.1, 15, -1},       {"yaw", 0.1, 1, 0.1},
    };
    Aircraft a;
    a.sim.SetRunning(false);
    ASSERT_TRUE(a.sim.SetControl("throttle", 1));
    for (const Step& s : steps) {
        std::optional<double> value;
        // Keeps the result of the last nudge, which is where the control ends after clamping.
        for (int i = 0; i < s.times; ++i) value = a.sim.NudgeControl(s.name, s.delta);
        ASSERT_TRUE(value) << s.name;
        EXPECT_EQ(*value, s.ends_at) << s.name << " " << s.delta << " x" << s.times;
    }
    EXPECT_EQ(a.Get(kTokenThrottle), 1);
    EXPECT_EQ(a.Get(kTokenFlapHandle), 0);
    EXPECT_EQ(a.Get(kTokenTrim), -1);

    struct Refused {
        const char* name;
        double delta;
    };
    // Each refused nudge (a half flap notch, a fractional units step, a non-finite delta or an
    // unknown or empty name) must return no value and leave every token as it was.
    const Refused refused[] = {
        {"flaps", 0.5},     {"units", 1.5},
        {"throttle", kNaN}, {"throttle", std::numeric_limits<double>::infinity()},
        {"warp", 1},        {"", 0},
    };
    for (const Refused& r : refused) {
        // Copies the whole store, so it can be compared token by token after the refused call.
        TokenStore before = a.tokens;
        EXPECT_FALSE(a.sim.NudgeControl(r.name, r.delta)) << r.name << " " << r.delta;
        for (uint32_t token = 0; token < TokenStore::kCapacity; ++token)
            ASSERT_EQ(a.tokens.Get(token), before.Get(token)) << r.name << " token " << token;
    }

    Aircraft demo(true);
    ASSERT_TRUE(demo.sim.NudgeControl("throttle", 0.05));
    EXPECT_FALSE(demo.sim.DemoActive()) << "a throttle step takes over like a throttle value";
}

// The altitude token follows the units setting; paused, nothing else would convert it, and a
// model that runs on writes it in the new unit at the next step. Either way the height is the same.
TEST(Controls, ChangingUnitsConvertsTheAltitudeAtOnce) {
    // Each pass converts feet to metres and back, then expects the same number within 1e-9, so the
    // conversion must round-trip almost exactly.
    for (const bool running : {false, true}) {
        Aircraft a;
        a.sim.SetRunning(running);
        const double feet = a.Get(kTokenAltitude);
        // A fresh aircraft stands at field elevation and reads its altitude in feet.
        ASSERT_NEAR(feet, kFieldElevationM * kFeetPerMetre, 1e-9);
        ASSERT_TRUE(a.sim.SetControl("units", 2));
        a.sim.Advance(0.5);
        EXPECT_NEAR(a.Get(kTokenAltitude), kFieldElevationM, 1e-9) << "running " << running;
        ASSERT_TRUE(a.sim.SetControl("units", 1));
        a.sim.Advance(0.5);
        EXPECT_NEAR(a.Get(kTokenAltitude), feet, 1e-9) << "running " << running;
        ASSERT_TRUE(a.sim.SetControl("units", 0));
        EXPECT_NEAR(a.Get(kTokenAltitude), feet, 1e-9) << "feet to feet changes nothing";
    }
}

TEST(Controls, FlightControlsEndTheDemoAndSettingsDoNot) {
    // Sets every control named by ControlNames to 0 on a demo aircraft. All but fuel and units
    // count as flight controls and must end the demo; those two leave it flying.
    for (const std::string& name : Aircraft().sim.ControlNames()) {
        Aircraft a(true);
        const bool flight_control = name != "fuel" && name != "units";
        ASSERT_TRUE(a.sim.SetControl(name, 0)) << name;
        EXPECT_EQ(a.sim.DemoActive(), !flight_control) << name;
    }
    Aircraft a(true);
    a.sim.Event(kEventMasterToggle, 0);  // a click on the panel leaves the demo flying
    EXPECT_TRUE(a.sim.DemoActive());
}

// Events outside the handled set must be ignored whatever their argument: HandlesEvent reports
// false, and no token changes in either its plain or its BCD view.
TEST(Controls, UnknownEventsChangeNothing) {
    Aircraft a;
    a.sim.SetRunning(false);
    TokenStore before = a.tokens;
    for (uint32_t event : {0u, 1u, 0x10345u, 0x101e6u, 0x101ebu, 0xFFFFFFFFu}) {
        EXPECT_FALSE(Simulation::HandlesEvent(event));
        a.sim.Event(event, 12345);
    }
    for (uint32_t token = 0; token < TokenStore::kCapacity; ++token) {
        ASSERT_EQ(a.tokens.Get(token), before.Get(token)) << token;
        ASSERT_EQ(a.tokens.GetBcd(token), before.GetBcd(token)) << token;
    }
    // Makes sure HandlesEvent does not simply answer false for every event.
    EXPECT_TRUE(Simulation::HandlesEvent(kEventComFractionUp));
}

// Tokens set by hand to wild values are pulled back by one Step. Out-of-range numbers are clamped
// (throttle 7 to 1, trim -1e300 to -1, master 2 to 1, magneto -1 to 0), the flap handle moves to a
// detent (5000 to 8192), and NaN or an unknown units code falls back to a default (throttle 0,
// standard Kollsman, units 0).
TEST(Controls, WildControlTokensAreMadeSaneWhileRunning) {
    struct Case {
        uint32_t token;
        double wild;
        double sane;
    };
    const Case cases[] = {
        {kTokenThrottle, kNaN, 0},
        {kTokenThrottle, 7, 1},
        {kTokenTrim, -1e300, -1},
        {kTokenFlapHandle, 5000, 8192},
        {kTokenKollsman, kNaN, kKollsmanStandard},
        {kTokenUnits, 3, 0},
        {kTokenMaster, 2, 1},
        {kTokenMagnetoLeft, -1, 0},
    };
    for (const Case& c : cases) {
        Aircraft a;
        a.tokens.Set(c.token, c.wild);
        a.sim.Step();
        EXPECT_EQ(a.Get(c.token), c.sane) << c.token << " set to " << c.wild;
    }
}

}  // namespace
}  // namespace host::sim
