// The built Skelvan module as the host loads it: its 19 gauges in Linkage order, the one set of
// lifecycle routines that hands over the first gauge's root, and the module state that only a
// freshly loaded library shows (the Flydat warning reaching its lamp, the attitude knob's start).
#include <dlfcn.h>
#include <gtest/gtest.h>

#include <map>
#include <string>
#include <vector>

#include "module.h"
#include "scratch_directory.h"

namespace {

// A host just big enough for the service calls, lookups and the one draw the tests make.
std::map<uint32_t, double> values;
std::map<std::string, void*> published;
ElementHeader* drawn_root = nullptr;

HostServiceTable SmallHost() {
    HostServiceTable table{};
    table.element_list_draw = [](ElementHeader* root) -> uint32_t {
        drawn_root = root;
        return 7;
    };
    table.register_named_variable = [](void* address, uint32_t, const char* name) -> uint32_t {
        published[name] = address;
        return 1;
    };
    table.bind_named_variable = [](HostVariable* v, const char* name) -> uint32_t {
        if (published.count(name) == 0) return 0;
        v->pointer = published[name];
        return 1;
    };
    table.lookup_variable = [](HostVariable* v) -> uint32_t {
        SetVariableNumber(*v, values[v->token]);
        return 1;
    };
    table.unregister_named_variable = [](const char* name) -> uint32_t {
        published.erase(name);
        return 1;
    };
    return table;
}

class SkelvanModule : public ::testing::Test {
protected:
    void SetUp() override {
        values.clear();
        published.clear();
        handle_ = dlopen(SKELVAN_MODULE_PATH, RTLD_NOW | RTLD_LOCAL);
        ASSERT_NE(handle_, nullptr) << dlerror();
        linkage_ = static_cast<ModuleLinkage*>(dlsym(handle_, kLinkageSymbol));
        auto* imports = static_cast<ModuleImportTable*>(dlsym(handle_, kImportTableSymbol));
        ASSERT_NE(linkage_, nullptr);
        ASSERT_NE(imports, nullptr);
        imports->entries[0].pointer = &table_;
    }
    void TearDown() override {
        if (handle_ != nullptr) dlclose(handle_);
    }
    GaugeHeader* Find(const char* name) const {
        for (size_t i = 0; i < GaugeCount(*linkage_); ++i)
            if (std::string(linkage_->gauges[i]->name) == name) return linkage_->gauges[i];
        return nullptr;
    }

    void* handle_ = nullptr;
    ModuleLinkage* linkage_ = nullptr;
    HostServiceTable table_ = SmallHost();
};

struct Listed {
    const char* name;
    int32_t root_bitmap;
    bool service;  // a GaugeServiceCallback: Flydat publishes, Flydatwarning binds
};

// The panel system's own order; places count from 1 in its panel configuration.
const Listed kLinkageOrder[] = {
    {"Masterswitch", 13056, false},
    {"Attitude", 4096, false},
    {"Flydat", 5120, true},
    {"Slip", 13824, false},
    {"Startbutton", 5376, false},
    {"Altimeter_mtr", 16640, false},
    {"Altimeter_ft", 17152, false},
    {"Fuelpres", 9472, false},
    {"Fuelwarning", 9216, false},
    {"Chargewarning", 5632, false},
    {"Flydatwarning", 5632, true},
    {"Airspeed", 9984, false},
    {"VSI", 10496, false},
    {"Compass", 12544, false},
    {"Icom", 13312, false},
    {"Magnetos", 13568, false},
    {"Switches", 14336, false},
    {"Throttle", 14592, false},
    {"Flap_trim_handle", 18176, false},
};

TEST_F(SkelvanModule, ListsItsNineteenGaugesInThePanelSystemsOrder) {
    ASSERT_EQ(GaugeCount(*linkage_), std::size(kLinkageOrder));
    for (size_t i = 0; i < std::size(kLinkageOrder); ++i) {
        const Listed& expected = kLinkageOrder[i];
        const GaugeHeader& gauge = *linkage_->gauges[i];
        SCOPED_TRACE(testing::Message() << "place " << i + 1 << " " << expected.name);
        EXPECT_STREQ(gauge.name, expected.name);
        EXPECT_EQ(gauge.version, kGaugeHeaderVersion);
        EXPECT_EQ(gauge.default_size_mm, 100u);
        EXPECT_EQ(gauge.elements[0]->bitmap_id, expected.root_bitmap);
        EXPECT_EQ(gauge.service != nullptr, expected.service);

        // Every gauge's routines are the module's one set: they hand over the first gauge's root.
        drawn_root = nullptr;
        EXPECT_EQ(gauge.routines.draw(), 7u);
        EXPECT_EQ(drawn_root, linkage_->gauges[0]->elements[0]);
    }
}

// Inside the one loaded module the Flydatwarning lamp repeats what Flydat publishes.
TEST_F(SkelvanModule, FlydatWarningReachesTheLampInsideTheModule) {
    ScratchDirectory scratch;  // the install reads the hours file from here
    GaugeHeader* flydat = Find("Flydat");
    GaugeHeader* lamp = Find("Flydatwarning");
    ASSERT_NE(flydat, nullptr);
    ASSERT_NE(lamp, nullptr);
    flydat->service(0, kServiceInstall, 0);
    lamp->service(0, kServiceInstall, 0);
    ASSERT_EQ(published.count("flydat.warning"), 1u);

    auto* oil_pressure = ElementAs<StringElement>(flydat->elements[0]->children[7]);
    auto* icon = ElementAs<IconElement>(lamp->elements[0]->children[0]);
    char text[6] = {};
    oil_pressure->text = text;
    values = {{390, 2000}, {399, 1}, {400, 0}};
    SetVariableNumber(oil_pressure->variables[0], 1000);  // 4.8: below the band
    oil_pressure->callback(&oil_pressure->header);
    EXPECT_STREQ(text, "   4");
    EXPECT_EQ(icon->callback(&icon->header), 1.0);

    SetVariableNumber(oil_pressure->variables[0], 5000);  // 24.0: in band
    oil_pressure->callback(&oil_pressure->header);
    EXPECT_EQ(icon->callback(&icon->header), 0.0);
    oil_pressure->text = nullptr;

    flydat->service(0, kServiceKill, 0);
    EXPECT_EQ(published.count("flydat.warning"), 0u);
}

// The bar's state is the library's own static data: right after loading it sits at 5, and the
// right half of the knob sweeps it to 13 and back.
TEST_F(SkelvanModule, AttitudeKnobStartsAtItsLoadPosition) {
    const GaugeHeader* attitude = Find("Attitude");
    ASSERT_NE(attitude, nullptr);
    // background > horizon card > bank ring > reference bar
    ElementHeader* bar_header = attitude->elements[0]->children[0]->children[0]->children[0];
    auto* bar = ElementAs<SpriteElement>(bar_header);
    ASSERT_EQ(bar->header.bitmap_id, 4864);
    ASSERT_EQ(attitude->mouse_areas[2].cursor, kCursorUpArrow);
    const MouseHandler right = attitude->mouse_areas[2].action.handler;

    std::vector<double> drawn = {bar->y_callback(bar_header) * bar->y_scale};
    for (int click = 0; click < 9; ++click) {
        const MousePoint point{140, 240};
        EXPECT_EQ(right(&point, kMouseLeftRepeat), 0u);
        drawn.push_back(bar->y_callback(bar_header) * bar->y_scale);
    }
    EXPECT_EQ(drawn, (std::vector<double>{-15, -18, -21, -24, -27, -30, -33, -36, -39, -33}));
}

}  // namespace
