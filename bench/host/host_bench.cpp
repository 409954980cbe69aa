// The cost of one host update of the default panel (every refresh and callback of all 21 gauges,
// the flight computer window shown, no drawing), against the aircraft model's own step for 1/18 s
// as the baseline measured in the same run. Read the ratio of the times.
//
// Every benchmark flies the same named stretch of the demo flight, so that the ratio does not
// depend on how far into the flight a loop happens to run: each iteration starts a new demo flight,
// flies it to the stretch's start untimed, then times the stretch's updates (or model steps).
#include <benchmark/benchmark.h>
#include <stdlib.h>

#include <filesystem>

#include "launch.h"
#include "simulation.h"

namespace {

struct Panel {
    std::string root;
    std::unique_ptr<host::Host> host;
    Panel() {
        std::string pattern =
            (std::filesystem::temp_directory_path() / "host-bench-XXXXXX").string();
        if (mkdtemp(pattern.data()) != nullptr) root = pattern;
        host::LaunchOptions options;
        options.root = root;
        std::string error;
        options.modules = {SKELVAN_PATH, Q4D_PATH};
        options.default_modules = false;
        host = host::StartHost(options, nullptr, &error);
        if (host) host->SetWindowShown(host::kFlightComputerWindow, true, &error);
    }
    ~Panel() {
        host.reset();
        std::error_code ec;
        std::filesystem::remove_all(root, ec);
    }
};

// A stretch of the demo flight, in updates from its start.
struct Stretch {
    int from;
    int updates;
};
constexpr int kMinute = 60 * host::kUpdatesPerSecond;
constexpr Stretch kClimb{.from = 2 * kMinute, .updates = kMinute};  // the climb: 2:00 to 3:00
// Parked: the fuel is gone, the engine stopped, the aircraft at rest (the demo runs dry in about
// two hours and a quarter).
constexpr Stretch kParked{.from = 150 * kMinute, .updates = kMinute};

enum class Work { kModelStep, kUpdatePaused, kUpdate };

void FlyStretch(benchmark::State& state, const Stretch& stretch, Work work) {
    Panel panel;
    if (!panel.host) return state.SkipWithError("the panel did not start");
    host::Host& host = *panel.host;
    const double step = 1.0 / host::kUpdatesPerSecond;
    for (auto _ : state) {
        state.PauseTiming();
        host.NewFlight(true);
        for (int i = 0; i < stretch.from; ++i) host.Update();
        if (work == Work::kUpdatePaused) host.sim().SetRunning(false);
        state.ResumeTiming();
        for (int i = 0; i < stretch.updates; ++i) {
            if (work == Work::kModelStep)
                host.sim().Advance(step);
            else
                host.Update();
        }
    }
    // Per update: the iteration's time divided by the stretch's length.
    state.SetItemsProcessed(state.iterations() * stretch.updates);
    state.counters["per_update"] =
        benchmark::Counter(static_cast<double>(state.iterations() * stretch.updates),
                           benchmark::Counter::kIsRate | benchmark::Counter::kInvert);
}

void BM_ModelStepBaseline(benchmark::State& state) { FlyStretch(state, kClimb, Work::kModelStep); }
BENCHMARK(BM_ModelStepBaseline)->Unit(benchmark::kMillisecond);

void BM_PanelUpdateModelPaused(benchmark::State& state) {
    FlyStretch(state, kClimb, Work::kUpdatePaused);
}
BENCHMARK(BM_PanelUpdateModelPaused)->Unit(benchmark::kMillisecond);

void BM_PanelUpdate(benchmark::State& state) { FlyStretch(state, kClimb, Work::kUpdate); }
BENCHMARK(BM_PanelUpdate)->Unit(benchmark::kMillisecond);

void BM_ModelStepBaselineParked(benchmark::State& state) {
    FlyStretch(state, kParked, Work::kModelStep);
}
BENCHMARK(BM_ModelStepBaselineParked)->Unit(benchmark::kMillisecond)->Iterations(3);

void BM_PanelUpdateParked(benchmark::State& state) { FlyStretch(state, kParked, Work::kUpdate); }
BENCHMARK(BM_PanelUpdateParked)->Unit(benchmark::kMillisecond)->Iterations(3);

}  // namespace

BENCHMARK_MAIN();
