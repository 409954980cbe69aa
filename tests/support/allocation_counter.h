// Counts the program's allocations, for tests that show a path allocates nothing. Linking the
// allocation_counter library replaces the global operator new and delete (every form but the
// aligned ones) in the whole test binary.
#pragma once

// The operator new calls so far, from any thread.
long AllocationCount();
