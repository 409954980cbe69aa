// The host as JSON, one builder per answer: the control API's commands and the live panel's
// metadata give the same objects.
#pragma once

#include <nlohmann/json.hpp>

#include "host.h"

namespace host {

// [{"id", "module", "gauge", "window", "placement": {"window", "x", "y", "width", "height"},
//   "size": [w, h], "size_mm", "installed", "available"}], in panel order.
nlohmann::json InstancesJson(const Host& host);
// [{"id", "title", "width", "height", "shown"}].
nlohmann::json WindowsJson(const Host& host);
// The table of tokens: [{"token", "name", "unit", "bcd"}].
nlohmann::json TokensJson();
// The element states of an instance in draw order, as the "state" command gives them.
nlohmann::json InstanceStateJson(const GaugeInstance& instance);

// The running flight source: {"kind", "live", "packets", "dropped", "packets_per_second"}, with
// "sender" for the FlightGear link and "position", "duration", "playing", "speed" for a replay;
// "recording" is true while --record writes.
nlohmann::json SourceJson(const Host& host);

// An angle in [0, 360).
double NormalizeDegrees(double angle);

}  // namespace host
