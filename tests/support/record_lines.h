// Gauge records as lines of text, one per element in draw order and one per mouse area, so that a
// test compares a whole gauge with a table written from the gauge's source tables and a failure
// shows the very field that differs.
#pragma once

#include <string>
#include <utility>
#include <vector>

#include "gauge.h"

// Names of the callbacks, handlers and tooltip argument records that the lines print; none prints
// as "-", an address that is not listed as "?".
class RecordNames {
public:
    template <typename Pointer>
    RecordNames& Add(Pointer pointer, std::string name) {
        known_.emplace_back(reinterpret_cast<const void*>(pointer), std::move(name));
        return *this;
    }
    template <typename Pointer>
    std::string operator()(Pointer pointer) const {
        return Lookup(reinterpret_cast<const void*>(pointer));
    }

private:
    std::string Lookup(const void* pointer) const;
    std::vector<std::pair<const void*, std::string>> known_;
};

// The elements of a gauge in draw order: parent first, then each child with everything below it.
std::vector<ElementHeader*> DrawOrder(const GaugeHeader& gauge);

// One line per element: the common head, then the fields of its kind. For example
// "needle bitmap 10240 at 147,149 offset 59,12 flags 0x3 failures 6:2,3:1 | token 61 turn 6 cb -
// table 146,239=0 75,218=27 ...".
std::string ElementLine(const ElementHeader* element, const RecordNames& names);
std::vector<std::string> ElementLines(const GaugeHeader& gauge, const RecordNames& names);

// One line per mouse area up to and including the end of the list (at most 32).
std::string MouseAreaLine(const MouseArea& area, const RecordNames& names);
std::vector<std::string> MouseAreaLines(const GaugeHeader& gauge, const RecordNames& names);
