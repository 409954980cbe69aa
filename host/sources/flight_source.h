// What feeds the token store: the built-in model today; a FlightGear link or a recorded flight
// later. Exactly one source runs at a time. The host hands it the time, and the panel's events and
// failures go to whichever source runs.
#pragma once

#include <cstdint>

namespace host {

class FlightSource {
public:
    virtual ~FlightSource() = default;
    // Host time passes: the source writes the tokens it owns.
    virtual void Advance(double seconds) = 0;
    // A simulator event sent by a gauge or the host; the source ignores what it does not know.
    virtual void Event(uint32_t event_id, uint32_t argument) = 0;
    // A simulator failure switched on or off.
    virtual void SetFailure(uint32_t key, bool active) = 0;
};

}  // namespace host
