/*
 * Builds the host's JSON answers from its live tables, and reads and writes JSON text. ParseJson
 * first scans the raw text for nesting depth, then parses with a SAX reader that records the first
 * error instead of throwing; JsonText and OrderedJsonText write text that tolerates bytes that are
 * not UTF-8. The builders each read the Host (its instances, windows, source, failures) or a
 * constant table (kControls, kFailures, kTokens) and return a fresh array or object. PanelMetaJson
 * combines several of them into one object, and FailuresJson walks every instance's element
 * failure records to list what each failure does.
 */
#include "host_json.h"

#include <algorithm>
#include <cmath>

#include "flightgear_link.h"
#include "inspect.h"
#include "pilot_controls.h"
#include "recording.h"

namespace host {

using nlohmann::json;

std::string JsonText(const json& value, int indent) {
    return value.dump(indent, ' ', false, json::error_handler_t::replace);
}

std::string OrderedJsonText(const nlohmann::ordered_json& value, int indent) {
    return value.dump(indent, ' ', false, json::error_handler_t::replace);
}

namespace {

// How deep a command may nest arrays and objects. No command needs more than a few levels; a
// thousand-deep value would cost a recursive walk (a copy, a dump) as deep again on the stack.
constexpr int kMaxDepth = 64;

// The deepest nesting of the text's arrays and objects, outside strings, stopping past the limit.
int Depth(std::string_view text) {
    // Only brackets outside strings count. For example, {"a":"[[["} gives 1, and [[1],[2]] goes 1,
    // 2, 1, 2, 1, 0 for a deepest of 2.
    int depth = 0, deepest = 0;
    bool in_string = false, escaped = false;
    for (const char c : text) {
        if (in_string) {
            // A backslash makes the next character plain, so an escaped quote such as \" does not
            // end the string.
            if (escaped)
                escaped = false;
            else if (c == '\\')
                escaped = true;
            else if (c == '"')
                in_string = false;
        } else if (c == '"') {
            in_string = true;
        } else if (c == '[' || c == '{') {
            deepest = std::max(deepest, ++depth);
            // Once past the limit the scan stops early, because the caller only needs to know the
            // text is too deep, not how deep it is.
            if (deepest > kMaxDepth) break;
        } else if (c == ']' || c == '}') {
            --depth;
        }
    }
    return deepest;
}

// The DOM reader of json::parse, which keeps the message of the first error rather than throw it.
// Most text that is not JSON comes from outside (a console line, a request body), and throwing
// and unwinding for each was a good part of reading it.
class DomReader : public nlohmann::detail::json_sax_dom_parser<json> {
public:
    // The false turns off exceptions, so a syntax error marks the reader errored and stops the
    // parse instead of unwinding.
    explicit DomReader(json& result) : json_sax_dom_parser(result, false) {}

    template <class Exception>
    bool parse_error(std::size_t position, const std::string& last_token, const Exception& e) {
        // Only the first error's message is kept; any later call leaves it unchanged.
        if (message.empty()) message = e.what();
        // The base class marks the reader errored and returns false, which ends sax_parse.
        return json_sax_dom_parser::parse_error(position, last_token, e);
    }

