/*
 * Turns the host's state after each update into one server-sent event line that every viewer
 * shares. Encode compares the window and instance layout with the last call, sends whole display
 * lists when that layout or a list's structure changed, and otherwise writes only the changed
 * commands as compact number arrays. It also sends the status fields that changed since the last
 * status. Snapshot rebuilds everything from the same remembered state for a new viewer, so it only
 * reflects what the last Encode saw.
 */
#include "update_encoder.h"

#include <charconv>
#include <cmath>
#include <cstdint>
#include <cstring>

#include "host_json.h"

namespace web {

namespace {

using nlohmann::json;

// A number rounded to `decimals`, without trailing zeros: "12", "-3.5", "0.125". std::to_chars
// writes what "%.*f" would, several times faster than snprintf, which was a third of the work of
// encoding an update.
void AppendNumber(std::string& out, double v, int decimals) {
    if (!std::isfinite(v)) v = 0;  // display lists hold finite numbers; JSON has no NaN
    char text[48];
    // One place short, as snprintf's bound left room for its terminating zero.
    const auto [end, error] =
        std::to_chars(text, text + sizeof text - 1, v, std::chars_format::fixed, decimals);
    // Example: 12.5 with 3 places is written "12.500" and trimmed to "12.5"; -0.0001 becomes
    // "-0.000", then "-0." and "-0", which the check below turns into "0".
    int n = static_cast<int>(end - text);
    if (error != std::errc() || n <= 0) {
        out += '0';
        return;
    }
    while (n > 1 && text[n - 1] == '0') --n;
    if (text[n - 1] == '.') --n;
    if (n == 2 && text[0] == '-' && text[1] == '0') {  // "-0"
        out += '0';
        return;
    }
    out.append(text, static_cast<size_t>(n));
}

// Sub-pixel places: a thousandth of a pixel and a ten-thousandth of a degree are far below what
// either rasteriser can show.
constexpr int kPixelDecimals = 3;
constexpr int kAngleDecimals = 4;
constexpr int kLinearDecimals = 6;
constexpr double kPi = 3.14159265358979323846;

// Whether two commands differ only in what a delta can carry (transform, picture, text).
bool SameShape(const render::DrawCommand& a, const render::DrawCommand& b) {
    if (a.kind != b.kind || a.element != b.element) return false;
    if (a.kind == render::CommandKind::kText) {
        // Copies b's text box and puts a's string into it, so the comparison covers every text
        // field except the string, which a delta can carry.
        render::TextDraw t = b.text;
        std::memcpy(t.text, a.text.text, sizeof t.text);
        return t == a.text;
    }
    const render::BitmapDraw& x = a.bitmap;
    const render::BitmapDraw& y = b.bitmap;
    // The bitmap id and the transform are left out on purpose: BitmapDelta sends changes to those
    // two.
    return x.color_key == y.color_key && x.smooth == y.smooth && x.companion_id == y.companion_id &&
           x.companion == y.companion && x.companion_transform == y.companion_transform;
}

bool SameShape(const render::DisplayList& a, const render::DisplayList& b) {
    if (!(a.clip == b.clip) || a.commands.size() != b.commands.size() ||
        a.missing_bitmaps != b.missing_bitmaps)
        return false;
    for (size_t c = 0; c < a.commands.size(); ++c)
        if (!SameShape(a.commands[c], b.commands[c])) return false;
    return true;
}

// The tolerance is relative to the old scale, so a rotation is still recognised when the values
// are very large or very small.
bool Near(double a, double b, double scale) { return std::fabs(a - b) <= 1e-9 * scale; }

void OpenDelta(std::string& out, size_t i, size_t c) {
    // The first entry opens the outer "d" array, and Encode closes it. Each entry is left open for
    // its caller to finish.
    out += out.empty() ? "[" : ",";
    out += '[';
    out += std::to_string(i);
    out += ',';
    out += std::to_string(c);
}

// The delta entries of one bitmap command whose shape is unchanged.
void BitmapDelta(std::string& out, size_t i, size_t c, const render::BitmapDraw& was,
                 const render::BitmapDraw& now) {
    // A new picture and a moved transform become two separate entries for the same command.
    if (was.bitmap_id != now.bitmap_id) {
        OpenDelta(out, i, c);
        out += ",[" + std::to_string(now.bitmap_id) + "]]";
    }
    const render::Affine& a = was.transform;
    const render::Affine& b = now.transform;
    if (a == b) return;
    OpenDelta(out, i, c);
    out += ',';
    const bool linear_same = a.xx == b.xx && a.yx == b.yx && a.xy == b.xy && a.yy == b.yy;
    const double s = std::hypot(a.xx, a.yx);
    // Counts as a rotation only if the new linear part keeps the old scale s. Example: the
    // identity (s = 1) turned to xx=0, yx=1, xy=-1, yy=0 is sent as [i,c,x0,y0,90]. A zero old
    // scale never counts as a rotation.
    const bool turned = !linear_same && s > 0 && Near(std::hypot(b.xx, b.yx), s, s) &&
                        Near(b.xy, -b.yx, s) && Near(b.yy, b.xx, s);
    if (!linear_same && !turned) {
        for (double v : {b.xx, b.yx, b.xy, b.yy}) {
            AppendNumber(out, v, kLinearDecimals);
            out += ',';
        }
    }
    AppendNumber(out, b.x0, kPixelDecimals);
    out += ',';
    AppendNumber(out, b.y0, kPixelDecimals);
    if (turned) {
        out += ',';
        AppendNumber(out, std::atan2(b.yx, b.xx) * 180.0 / kPi, kAngleDecimals);
    }
    out += ']';
}

}  // namespace

bool UpdateEncoder::MetaChanged(const host::Host& host) {
    key_next_.clear();
    for (const host::WindowState& w : host.windows()) {
        key_next_.push_back(w.id);
        key_next_.push_back(w.width);
        key_next_.push_back(w.height);
        key_next_.push_back(w.shown);
        // The title goes into the key only by its length, so a change of title that keeps the
        // length does not refresh the metadata.
        key_next_.push_back(static_cast<int64_t>(w.title.size()));
    }
    for (const auto& in : host.instances()) {
        const host::Placement& p = in->placement;
        for (int64_t v : {int64_t{p.window}, int64_t{p.x}, int64_t{p.y}, int64_t{p.width},
                          int64_t{p.height}, int64_t{in->width}, int64_t{in->height},
                          int64_t{in->installed}, int64_t{in->header != nullptr}})
            key_next_.push_back(v);
        // The instance's address is in the key, so replacing an instance with an identical one
        // still counts as a change.
        key_next_.push_back(static_cast<int64_t>(reinterpret_cast<intptr_t>(in.get())));
    }
    // Metadata that is still empty forces true, so the first call always sends meta. The swap
    // keeps both vectors' storage for the next call.
    if (key_next_ == meta_key_ && !meta_.empty()) return false;
    meta_key_.swap(key_next_);
    return true;
}

json UpdateEncoder::ListJson(const Sent& sent) const {
    json j = host::PanelPictures::ListJson(sent.list);
    j["id"] = sent.id;
    j["window"] = sent.window;
    j["revision"] = sent.revision;
    return j;
}

void UpdateEncoder::ListChange(size_t i, const render::DisplayList& now, std::string& deltas,
                               json& lists) {
    Sent& s = sent_[i];
    // A change of structure cannot go as numbers, so the whole list is sent and becomes the new
    // reference.
    if (!SameShape(s.list, now)) {
        s.list = now;
        lists.push_back(ListJson(s));
        return;
    }
    for (size_t c = 0; c < now.commands.size(); ++c) {
        const render::DrawCommand& was = s.list.commands[c];
        const render::DrawCommand& cmd = now.commands[c];
        if (was == cmd) continue;
        if (cmd.kind == render::CommandKind::kBitmap) {
            BitmapDelta(deltas, i, c, was.bitmap, cmd.bitmap);
        } else {
            OpenDelta(deltas, i, c);
            deltas += ',';
            deltas += host::JsonText(cmd.text.text);
            deltas += ']';
        }
    }
    s.list = now;  // the same shape: copied into the storage it has
}

void UpdateEncoder::Encode(const host::Host& host, const host::PanelPictures& pictures,
                           const json* status, std::string& event) {
    event.clear();
    const auto& instances = host.instances();
    const auto& entries = pictures.entries();
    const size_t n = std::min(instances.size(), entries.size());
    // MetaChanged is on the left so it runs on every call and keeps meta_key_ current, even when
    // the count alone already forces meta.
    const bool meta = MetaChanged(host) || sent_.size() != n;
    if (meta) {
        meta_ = host::JsonText(host::PanelMetaJson(host));
        sent_.resize(n);
    }
    std::string deltas;
    json lists = json::array();
    for (size_t i = 0; i < n; ++i) {
        Sent& s = sent_[i];
        if (meta) {
            // Indices may mean other instances now: every list goes whole.
            s.id = instances[i]->id;
            s.window = instances[i]->placement.window;
            s.revision = entries[i].revision;
            s.list = entries[i].list;
            lists.push_back(ListJson(s));
            continue;
        }
        // An unchanged revision means the list was not redrawn, so no comparison is needed.
        if (s.revision == entries[i].revision) continue;
        s.revision = entries[i].revision;
        ListChange(i, entries[i].list, deltas, lists);
    }
    json status_changes = json::object();
    if (status != nullptr) {
        if (!status_.is_object()) status_ = json::object();
        for (const auto& [key, value] : status->items()) {
            auto at = status_.find(key);
            // Only keys that are new or have a different value are sent. A key missing from a
            // later status is neither sent nor removed.
            if (at == status_.end() || *at != value) {
                status_changes[key] = value;
                status_[key] = value;
            }
        }
    }
    if (!meta && lists.empty() && deltas.empty() && status_changes.empty()) {
        // With kQuietUpdates at 8, seven silent calls return an empty string and the eighth sends
        // "{}".
        if (++quiet_ < kQuietUpdates) return;
        event = "data: {}\n\n";
        quiet_ = 0;
        return;
    }
    quiet_ = 0;
    event = "data: {";
    auto member = [&](const char* name) {
        // "data: {" is 7 characters, so anything longer already holds a member and needs a comma.
        if (event.size() > 7) event += ',';
        event += '"';
        event += name;
        event += "\":";
    };
    if (meta) {
        member("meta");
        event += meta_;
    }
    if (!lists.empty()) {
        member("lists");
        event += host::JsonText(lists);
    }
    if (!deltas.empty()) {
        member("d");
        event += deltas;
        event += ']';
    }
    if (!status_changes.empty()) {
        member("status");
        event += host::JsonText(status_changes);
    }
    event += "}\n\n";
}

void UpdateEncoder::Snapshot(std::string& event) const {
    json lists = json::array();
    for (const Sent& s : sent_) lists.push_back(ListJson(s));
    event = "data: {\"meta\":";
    // Before the first Encode there is no metadata, so the snapshot sends null for it.
    event += meta_.empty() ? "null" : meta_;
    event += ",\"lists\":";
    event += host::JsonText(lists);
    event += ",\"status\":";
    event += host::JsonText(status_.is_object() ? status_ : json::object());
    event += "}\n\n";
}

}  // namespace web
