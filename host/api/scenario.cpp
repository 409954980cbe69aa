/*
 * Runs one scenario file against a host of its own and reports the first failure. The "@" lines
 * before the first command collect modules and panel configuration lines; the first other line
 * starts the host, and every later line is parsed as JSON and either passed to the control API
 * through a Runner or checked as an expectation. Expectation kinds are found in a table of check
 * functions that share an ExpectCall. Each failed check throws a Failed holding what was expected
 * and what was found; ScenarioRun::Line catches it, prints both with the file and line, and the
 * run stops there.
 */
#include "scenario.h"

#include <cmath>
#include <filesystem>
#include <fstream>
#include <sstream>

#include "control_api.h"
#include "host_json.h"
#include "panel_config.h"

namespace host {

namespace {

using nlohmann::json;

// Thrown from any depth of a check and caught only in ScenarioRun::Line, which prints `expected`
// and `found` as two lines.
struct Failed {
    std::string expected;
    std::string found;
};

std::string Show(const json& j) { return JsonText(j); }

// Numbers match within `tolerance` whatever their JSON number type. Objects match when each of the
// expected keys matches, so extra keys in `found` are ignored. Arrays must have equal length and
// match item by item. Example: {"value": 1.0} matches {"ok": true, "value": 1.0000004} at the
// default 1e-6.
bool Same(const json& expected, const json& found, double tolerance) {
    if (expected.is_number() && found.is_number())
        return std::fabs(expected.get<double>() - found.get<double>()) <= tolerance;
    if (expected.is_object() && found.is_object()) {
        for (auto it = expected.begin(); it != expected.end(); ++it)
            if (!found.contains(it.key()) || !Same(it.value(), found.at(it.key()), tolerance))
                return false;
        return true;
    }
    if (expected.is_array() && found.is_array()) {
        if (expected.size() != found.size()) return false;
        for (size_t i = 0; i < expected.size(); ++i)
            if (!Same(expected[i], found[i], tolerance)) return false;
        return true;
    }
    return expected == found;
}

// Wraps a ControlApi on the host so that a refused command becomes a Failed, which ends the
// scenario.
class Runner {
public:
    explicit Runner(Host& host) : api_(host) {}

    // Runs a command; a refused command fails the scenario.
    json Run(const json& command) {
        json answer = api_.Handle(command);
        // An answer without an "ok" field counts as refused.
        if (!answer.value("ok", false))
            throw Failed{"command " + Show(command) + " to succeed", Show(answer)};
        return answer;
    }

    // Asks the "state" command for the instance and picks an element by its place in draw order.
    // Example: element 5 of an instance with 3 elements fails with "element 5 of ..." against "3
    // elements".
    json Element(const json& e) {
        if (!e.contains("instance") || !e.contains("element") || !e["element"].is_number_unsigned())
            throw Failed{"\"instance\" and \"element\" (its place in draw order, 0 the root)",
                         Show(e)};
        json state = Run({{"cmd", "state"}, {"instance", e["instance"]}});
        const size_t n = e["element"].get<size_t>();
        if (n >= state["elements"].size())
            throw Failed{"element " + std::to_string(n) + " of " + Show(e["instance"]),
                         std::to_string(state["elements"].size()) + " elements"};
        return state["elements"][n];
    }

    void Expect(const json& e);

    // Answers a command whatever it says (the "answer" expectation looks at refusals too).
    json Handle(const json& command) { return api_.Handle(command); }

private:
    ControlApi api_;
};

// One expectation being checked: its line, the tolerance for numbers, and the runner.
struct ExpectCall {
    Runner& runner;
    const json& e;
    double tolerance;

