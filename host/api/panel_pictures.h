// The pictures of the host's windows, for the control API's render and display commands and the
// live panel. Each module's bitmaps are decoded once, on first use; each instance keeps its display
// list (window pixels, scale 1) between refreshes, and a revision that grows whenever its list
// changes, so a front end sends only what changed.
#pragma once

#include <cstdint>
#include <map>
#include <memory>
#include <string>
#include <vector>

#include <nlohmann/json.hpp>

#include "host.h"
#include "render.h"

namespace host {

// What a picture is drawn from, taken on the host thread so that another thread may draw it: copies
// of the element states. The records and decoded bitmaps are not copied: the modules must stay
// loaded until it is drawn. Not copyable (the inputs' spans point into `states`); moving keeps
// them.
struct PictureInputs {
    PictureInputs() = default;
    PictureInputs(PictureInputs&&) = default;
    PictureInputs& operator=(PictureInputs&&) = default;

    std::vector<std::vector<ElementState>> states;
    std::vector<render::InstanceInput> inputs;
    render::WindowLayout layout;  // a window's
    bool instance = false;        // one instance alone, at `scale`
    double scale = 1.0;
    // The picture's size as far as the host knows it before drawing, to refuse costly ones.
    int64_t width = 0, height = 0, pixels = 0;
};

// Draws taken inputs, on any thread.
bool DrawPicture(const PictureInputs& picture, render::Image& out, std::string* error);

class PanelPictures {
public:
    explicit PanelPictures(Host& host) : host_(host) {}

    struct Entry {
        render::DisplayList list;  // empty while the instance is not installed
        render::DisplayList next;
        uint64_t revision = 0;
        // What `list` was built from: an instance whose drawn states, records and placement are
        // as they were keeps its list without building it again.
        bool built = false;
        const GaugeInstance* instance = nullptr;
        bool drawn = false;  // installed with a root bitmap
        const GaugeHeader* gauge = nullptr;
        const render::ModuleBitmaps* bitmaps = nullptr;
        render::Rect placement;
        std::vector<uint64_t> key;  // render::AppendBuildKey's
    };

    // The decoded bitmaps of a module (a bad picture is left out; the rest are kept).
    const render::ModuleBitmaps& Bitmaps(const LoadedModule& module);

    // Decoded bitmaps kept beyond one host, by the bitmap table they were decoded from (its
    // address). For a process that starts one host after another on modules that it keeps loaded
    // all along (the fuzz targets): decoding a module's bitmaps costs far more than the rest of a
    // small host's life. Modules unloaded and loaded again may land at the same address with
    // other bitmaps, so only such a process may share.
    using SharedBitmaps =
        std::map<const BitmapResource*, std::shared_ptr<const render::ModuleBitmaps>>;
    void ShareBitmaps(std::shared_ptr<SharedBitmaps> shared) { shared_ = std::move(shared); }
    // Rebuilds the list of every instance whose picture may have changed; entries run parallel to
    // Host::instances().
    void Refresh();
    const std::vector<Entry>& entries() const { return entries_; }

    // What a picture of a window (its installed instances over the panel's background) or of an
    // instance alone is drawn from. False with a message for an unknown window or an instance that
    // is not installed.
    bool TakeWindow(uint32_t window, double scale, PictureInputs& out, std::string* error);
    bool TakeInstance(const GaugeInstance& instance, double scale, PictureInputs& out,
                      std::string* error);

    // One-shot Cairo pictures, taken and drawn at once. False with a message for an unknown window
    // or a bad scale.
    bool RenderWindow(uint32_t window, double scale, render::Image& out, std::string* error);
    bool RenderInstance(const GaugeInstance& instance, double scale, render::Image& out,
                        std::string* error);

    // A display list as JSON: {"clip": [x, y, w, h], "commands": [...], "missing_bitmaps": [...]}.
    static nlohmann::json ListJson(const render::DisplayList& list);

private:
    bool Input(const GaugeInstance& instance, render::InstanceInput& input);
    Host& host_;
    std::map<const LoadedModule*, std::shared_ptr<const render::ModuleBitmaps>> bitmaps_;
    std::shared_ptr<SharedBitmaps> shared_;
    std::vector<Entry> entries_;
    std::vector<uint64_t> key_;  // this refresh's build key, compared with an entry's
};

}  // namespace host
