/*
 * Checks the engine model through whole start-ups and power changes. Each test builds an Aircraft,
 * sets switches and controls, runs Advance for some seconds and reads engine tokens: speed, hour
 * meter, starter, charging, fuel and oil pressure, and temperatures. Rpm, OilPressureBar and
 * Celsius from Aircraft convert raw tokens into the units the monitor shows. StartEngine turns the
 * master on, selects both magnetos and holds the starter for two seconds, so tests that call it
 * begin with the master on and the engine at idle.
 */
#include <gtest/gtest.h>

#include "aircraft.h"
#include "model.h"

namespace host::sim {
namespace {

// Only the first three rows must run. A run means idle between 1350 and 1550 rpm and the hour
// meter past 2. A failed start leaves the speed under 50 and the hour meter at exactly 0.
TEST(Engine, StartsOnlyWithFuelAMagnetoAndThePoweredStarter) {
    struct Case {
        const char* what;
        bool master;
        uint32_t magnetos;
        double fuel;
        bool engine_failure;
        bool runs;
    };
    const Case cases[] = {
        {"everything set", true, kEventMagnetosBoth, 40, false, true},
        {"left magneto only", true, kEventMagnetosLeft, 40, false, true},
        {"right magneto only", true, kEventMagnetosRight, 40, false, true},
        {"magnetos off", true, kEventMagnetosOff, 40, false, false},
        {"master off: the starter has no power", false, kEventMagnetosBoth, 40, false, false},
        {"empty tank", true, kEventMagnetosBoth, 0, false, false},
        {"engine failure", true, kEventMagnetosBoth, 40, true, false},
    };
    for (const Case& c : cases) {
        Aircraft a;
        // The master starts off, so one toggle turns it on; without it the starter has no power.
        if (c.master) a.sim.Event(kEventMasterToggle, 0);
        a.sim.Event(c.magnetos, 0);
        ASSERT_TRUE(a.sim.SetControl("fuel", c.fuel));
        a.sim.SetFailure(kFailureEngine, c.engine_failure);
        a.HoldStarter(2);
        a.sim.Advance(3);  // starter released
        if (c.runs) {
            EXPECT_GT(a.Rpm(), 1350) << c.what;
            EXPECT_LT(a.Rpm(), 1550) << c.what;
            EXPECT_GT(a.Get(kTokenEngineElapsed), 2) << c.what;
        } else {
            EXPECT_LT(a.Rpm(), 50) << c.what;
            EXPECT_EQ(a.Get(kTokenEngineElapsed), 0) << c.what;
        }
    }
}

// Starts the engine, applies one cut and expects the speed under 20 within 10 seconds. The hour
// meter must then hold still for 5 more seconds.
TEST(Engine, StopsWithoutIgnitionFuelOrOnFailure) {
    struct Case {
        const char* what;
        void (*cut)(Aircraft&);
    };
    const Case cases[] = {
        {"both magnetos off", [](Aircraft& a) { a.sim.Event(kEventMagnetosOff, 0); }},
        {"engine failure", [](Aircraft& a) { a.sim.SetFailure(kFailureEngine, true); }},
        {"tank runs dry", [](Aircraft& a) { a.sim.SetControl("fuel", 0); }},
    };
    for (const Case& c : cases) {
        Aircraft a;
        a.StartEngine();
        ASSERT_GT(a.Rpm(), 1350) << c.what;
        c.cut(a);
        a.sim.Advance(10);
        EXPECT_LT(a.Rpm(), 20) << c.what;
        const double elapsed = a.Get(kTokenEngineElapsed);
        a.sim.Advance(5);
        EXPECT_EQ(a.Get(kTokenEngineElapsed), elapsed)
            << c.what << ": the hour meter stops with the engine";
    }
}

// HoldStarter repeats the event every 0.1 s. Here the button stays pressed 0.3 s after an event
// and is released by 0.5 s after the last one, so the model must bridge the gaps between repeats
// but drop the starter soon after they stop.
TEST(Engine, StarterDisengagesShortlyAfterTheLastEvent) {
    Aircraft a;
    a.sim.Event(kEventStarter, 0);
    EXPECT_EQ(a.Get(kTokenStarter), 1);  // the button shows pressed at once
    a.sim.Advance(0.3);
    EXPECT_EQ(a.Get(kTokenStarter), 1);
    a.sim.Event(kEventStarter, 0);  // the host's repeat
    a.sim.Advance(0.3);
    EXPECT_EQ(a.Get(kTokenStarter), 1);
    a.sim.Advance(0.2);
    EXPECT_EQ(a.Get(kTokenStarter), 0);
}

// After 0.2 s at full throttle the speed must lie between 1500 and 4000, showing the lag. By 5 s
// it settles between 5000 and 5400, and 5 s at idle bring it back under 1550.
TEST(Engine, SpeedFollowsTheThrottleWithALag) {
    Aircraft a;
    a.StartEngine();
    ASSERT_TRUE(a.sim.SetControl("brakes", 1));
    ASSERT_TRUE(a.sim.SetControl("throttle", 1));
    a.sim.Advance(0.2);
    const double early = a.Rpm();
    EXPECT_GT(early, 1500);
    EXPECT_LT(early, 4000);
    a.sim.Advance(5);
    EXPECT_GT(a.Rpm(), 5000);  // full power on the brakes
    EXPECT_LT(a.Rpm(), 5400);
    EXPECT_LT(a.Get(kTokenAirspeed), 0.01) << "the brakes hold full power";
    a.sim.SetControl("throttle", 0);
    a.sim.Advance(5);
    EXPECT_LT(a.Rpm(), 1550);
}

// Charging needs the master on, no electrical failure and a throttle above 0; at idle the
// alternator does not charge.
TEST(Engine, AlternatorChargesAboveIdleWithTheMasterOn) {
    struct Case {
        bool master;
        double throttle;
        bool electrical_failure;
        bool charges;
    };
    const Case cases[] = {
        {true, 0, false, false},  {true, 0.3, false, true}, {false, 0.3, false, false},
        {true, 0.3, true, false}, {true, 1, false, true},
    };
    for (const Case& c : cases) {
        Aircraft a;
        a.StartEngine();
        a.sim.SetControl("brakes", 1);
        a.sim.SetControl("throttle", c.throttle);
        // StartEngine left the master on, so one toggle turns it off for the master-off row.
        if (!c.master) a.sim.Event(kEventMasterToggle, 0);
        a.sim.SetFailure(kFailureElectrical, c.electrical_failure);
        a.sim.Advance(5);
        EXPECT_EQ(a.Get(kTokenCharging) > 0, c.charges)
            << "master " << c.master << " throttle " << c.throttle << " failure "
            << c.electrical_failure;
    }
}

// Pressure of 0.25 to 0.4 bar comes either from the electric pump, which needs the master and its
// switch, or from the engine-driven pump, which works with the master off. A dry tank gives none
// either way.
TEST(Engine, FuelPressureNeedsAPumpAndFuel) {
    struct Case {
        bool master;
        bool pump_switch;
        bool engine;
        double fuel;
        double min_bar;
        double max_bar;
    };
    const Case cases[] = {
        {false, false, false, 40, 0, 0.01},   // cold and dark
        {true, false, false, 40, 0, 0.01},    // the pump switched off
        {true, true, false, 40, 0.25, 0.4},   // electric pump
        {false, false, true, 40, 0.25, 0.4},  // engine-driven pump
        {true, true, false, 0, 0, 0.01},      // dry tank
    };
    for (const Case& c : cases) {
        Aircraft a;
        if (c.engine) a.StartEngine();
        // Toggles only when the master differs from the row, since StartEngine leaves it on and a
        // fresh aircraft has it off.
        if ((a.Get(kTokenMaster) == 1) != c.master) a.sim.Event(kEventMasterToggle, 0);
        if (c.pump_switch) a.sim.Event(kEventFuelPump, 0);
        a.sim.SetControl("fuel", c.fuel);
        a.sim.Advance(5);
        const double bar = a.Get(kTokenFuelPressure) / kFuelPressurePerBar;
        EXPECT_GE(bar, c.min_bar) << "master " << c.master << " pump " << c.pump_switch
                                  << " engine " << c.engine;
        EXPECT_LE(bar, c.max_bar) << "master " << c.master << " pump " << c.pump_switch
                                  << " engine " << c.engine;
    }
}

// The warning source reads 1 or more from 5 litres of fuel and below 1 under that. Worked: a
// minute at about 26 litres an hour burns about 0.43 litres, leaving about 4.57, under the
// threshold.
TEST(Engine, FuelWarningSourceCountsReserves) {
    Aircraft a;
    a.sim.SetControl("fuel", 4.9);
    // One model update, so the warning token follows the new fuel amount.
    a.sim.Step();
    EXPECT_LT(a.Get(kTokenFuelWarning), 1.0);
    a.sim.SetControl("fuel", 5);
    a.sim.Step();
    EXPECT_GE(a.Get(kTokenFuelWarning), 1.0);
    a.StartEngine();
    a.sim.SetControl("brakes", 1);
    a.sim.SetControl("throttle", 1);
    a.sim.Advance(60);
    EXPECT_LT(a.Get(kTokenFuelWarning), 1.0) << "full power burns about 26 litres an hour";
}

// Oil pressure alarms of the monitor lie below 1.5 and above 5.0 bar.
TEST(Engine, OilPressureLeavesItsBandWhenColdAtPowerAndWhenHotAtIdle) {
    // Pressure must rise above 5 bar when the cold engine is revved, come back into the band after
    // ten warm minutes, drop under 1.5 at hot idle, and recover as the oil cools.
    Aircraft a;
    a.StartEngine();
    a.sim.SetControl("brakes", 1);
    EXPECT_GT(a.OilPressureBar(), 1.5) << "cold idle is normal";
    EXPECT_LT(a.OilPressureBar(), 5.0) << "cold idle is normal";
    a.sim.SetControl("throttle", 1);
    a.sim.Advance(3);
    EXPECT_GT(a.OilPressureBar(), 5.0) << "a cold engine revved at once";
    a.sim.Advance(600);
    EXPECT_GT(a.OilPressureBar(), 1.5);
    EXPECT_LT(a.OilPressureBar(), 5.0);
    a.sim.SetControl("throttle", 0);
    a.sim.Advance(5);
    EXPECT_LT(a.OilPressureBar(), 1.5) << "hot idle after long full power";
    a.sim.Advance(600);
    EXPECT_GT(a.OilPressureBar(), 1.5) << "idle once the oil has cooled";
}

// All three temperatures start at the ambient temperature for field elevation. Worked threshold:
// 880 / 1.0302 is about 854.2, minus 790 is 64.2, and times 10 puts the alarm at about 642
// degrees. The exhaust must stay below that after one minute of full power and pass it after five.
TEST(Engine, WarmsUpFromAmbientAndOverheatsOnlyAfterLongFullPower) {
    Aircraft a;
    for (uint32_t token : {kTokenExhaustGas, kTokenCylinderHead, kTokenOilTemperature})
        EXPECT_NEAR(a.Celsius(token), AmbientC(kFieldElevationM), 0.01) << token;
    a.StartEngine();
    a.sim.SetControl("brakes", 1);
    a.sim.SetControl("throttle", 1);
    a.sim.Advance(60);
    // The monitor raises the exhaust alarm when the shown value passes 880, shown being a tenth of
    // the temperature plus 790 at this speed, times up to 1.0302 for one side.
    const auto shown_egt = [&] { return (a.Celsius(kTokenExhaustGas) / 10 + 790) * 1.0302; };
    EXPECT_LT(shown_egt(), 880) << "a minute of full power is fine";
    a.sim.Advance(240);
    EXPECT_GT(shown_egt(), 880) << "five minutes is not";
}

}  // namespace
}  // namespace host::sim
