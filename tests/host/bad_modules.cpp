// Modules the loader must refuse: built with -DBAD_VERSION or -DBAD_ID, each a frame with one
// plain gauge and a Linkage whose head is wrong.
#include "fixture_records.h"
#include "module.h"

extern GaugeHeader BadGauge;

namespace {
StaticImageElement root = fixture::Root(1, &BadGauge);
ElementHeader* elements[] = {&root.header};
}  // namespace

GaugeHeader BadGauge = fixture::Gauge("Bad", elements, fixture::kQuietMouseAreas);

ModuleLinkage Linkage = {
#if defined(BAD_VERSION)
    .module_id = kModuleId,
    .module_init = ModuleInit,
    .module_deinit = ModuleDeinit,
    .status = 0,
    .reserved = 0,
    .module_version = 0x0700,
#else
    .module_id = 0x12,
    .module_init = ModuleInit,
    .module_deinit = ModuleDeinit,
    .status = 0,
    .reserved = 0,
    .module_version = kModuleVersion,
#endif
    .gauges = {&BadGauge, nullptr},
};

const BitmapTable ModuleBitmaps = {.count = 0, .entries = nullptr};
