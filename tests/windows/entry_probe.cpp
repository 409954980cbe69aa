// Counts the calls of ModuleEntryPoint by reason. Until the test hands over its own counters the
// counts go to the module's; after that straight to the test's, which outlive FreeLibrary.
// A module without gauges besides, so that the host's loader takes it too (entry_probe.def).
#include "module.h"

ModuleLinkage Linkage = {.module_id = kModuleId,
                         .module_init = nullptr,
                         .module_deinit = nullptr,
                         .status = 0,
                         .reserved = 0,
                         .module_version = kModuleVersion,
                         .gauges = {}};
ModuleImportTable ImportTable = {.entries = {{.id = kImportHostServices, .pointer = nullptr}, {}}};

namespace {

int32_t own_counts[4] = {};
int32_t* counts = own_counts;

}  // namespace

int32_t ModuleEntryPoint(void*, uint32_t reason, void*) {
    if (reason < 4) ++counts[reason];
    return 1;
}

extern "C" __declspec(dllexport) void WatchEntry(int32_t* test_counts) {
    for (int i = 0; i < 4; ++i) test_counts[i] = own_counts[i];
    counts = test_counts;
}
