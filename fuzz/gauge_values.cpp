// Every gauge callback and mouse handler of both modules, driven through the host's runtime with
// wild host values: the input is a little program of token writes (NaN, infinities, values beyond
// 32 and 64 bits), presses, holds, releases and hovers on the gauges' mouse areas, failures,
// windows shown and hidden, gauges killed and installed again, and updates. The model is paused so
// that the values stay as written. After the program, the display lists are built from what the
// runtime left, and the JSON of those that changed is written, as the live panel sends them.
#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <iterator>
#include <memory>
#include <optional>
#include <vector>

#include "fuzz_support.h"
#include "panel_config.h"
#include "panel_pictures.h"
#include "simulation.h"
#include "tokens.h"

namespace {

// The simulator's failure keys (docs/host.md), and one that no gauge knows.
constexpr uint32_t kFailureKeys[] = {2, 3, 4, 6, 7, 8, 9, 10, 12, 18, 19, 20, 21, 63};

host::GaugeInstance& AnyInstance(host::Host& host, fuzz::Bytes& in) {
    const auto& all = host.instances();
    return *all[in.Below(static_cast<uint32_t>(all.size()))];
}

// A point in a mouse area of the instance (children mostly), or anywhere at all.
void PickPoint(const host::GaugeInstance& instance, fuzz::Bytes& in, int32_t* x, int32_t* y) {
    const uint8_t how = in.Byte();
    const MouseArea* areas = instance.header != nullptr ? instance.header->mouse_areas : nullptr;
    size_t count = 0;
    while (areas != nullptr && count < 256 && areas[count].kind != kMouseEndList) ++count;
    if (how < 200 && count > 0) {
        const MouseBox& box = areas[in.Below(static_cast<uint32_t>(count))].box;
        const int32_t w = box.width > 0 ? box.width : instance.width;
        const int32_t h = box.height > 0 ? box.height : instance.height;
        *x = box.x + static_cast<int32_t>(in.Below(static_cast<uint32_t>(w > 0 ? w : 1)));
        *y = box.y + static_cast<int32_t>(in.Below(static_cast<uint32_t>(h > 0 ? h : 1)));
        return;
    }
    *x = static_cast<int32_t>(in.U32());
    *y = static_cast<int32_t>(in.U32());
}

void Run(host::Host& host, fuzz::Bytes& in) {
    for (int step = 0; step < 256 && !in.empty(); ++step) {
        switch (in.Byte() % 10) {
            case 0:
            case 1:
            case 2: {  // the most common step: a token gets a value
                const host::TokenInfo& t = host::kTokens[in.Below(std::size(host::kTokens))];
                if (t.bcd)
                    host.tokens().SetBcd(t.token, in.U32());
                else
                    host.tokens().Set(t.token, in.WildDouble());
                break;
            }
            case 3: {
                host::GaugeInstance& instance = AnyInstance(host, in);
                int32_t x = 0, y = 0;
                PickPoint(instance, in, &x, &y);
                host.Press(instance, x, y);
                break;
            }
            case 4:
                host.Release();
                break;
            case 5: {
                host::GaugeInstance& instance = AnyInstance(host, in);
                int32_t x = 0, y = 0;
                PickPoint(instance, in, &x, &y);
                host.Hover(instance, x, y);
                break;
            }
            case 6:
                host.SetFailure(kFailureKeys[in.Below(std::size(kFailureKeys))], in.Byte() & 1);
                break;
            case 7: {
                std::string error;
                host.SetWindowShown(
                    in.Byte() & 1 ? host::kFlightComputerWindow : host::kMainPanelWindow,
                    in.Byte() & 1, &error);
                break;
            }
            case 8: {
                host::GaugeInstance& instance = AnyInstance(host, in);
                std::string error;
                if (instance.installed)
                    host.Kill(instance);
                else
                    host.Install(instance, &error);
                break;
            }
            default:
                for (int n = in.Byte() % 8 + 1; n > 0; --n) host.Update();
                break;
        }
    }
}

// Made once, gone at exit (the host shut down, its folder removed).
std::unique_ptr<fuzz::FuzzHost> fuzz_host;
std::unique_ptr<host::PanelPictures> pictures;
// The last few lists of each instance whose JSON was written. Writing every list's JSON for every
// input was most of a run, while most lists are as one of the last few inputs left them (at rest
// after the reset, or as the last input set them) and give the same JSON as then. A list whose
// revision is the one looked at last time is that list again, which is among them: it is not
// compared (comparing each list with the remembered ones was a tenth of a run).
constexpr size_t kRemembered = 4;
struct Written {
    render::DisplayList lists[kRemembered];
    size_t next = 0;
    std::optional<uint64_t> revision;  // of the list looked at last
    bool Seen(const render::DisplayList& list) const {
        return std::find(std::begin(lists), std::end(lists), list) != std::end(lists);
    }
    void Add(const render::DisplayList& list) {
        lists[next] = list;
        next = (next + 1) % kRemembered;
    }
};
std::vector<Written> written;

}  // namespace

// The bitmaps are decoded here, once, rather than in the first input.
extern "C" int LLVMFuzzerInitialize(int*, char***) {
    fuzz::SetUpProcess();
    fuzz_host = std::make_unique<fuzz::FuzzHost>();
    pictures = std::make_unique<host::PanelPictures>(fuzz_host->get());
    // Every input starts with the flight computer's window shown: the reset leaves it so, rather
    // than hide it (killing its gauges) for the input to show it again (installing them).
    std::string error;
    fuzz_host->get().SetWindowShown(host::kFlightComputerWindow, true, &error);
    fuzz_host->KeepWindows();
    pictures->Refresh();
    return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    fuzz_host->Reset();
    host::Host& host = fuzz_host->get();
    host.sim().SetRunning(false);
    fuzz::Bytes in(data, size);
    Run(host, in);
    host.Update();
    pictures->Refresh();
    const auto& entries = pictures->entries();
    written.resize(entries.size());
    for (size_t i = 0; i < entries.size(); ++i) {
        // An empty list (a gauge not drawn) starts remembered, as its JSON is always the same.
        if (written[i].revision == entries[i].revision) continue;
        written[i].revision = entries[i].revision;
        if (written[i].Seen(entries[i].list)) continue;
        written[i].Add(entries[i].list);
        (void)host::PanelPictures::ListJson(entries[i].list)
            .dump(-1, ' ', false, nlohmann::json::error_handler_t::replace);
    }
    return 0;
}
