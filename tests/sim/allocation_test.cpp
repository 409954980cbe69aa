// Counts every allocation of the process to show that the model allocates nothing per step.
#include <gtest/gtest.h>

#include "aircraft.h"
#include "allocation_counter.h"

namespace host::sim {
namespace {

TEST(Allocation, StepsEventsAndControlsAllocateNothing) {
    Aircraft a(true);
    a.sim.Advance(1);
    const long before = AllocationCount();
    a.sim.Advance(900);  // start, take-off, climb, cruise, descent
    for (uint32_t e :
         {kEventComSwap, kEventComWholeUp, kEventTrimUp, kEventMasterToggle, kEventStarter})
        a.sim.Event(e, 0);
    a.sim.SetControl("roll", 0.5);
    a.sim.SetFailure(kFailureEngine, true);
    a.sim.Advance(60);
    EXPECT_EQ(AllocationCount(), before);
}

}  // namespace
}  // namespace host::sim
