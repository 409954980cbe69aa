/*
 * Runs the control commands, JSON objects named by their "cmd" field, against a Host and its
 * PanelPictures. Handle finds the name in kCommands, moves a fresh {"ok": true} answer into a
 * CommandCall, runs the entry, and moves the answer back; the entry reads its fields and fills the
 * answer. The field readers throw BadCommand with a message that names the field, and Answered
 * turns that, or any std::exception, into {"ok": false, "error": ...}. A render is split:
 * TakeRender copies its inputs while the host is at hand, and DrawRender draws and encodes them
 * afterwards. HandleLine is Handle applied to one line of JSON text.
 */
#include "control_api.h"

#include <algorithm>
#include <cmath>
#include <filesystem>
#include <fstream>
#include <limits>
#include <optional>
#include <sstream>

#include "base64.h"
#include "host_json.h"
#include "inspect.h"
#include "panel_config.h"
#include "pilot_controls.h"
#include "png_encoder.h"
#include "recording.h"
#include "root_files.h"
#include "simulation.h"

namespace host {

namespace {

using nlohmann::json;

// --- Reading a command's fields -----------------------------------------------------------------

// A bad command: the message names the field and what was expected.
struct BadCommand {
    std::string message;
};

// Every reader and command below reports a bad field through this throw. Answered catches it and
// makes the message the error answer, so nothing after the throw in a command runs.
[[noreturn]] void Bad(const std::string& message) { throw BadCommand{message}; }

// Returns a reference into the command, so it lives only as long as the command object.
const json& Field(const json& c, const char* name) {
    auto it = c.find(name);
    if (it == c.end()) Bad(std::string("missing field \"") + name + "\"");
    return *it;
}

bool Bool(const json& c, const char* name) {
    const json& v = Field(c, name);
    if (!v.is_boolean()) Bad(std::string("field \"") + name + "\" must be true or false");
    return v.get<bool>();
}

std::string String(const json& c, const char* name) {
    const json& v = Field(c, name);
    if (!v.is_string()) Bad(std::string("field \"") + name + "\" must be a string");
    return v.get<std::string>();
}

// An integer within [lo, hi]; numbers with a fraction, NaN or out of range are refused.
int64_t Integer(const json& c, const char* name, int64_t lo, int64_t hi) {
    const json& v = Field(c, name);
    const std::string expected = std::string("field \"") + name + "\" must be an integer from " +
                                 std::to_string(lo) + " to " + std::to_string(hi);
    // The value is checked against hi first. Once u is at most hi it fits in int64_t, so the cast
    // for the lo test is exact; with lo = 1, a value of 0 is refused by that test.
    if (v.is_number_unsigned()) {
        const uint64_t u = v.get<uint64_t>();
        if (u > static_cast<uint64_t>(hi) || static_cast<int64_t>(u) < lo) Bad(expected);
        return static_cast<int64_t>(u);
    }
    if (v.is_number_integer()) {
        const int64_t i = v.get<int64_t>();
        if (i < lo || i > hi) Bad(expected);
        return i;
    }
    // The range test is written negated so that NaN, which fails every comparison, is refused. A
    // whole value such as 3.0 gives 3, while 2.5 is refused by the trunc test.
    if (v.is_number_float()) {
        const double d = v.get<double>();
        if (!(d >= static_cast<double>(lo) && d <= static_cast<double>(hi)) || d != std::trunc(d))
            Bad(expected);
        return static_cast<int64_t>(d);
    }
    // Strings, booleans, null, arrays and objects end here.
    Bad(expected);
}

// A number; the strings "nan", "inf" and "-inf" give the values JSON cannot write.
double Number(const json& c, const char* name) {
    const json& v = Field(c, name);
    // Integer JSON values are converted to double as well, so any JSON number is taken.
    if (v.is_number()) return v.get<double>();
    if (v.is_string()) {
        const std::string s = v.get<std::string>();
        if (s == "nan") return std::numeric_limits<double>::quiet_NaN();
        if (s == "inf") return std::numeric_limits<double>::infinity();
        if (s == "-inf") return -std::numeric_limits<double>::infinity();
    }
    Bad(std::string("field \"") + name + "\" must be a number (or \"nan\", \"inf\", \"-inf\")");
}

uint32_t Token(const json& c) {
    const json& v = Field(c, "token");
    if (v.is_string()) {
        const TokenInfo* info = FindToken(v.get<std::string>());
        if (info == nullptr)
            Bad("field \"token\": no token named \"" + v.get<std::string>() + "\"");
        return info->token;
    }
    // A number is only range checked, from 1 to one below the store's capacity. It need not name a
    // known token, and 0 is never accepted.
    return static_cast<uint32_t>(Integer(c, "token", 1, TokenStore::kCapacity - 1));
}

// "1dd.dd" -> the four BCD digits after the leading 1.
bool ParseFrequency(const std::string& s, uint32_t* bcd) {
    // Example: "123.45" gives the digits 2, 3, 4, 5, shifted in four bits at a time, so *bcd
    // becomes 0x2345. "12345." or "1a3.45" is refused, and *bcd is left as it was.
    if (s.size() != 6 || s[0] != '1' || s[3] != '.') return false;
    const char digits[4] = {s[1], s[2], s[4], s[5]};
    uint32_t v = 0;
    for (char d : digits) {
        if (d < '0' || d > '9') return false;
        v = v << 4 | static_cast<uint32_t>(d - '0');
    }
    *bcd = v;
    return true;
}

std::string FrequencyText(uint32_t bcd) {
    // Works as the inverse of ParseFrequency on the low 16 bits, so 0x2345 gives "123.45". Nibbles
    // above 9 print as A to F, so any stored value gives text; higher bits are not shown.
    std::string s = "1";
    const char* hex = "0123456789ABCDEF";
    s += hex[(bcd >> 12) & 0xF];
    s += hex[(bcd >> 8) & 0xF];
    s += '.';
    s += hex[(bcd >> 4) & 0xF];
    s += hex[bcd & 0xF];
    return s;
}

GaugeInstance& Instance(Host& host, const json& c) {
    const std::string id = String(c, "instance");
    // The instance is looked up by id whether or not it is installed; InstalledInstance adds that
    // check.
    GaugeInstance* instance = host.FindInstance(id);
    if (instance == nullptr) Bad("field \"instance\": no instance \"" + id + "\"");
    return *instance;
}

GaugeInstance& InstalledInstance(Host& host, const json& c) {
    GaugeInstance& instance = Instance(host, c);
    if (!instance.installed) Bad("field \"instance\": \"" + instance.id + "\" is not installed");
    return instance;
}

// A path inside the simulation's folder: relative, without "..". The files are reached without
// following links (root_files.h), so a link inside the folder cannot lead out of it either.
std::string RootPath(const json& c) {
    const std::string p = String(c, "path");
    const std::filesystem::path path(p);
    if (p.empty() || path.is_absolute())
        Bad("field \"path\" must be a path relative to the simulation's folder");
    // Each component is compared, so "a/../b" is refused too, although it would end inside the
    // folder. Only a component that is exactly ".." counts.
    for (const auto& part : path)
        if (part == "..")
            Bad("field \"path\" must stay inside the simulation's folder (no \"..\")");
    return p;
}

// The Windows build draws no picture itself (no Cairo): its render command says so rather than
// answer an empty picture. Its display lists are whole: the page draws them.
void NeedPictures(const char* command) {
    if (!render::DrawsPictures())
        Bad(std::string("command \"") + command + "\" is not in this build (no Cairo)");
}

// Scale of a picture command: above 0 and at most the renderer's largest.
double Scale(const json& c) {
    if (!c.contains("scale")) return 1.0;
    const double s = Number(c, "scale");
    // The negated test refuses NaN as well as 0 and negatives, and "inf" fails the upper bound.
    // Without the field the scale is 1.
    if (!(s > 0 && s <= render::kMaxScale))
        Bad("field \"scale\" must be a number above 0 and at most " +
            std::to_string(int(render::kMaxScale)));
    return s;
}

// The point of a mouse command, in gauge pixels.
struct Point {
    int32_t x;
    int32_t y;
};
Point MousePointOf(const json& c) {
    // Any int32_t pair is accepted here; whether the point lies on the gauge is left to the host's
    // Press and Hover.
    return {static_cast<int32_t>(Integer(c, "x", INT32_MIN, INT32_MAX)),
            static_cast<int32_t>(Integer(c, "y", INT32_MIN, INT32_MAX))};
}

void WriteFileInRoot(const std::string& root, const std::string& path, std::string_view data) {
    // WriteRootFile answers an empty string on success and otherwise the problem, which becomes
    // the error.
    const std::string error = WriteRootFile(root, path, data);
    if (!error.empty()) Bad("field \"path\": cannot write " + error);
}

// --- The commands, in the table's order ---------------------------------------------------------

void Help(CommandCall& call) {
    json list = json::array();
    // Lists the table in its own order, so the help reads as kCommands is written.
    for (const Command& command : Commands())
        list.push_back({{"cmd", command.name}, {"help", command.help}});
    call.answer["commands"] = list;
}

void Instances(CommandCall& call) { call.answer["instances"] = InstancesJson(call.host); }

void SetToken(CommandCall& call) {
    const json& c = call.command;
    const uint32_t token = Token(c);
    // Non-BCD tokens take a double, including the "nan" and "inf" strings. BCD frequency tokens
    // take either the text form or the raw integer; for example, "118.30" stores 0x1830.
    if (!IsBcdToken(token)) {
        call.host.tokens().Set(token, Number(c, "value"));
        return;
    }
    const json& v = Field(c, "value");
    uint32_t bcd = 0;
    if (!v.is_string())
        bcd = static_cast<uint32_t>(Integer(c, "value", 0, UINT32_MAX));
    else if (!ParseFrequency(v.get<std::string>(), &bcd))
        Bad("field \"value\" of a frequency token must be \"1dd.dd\" or its 32-bit BCD integer");
    call.host.tokens().SetBcd(token, bcd);
}

void GetToken(CommandCall& call) {
    const uint32_t token = Token(call.command);
    // A token given as a number may be unknown to the table. Its value is still read, with a null
    // name and unit.
    const TokenInfo* info = FindToken(token);
    json& a = call.answer;
    a["token"] = token;
    a["name"] = info ? json(info->name) : json(nullptr);
    a["unit"] = info ? json(info->unit) : json(nullptr);
    if (IsBcdToken(token)) {
        const uint32_t bcd = call.host.tokens().GetBcd(token);
        a["value"] = bcd;
        a["frequency"] = FrequencyText(bcd);
    } else {
        a["value"] = call.host.tokens().Get(token);
    }
}

void Tokens(CommandCall& call) { call.answer["tokens"] = TokensJson(); }

void Failure(CommandCall& call) {
    const auto key = static_cast<uint32_t>(Integer(call.command, "key", 1, UINT32_MAX));
    // The key is checked before "active" is read, so an unknown key is reported with the list of
    // known failures even when "active" is missing.
    if (FindFailure(key) == nullptr) {
        std::string known;
        for (const FailureInfo& f : kFailures)
            known += (known.empty() ? "" : ", ") + std::to_string(f.key) + " " + f.name;
        Bad("field \"key\": no failure " + std::to_string(key) + " (the failures are " + known +
            ")");
    }
    call.host.SetFailure(key, Bool(call.command, "active"));
    // Answers every active key after the change, not only this one.
    call.answer["active"] = call.host.failures().keys();
}

void Failures(CommandCall& call) {
    call.answer["active"] = call.host.failures().keys();
    call.answer["failures"] = FailuresJson(call.host);
}

// `sim` and `demo` run the built-in model; while another source feeds the gauges they would act
// on a model that nobody sees, so they say so instead.
Simulation& RunningModel(CommandCall& call) {
    const FlightSource& source = call.host.source();
    // The source is the model only when it is the same object as host.sim(); the address
    // comparison decides it.
    if (&source != &call.host.sim())
        Bad(std::string("\"") + String(call.command, "cmd") +
            "\" acts on the built-in model, and the " + source.Status().kind +
            " source runs (start panelhost with --source model)");
    return call.host.sim();
}

void Sim(CommandCall& call) {
    Simulation& sim = RunningModel(call);
    sim.SetRunning(Bool(call.command, "running"));
    call.answer["running"] = sim.Running();
}

void Step(CommandCall& call) {
    // updates may be 0, which only reports the total. The answer is the host's running count, not
    // the number of updates just made.
    const int64_t n =
        call.command.contains("updates") ? Integer(call.command, "updates", 0, 1000000) : 1;
    for (int64_t i = 0; i < n; ++i) call.host.Update();
    call.answer["updates"] = call.host.updates();
}

void State(CommandCall& call) {
    GaugeInstance& instance = InstalledInstance(call.host, call.command);
    call.answer["instance"] = instance.id;
    call.answer["elements"] = InstanceStateJson(instance);
}

// An instance that the pilot can reach: drawn in a window that is shown.
GaugeInstance& VisibleInstance(Host& host, const json& c) {
    GaugeInstance& instance = InstalledInstance(host, c);
    if (!host.Visible(instance))
        Bad("field \"instance\": \"" + instance.id + "\" is in hidden window " +
            std::to_string(instance.placement.window));
    return instance;
}

void Press(CommandCall& call) {
    GaugeInstance& instance = VisibleInstance(call.host, call.command);
    const Point p = MousePointOf(call.command);
    call.answer["hit"] = call.host.Press(instance, p.x, p.y);
}

// A click, or `count` clicks in a row (a disc turned by hand sends its steps as one command).
void Click(CommandCall& call) {
    const int64_t count =
        call.command.contains("count") ? Integer(call.command, "count", 1, 1000) : 1;
    GaugeInstance& instance = VisibleInstance(call.host, call.command);
    const Point p = MousePointOf(call.command);
    bool hit = false;
    for (int64_t i = 0; i < count; ++i) {
        // Press is called before the ||, so every click presses even after one has hit, and hit is
        // true if any press acted. Each press is released before the next.
        hit = call.host.Press(instance, p.x, p.y) || hit;
        call.host.Release();
    }
    call.answer["hit"] = hit;
}

void Release(CommandCall& call) { call.host.Release(); }

void Hover(CommandCall& call) {
    GaugeInstance& instance = VisibleInstance(call.host, call.command);
    const Point p = MousePointOf(call.command);
    const HoverResult h = call.host.Hover(instance, p.x, p.y);
    call.answer["tooltip"] = h.tooltip ? json(*h.tooltip) : json(nullptr);
    call.answer["cursor"] = h.cursor;
}

void Events(CommandCall& call) {
    call.answer["dropped"] = call.host.dropped_events();
    json list = json::array();
    for (const EventRecord& e : call.host.TakeEvents())
        list.push_back({{"id", e.id}, {"arg", e.arg}});
    call.answer["events"] = list;
}

void Named(CommandCall& call) {
    // Null when the host has no value published under the name.
    const std::optional<int32_t> v = call.host.NamedValue(String(call.command, "name"));
    call.answer["value"] = v ? json(*v) : json(nullptr);
}

void Window(CommandCall& call) {
    // Both fields are read before the host is called, so a missing "shown" changes nothing.
    const auto id = static_cast<uint32_t>(Integer(call.command, "id", 0, UINT32_MAX));
    const bool shown = Bool(call.command, "shown");
    std::string error;
    if (!call.host.SetWindowShown(id, shown, &error)) Bad("field \"id\": " + error);
}

void Windows(CommandCall& call) { call.answer["windows"] = WindowsJson(call.host); }

void Install(CommandCall& call) {
    std::string error;
    // The host's own message becomes the answer's error, with no field prefix.
    if (!call.host.Install(Instance(call.host, call.command), &error)) Bad(error);
}

void Kill(CommandCall& call) { call.host.Kill(Instance(call.host, call.command)); }

void Inspect(CommandCall& call) {
    const std::string name = String(call.command, "module");
    const LoadedModule* module = call.host.FindModule(name);
    if (module == nullptr) Bad("field \"module\": no module \"" + name + "\" is loaded");
    call.answer["inspect"] = json(InspectModule(*module));
}

// A step of a named control: the model's own, or for another source a step from where the
// panel's token shows it, then set as a value.
std::optional<double> NudgeControl(Host& host, const std::string& name, double delta) {
    // With the model running, the model steps its own control. Otherwise the step starts from the
    // value the panel's token shows and is handed to the source as a plain value. The result is
    // null when the control is unknown, the source does not take it, the step gives no value, or
    // the source refuses it.
    if (&host.source() == &host.sim()) return host.sim().NudgeControl(name, delta);
    const ControlInfo* control = FindControl(name);
    if (control == nullptr || !host.source().TakesControl(*control)) return std::nullopt;
    const std::optional<double> value =
        SteppedControl(*control, ControlOnPanel(*control, host.tokens()), delta);
    if (!value || !host.source().SetControl(name, *value)) return std::nullopt;
    return value;
}

void Control(CommandCall& call) {
    const json& c = call.command;
    const std::string name = String(c, "name");
    // Exactly one of the two must be given: both or neither is refused before anything is set.
    if (c.contains("delta") == c.contains("value"))
        Bad("a control takes either \"value\" or \"delta\"");
    FlightSource& source = call.host.source();
    const std::string kind = source.Status().kind;
    if (c.contains("delta")) {
        // A step from the present value, applied in the order the steps arrive: quick key
        // presses add up whatever the latency between the page and the host.
        const std::optional<double> value = NudgeControl(call.host, name, Number(c, "delta"));
        if (!value)
            Bad("field \"name\"/\"delta\": the " + kind + " source has no control \"" + name +
                "\" taking that step");
        call.answer["value"] = *value;
        return;
    }
    const double value = Number(c, "value");
    // A value goes straight to the source, which decides whether the name and value are taken.
    if (!source.SetControl(name, value))
        Bad("field \"name\"/\"value\": the " + kind + " source has no control \"" + name +
            "\" taking that value");
}

// The table of controls, with which of them the running source takes.
void Controls(CommandCall& call) {
    call.answer["controls"] = ControlsJson(call.host);
    call.answer["source"] = call.host.source().Status().kind;
}

void Demo(CommandCall& call) {
    Simulation& sim = RunningModel(call);
    sim.SetDemo(Bool(call.command, "on"));
    call.answer["demo"] = sim.DemoActive();
}

// A new flight: the gauges are killed (the engine hours saved) and installed again around it.
void Reset(CommandCall& call) {
    // demo defaults to true when the field is absent.
    call.host.NewFlight(call.command.contains("demo") ? Bool(call.command, "demo") : true);
}

void Status(CommandCall& call) {
    Host& host = call.host;
    json& a = call.answer;
    // These fields are read from host.sim() whatever source runs, so they describe the built-in
    // model even while another source feeds the gauges.
    a["running"] = host.sim().Running();
    a["demo"] = host.sim().DemoActive();
    a["phase"] = host.sim().DemoPhase();
    a["sim_time"] = host.sim().Time();
    a["updates"] = host.updates();
    a["host_time"] = static_cast<double>(host.updates()) / kUpdatesPerSecond;
    a["updates_per_second"] = kUpdatesPerSecond;
    a["root"] = host.root();
    const auto& save = host.hours_save();
    // null until the host has a save to report. The hours come from tenths, so 1234 tenths give
    // 123.4, and error is null when the problem text is empty.
    a["hours_save"] =
        save ? json{{"ok", save->problem.empty()},
                    {"hours", save->tenths / 10.0},
                    {"error", save->problem.empty() ? json(nullptr) : json(save->problem)}}
             : json(nullptr);
    a["source"] = SourceJson(host);
    a["controls"] = PanelControlsJson(host);
}

// --- Flight sources -----------------------------------------------------------------------------

ReplaySource& Replay(Host& host) {
    // Null when the running source is not a ReplaySource, which makes the command an error.
    auto* replay = dynamic_cast<ReplaySource*>(&host.source());
    if (replay == nullptr)
        Bad("no recorded flight plays (start panelhost with --source replay:FILE)");
    return *replay;
}

void ReplayCommand(CommandCall& call) {
    const json& c = call.command;
    ReplaySource& replay = Replay(call.host);
    // The fields are applied in the order speed, seek, playing, so a refused seek leaves an
    // earlier speed change in place. With none of them, the command only reports the source.
    if (c.contains("speed")) {
        const double speed = Number(c, "speed");
        if (!replay.SetSpeed(speed)) Bad("field \"speed\" must be a number from 0.25 to 8");
    }
    if (c.contains("seek")) {
        const double seconds = Number(c, "seek");
        // Only NaN is refused here; infinite seconds are passed on to Seek.
        if (std::isnan(seconds)) Bad("field \"seek\" must be a number of seconds");
        replay.Seek(seconds);
    }
    if (c.contains("playing")) replay.SetPlaying(Bool(c, "playing"));
    call.answer["source"] = SourceJson(call.host);
}

void WriteFile(CommandCall& call) {
    const std::string path = RootPath(call.command);
    WriteFileInRoot(call.host.root(), path, String(call.command, "content"));
}

void ReadFile(CommandCall& call) {
    const std::optional<std::string> content =
        ReadRootFile(call.host.root(), RootPath(call.command));
    // Null when ReadRootFile gives nothing.
    call.answer["content"] = content ? json(*content) : json(nullptr);
}

void RemoveFile(CommandCall& call) {
    const std::string error = RemoveRootFile(call.host.root(), RootPath(call.command));
    if (!error.empty()) Bad("field \"path\": cannot remove " + error);
}

// A PNG of a window (default: the main panel) or of one instance, into the simulation's folder
// when a path is given, else in the answer as base64. Taking copies what the picture needs, so
// that drawing may happen on another thread (ControlApi::TakeRender).
void TakeRenderInputs(CommandCall& call, RenderJob& job) {
    NeedPictures("render");
    const json& c = call.command;
    const double scale = Scale(c);
    std::string error;
    if (c.contains("instance")) {
        // instance and window are exclusive; with neither, the main panel window is taken.
        if (c.contains("window")) Bad("fields \"window\" and \"instance\": give one of them");
        if (!call.pictures.TakeInstance(InstalledInstance(call.host, c), scale, job.picture,
                                        &error))
            Bad(error);
    } else {
        const auto window = c.contains("window")
                                ? static_cast<uint32_t>(Integer(c, "window", 0, UINT32_MAX))
                                : kMainPanelWindow;
        if (!call.pictures.TakeWindow(window, scale, job.picture, &error))
            Bad("field \"window\": " + error);
    }
    // The command and root are copied into the job because DrawRenderAnswer reads the path and
    // root from it, not from the call.
    job.command = c;
    job.root = call.host.root();
}

void DrawRenderAnswer(const RenderJob& job, json& answer) {
    render::Image image;
    std::string error;
    // An instance's error is passed as it is, while a window's error gets the field prefix.
    if (!DrawPicture(job.picture, image, &error))
        Bad(job.picture.instance ? error : "field \"window\": " + error);
    std::vector<unsigned char> png;
    if (!render::EncodePng(image, png)) Bad("the picture could not be encoded as PNG");
    answer["width"] = image.width;
    answer["height"] = image.height;
    // Without a path, the PNG goes into the answer as base64. With one, the path is checked only
    // now, after drawing and encoding.
    if (!job.command.contains("path")) {
        answer["png"] = Base64(png);
        return;
    }
    const std::string path = RootPath(job.command);
    WriteFileInRoot(job.root, path,
                    std::string_view(reinterpret_cast<const char*>(png.data()), png.size()));
    // The answer gives the written file's full path: the root joined with the relative one.
    answer["path"] = (std::filesystem::path(job.root) / path).string();
}

void Render(CommandCall& call) {
    // Both halves run here on the calling thread; TakeRender and DrawRender let them run apart.
    RenderJob job;
    TakeRenderInputs(call, job);
    DrawRenderAnswer(job, call.answer);
}

// The display lists of the installed instances (of one window, if given), window pixels.
void Display(CommandCall& call) {
    const json& c = call.command;
    const bool one = c.contains("window");
    const auto window = one ? static_cast<uint32_t>(Integer(c, "window", 0, UINT32_MAX)) : 0u;
    if (one && call.host.FindWindow(window) == nullptr)
        Bad("field \"window\": no window " + std::to_string(window));
    // Refreshed first so that the lists are current. entries() is read at the same index as
    // host.instances(), so each instance must have its entry at that position.
    call.pictures.Refresh();
    json list = json::array();
    const auto& instances = call.host.instances();
    for (size_t i = 0; i < instances.size(); ++i) {
        const GaugeInstance& in = *instances[i];
        // Hidden instances are left out, and with a window given, so are those of other windows.
        // Without the field, window stays 0 and is not used.
        if (!call.host.Visible(in) || (one && in.placement.window != window)) continue;
        const PanelPictures::Entry& entry = call.pictures.entries()[i];
        json j = PanelPictures::ListJson(entry.list);
        j["id"] = in.id;
        j["module"] = in.module_name;
        j["window"] = in.placement.window;
        j["revision"] = entry.revision;
        list.push_back(std::move(j));
    }
    call.answer["instances"] = list;
}

// Handle searches this table by name in order, so its order is both the lookup order and the order
// that help lists.
constexpr Command kCommands[] = {
    {.name = "help", .run = Help, .help = "this list: commands [{cmd, help}]"},
    {.name = "instances",
     .run = Instances,
     .help = "the gauge instances: instances [{id, module, gauge, window, placement, size, "
             "size_mm, installed, available}]"},
    {.name = "set",
     .run = SetToken,
     .help = "token, value: sets a token (frequency tokens: \"1dd.dd\" or the BCD integer)"},
    {.name = "get",
     .run = GetToken,
     .help = "token: token, name, unit, value (and frequency for BCD tokens)"},
    {.name = "tokens",
     .run = Tokens,
     .help = "the host's tokens: tokens [{token, name, unit, bcd}]"},
    {.name = "failure",
     .run = Failure,
     .help = "key, active: switches a failure; active: the active keys"},
    {.name = "failures",
     .run = Failures,
     .help = "active: the active failure keys; failures [{key, name, active, effects}]: what "
             "each does here"},
    {.name = "sim",
     .run = Sim,
     .help = "running: runs or pauses the built-in model (paused: tokens stay as set); an error "
             "while another source runs"},
    {.name = "step",
     .run = Step,
     .help = "[updates]: that many host updates (default 1, at most 1000000); updates: the total"},
    {.name = "state", .run = State, .help = "instance: elements in draw order with their states"},
    {.name = "press",
     .run = Press,
     .help = "instance, x, y: presses the left button there; hit: whether a child acted"},
    {.name = "click",
     .run = Click,
     .help = "instance, x, y[, count]: a press and a release (count times); hit"},
    {.name = "release", .run = Release, .help = "ends a hold"},
    {.name = "hover", .run = Hover, .help = "instance, x, y: tooltip (text or null), cursor"},
    {.name = "events", .run = Events, .help = "events [{id, arg}] since the last read, dropped"},
    {.name = "named", .run = Named, .help = "name: value published under the name, or null"},
    {.name = "window", .run = Window, .help = "id, shown: shows or hides a panel window"},
    {.name = "windows", .run = Windows, .help = "windows [{id, title, width, height, shown}]"},
    {.name = "install", .run = Install, .help = "instance: installs a gauge instance"},
    {.name = "kill", .run = Kill, .help = "instance: kills a gauge instance"},
    {.name = "inspect", .run = Inspect, .help = "module: a loaded module's Linkage and records"},
    {.name = "control",
     .run = Control,
     .help = "name, value or delta: set or step a pilot control of the running source"},
    {.name = "controls",
     .run = Controls,
     .help = "controls [{name, token, min, max, notches, takes_over, help}]: the pilot's "
             "controls that the running source takes; source"},
    {.name = "demo",
     .run = Demo,
     .help = "on: the built-in model's demo flight on or off; demo; an error while another source "
             "runs"},
    {.name = "reset",
     .run = Reset,
     .help = "[demo]: the model back to cold and dark (demo armed unless false)"},
    {.name = "status",
     .run = Status,
     .help = "running, demo, phase, sim_time, updates, host_time, updates_per_second, root, "
             "hours_save, source {kind, live, packets, dropped, packets_per_second, ...}, "
             "controls {throttle, flaps, trim, units}"},
    {.name = "replay",
     .run = ReplayCommand,
     .help = "[playing], [speed 0.25 to 8], [seek seconds]: plays, pauses, speeds or moves the "
             "recorded flight; source"},
    {.name = "write_file",
     .run = WriteFile,
     .help = "path, content: writes a file inside the simulation folder"},
    {.name = "read_file",
     .run = ReadFile,
     .help = "path: content of a file inside the simulation folder, or null"},
    {.name = "remove_file",
     .run = RemoveFile,
     .help = "path: removes a file inside the simulation folder"},
    {.name = "render",
     .run = Render,
     .help = "[window | instance], [scale], [path]: a PNG (png in base64, or written to path); "
             "width, height"},
    {.name = "display",
     .run = Display,
     .help =
         "[window]: instances [{id, module, window, revision, clip, commands, missing_bitmaps}]"},
};

}  // namespace

// A view of the static table, valid for the whole run.
std::span<const Command> Commands() { return kCommands; }

namespace {

// The answers' first member, made a member at a time (an initializer list of pairs makes each pair
// an array first, and every command made two such answers).
json OkAnswer() {
    json answer(json::value_t::object);
    answer["ok"] = true;
    return answer;
}

json ErrorAnswer(std::string message) {
    json answer(json::value_t::object);
    answer["ok"] = false;
    answer["error"] = std::move(message);
    return answer;
}

// Runs `fill` on {"ok": true}; a bad field or a failure gives the error answer instead.
template <typename Fill>
json Answered(Fill&& fill) {
    try {
        json answer = OkAnswer();
        fill(answer);
        return answer;
    } catch (const BadCommand& bad) {
        return ErrorAnswer(bad.message);
    } catch (const std::exception& e) {
        return ErrorAnswer(std::string("command failed: ") + e.what());
    }
}

}  // namespace

json ControlApi::Handle(const json& command) {
    return Answered([&](json& answer) {
        // Arrays, strings and other non-objects are refused before the name is read.
        if (!command.is_object()) Bad("a command must be a JSON object");
        const std::string name = String(command, "cmd");
        for (const Command& entry : kCommands) {
            if (name != entry.name) continue;
            // The ok answer is moved into the call and back after run. When run throws, the
            // half-filled answer is dropped and Answered makes a fresh error answer.
            CommandCall call{.host = host_,
                             .pictures = pictures_,
                             .command = command,
                             .answer = std::move(answer)};
            entry.run(call);
            answer = std::move(call.answer);
            return;
        }
        // Reached only when no entry matched the name.
        Bad("field \"cmd\": unknown command \"" + name + "\"");
    });
}

json ControlApi::TakeRender(const json& command, RenderJob& job) {
    return Answered([&](json& answer) {
        // Only the render's inputs are taken here. On success the answer holds just ok, and the
        // job carries the picture, command and root for DrawRender.
        CommandCall call{
            .host = host_, .pictures = pictures_, .command = command, .answer = std::move(answer)};
        TakeRenderInputs(call, job);
        answer = std::move(call.answer);
    });
}

json ControlApi::DrawRender(const RenderJob& job) {
    // Errors in drawing, encoding or writing the file come back as an error answer, like any
    // command's.
    return Answered([&](json& answer) { DrawRenderAnswer(job, answer); });
}

std::string ControlApi::HandleLine(std::string_view line) {
    std::string error;
    // Text that is not JSON gives an error answer with the parser's message, so the result is
    // always JSON text.
    const std::optional<json> command = ParseJson(line, &error);
    if (!command) return JsonText(ErrorAnswer(std::move(error)));
    return JsonText(Handle(*command));
}

}  // namespace host
