// One fixed step of the aircraft model, against a baseline that only writes as many tokens as a
// step publishes. Compare the two in the same run: the ratio is what a step costs beyond its
// unavoidable stores.
#include <benchmark/benchmark.h>

#include "model_constants.h"
#include "simulation.h"

namespace {

using namespace host;
using namespace host::sim;

constexpr uint32_t kOutputs[] = {
    kTokenTickCounter,  kTokenEngineElapsed,  kTokenEngineSpeed,  kTokenExhaustGas,
    kTokenCylinderHead, kTokenOilTemperature, kTokenOilPressure,  kTokenFuelPressure,
    kTokenFuelWarning,  kTokenCharging,       kTokenAirspeed,     kTokenVerticalSpeed,
    kTokenAltitude,     kTokenPitch,          kTokenBank,         kTokenHeading,
    kTokenSlipBall,     kTokenMaster,         kTokenMagnetoLeft,  kTokenMagnetoRight,
    kTokenFuelPump,     kTokenStrobe,         kTokenLandingLight, kTokenThrottle,
    kTokenFlapHandle,   kTokenTrim,           kTokenKollsman,     kTokenUnits,
};

void BM_BaselineTokenWrites(benchmark::State& state) {
    TokenStore tokens;
    double v = 0;
    for (auto _ : state) {
        v += 1;
        for (uint32_t t : kOutputs) tokens.Set(t, v);
        benchmark::DoNotOptimize(tokens);
    }
}
BENCHMARK(BM_BaselineTokenWrites);

// A step from cruise, run for long stretches so that it covers turns and the descent too: with the
// demo flying (the autopilot, all units and the outputs), or under a pilot's hands (taking the
// throttle ends the autopilot).
void BM_StepInCruise(benchmark::State& state, bool pilot) {
    TokenStore tokens;
    Simulation sim(tokens);
    sim.Advance(345);
    if (pilot) sim.SetControl("throttle", 0.72);
    for (auto _ : state) {
        sim.Step();
        benchmark::DoNotOptimize(tokens);
    }
}
BENCHMARK_CAPTURE(BM_StepInCruise, Demo, false);
BENCHMARK_CAPTURE(BM_StepInCruise, Manual, true);

}  // namespace
