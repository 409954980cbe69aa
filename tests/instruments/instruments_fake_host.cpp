#include "instruments_fake_host.h"

#include "module.h"
#include "skelvan_gauges.h"

// The lifecycle routines read Linkage; these are the instruments in the module's order.
ModuleLinkage Linkage = {
    MODULE_LINKAGE_HEAD,
    .gauges = {&AttitudeGauge, &SlipGauge, &AltimeterMtrGauge, &AltimeterFtGauge, &FuelpresGauge,
               &AirspeedGauge, &VsiGauge, &CompassGauge, nullptr},
};

void InstallInstrumentsFakeHost() {
    InstallFakeHost();
    static HostServiceTable lookup_only{};
    lookup_only.lookup_variable = FakeHostTable().lookup_variable;
    ImportTable.entries[0].pointer = &lookup_only;
}
