#include "panel_pictures.h"

#include <algorithm>
#include <cmath>
#include <cstdio>

namespace host {

namespace {

using nlohmann::json;

json RectJson(const render::Rect& r) { return {r.x, r.y, r.width, r.height}; }

json AffineJson(const render::Affine& a) { return {a.xx, a.yx, a.xy, a.yy, a.x0, a.y0}; }

// A picture's side in pixels, and its pixel count. Sizes that no picture could be drawn at (a
// window of 2^31 pixels at scale 16, a NaN) are held at a bound far beyond every limit, so that the
// limit's check sees them and nothing overflows on the way.
int64_t Side(double pixels) {
    constexpr double kFar = 1e12;
    return pixels > kFar ? static_cast<int64_t>(kFar)
           : pixels > 0  ? static_cast<int64_t>(std::ceil(pixels))
                         : 0;
}

int64_t PixelCount(int64_t width, int64_t height) {
    if (width <= 0 || height <= 0) return 0;
    return height > INT64_MAX / width ? INT64_MAX : width * height;
}

std::string Rgb(uint32_t rgb) {
    char s[8];
    std::snprintf(s, sizeof s, "#%06x", static_cast<unsigned>(rgb & 0xFFFFFF));
    return s;
}

}  // namespace

const render::ModuleBitmaps& PanelPictures::Bitmaps(const LoadedModule& module) {
    auto& slot = bitmaps_[&module];
    if (slot) return *slot;
    const BitmapResource* table = module.bitmaps().entries;
    if (shared_) {
        if (const auto it = shared_->find(table); it != shared_->end()) return *(slot = it->second);
    }
    auto decoded = std::make_shared<render::ModuleBitmaps>();
    std::string error;
    decoded->Load(module.bitmaps(), &error);  // a picture that does not decode is left out
    slot = decoded;
    if (shared_) (*shared_)[table] = slot;
    return *slot;
}

bool PanelPictures::Input(const GaugeInstance& instance, render::InstanceInput& input) {
    // A hidden window's gauges stay installed (Host::SetWindowShown) but are not drawn.
    if (!host_.Visible(instance) || instance.header == nullptr || instance.module == nullptr)
        return false;
    const Placement& p = instance.placement;
    input = {.gauge = instance.header,
             .states = instance.states,
             .bitmaps = &Bitmaps(*instance.module),
             .placement = {double(p.x), double(p.y), double(p.width), double(p.height)}};
    return true;
}

namespace {

bool SameInput(const render::InstanceInput& in, const PanelPictures::Entry& e) {
    return in.gauge == e.gauge && in.bitmaps == e.bitmaps && in.placement.x == e.placement.x &&
           in.placement.y == e.placement.y && in.placement.width == e.placement.width &&
           in.placement.height == e.placement.height;
}

}  // namespace

// Building a list and comparing it with the last was most of the live panel's work between two
// updates, while most instances (switches, lamps, a gauge at rest, texts that keep their words)
// show the same as before.
void PanelPictures::Refresh() {
    const auto& instances = host_.instances();
    if (entries_.size() != instances.size()) entries_.resize(instances.size());
    for (size_t i = 0; i < instances.size(); ++i) {
        Entry& e = entries_[i];
        render::InstanceInput in;
        int root_w = 0, root_h = 0;
        const bool drawn =
            Input(*instances[i], in) && render::RootSize(*in.gauge, *in.bitmaps, root_w, root_h);
        key_.clear();
        if (drawn) render::AppendBuildKey(*in.gauge, in.states, key_);
        if (e.built && e.instance == instances[i].get() && e.drawn == drawn &&
            (!drawn || (SameInput(in, e) && key_ == e.key)))
            continue;
        e.next.Clear();
        if (drawn) {
            const render::Affine to_window =
                render::PlacementTransform(in.placement.x, in.placement.y, in.placement.width,
                                           in.placement.height, root_w, root_h, 1.0);
            render::BuildDisplayList(*in.gauge, in.states, to_window, *in.bitmaps, e.next);
        }
        if (!(e.next == e.list)) {
            std::swap(e.next, e.list);
            ++e.revision;
        }
        e.built = true;
        e.instance = instances[i].get();
        e.drawn = drawn;
        e.gauge = in.gauge;
        e.bitmaps = in.bitmaps;
        e.placement = in.placement;
        e.key.swap(key_);
    }
}

bool PanelPictures::TakeWindow(uint32_t window, double scale, PictureInputs& out,
                               std::string* error) {
    const WindowState* w = host_.FindWindow(window);
    if (w == nullptr) {
        *error = "no window " + std::to_string(window);
        return false;
    }
    // Its gauges are not drawn while it is hidden (they may not even be installed yet): a picture
    // of it would be blank, and a blank picture is no answer.
    if (!w->shown) {
        *error = "window " + std::to_string(window) + " is hidden (show it first: {\"cmd\": " +
                 "\"window\", \"id\": " + std::to_string(window) + ", \"shown\": true})";
        return false;
    }
    for (const auto& instance : host_.instances()) {
        render::InstanceInput in;
        if (instance->placement.window == window && Input(*instance, in)) {
            out.states.emplace_back(in.states.begin(), in.states.end());
            out.inputs.push_back(in);
        }
    }
    out.layout = {.width = w->width, .height = w->height, .scale = scale};
    out.instance = false;
    out.scale = scale;
    out.width = Side(static_cast<double>(w->width) * scale);
    out.height = Side(static_cast<double>(w->height) * scale);
    // The copies are all in place now: the spans may point at them.
    for (size_t i = 0; i < out.inputs.size(); ++i) out.inputs[i].states = out.states[i];
    out.pixels = PixelCount(out.width, out.height);
    return true;
}

bool PanelPictures::TakeInstance(const GaugeInstance& instance, double scale, PictureInputs& out,
                                 std::string* error) {
    render::InstanceInput in;
    if (!Input(instance, in)) {
        *error =
            "\"" + instance.id + "\" is " +
            (instance.installed ? "in hidden window " + std::to_string(instance.placement.window)
                                : std::string("not installed"));
        return false;
    }
    out.states.emplace_back(in.states.begin(), in.states.end());
    in.states = out.states.back();
    out.inputs.push_back(in);
    out.instance = true;
    out.scale = scale;
    const double width = instance.placement.width > 0 ? instance.placement.width : instance.width;
    const double height =
        instance.placement.height > 0 ? instance.placement.height : instance.height;
    out.width = Side(width * scale);
    out.height = Side(height * scale);
    out.pixels = PixelCount(out.width, out.height);
    return true;
}

bool PanelPictures::RenderWindow(uint32_t window, double scale, render::Image& out,
                                 std::string* error) {
    PictureInputs picture;
    return TakeWindow(window, scale, picture, error) && DrawPicture(picture, out, error);
}

bool PanelPictures::RenderInstance(const GaugeInstance& instance, double scale, render::Image& out,
                                   std::string* error) {
    PictureInputs picture;
    return TakeInstance(instance, scale, picture, error) && DrawPicture(picture, out, error);
}

bool DrawPicture(const PictureInputs& picture, render::Image& out, std::string* error) {
    if (picture.instance)
        return !picture.inputs.empty() &&
               render::RenderInstance(picture.inputs.front(), picture.scale, out, error);
    return render::RenderWindow(picture.inputs, picture.layout, out, error);
}

// Each object is filled a member at a time: an initializer list of pairs builds every pair as an
// array first and copies it into the object, which was most of the time of writing a list.
json PanelPictures::ListJson(const render::DisplayList& list) {
    json commands = json::array();
    commands.get_ref<json::array_t&>().reserve(list.commands.size());
    for (const render::DrawCommand& c : list.commands) {
        json& j = commands.emplace_back(json::value_t::object);
        if (c.kind == render::CommandKind::kBitmap) {
            const render::BitmapDraw& b = c.bitmap;
            j["kind"] = "bitmap";
            j["element"] = c.element;
            j["bitmap"] = b.bitmap_id;
            j["transform"] = AffineJson(b.transform);
            j["color_key"] = b.color_key;
            j["smooth"] = b.smooth;
            if (b.companion != nullptr) {
                j["companion"] = b.companion_id;
                j["companion_transform"] = AffineJson(b.companion_transform);
            }
        } else {
            const render::TextDraw& t = c.text;
            j["kind"] = "text";
            j["element"] = c.element;
            j["box"] = RectJson(t.box);
            j["text"] = t.text;
            j["font"] = t.font_face;
            j["weight"] = t.font_weight;
            j["fore"] = Rgb(t.fore_rgb);
            j["back"] = Rgb(t.back_rgb);
            j["format_flags"] = t.format_flags;
            j["size"] = t.font_size;
            j["origin"] = {t.origin.x, t.origin.y};
        }
    }
    json answer = json::object();
    answer["clip"] = RectJson(list.clip);
    answer["commands"] = std::move(commands);
    answer["missing_bitmaps"] = list.missing_bitmaps;
    return answer;
}

}  // namespace host
