/*
 * Turns gauge records into lines of text that a test can compare. DrawOrder walks the element tree
 * from the gauge's first element. ElementLine prints a shared head and then the fields of each
 * element kind. MouseAreaLines prints the mouse area list through its end marker. Callback,
 * handler and tooltip argument pointers print as the names a test gave them in a RecordNames, so
 * no line depends on an address.
 */
#include "record_lines.h"

#include <cstdio>

namespace {

// printf-style formatting into a std::string, used for every field so that numbers look the same
// on every line.
std::string Format(const char* format, auto... args) {
    char buffer[256];
    std::snprintf(buffer, sizeof buffer, format, args...);
    return buffer;
}

// A null list prints as "none", and a list whose first key is already 0 prints as "empty", so a
// test can tell the two apart.
std::string Failures(const FailureRecord* list) {
    if (list == nullptr) return "none";
    std::string out;
    // The list ends at the first entry with key 0; entries {6,2},{3,1},{0,0} give "6:2,3:1".
    for (; list->key != 0; ++list) {
        out += Format("%s%u:%u", out.empty() ? "" : ",", list->key, list->action);
        // A nonzero reserved field is marked inside the line, so the expected table catches it.
        if (list->reserved != 0) out += "(reserved!)";
    }
    return out.empty() ? "empty" : out;
}

// Prints one axis as "token*scale callback"; token 61, scale 0.5 and callback "-" give "61*0.5 -".
std::string Axis(const HostVariable& variable, double scale, const std::string& callback) {
    return Format("%u*%g %s", variable.token, scale, callback.c_str());
}

// Pre-order walk: the element itself, then each child's whole subtree before the next child. This
// is the order DrawOrder documents.
void Walk(ElementHeader* element, std::vector<ElementHeader*>& out) {
    out.push_back(element);
    if (element->children == nullptr) return;
    // The children array ends at a null pointer; an element with no children array is a leaf.
    for (ElementHeader** child = element->children; *child != nullptr; ++child) Walk(*child, out);
}

}  // namespace

// Linear search in the order of Add, so when one pointer is added twice, its first name wins.
std::string RecordNames::Lookup(const void* pointer) const {
    if (pointer == nullptr) return "-";
    for (const auto& [known, name] : known_)
        if (known == pointer) return name;
    return "?";
}

std::vector<ElementHeader*> DrawOrder(const GaugeHeader& gauge) {
    std::vector<ElementHeader*> out;
    // Only the tree rooted at elements[0] is walked; other elements are reached through its
    // children.
    Walk(gauge.elements[0], out);
    return out;
}

// The head holds fields shared by every kind; each case appends its own fields after " | ".
std::string ElementLine(const ElementHeader* e, const RecordNames& names) {
    const std::string head =
        Format("bitmap %d at %d,%d offset %d,%d flags 0x%x failures %s", e->bitmap_id, e->x, e->y,
               e->offset_x, e->offset_y, e->image_flags, Failures(e->failures).c_str());
    switch (e->kind) {
        case kStaticImage:
            return "static " + head;
        case kNeedle: {
            auto* n = ElementAs<NeedleElement>(e);
            std::string table;
            for (uint32_t i = 0; i < n->entries; ++i)
                table += Format(" %d,%d=%g", n->table[i].x, n->table[i].y, n->table[i].value);
            return "needle " + head +
                   Format(" | token %u turn %u cb %s table", n->variable.token, n->turn_limit,
                          names(n->callback).c_str()) +
                   table;
        }
        case kString: {
            auto* s = ElementAs<StringElement>(e);
            return "string " + head +
                   Format(
                       " | tokens %u,%u,%u box %ux%u colours %06x,%06x,%06x font '%s' %u cs %u "
                       "format 0x%x chars %u cb %s",
                       s->variables[0].token, s->variables[1].token, s->variables[2].token,
                       s->box_width, s->box_height, s->fore_color, s->back_color,
                       s->highlight_color, s->font_face, s->font_weight, s->charset,
                       s->format_flags, s->char_count, names(s->callback).c_str());
        }
        case kSlider: {
            auto* s = ElementAs<SliderElement>(e);
            // Slider axes have no callback in the record, so "-" fills the callback slot to keep
            // the same shape as sprite axes.
            return "slider " + head + " | x " + Axis(s->x_variable, s->x_scale, "-") + " y " +
                   Axis(s->y_variable, s->y_scale, "-");
        }
        case kIcon: {
            auto* i = ElementAs<IconElement>(e);
            return "icon " + head +
                   Format(" | token %u switch %u scale %g offset %d count %u cb %s",
                          i->variable.token, i->switch_type, i->scale, i->offset_value, i->count,
                          names(i->callback).c_str());
        }
        case kMovingImage: {
            auto* m = ElementAs<MovingImageElement>(e);
            return "strip " + head +
                   Format(" | x %u %g..%g %s y %u %g..%g %s", m->x_variable.token, m->x_min,
                          m->x_max, names(m->x_callback).c_str(), m->y_variable.token, m->y_min,
                          m->y_max, names(m->y_callback).c_str());
        }
        case kSprite: {
            auto* s = ElementAs<SpriteElement>(e);
            return "sprite " + head + " | x " +
                   Axis(s->x_variable, s->x_scale, names(s->x_callback)) + " y " +
                   Axis(s->y_variable, s->y_scale, names(s->y_callback)) + " rot " +
                   Axis(s->rotation_variable, s->rotation_scale, names(s->rotation_callback)) +
                   Format(" texture %g,%g", s->texture_scale_x, s->texture_scale_y);
        }
    }
    // Reached for any kind value that the switch does not name, so a stray kind shows up in the
    // line instead of being skipped.
    return "unknown kind";
}

std::vector<std::string> ElementLines(const GaugeHeader& gauge, const RecordNames& names) {
    std::vector<std::string> lines;
    for (ElementHeader* e : DrawOrder(gauge)) lines.push_back(ElementLine(e, names));
    return lines;
}

std::string MouseAreaLine(const MouseArea& a, const RecordNames& names) {
    const std::string box = Format("%d,%d,%d,%d", a.box.x, a.box.y, a.box.width, a.box.height);
    switch (a.kind) {
        case kMouseParent:
            return Format("parent %s cursor %d help %u", box.c_str(), a.cursor, a.help_id);
        case kMouseChild:
            return Format("child %s cursor %d flags 0x%x event 0x%x handler %s", box.c_str(),
                          a.cursor, a.event_flags, a.event_id, names(a.action.handler).c_str());
        case kMouseTooltip:
            return Format("tooltip %s cursor %d '%s' args %u %s", box.c_str(), a.cursor,
                          a.action.text, a.event_id, names(a.tooltip_args).c_str());
        case kMouseEndParent:
            return "end parent " + box;
        case kMouseEndList:
            return "end list " + box;
    }
    return "unknown kind";
}

std::vector<std::string> MouseAreaLines(const GaugeHeader& gauge, const RecordNames& names) {
    std::vector<std::string> lines;
    // The count limit stops the loop after 32 lines even if no kMouseEndList is met. Otherwise the
    // end marker itself is printed and then the loop breaks.
    for (const MouseArea* a = gauge.mouse_areas; lines.size() < 32; ++a) {
        lines.push_back(MouseAreaLine(*a, names));
        if (a->kind == kMouseEndList) break;
    }
    return lines;
}
