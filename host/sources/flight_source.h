// What feeds the token store: the built-in model, the FlightGear link, or a recorded flight played
// back. Exactly one source runs at a time. The host hands it the time, and the panel's events,
// failures and named controls go to whichever source runs.
#pragma once

#include <cstdint>
#include <string>
#include <string_view>

namespace host {

struct ControlInfo;

// What `status` reports of the running source.
struct SourceStatus {
    const char* kind = "model";  // "model", "flightgear" or "replay"
    bool live = true;            // false while a link has heard nothing for a second
    uint64_t packets = 0;        // datagrams taken from the simulator
    uint64_t dropped = 0;        // datagrams refused: malformed, or from a sender not locked on
    double packets_per_second = 0;
};

class FlightSource {
public:
    virtual ~FlightSource() = default;
    // Host time passes: the source writes the tokens it owns.
    virtual void Advance(double seconds) = 0;
    // A simulator event sent by a gauge or the host; the source ignores what it does not know.
    virtual void Event(uint32_t event_id, uint32_t argument) = 0;
    // A simulator failure switched on or off.
    virtual void SetFailure(uint32_t key, bool active) = 0;
    // A named pilot control (kControls in pilot_controls.h); false for a name or value it does not
    // take.
    virtual bool SetControl(std::string_view name, double value) = 0;
    // Whether SetControl takes the control at all (the `controls` command tells the page).
    virtual bool TakesControl(const ControlInfo& control) const = 0;
    // What a failure does in the source itself, in a few words for the pilot ("the engine stops");
    // empty when it does nothing there (the gauges' own failure records may still act on it).
    virtual std::string FailureEffect(uint32_t key) const = 0;
    virtual SourceStatus Status() const = 0;
};

}  // namespace host
