// One host update in steady state allocates nothing: every refresh, callback, mapping and the
// model's step run on what install prepared. Counted with a replaced global operator new.
#include <gtest/gtest.h>

#include "allocation_counter.h"
#include "launch.h"
#include "panel_config.h"
#include "scratch_directory.h"

namespace host {
namespace {

long AllocationsDuring(Host& host, int updates) {
    const long before = AllocationCount();
    for (int i = 0; i < updates; ++i) host.Update();
    return AllocationCount() - before;
}

TEST(Allocation, FixtureGaugesUpdateWithoutAllocating) {
    ScratchDirectory root;
    PanelConfig config;
    std::string error;
    ASSERT_TRUE(
        ParsePanelConfig("window 1 \"Main\" 400 300 shown\n"
                         "gauge HostFixture Dial 0 0 100 100\n"
                         "gauge HostFixture Dial 100 0 100 100\n"
                         "gauge HostFixture Publisher 0 100 20 20\n"
                         "gauge HostFixture Binder 0 120 20 20\n"
                         "gauge Fixture FixtureA 200 0 100 100\n"
                         "gauge Fixture FixtureB 200 100 100 100\n",
                         "test", &config, &error))
        << error;
    LaunchOptions options;
    options.root = root.path();
    options.modules = {HOST_FIXTURE_PATH, FIXTURE_MODULE_PATH};
    options.default_modules = false;
    auto host = StartHost(options, &config, &error);
    ASSERT_NE(host, nullptr) << error;
    host->SetFailure(kFailPitotStatic, true);  // failure lookups on the way
    AllocationsDuring(*host, 10);
    EXPECT_EQ(AllocationsDuring(*host, 200), 0);
}

TEST(Allocation, DefaultPanelUpdatesWithoutAllocating) {
    ScratchDirectory root;
    LaunchOptions options;
    options.root = root.path();
    std::string error;
    options.modules = {SKELVAN_PATH, Q4D_PATH};
    options.default_modules = false;
    auto host = StartHost(options, nullptr, &error);
    ASSERT_NE(host, nullptr) << error;
    ASSERT_TRUE(host->SetWindowShown(kFlightComputerWindow, true, &error)) << error;
    // The demo flight runs, as in every front end.
    AllocationsDuring(*host, 100);
    EXPECT_EQ(AllocationsDuring(*host, 500), 0);
}

}  // namespace
}  // namespace host
