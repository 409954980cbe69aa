// The gauge runtime: for each installed gauge instance, the element states that one update
// computes from the records, the token store and the active failures.
#pragma once

#include <cstdint>
#include <cstring>
#include <string>
#include <vector>

#include "element_state.h"
#include "module.h"
#include "needle_mapping.h"
#include "token_store.h"

namespace host {

class LoadedModule;

// The active simulator failures, by key. Lookups allocate nothing.
class FailureSet {
public:
    void Set(uint32_t key, bool active);
    bool Active(uint32_t key) const;
    const std::vector<uint32_t>& keys() const { return keys_; }  // sorted

private:
    std::vector<uint32_t> keys_;
};

// What the active failures do to one element. An element with no list or an empty list: nothing.
struct FailureEffect {
    bool hide = false;    // action 3
    bool freeze = false;  // action 1
    bool zero = false;    // action 2
};
FailureEffect ElementFailures(const ElementHeader& element, const FailureSet& failures);

// Element trees and failure lists are read to these limits, whatever the records say, so that a
// broken record (a cycle, a missing end) cannot run the host away.
inline constexpr size_t kMaxElements = 512;
inline constexpr size_t kMaxTreeDepth = 32;
inline constexpr size_t kMaxFailureRecords = 64;
// A text box with a larger character count is refused at install.
inline constexpr uint32_t kMaxTextChars = 4096;

// Where an instance sits: its panel window and its box there, in panel pixels.
struct Placement {
    uint32_t window = 0;
    int32_t x = 0;
    int32_t y = 0;
    int32_t width = 0;
    int32_t height = 0;
};

// One placement of a gauge. Instances of a gauge share the module's records and static state;
// everything the host keeps per instance (states, text buffers, shown angles) lives here.
struct GaugeInstance {
    std::string id;  // the gauge name, "Name#2" for its second placement
    std::string module_name;
    std::string gauge_name;
    LoadedModule* module = nullptr;  // null when the module or gauge is not there
    GaugeHeader* header = nullptr;
    Placement placement;
    int32_t width = 0;  // gauge pixels: the root bitmap's size, else the placement's
    int32_t height = 0;
    bool installed = false;
    bool updated = false;  // at least one update since install

    std::vector<ElementState> states;   // draw order, root first
    std::vector<char> text_storage;     // every text box's buffer, char_count + 1 each
    std::vector<uint32_t> text_offset;  // per state: offset into text_storage (text boxes only)

    // The mark angles of each needle's table about its pivot, made at install: they depend only on
    // the table's points and the pivot, and atan2 for every mark every update was a large share of
    // an update. A needle whose record later names another table, entry count or pivot is
    // recomputed in its slot (or, if the slot is too small, on the stack that update).
    struct NeedleMarks {
        const NonlinearityTable* table = nullptr;
        uint32_t entries = 0;
        int32_t pivot_x = 0;
        int32_t pivot_y = 0;
        uint32_t offset = 0;    // into mark_angles
        uint32_t capacity = 0;  // marks the slot holds
        uint32_t count = 0;     // marks computed
    };
    std::vector<NeedleMarks> needle_marks;  // per state (needles only)
    std::vector<double> mark_angles;
    std::vector<IntervalRate> mark_rates;  // per mark slot, as mark_angles: each interval's rate

    // The states an update computes anything for, in draw order, with their kinds as read at
    // install: static images have nothing to compute while no failure is active, and they were a
    // third of the elements an update walked.
    struct Driven {
        ElementHeader* element;  // the state's, at hand without reading the state first
        uint32_t index;
        uint32_t kind;
        // Icons: what the state's index was last computed from. The same value, count, scale and
        // offset give the same index (or leave it, for a NaN), and most icons hold still for
        // long stretches, so the index is computed again only when one of them changed.
        bool memo = false;
        uint32_t count = 0;
        int32_t offset = 0;
        uint64_t value_bits = 0;
        uint64_t scale_bits = 0;
    };
    std::vector<Driven> driven;
    bool failures_applied = false;  // the last update had failures to apply
};

// Builds the instance's element states and text buffers from its records (install time: this is
// where the runtime allocates). False and a message for a tree it will not drive.
bool PrepareInstance(GaugeInstance& instance, std::string* error);
// Frees what PrepareInstance made.
void ReleaseInstance(GaugeInstance& instance);

// The host's LookupVariable: the record's value from the store (BCD tokens as a 32-bit integer in
// the first four bytes); the previous value is kept in the record's host-owned field. Inline: an
// update refreshes a variable for nearly every element, and module code asks for more.
inline void RefreshVariable(HostVariable& variable, const TokenStore& tokens) {
    std::memcpy(variable.previous, variable.value, sizeof variable.value);
    if (IsBcdToken(variable.token))
        SetVariableBcd(variable, tokens.GetBcd(variable.token));
    else
        SetVariableNumber(variable, tokens.Get(variable.token));
}

// One update of an installed instance: refresh, callbacks, mapping by kind, failures. Allocates
// nothing.
void UpdateInstance(GaugeInstance& instance, const TokenStore& tokens, const FailureSet& failures);

// Wild results are held to these bounds (pixels for shifts).
inline constexpr double kMaxShift = 1e6;

}  // namespace host