    const json& Need(const char* field) const {
        if (!e.contains(field))
            throw Failed{std::string("field \"") + field + "\" in the expectation", Show(e)};
        return e[field];
    }
    void Check(const json& expected, const json& found, const std::string& subject) const {
        if (!Same(expected, found, tolerance))
            throw Failed{
                subject + " " + Show(expected) +
                    (expected.is_number() && tolerance > 0 ? " (within " + Show(tolerance) + ")"
                                                           : ""),
                Show(found)};
    }
    // An element's state field compared with the expectation's field of the same name.
    void CheckElement(const char* field, const char* subject) const {
        // A field that the element's state lacks is compared as null.
        Check(Need(field), runner.Element(e).value(field, json()), subject);
    }
};

// The field defaults to "value". shift_x and shift_y take item 0 or 1 of the element's "shift"
// pair, and strip_x and strip_y take it from "strip". Example: field "strip_y" compares against
// el["strip"][1].
void ExpectValue(const ExpectCall& c) {
    const std::string field = c.e.value("field", "value");
    const json el = c.runner.Element(c.e);
    json found = el.contains(field) ? el[field] : json();
    if (field == "shift_x" || field == "shift_y")
        found = el.contains("shift") ? el["shift"][field == "shift_x" ? 0 : 1] : json();
    if (field == "strip_x" || field == "strip_y")
        found = el.contains("strip") ? el["strip"][field == "strip_x" ? 0 : 1] : json();
    c.Check(c.Need("value"), found, field);
}

void ExpectToken(const ExpectCall& c) {
    const json answer = c.runner.Run({{"cmd", "get"}, {"token", c.Need("token")}});
    c.Check(c.Need("value"), answer["value"], "token value");
}

// The events since the last "events" command or expectation, as [id, arg] pairs or ids.
void ExpectEvents(const ExpectCall& c) {
    const json answer = c.runner.Run({{"cmd", "events"}});
    json found = json::array();
    const json& expected = c.Need("events");
    // The ids-only form is chosen only when the first expected item is a number. An expected empty
    // list compares as pairs, but it still equals an empty answer.
    const bool ids_only = expected.is_array() && !expected.empty() && expected[0].is_number();
    for (const json& ev : answer["events"])
        found.push_back(ids_only ? ev["id"] : json::array({ev["id"], ev["arg"]}));
    // Compared exactly with ==, not through Same, so the tolerance does not apply to events.
    if (expected != found) throw Failed{"events " + Show(expected), Show(found)};
}

void ExpectNamed(const ExpectCall& c) {
    const json answer = c.runner.Run({{"cmd", "named"}, {"name", c.Need("name")}});
    c.Check(c.Need("value"), answer["value"], "named variable " + Show(c.e["name"]));
}

void ExpectFile(const ExpectCall& c) {
    const json answer = c.runner.Run({{"cmd", "read_file"}, {"path", c.Need("path")}});
    c.Check(c.Need("content"), answer["content"], "file " + Show(c.e["path"]) + " content");
}

void ExpectTooltip(const ExpectCall& c) {
    const json answer = c.runner.Run({{"cmd", "hover"},
                                      {"instance", c.Need("instance")},
                                      {"x", c.Need("x")},
                                      {"y", c.Need("y")}});
    c.Check(c.Need("tooltip"), answer["tooltip"], "tooltip");
    // The cursor is checked only when the expectation names one.
    if (c.e.contains("cursor")) c.Check(c.e["cursor"], answer["cursor"], "cursor");
}

void ExpectAnswer(const ExpectCall& c) {
    // Goes through Handle rather than Run so that a refusal can be the expected answer. Since Same
    // matches objects by subset, only the keys given in "answer" need to match.
    c.Check(c.Need("answer"), c.runner.Handle(c.Need("command")), "answer containing");
}

// The kinds of expectation, as docs/scenarios.md lists them.
struct Expectation {
    std::string_view kind;
    void (*check)(const ExpectCall& call);
};
// Searched in order by kind. The order also sets how the kinds are listed in the message for an
// unknown kind.
constexpr Expectation kExpectations[] = {
    {"text", [](const ExpectCall& c) { c.CheckElement("text", "text"); }},
    {"value", ExpectValue},
    {"index", [](const ExpectCall& c) { c.CheckElement("index", "icon index"); }},
    {"visible", [](const ExpectCall& c) { c.CheckElement("visible", "visible"); }},
    {"frozen", [](const ExpectCall& c) { c.CheckElement("frozen", "frozen"); }},
    {"token", ExpectToken},
    {"events", ExpectEvents},
    {"named", ExpectNamed},
    {"file", ExpectFile},
    {"tooltip", ExpectTooltip},
    {"answer", ExpectAnswer},
};

void Runner::Expect(const json& e) {
    // A non-string "expect" gives an empty kind, which no entry matches, so it ends in the
    // unknown-kind failure.
    const std::string what = e["expect"].is_string() ? e["expect"].get<std::string>() : "";
    // A missing or non-numeric tolerance falls back to 1e-6.
    const double tolerance =
        e.contains("tolerance") && e["tolerance"].is_number() ? e["tolerance"].get<double>() : 1e-6;
    for (const Expectation& x : kExpectations) {
        if (x.kind != what) continue;
        x.check(ExpectCall{.runner = *this, .e = e, .tolerance = tolerance});
        return;
    }
    std::string kinds;
    for (const Expectation& x : kExpectations) {
        // Puts " or " before the last kind and ", " before the others, giving "text, value, ...,
        // tooltip or answer".
        if (!kinds.empty()) kinds += &x == std::end(kExpectations) - 1 ? " or " : ", ";
        kinds += x.kind;
    }
    throw Failed{"an expectation kind: " + kinds, Show(e["expect"])};
}

// One file's run: the "@" lines gather the modules and the panel configuration, the first command
// starts the host, and every later line is a command or an expectation.
class ScenarioRun {
public:
    ScenarioRun(const std::string& path, const LaunchOptions& options, std::ostream& out)
        : path_(path),
          options_(options),
          out_(out),
          scenario_dir_(std::filesystem::absolute(path).parent_path().string()) {}

