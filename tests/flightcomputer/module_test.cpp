// The built Q4d module, loaded as the host loads it.
#include <dlfcn.h>
#include <gtest/gtest.h>

#include "gauge_fake_host.h"
#include "module.h"

namespace {

// The fake host's service table that every LoadedModule binds into import entry 0, so each host
// call the module makes during these tests lands in the fakes.
HostServiceTable host = FakeHostTable();

// Opens the built module with dlopen and binds it in its constructor. If dlopen fails, every
// pointer stays null, so a test must assert on handle before it calls Gauge, DiscValue or
// ClickArrow.
struct LoadedModule {
    LoadedModule() {
        // RTLD_NOW resolves every reference while loading, so a missing symbol shows up here
        // through dlerror instead of partway through a test.
        handle = dlopen(Q4D_MODULE_PATH, RTLD_NOW | RTLD_LOCAL);
        if (!handle) return;
        linkage = static_cast<ModuleLinkage*>(dlsym(handle, kLinkageSymbol));
        imports = static_cast<ModuleImportTable*>(dlsym(handle, kImportTableSymbol));
        // The module reaches the host only through entry 0, so the entry is filled before any
        // routine or handler can run.
        if (imports) imports->entries[0].pointer = &host;
    }
    ~LoadedModule() {
        if (handle) dlclose(handle);
    }
    // Copying is deleted so that two objects can never dlclose the same handle.
    LoadedModule(const LoadedModule&) = delete;
    LoadedModule& operator=(const LoadedModule&) = delete;

    const GaugeHeader* Gauge(size_t i) const { return linkage->gauges[i]; }
    double DiscValue() const {
        // The disc is the first child of gauge 0's root. Its needle callback is called directly
        // with the disc itself, giving the value the needle would show.
        ElementHeader* disc = Gauge(0)->elements[0]->children[0];
        return ElementAs<NeedleElement>(disc)->callback(disc);
    }
    void ClickArrow(size_t child) const {
        // The list starts with its parent, then the four arrows.
        Gauge(0)->mouse_areas[1 + child].action.handler(nullptr, kMouseLeftRepeat);
    }

    void* handle = nullptr;
    ModuleLinkage* linkage = nullptr;
    ModuleImportTable* imports = nullptr;
};

TEST(Q4dModule, ListsTheComputerThenItsIconAndBindsTheIconToTheComputersRoot) {
    Host().Reset();
    LoadedModule module;
    ASSERT_NE(module.handle, nullptr) << dlerror();
    ASSERT_NE(module.linkage, nullptr);
    ASSERT_NE(module.imports, nullptr);
    ASSERT_EQ(GaugeCount(*module.linkage), 2u);
    EXPECT_STREQ(module.Gauge(0)->name, "Q4D");
    EXPECT_STREQ(module.Gauge(1)->name, "ICON_Q4D");
    // Only the four module names may be exported, so looking up an internal name such as
    // DiscPosition must come back null.
    EXPECT_EQ(dlsym(module.handle, "DiscPosition"), nullptr)
        << "only the four module names are exported";

    // The host's draw for the icon reaches the flight computer's root: the routines are shared.
    static ElementHeader* drawn = nullptr;
    // The spy copies the fake table and replaces only draw. The lambda captures nothing, so it
    // converts to a plain function pointer, and that is why drawn has to be static.
    HostServiceTable spy = host;
    spy.element_list_draw = [](ElementHeader* root) {
        drawn = root;
        return 77u;
    };
    // The table is swapped after the module is loaded, so the icon's draw must read entry 0 each
    // time it is called.
    module.imports->entries[0].pointer = &spy;
    EXPECT_EQ(module.Gauge(1)->routines.draw(), 77u);
    EXPECT_EQ(drawn, module.Gauge(0)->elements[0]);
}

TEST(Q4dModule, EveryLoadStartsTheDiscAtZero) {
    {
        LoadedModule module;
        ASSERT_NE(module.handle, nullptr) << dlerror();
        EXPECT_EQ(module.DiscValue(), 0.0);
        // Arrow 2 takes 1 away and arrow 1 adds 100, so the value goes 0, then -1, then 99.
        module.ClickArrow(2);  // small counter-clockwise
        EXPECT_EQ(module.DiscValue(), -1.0);
        module.ClickArrow(1);  // large clockwise
        EXPECT_EQ(module.DiscValue(), 99.0);
    }
    // The first module is closed at the end of its scope, so this load starts from freshly
    // initialized statics.
    LoadedModule reloaded;
    ASSERT_NE(reloaded.handle, nullptr) << dlerror();
    EXPECT_EQ(reloaded.DiscValue(), 0.0) << "nothing is saved between loads";
}

}  // namespace
