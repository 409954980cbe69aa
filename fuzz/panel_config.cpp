// The panel configuration: the input is a configuration file. One that parses is then started as
// `panelhost --config` would start it, with the build's two modules: its windows shown, its gauges
// installed and updated, the help texts hovered, the windows and instances listed as the console
// and the page list them, and pictures asked of each huge window and instance (a side of 2^31
// pixels is allowed) at the smallest and the largest scale: drawn when they are small, else
// refused.
#include <cstdint>
#include <memory>
#include <string>
#include <vector>

#include "control_api.h"
#include "fuzz_support.h"
#include "panel_config.h"

namespace {

// Larger panels parse the same way; starting them would only slow the run.
constexpr size_t kMaxStartedGauges = 64;
constexpr size_t kMaxStartedWindows = 16;
// Pictures are asked of windows and instances this large only.
constexpr int64_t kHugeSide = 65536;
constexpr double kMaxPixels = 64 * 64;  // drawn

bool Huge(int64_t width, int64_t height) { return width >= kHugeSide || height >= kHugeSide; }

// The modules' decoded bitmaps, from the first picture of the run on: decoding them for every new
// host was most of the run once the corpus held configurations with pictures.
std::shared_ptr<host::PanelPictures::SharedBitmaps> bitmaps;

}  // namespace

extern "C" int LLVMFuzzerInitialize(int*, char***) {
    fuzz::SetUpProcess();  // the modules stay loaded: their bitmap tables keep their addresses
    bitmaps = std::make_shared<host::PanelPictures::SharedBitmaps>();
    return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    const std::string_view text(reinterpret_cast<const char*>(data), size);
    host::PanelConfig config;
    std::string error;
    if (!host::ParsePanelConfig(text, "fuzz.cfg", &config, &error)) return 0;
    if (config.gauges.size() > kMaxStartedGauges || config.windows.size() > kMaxStartedWindows)
        return 0;

    host::ScratchFolder root;
    if (!root.Make("panelhost-fuzz")) std::abort();
    auto host = host::StartHost(fuzz::DefaultLaunch(root.path()), &config, &error);
    if (!host) return 0;
    host->Update();
    for (const auto& instance : host->instances())
        if (instance->installed) host->Hover(*instance, instance->width / 2, instance->height / 2);
    host::ControlApi api(*host);
    api.pictures().ShareBitmaps(bitmaps);
    for (const char* line :
         {R"({"cmd":"windows"})", R"({"cmd":"instances"})", R"({"cmd":"status"})"})
        (void)api.HandleLine(line);
    for (const double scale : {0.01, 16.0}) {
        std::vector<nlohmann::json> pictures;
        for (const host::WindowState& w : host->windows())
            if (Huge(w.width, w.height))
                pictures.push_back({{"cmd", "render"}, {"window", w.id}, {"scale", scale}});
        for (const auto& i : host->instances())
            if (Huge(i->placement.width, i->placement.height) || Huge(i->width, i->height))
                pictures.push_back({{"cmd", "render"}, {"instance", i->id}, {"scale", scale}});
        for (const nlohmann::json& picture : pictures)
            if (fuzz::PictureAffordable(*host, picture, kMaxPixels)) (void)api.Handle(picture);
    }
    return 0;
}
