#include "runtime.h"

#include <algorithm>
#include <bit>
#include <cmath>
#include <cstring>

#include "needle_mapping.h"

namespace host {

void FailureSet::Set(uint32_t key, bool active) {
    auto at = std::lower_bound(keys_.begin(), keys_.end(), key);
    const bool present = at != keys_.end() && *at == key;
    if (active && !present) keys_.insert(at, key);
    if (!active && present) keys_.erase(at);
}

bool FailureSet::Active(uint32_t key) const {
    return std::binary_search(keys_.begin(), keys_.end(), key);
}

FailureEffect ElementFailures(const ElementHeader& element, const FailureSet& failures) {
    FailureEffect effect;
    if (element.failures == nullptr) return effect;
    for (size_t i = 0; i < kMaxFailureRecords && element.failures[i].key != 0; ++i) {
        const FailureRecord& record = element.failures[i];
        if (!failures.Active(record.key)) continue;
        switch (record.action) {
            case kFailFreeze:
                effect.freeze = true;
                break;
            case kFailZero:
                effect.zero = true;
                break;
            case kFailHide:
                effect.hide = true;
                break;
            default:
                break;  // an action we do not know does nothing
        }
    }
    return effect;
}

namespace {

// Depth first, parent before its children, each child with everything below it before the next.
void Collect(ElementHeader* element, int32_t parent, size_t depth, std::vector<ElementState>& out,
             bool* overflow) {
    if (out.size() >= kMaxElements || depth >= kMaxTreeDepth) {
        *overflow = true;
        return;
    }
    ElementState state;
    state.element = element;
    state.parent = parent;
    out.push_back(state);
    const int32_t self = static_cast<int32_t>(out.size() - 1);
    if (element->children == nullptr) return;
    for (size_t i = 0; element->children[i] != nullptr; ++i) {
        if (out.size() >= kMaxElements) {
            *overflow = true;
            return;
        }
        Collect(element->children[i], self, depth + 1, out, overflow);
    }
}

double Bounded(double v, double limit) { return std::clamp(v, -limit, limit); }

// Value of one axis: the callback's result where there is one, else the variable's value.
double AxisValue(ElementHeader* element, HostVariable& variable, ValueCallback callback) {
    return callback != nullptr ? callback(element) : VariableNumber(variable);
}

void Refresh(HostVariable& variable, const TokenStore& tokens) {
    if (variable.token != 0) RefreshVariable(variable, tokens);
}

// A product for display: NaN leaves what was shown, infinities and huge values are held.
void SetShown(double& shown, double value, double limit) {
    if (!std::isnan(value)) shown = Bounded(value, limit);
}

// The marks' angles, and where `rates` is given the intervals' rates.
void ComputeMarks(GaugeInstance::NeedleMarks& marks, const NeedleElement& n, double* angles,
                  IntervalRate* rates) {
    marks.table = n.table;
    marks.entries = n.entries;
    marks.pivot_x = n.header.x;
    marks.pivot_y = n.header.y;
    marks.count =
        static_cast<uint32_t>(NeedleMarkAngles(n.table, n.entries, n.header.x, n.header.y, angles));
    if (rates != nullptr) NeedleIntervalRates(n.table, angles, marks.count, rates);
}

void PrepareNeedleMarks(GaugeInstance& instance) {
    instance.needle_marks.assign(instance.states.size(), {});
    size_t total = 0;
    for (size_t i = 0; i < instance.states.size(); ++i) {
        const ElementHeader* e = instance.states[i].element;
        if (e->kind != kNeedle) continue;
        const auto* n = ElementAs<NeedleElement>(e);
        auto& marks = instance.needle_marks[i];
        marks.offset = static_cast<uint32_t>(total);
        marks.capacity = n->table != nullptr ? std::min(n->entries, kMaxTableEntries) : 0;
        total += marks.capacity;
    }
    instance.mark_angles.assign(total, 0.0);
    instance.mark_rates.assign(total, {});
    for (size_t i = 0; i < instance.states.size(); ++i) {
        const ElementHeader* e = instance.states[i].element;
        if (e->kind != kNeedle) continue;
        auto& marks = instance.needle_marks[i];
        ComputeMarks(marks, *ElementAs<NeedleElement>(e),
                     instance.mark_angles.data() + marks.offset,
                     instance.mark_rates.data() + marks.offset);
    }
}

}  // namespace

bool PrepareInstance(GaugeInstance& instance, std::string* error) {
    ReleaseInstance(instance);
    ElementHeader* root = instance.header->elements[0];
    bool overflow = false;
    instance.states.reserve(16);
    Collect(root, -1, 0, instance.states, &overflow);
    if (overflow) {
        *error = "gauge " + instance.gauge_name + ": element tree deeper than " +
                 std::to_string(kMaxTreeDepth) + " or larger than " + std::to_string(kMaxElements) +
                 " elements";
        ReleaseInstance(instance);
        return false;
    }
    size_t storage = 0;
    instance.text_offset.assign(instance.states.size(), 0);
    for (size_t i = 0; i < instance.states.size(); ++i) {
        const ElementHeader* e = instance.states[i].element;
        if (e->kind != kString) continue;
        const uint32_t count = ElementAs<StringElement>(e)->char_count;
        if (count > kMaxTextChars) {
            *error = "gauge " + instance.gauge_name + ": text box with character count " +
                     std::to_string(count) + " (at most " + std::to_string(kMaxTextChars) + ")";
            ReleaseInstance(instance);
            return false;
        }
        instance.text_offset[i] = static_cast<uint32_t>(storage);
        storage += count + 1;
    }
    instance.text_storage.assign(storage, '\0');
    PrepareNeedleMarks(instance);
    for (size_t i = 0; i < instance.states.size(); ++i) {
        const uint32_t kind = instance.states[i].element->kind;
        if (kind >= kNeedle && kind <= kSprite)
            instance.driven.push_back({.element = instance.states[i].element,
                                       .index = static_cast<uint32_t>(i),
                                       .kind = kind});
    }
    instance.updated = false;
    return true;
}

void ReleaseInstance(GaugeInstance& instance) {
    instance.states = {};
    instance.text_storage = {};
    instance.text_offset = {};
    instance.needle_marks = {};
    instance.mark_angles = {};
    instance.mark_rates = {};
    instance.driven = {};
    instance.failures_applied = false;
    instance.updated = false;
}

namespace {

// What one element's update does with what it computed. A frozen element keeps what it showed
// when the failure began; its callbacks still run (they may keep module state, such as alarm
// flags), only the shown results stand still. The first update after install always shows the
// live reading.
//
// Most updates run with no failure active: the plain pass, for which the compiler drops the
// failure tests. The failing pass is what the elements' failure lists say.
struct PlainPass {
    const TokenStore* tokens;
    bool first;
    static constexpr bool Shows() { return true; }
    static constexpr double Pick(double v) { return v; }
};

struct FailingPass {
    const TokenStore* tokens;
    FailureEffect effect;
    bool first;
    bool Shows() const { return !effect.freeze || first; }
    double Pick(double v) const { return effect.zero ? 0.0 : v; }
};

// The needle's record names another table, entry count or pivot than its marks were made for
// (module code may point a needle at another table): the marks again, in their slot when they fit
// it, else on the stack for this update alone. Out of line, so that the common update carries no
// stack buffer.
[[gnu::noinline]] double TargetFromChangedRecord(GaugeInstance::NeedleMarks& marks,
                                                 const NeedleElement& n, double* angles,
                                                 IntervalRate* rates, double value) {
    const bool fits = n.table == nullptr || std::min(n.entries, kMaxTableEntries) <= marks.capacity;
    double spare[kMaxTableEntries];
    if (!fits) angles = spare;
    ComputeMarks(marks, n, angles, fits ? rates : nullptr);
    const double target = NeedleAngle(n.table, angles, marks.count, value);
    if (!fits) marks.table = nullptr;  // not kept: the next update computes it again
    return target;
}

template <typename Pass>
inline void UpdateNeedle(GaugeInstance& instance, size_t index, ElementState& st, ElementHeader* e,
                         const Pass& pass) {
    auto* n = ElementAs<NeedleElement>(e);
    Refresh(n->variable, *pass.tokens);
    const double v = pass.Pick(AxisValue(e, n->variable, n->callback));
    st.value = v;
    if (!pass.Shows()) return;
    GaugeInstance::NeedleMarks& marks = instance.needle_marks[index];
    double* angles = instance.mark_angles.data() + marks.offset;
    IntervalRate* rates = instance.mark_rates.data() + marks.offset;
    const double target = marks.table == n->table && marks.entries == n->entries &&
                                  marks.pivot_x == e->x && marks.pivot_y == e->y
                              ? NeedleAngle(n->table, angles, rates, marks.count, v)
                              : TargetFromChangedRecord(marks, *n, angles, rates, v);
    if (!std::isnan(target)) st.target_angle = target;
    st.angle = pass.first ? st.target_angle : TurnToward(st.angle, st.target_angle, n->turn_limit);
}

template <typename Pass>
inline void UpdateText(GaugeInstance& instance, size_t index, ElementState& st, ElementHeader* e,
                       const Pass& pass) {
    auto* s = ElementAs<StringElement>(e);
    for (HostVariable& var : s->variables) Refresh(var, *pass.tokens);
    const uint32_t count = s->char_count;
    // The callback writes a cleared buffer of count + 1 characters. A text that is shown and fits
    // the state's own array is written there directly (cleared whole, so that nothing of an
    // earlier text stays behind its end); a frozen one, or a longer box, is written in the
    // instance's buffer and copied.
    const bool direct = pass.Shows() && count < sizeof st.text;
    char* buffer = st.text;
    if (direct)
        std::memset(st.text, 0, sizeof st.text);
    else {
        buffer = instance.text_storage.data() + instance.text_offset[index];
        std::memset(buffer, 0, count + 1);
    }
    // The record is shared by every instance: it holds this instance's buffer only for the call.
    s->text = buffer;
    const double v = s->callback != nullptr ? s->callback(e) : VariableNumber(s->variables[0]);
    s->text = nullptr;
    buffer[count] = '\0';  // a callback that wrote no terminator still ends here
    st.value = pass.Pick(v);
    if (direct || !pass.Shows()) return;
    const size_t limit = std::min<size_t>(count, sizeof st.text - 1);
    size_t n = 0;
    for (; n < limit && buffer[n] != '\0'; ++n) st.text[n] = buffer[n];
    st.text[n] = '\0';
}

template <typename Pass>
inline void UpdateSlider(ElementState& st, ElementHeader* e, const Pass& pass) {
    auto* s = ElementAs<SliderElement>(e);
    Refresh(s->x_variable, *pass.tokens);
    Refresh(s->y_variable, *pass.tokens);
    const double x = pass.Pick(VariableNumber(s->x_variable));
    const double y = pass.Pick(VariableNumber(s->y_variable));
    st.value = x;
    st.value_y = y;
    if (!pass.Shows()) return;
    SetShown(st.shift_x, x * s->x_scale, kMaxShift);
    SetShown(st.shift_y, y * s->y_scale, kMaxShift);
}

// `memo` (the plain pass only) holds what the index was last computed from.
template <typename Pass>
inline void UpdateIcon(ElementState& st, ElementHeader* e, const Pass& pass,
                       GaugeInstance::Driven* memo) {
    auto* icon = ElementAs<IconElement>(e);
    Refresh(icon->variable, *pass.tokens);
    const double v = pass.Pick(AxisValue(e, icon->variable, icon->callback));
    st.value = v;
    if (!pass.Shows()) return;
    if (memo != nullptr) {
        const auto value_bits = std::bit_cast<uint64_t>(v);
        const auto scale_bits = std::bit_cast<uint64_t>(icon->scale);
        if (memo->memo && memo->value_bits == value_bits && memo->scale_bits == scale_bits &&
            memo->offset == icon->offset_value && memo->count == icon->count)
            return;
        memo->memo = true;
        memo->value_bits = value_bits;
        memo->scale_bits = scale_bits;
        memo->offset = icon->offset_value;
        memo->count = icon->count;
    }
    if (std::isnan(v)) return;
    // Indices are host values made integers by truncation, held within the run.
    const double last = icon->count > 0 ? static_cast<double>(icon->count - 1) : 0.0;
    const double scaled = icon->scale != 0 ? v * icon->scale : v;
    if (std::isnan(scaled)) return;
    const double index = std::clamp(std::trunc(scaled) + icon->offset_value, 0.0, last);
    st.index = static_cast<int32_t>(std::min(index, 2147483647.0));
}

// Each axis value held within its minimum and maximum (either way round); NaN leaves it.
void SetStrip(double& shown, double v, double a, double b) {
    if (std::isnan(v) || std::isnan(a) || std::isnan(b)) return;
    shown = std::clamp(v, std::min(a, b), std::max(a, b));
}

template <typename Pass>
inline void UpdateStrip(ElementState& st, ElementHeader* e, const Pass& pass) {
    auto* m = ElementAs<MovingImageElement>(e);
    Refresh(m->x_variable, *pass.tokens);
    Refresh(m->y_variable, *pass.tokens);
    const double x = pass.Pick(AxisValue(e, m->x_variable, m->x_callback));
    const double y = pass.Pick(AxisValue(e, m->y_variable, m->y_callback));
    st.value = x;
    st.value_y = y;
    if (!pass.Shows()) return;
    SetStrip(st.strip_x, x, m->x_min, m->x_max);
    SetStrip(st.strip_y, y, m->y_min, m->y_max);
}

template <typename Pass>
inline void UpdateSprite(ElementState& st, ElementHeader* e, const Pass& pass) {
    auto* s = ElementAs<SpriteElement>(e);
    Refresh(s->x_variable, *pass.tokens);
    Refresh(s->y_variable, *pass.tokens);
    Refresh(s->rotation_variable, *pass.tokens);
    const double x = pass.Pick(AxisValue(e, s->x_variable, s->x_callback));
    const double y = pass.Pick(AxisValue(e, s->y_variable, s->y_callback));
    const double r = pass.Pick(AxisValue(e, s->rotation_variable, s->rotation_callback));
    st.value = x;
    st.value_y = y;
    st.value_rotation = r;
    if (!pass.Shows()) return;
    SetShown(st.shift_x, x * s->x_scale, kMaxShift);
    SetShown(st.shift_y, y * s->y_scale, kMaxShift);
    SetShown(st.rotation, r * s->rotation_scale, kMaxAngle);
}

// One element's update by kind; static images and kinds we do not know have nothing to compute.
// `e` is the state's element, handed over by the caller, which has it at hand.
template <typename Pass>
inline void UpdateElement(GaugeInstance& instance, size_t i, ElementHeader* e, uint32_t kind,
                          const Pass& pass, GaugeInstance::Driven* memo) {
    ElementState& st = instance.states[i];
    switch (kind) {
        case kNeedle:
            UpdateNeedle(instance, i, st, e, pass);
            break;
        case kString:
            UpdateText(instance, i, st, e, pass);
            break;
        case kSlider:
            UpdateSlider(st, e, pass);
            break;
        case kIcon:
            UpdateIcon(st, e, pass, memo);
            break;
        case kMovingImage:
            UpdateStrip(st, e, pass);
            break;
        case kSprite:
            UpdateSprite(st, e, pass);
            break;
        default:
            break;
    }
}

}  // namespace

void UpdateInstance(GaugeInstance& instance, const TokenStore& tokens, const FailureSet& failures) {
    const bool first = !instance.updated;
    // Most updates run with no failure active: then no element's list need be read, every state
    // stays visible and unfrozen, and only the driven elements are walked. The update after the
    // last failure ends walks them all once more, to show them again.
    if (failures.keys().empty() && !instance.failures_applied) {
        // Module code called below cannot change the plan (an install while installed does
        // nothing).
        const PlainPass pass{.tokens = &tokens, .first = first};
        for (GaugeInstance::Driven& d : instance.driven)
            UpdateElement(instance, d.index, d.element, d.kind, pass, &d);
        instance.updated = true;
        return;
    }
    const size_t count = instance.states.size();
    for (size_t i = 0; i < count; ++i) {
        ElementState& st = instance.states[i];
        const FailingPass pass{
            .tokens = &tokens, .effect = ElementFailures(*st.element, failures), .first = first};
        st.visible = !pass.effect.hide;
        st.frozen = pass.effect.freeze;
        UpdateElement(instance, i, st.element, st.element->kind, pass, nullptr);
    }
    // The indices this pass computed (or froze) were not remembered.
    for (GaugeInstance::Driven& d : instance.driven) d.memo = false;
    instance.failures_applied = !failures.keys().empty();
    instance.updated = true;
}

}  // namespace host