    std::string message;
};

// The message as UTF-8: it quotes the bytes last read, which may be the very bytes that are not
// UTF-8. Written as a JSON string and read back, they become U+FFFD; ASCII reads back the same.
std::string Utf8Message(std::string message) {
    // A message that is all ASCII is already valid UTF-8 and is returned without the round trip.
    if (std::all_of(message.begin(), message.end(),
                    [](char c) { return static_cast<unsigned char>(c) < 0x80; }))
        return message;
    // Writing the message as a JSON string turns invalid bytes into U+FFFD, and parsing that text
    // back yields a string that is valid UTF-8.
    return json::parse(JsonText(json(std::move(message)))).get<std::string>();
}

}  // namespace

std::optional<json> ParseJson(std::string_view text, std::string* error) {
    // The depth is checked before parsing, so an over-deep value is never built and never needs a
    // deep recursive copy or destruction.
    if (Depth(text) > kMaxDepth) {
        *error = "not JSON this host takes: arrays and objects nested deeper than " +
                 std::to_string(kMaxDepth) + " levels";
        return std::nullopt;
    }
    // The errors are parse_error, and out_of_range for a number a double cannot hold.
    json result;
    DomReader reader(result);
    // Success needs both: sax_parse reaching the end and the reader having seen no error.
    if (json::sax_parse(text, &reader) && !reader.is_errored()) return result;
    *error = Utf8Message("not JSON: " + reader.message);
    return std::nullopt;
}

json ControlsJson(const Host& host) {
    const FlightSource& source = host.source();
    json list = json::array();
    // Entries come in kControls order, and each is skipped when the running source does not take
    // that control.
    for (const ControlInfo& c : kControls) {
        if (!source.TakesControl(c)) continue;  // FlightGear's stick, a recording's anything
        // A token of 0 means the control has no token, and it is written as null.
        list.push_back({{"name", c.name},
                        {"token", c.token != 0 ? json(c.token) : json(nullptr)},
                        {"min", c.min},
                        {"max", c.max},
                        {"notches", c.notches},
                        {"takes_over", c.takes_over},
                        {"help", c.help}});
    }
    return list;
}

json PanelControlsJson(const Host& host) {
    json controls = json::object();
    // Unlike ControlsJson, this does not ask the source; every control with a nonzero token is
    // keyed by its name.
    for (const ControlInfo& c : kControls)
        if (c.token != 0) controls[std::string(c.name)] = ControlOnPanel(c, host.tokens());
    return controls;
}

json FailuresJson(const Host& host) {
    json all = json::array();
    // One entry per failure in kFailures, active or not, with its effects gathered from every
    // instance.
    for (const FailureInfo& f : kFailures) {
        std::vector<std::string> effects;
        for (const auto& instance : host.instances()) {
            for (const ElementState& st : instance->states) {
                // A state with no element contributes no records.
                const FailureRecord* records =
                    st.element != nullptr ? st.element->failures : nullptr;
                // A record list ends at the first zero key or after kMaxFailureRecords entries,
                // whichever comes first.
                for (size_t i = 0;
                     records != nullptr && i < kMaxFailureRecords && records[i].key != 0; ++i) {
                    if (records[i].key != f.key) continue;
                    // Only the freeze, zero and hide actions have a wording; records with any
                    // other action are skipped below.
                    const char* what = records[i].action == kFailFreeze ? "freezes"
                                       : records[i].action == kFailZero ? "drops to zero"
                                       : records[i].action == kFailHide ? "goes blank"
                                                                        : nullptr;
                    if (what == nullptr) continue;
                    // Effects are deduplicated by text. For example, two needles of instance
                    // "Attitude" that both freeze on this key give one line, "Attitude freezes".
                    std::string effect = instance->id + " " + what;
                    if (std::find(effects.begin(), effects.end(), effect) == effects.end())
                        effects.push_back(std::move(effect));
                }
            }
        }
        // The source's own effect, when it has one, comes after the gauge effects and is not
        // deduplicated.
        if (std::string s = host.source().FailureEffect(f.key); !s.empty())
            effects.push_back(std::move(s));
        all.push_back({{"key", f.key},
                       {"name", f.name},
                       {"active", host.failures().Active(f.key)},
                       {"effects", effects}});
    }
    return all;
}

json PanelMetaJson(const Host& host) {
    // Each table is rebuilt on every call from the host's current state.
    return {{"windows", WindowsJson(host)},
            {"instances", InstancesJson(host)},
            {"tokens", TokensJson()},
            {"controls", ControlsJson(host)},
            {"updates_per_second", kUpdatesPerSecond},
            {"failures", FailuresJson(host)}};
}

json InstancesJson(const Host& host) {
    json list = json::array();
    for (const auto& i : host.instances()) {
        const Placement& p = i->placement;
        // The window appears both at the top level and inside "placement". When the gauge has no
        // header, "size_mm" is null and "available" is false.
        list.push_back(
            {{"id", i->id},
             {"module", i->module_name},
             {"gauge", i->gauge_name},
             {"window", p.window},
             {"placement",
              {{"window", p.window},
               {"x", p.x},
               {"y", p.y},
               {"width", p.width},
               {"height", p.height}}},
             {"size", {i->width, i->height}},
             {"size_mm", i->header != nullptr ? json(i->header->default_size_mm) : json(nullptr)},
             {"installed", i->installed},
             {"shown", host.Visible(*i)},
             {"available", i->header != nullptr}});
    }
    return list;
}

json WindowsJson(const Host& host) {
    json list = json::array();
    for (const WindowState& w : host.windows())
        list.push_back({{"id", w.id},
                        {"title", w.title},
                        {"width", w.width},
                        {"height", w.height},
                        {"shown", w.shown}});
    return list;
}

json TokensJson() {
    json list = json::array();
    for (const TokenInfo& t : kTokens)
        list.push_back({{"token", t.token}, {"name", t.name}, {"unit", t.unit}, {"bcd", t.bcd}});
    return list;
}

json InstanceStateJson(const GaugeInstance& instance) {
    json elements = json::array();
    for (const ElementState& st : instance.states) {
        const ElementHeader* e = st.element;
        // Expects every state to have a non-null element, since the element's kind is read
        // directly.
        json j = {{"kind", ElementKindName(e->kind)},
                  {"parent", st.parent},
                  {"bitmap", e->bitmap_id},
                  {"value", st.value},
                  {"visible", st.visible},
                  {"frozen", st.frozen}};
        // Only the kind-specific fields listed here are added; static images and unknown kinds get
        // the common fields alone.
        switch (e->kind) {
            case kNeedle:
                // Angles are normalised for output: -90 becomes 270, and 725 becomes 5.
                j["angle"] = NormalizeDegrees(st.angle);
                j["target_angle"] = NormalizeDegrees(st.target_angle);
                break;
            case kString:
                j["text"] = st.text;
                break;
            case kIcon:
                j["index"] = st.index;
                break;
            case kSlider:
                j["value_y"] = st.value_y;
                j["shift"] = {st.shift_x, st.shift_y};
                break;
            case kMovingImage:
                j["value_y"] = st.value_y;
                j["strip"] = {st.strip_x, st.strip_y};
                break;
            case kSprite:
                j["value_y"] = st.value_y;
                j["value_rotation"] = st.value_rotation;
                j["shift"] = {st.shift_x, st.shift_y};
                j["rotation"] = st.rotation;
                break;
            default:
                break;
        }
        elements.push_back(std::move(j));
    }
    return elements;
}

double NormalizeDegrees(double angle) {
    // fmod keeps the sign of its input, so -90 stays -90 here and needs the correction below.
    double a = std::fmod(angle, 360.0);
    if (a < 0) a += 360.0;
    // A tiny negative value such as -1e-20 plus 360 rounds to exactly 360.0, so it is reset to 0
    // to keep the range half-open.
    if (a >= 360.0) a = 0;
    return a;
}

json SourceJson(const Host& host) {
    const FlightSource& source = host.source();
    const SourceStatus s = source.Status();
    // "recording" is true only while a recorder exists and has reported no error.
    json j = {{"kind", s.kind},
              {"live", s.live},
              {"packets", s.packets},
              {"dropped", s.dropped},
              {"packets_per_second", s.packets_per_second},
              {"recording", host.recorder() != nullptr && host.recorder()->error().empty()}};
    // A recording that stopped (a full disk) says so, rather than seeming to go on.
    if (host.recorder() != nullptr && !host.recorder()->error().empty())
        j["recording_error"] = host.recorder()->error();
    // These are two independent casts; the extra fields appear only for the FlightGear link or for
    // a replay, and any other source gives just the common fields.
    if (const auto* link = dynamic_cast<const FlightGearLink*>(&source)) {
        j["sender"] = link->Sender();
        j["foreign"] = link->foreign_datagrams();
        j["in_port"] = link->in_port();
        j["control_lines"] = link->control_lines();
        j["kept_controls"] = link->kept_controls();
    }
    if (const auto* replay = dynamic_cast<const ReplaySource*>(&source)) {
        j["position"] = replay->position();
        j["duration"] = replay->duration();
        j["playing"] = replay->playing();
        j["speed"] = replay->speed();
    }
    return j;
}

}  // namespace host
