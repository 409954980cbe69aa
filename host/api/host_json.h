// The host as JSON, one builder per answer: the control API's commands and the live panel's
// metadata give the same objects.
#pragma once

#include <nlohmann/json.hpp>
#include <optional>
#include <string>
#include <string_view>

#include "host.h"

namespace host {

// [{"id", "module", "gauge", "window", "placement": {"window", "x", "y", "width", "height"},
//   "size": [w, h], "size_mm", "installed", "shown" (installed in a
//   window that is shown), "available"}], in panel order.
nlohmann::json InstancesJson(const Host& host);
// [{"id", "title", "width", "height", "shown"}].
nlohmann::json WindowsJson(const Host& host);
// The table of tokens: [{"token", "name", "unit", "bcd"}].
nlohmann::json TokensJson();
// The pilot's controls that the running source takes (kControls, less what TakesControl refuses):
// [{"name", "token" (null: none), "min", "max", "notches", "takes_over", "help"}].
nlohmann::json ControlsJson(const Host& host);
// Where the panel's tokens show the controls that have one: {"throttle", "flaps" (the notch),
// "trim", "units"}, whatever source runs.
nlohmann::json PanelControlsJson(const Host& host);
// The live panel's metadata: {"windows", "instances", "tokens", "controls", "updates_per_second"},
// the tables the page reads rather than keeping copies of its own.
nlohmann::json PanelMetaJson(const Host& host);
// Every failure of the simulator: [{key, name, active, effects: ["Attitude freezes", "the engine
// stops", ...]}], the effects read from the installed gauges' failure records and the source.
nlohmann::json FailuresJson(const Host& host);
// The element states of an instance in draw order, as the "state" command gives them.
nlohmann::json InstanceStateJson(const GaugeInstance& instance);

// The JSON text of a value, one line. Strings from files and modules may hold bytes that are not
// UTF-8; they come out as U+FFFD instead of throwing, so no answer can crash the host.
std::string JsonText(const nlohmann::json& value, int indent = -1);
// The same for a JSON value that keeps its keys in the order they were made.
std::string OrderedJsonText(const nlohmann::ordered_json& value, int indent = -1);

// The parse of one JSON text, or a message that says why it is none: a syntax error, bytes that
// are not UTF-8, or a number beyond the range of a double ("1e999"). The message is UTF-8.
std::optional<nlohmann::json> ParseJson(std::string_view text, std::string* error);

// The running flight source: {"kind", "live", "packets", "dropped", "packets_per_second"}, with
// "sender" for the FlightGear link and "position", "duration", "playing", "speed" for a replay;
// "recording" is true while --record writes.
nlohmann::json SourceJson(const Host& host);

// An angle in [0, 360).
double NormalizeDegrees(double angle);

}  // namespace host
