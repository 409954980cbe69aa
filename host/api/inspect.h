// A JSON dump of a loaded module: its Linkage and every gauge's records, following every
// reference, and its bitmaps' sizes.
#pragma once

#include <cstdint>

#include <nlohmann/json.hpp>

#include "module_loader.h"

namespace host {

// Its keys in the order docs/host.md gives them (the control API's answers, plain JSON objects,
// sort them).
nlohmann::ordered_json InspectModule(const LoadedModule& module);

// The name of an element kind as inspect and the state command give it ("needle", ...; "unknown").
const char* ElementKindName(uint32_t kind);

}  // namespace host