    // One line that is neither blank nor a comment; false (and the failure printed) to stop.
    bool Line(int n, const std::string& text) {
        // The caller passes text already trimmed and non-empty, so text[0] exists.
        if (text[0] == '@') {
            if (host_) return Fail(n, "\"@\" lines before the first command", text);
            return SetUpLine(n, text.substr(1));
        }
        // The host starts lazily, at the first line that is not an "@" line. This is why every "@"
        // line must come before it.
        if (!host_ && !Start(n)) return false;
        std::string error;
        const std::optional<json> parsed = ParseJson(text, &error);
        if (!parsed) return Fail(n, "a JSON command or expectation", error);
        const json& command = *parsed;
        try {
            if (command.is_object() && command.contains("expect")) {
                runner_->Expect(command);
                ++expectations_;
            } else {
                runner_->Run(command);
                ++commands_;
            }
        } catch (const Failed& f) {
            return Fail(n, f.expected, f.found);
        }
        return true;
    }

    void Summary() {
        out_ << path_ << ": ok (" << commands_ << " commands, " << expectations_
             << " expectations)\n";
    }

private:
    bool Fail(int line, const std::string& expected, const std::string& found) {
        out_ << path_ << ":" << line << ": expected " << expected << "\n"
             << path_ << ":" << line << ": found    " << found << "\n";
        return false;
    }

    // "@module NAME" (a build's module, or a path relative to the file) or a configuration line.
    bool SetUpLine(int n, const std::string& directive) {
        if (directive.find_first_not_of(" \t\r") == std::string::npos)
            return Fail(n, "\"@module NAME\" or a panel configuration line after \"@\"", "nothing");
        // A prefix test for "module ". substr(7) drops that prefix, and trailing blanks are then
        // trimmed. A name with a folder part is resolved against the scenario's own folder; a bare
        // name is looked up with FindModuleFile, and an empty result fails.
        if (directive.rfind("module ", 0) == 0) {
            std::string name = directive.substr(7);
            name.erase(name.find_last_not_of(" \t\r") + 1);
            const std::string file =
                std::filesystem::path(name).has_parent_path()  // '/' (or a backslash on Windows)
                    ? (std::filesystem::path(scenario_dir_) / name).lexically_normal().string()
                    : FindModuleFile(name, options_);
            if (file.empty()) return Fail(n, "a module named " + name + " in the build", "none");
            modules_.push_back(file);
            return true;
        }
        std::string error;
        // Any other directive is a panel configuration line. Its error is printed as given, since
        // the parser was handed the path and line number.
        if (!ParsePanelConfigLine(directive, path_, n, &config_, &error)) {
            out_ << error << "\n";
            return false;
        }
        has_config_ = true;
        return true;
    }

    // The file's own modules replace the options' (and the build's defaults).
    bool Start(int n) {
        // A copy, so that the file's own modules can replace the options' list and turn off the
        // default modules.
        LaunchOptions options = options_;
        if (!modules_.empty()) {
            options.modules = modules_;
            options.default_modules = false;
        }
        std::string error;
        // The configuration is passed only when at least one configuration line was read.
        host_ = StartHost(options, has_config_ ? &config_ : nullptr, &error);
        if (!host_) return Fail(n, "the host to start", error);
        runner_ = std::make_unique<Runner>(*host_);
        return true;
    }

    const std::string path_;
    const LaunchOptions options_;
    std::ostream& out_;
    const std::string scenario_dir_;
    std::vector<std::string> modules_;
    PanelConfig config_;
    bool has_config_ = false;
    std::unique_ptr<Host> host_;
    std::unique_ptr<Runner> runner_;
    int commands_ = 0;
    int expectations_ = 0;
};

}  // namespace

bool RunScenarioFile(const std::string& path, const LaunchOptions& base, std::ostream& out,
                     const std::function<bool()>& stop_requested) {
    // A folder opens as an empty stream on Linux and would pass as a file of no commands.
    std::error_code ec;
    // The error_code overload is used so that a failed status query reports false instead of
    // throwing.
    if (std::filesystem::is_directory(path, ec)) {
        out << path << ": expected a scenario file, found a folder\n";
        return false;
    }
    std::ifstream in(path);
    if (!in) {
        out << path << ": cannot read the file\n";
        return false;
    }
    LaunchOptions options = base;
    // Used only when the options name no root. `run`, and with it the host, is declared later, so
    // it is destroyed first: the host shuts down before the folder is removed.
    ScratchFolder
        scratch;  // each file runs in a fresh simulation folder of its own, removed afterwards
    if (options.root.empty()) {
        if (!scratch.Make("panelhost")) {
            out << path << ": cannot create a temporary simulation folder\n";
            return false;
        }
        options.root = scratch.path();
    }
    ScenarioRun run(path, options, out);
    std::string line;
    for (int n = 1; std::getline(in, line); ++n) {
        // Leading blanks are trimmed. Blank lines and '#' comments are skipped before the stop
        // check, so only real lines are asked about.
        const size_t start = line.find_first_not_of(" \t\r");
        if (start == std::string::npos || line[start] == '#') continue;
        if (stop_requested && stop_requested()) {
            out << path << ":" << n << ": stopped before this line\n";
            return false;
        }
        // The first failing line ends the file without a summary. A file of only "@" lines and
        // comments never starts a host and passes with 0 commands and 0 expectations.
        if (!run.Line(n, line.substr(start))) return false;
    }
    run.Summary();
    return true;
}

}  // namespace host
