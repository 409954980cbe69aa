// Cairo helpers for instrument artwork.
#include <algorithm>
#include <cmath>

#include "artkit.h"

namespace artkit {

namespace {
constexpr double kPi = 3.14159265358979323846;
// Used both for dial degrees and for the Cairo angles derived from them as dial minus 90.
double Rad(double deg) { return deg * kPi / 180.0; }

void SelectFont(cairo_t* cr, const Font& font) {
    cairo_select_font_face(cr, font.face,
                           font.italic ? CAIRO_FONT_SLANT_ITALIC : CAIRO_FONT_SLANT_NORMAL,
                           font.bold ? CAIRO_FONT_WEIGHT_BOLD : CAIRO_FONT_WEIGHT_NORMAL);
    cairo_set_font_size(cr, font.size);
    // With hinting and hint metrics off, glyph outlines and extents scale linearly with the size
    // instead of snapping to whole pixels, so Text and ArcText can centre on fractional positions.
    // Grey antialiasing gives one coverage value per pixel, which Keyed() can decide against its
    // half-coverage threshold. The context keeps its own copy of the options, so this copy is
    // destroyed right away.
    cairo_font_options_t* options = cairo_font_options_create();
    cairo_font_options_set_hint_style(options, CAIRO_HINT_STYLE_NONE);
    cairo_font_options_set_hint_metrics(options, CAIRO_HINT_METRICS_OFF);
    cairo_font_options_set_antialias(options, CAIRO_ANTIALIAS_GRAY);
    cairo_set_font_options(cr, options);
    cairo_font_options_destroy(options);
}

void AddStop(cairo_pattern_t* p, double at, Rgb c, double alpha = 1.0) {
    cairo_pattern_add_color_stop_rgba(p, at, c.r / 255.0, c.g / 255.0, c.b / 255.0, alpha);
}
}  // namespace

// y grows downward, so straight up is minus cos. Example: centre (50,50), radius 10, dial 90 gives
// (60,50), the 3 o'clock point; dial 0 gives (50,40).
Pt Polar(Pt c, double r, double dial_deg) {
    return {c.x + r * std::sin(Rad(dial_deg)), c.y - r * std::cos(Rad(dial_deg))};
}

double DialAngle(Pt pivot, Pt mark) {
    // The inverse of Polar, with the same swapped atan2 arguments. Example: pivot (50,50), mark
    // (40,50) gives atan2(-10, 0) = -90, lifted to 270. The result lies in [0, 360).
    double deg = std::atan2(mark.x - pivot.x, -(mark.y - pivot.y)) * 180.0 / kPi;
    return deg < 0 ? deg + 360.0 : deg;
}

void SetColour(cairo_t* cr, Rgb c, double alpha) {
    cairo_set_source_rgba(cr, c.r / 255.0, c.g / 255.0, c.b / 255.0, alpha);
}

// Takes over the caller's pattern reference. The context holds its own while the pattern stays the
// source, and cairo_fill consumes the path.
void FillWith(cairo_t* cr, cairo_pattern_t* pattern) {
    cairo_set_source(cr, pattern);
    cairo_fill(cr);
    cairo_pattern_destroy(pattern);
}

void FillCircle(cairo_t* cr, Pt c, double r, Rgb colour) {
    // cairo_arc joins a line from any current point, so the path is cleared first.
    cairo_new_path(cr);
    cairo_arc(cr, c.x, c.y, r, 0, 2 * kPi);
    SetColour(cr, colour);
    cairo_fill(cr);
}

void FillCircle(cairo_t* cr, Pt c, double r, cairo_pattern_t* pattern) {
    cairo_new_path(cr);
    cairo_arc(cr, c.x, c.y, r, 0, 2 * kPi);
    FillWith(cr, pattern);
}

void StrokeCircle(cairo_t* cr, Pt c, double r, double width, Rgb colour, double alpha) {
    cairo_new_path(cr);
    cairo_arc(cr, c.x, c.y, r, 0, 2 * kPi);
    cairo_set_line_width(cr, width);
    SetColour(cr, colour, alpha);
    cairo_stroke(cr);
}

// The outer circle runs clockwise and the inner one counter-clockwise in a separate sub-path.
// Under Cairo's default winding rule the inner disc then sums to zero and stays unfilled, and no
// connecting line is drawn.
void RingPath(cairo_t* cr, Pt c, double r_in, double r_out) {
    cairo_new_path(cr);
    cairo_arc(cr, c.x, c.y, r_out, 0, 2 * kPi);
    cairo_new_sub_path(cr);
    cairo_arc_negative(cr, c.x, c.y, r_in, 2 * kPi, 0);
}

void FillRing(cairo_t* cr, Pt c, double r_in, double r_out, Rgb colour) {
    RingPath(cr, c, r_in, r_out);
    SetColour(cr, colour);
    cairo_fill(cr);
}

void ArcBand(cairo_t* cr, Pt c, double r_in, double r_out, double a0, double a1, Rgb colour) {
    // Dial degrees to Cairo's angles (from +x, clockwise with y down): dial - 90.
    cairo_new_path(cr);
    // Example: a0 = -45, a1 = 45 become Cairo angles -135 to -45, a band across the top. The
    // negative inner arc begins with a line from the outer end, and close_path joins the inner end
    // back to the start.
    cairo_arc(cr, c.x, c.y, r_out, Rad(a0 - 90), Rad(a1 - 90));
    cairo_arc_negative(cr, c.x, c.y, r_in, Rad(a1 - 90), Rad(a0 - 90));
    cairo_close_path(cr);
    SetColour(cr, colour);
    cairo_fill(cr);
}

void Tick(cairo_t* cr, Pt c, double dial_deg, double r_in, double r_out, double width, Rgb colour) {
    const Pt a = Polar(c, r_in, dial_deg), b = Polar(c, r_out, dial_deg);
    cairo_new_path(cr);
    cairo_move_to(cr, a.x, a.y);
    cairo_line_to(cr, b.x, b.y);
    cairo_set_line_width(cr, width);
    // Butt caps end the line exactly at r_in and r_out. The cap style stays set on the context for
    // later strokes.
    cairo_set_line_cap(cr, CAIRO_LINE_CAP_BUTT);
    SetColour(cr, colour);
    cairo_stroke(cr);
}

void TickAt(cairo_t* cr, Pt c, Pt mark, double length, double width, Rgb colour, double overshoot) {
    // Example: centre (0,0), mark (0,-40), length 8 gives dial 0 and a tick from radius 32 to 41.5
    // with the default overshoot.
    const double r = std::hypot(mark.x - c.x, mark.y - c.y);
    Tick(cr, c, DialAngle(c, mark), r - length, r + overshoot, width, colour);
}

void Text(cairo_t* cr, Pt at, const std::string& text, const Font& font, Rgb colour, Align align) {
    cairo_save(cr);
    SelectFont(cr, font);
    cairo_text_extents_t e;
    cairo_text_extents(cr, text.c_str(), &e);
    // Subtracting x_bearing puts the ink's left edge, not the pen origin, on at.x.
    double x = at.x - e.x_bearing;
    if (align == Align::kCentre) x -= e.width / 2;
    if (align == Align::kRight) x -= e.width;
    // y_bearing is the negative offset from the baseline to the ink top. Example: y_bearing -9,
    // height 9 puts the baseline at at.y + 4.5, so the ink spans at.y ± 4.5.
    const double y = at.y - (e.y_bearing + e.height / 2);
    cairo_new_path(cr);
    cairo_move_to(cr, x, y);
    SetColour(cr, colour);
    cairo_show_text(cr, text.c_str());
    cairo_restore(cr);
}

void DialNumeral(cairo_t* cr, Pt c, double radius, double dial_deg, const std::string& text,
                 const Font& font, Rgb colour) {
    // No rotation is applied, so the numeral stays upright whatever the angle.
    Text(cr, Polar(c, radius, dial_deg), text, font, colour);
}

void ArcText(cairo_t* cr, Pt c, double radius, double dial_deg, const std::string& text,
             const Font& font, Rgb colour) {
    cairo_save(cr);
    SelectFont(cr, font);
    cairo_font_extents_t fe;
    cairo_font_extents(cr, &fe);
    std::vector<double> advances;
    double total = 0;
    // Each byte is measured alone, so the spacing follows single-glyph advances without kerning.
    for (char ch : text) {
        const char s[2] = {ch, 0};
        cairo_text_extents_t e;
        cairo_text_extents(cr, s, &e);
        advances.push_back(e.x_advance);
        total += e.x_advance;
    }
    // Arc length divided by radius gives radians. Example: a total advance of 30 on radius 60
    // spans 28.6 degrees, so the text starts 14.3 degrees before dial_deg.
    double angle = dial_deg - (total / radius) * 180.0 / kPi / 2;
    SetColour(cr, colour);
    for (size_t i = 0; i < text.size(); ++i) {
        const double mid = angle + (advances[i] / 2 / radius) * 180.0 / kPi;
        const Pt p = Polar(c, radius, mid);
        const char s[2] = {text[i], 0};
        cairo_save(cr);
        cairo_translate(cr, p.x, p.y);
        // Turning by the dial angle keeps each glyph's baseline tangent to the circle and its top
        // pointing outward.
        cairo_rotate(cr, Rad(mid));
        cairo_new_path(cr);
        // The glyph is centred on its advance. Dropping the baseline by (ascent - descent)/2
        // centres the font's height on the circle: with ascent 10 and descent 3, the line box
        // spans ±6.5 around it.
        cairo_move_to(cr, -advances[i] / 2, (fe.ascent - fe.descent) / 2);
        cairo_show_text(cr, s);
        cairo_restore(cr);
        angle += (advances[i] / radius) * 180.0 / kPi;
    }
    cairo_restore(cr);
}

void Screw(cairo_t* cr, Pt c, double r, double slot_deg) {
    // A dark disc one unit wider leaves a shadow rim around the domed head.
    FillCircle(cr, c, r + 1, {22, 22, 24});
    cairo_pattern_t* p =
        cairo_pattern_create_radial(c.x - r * 0.35, c.y - r * 0.35, r * 0.1, c.x, c.y, r);
    AddStop(p, 0, {236, 236, 232});
    AddStop(p, 0.55, {150, 150, 148});
    AddStop(p, 1, {72, 72, 74});
    FillCircle(cr, c, r, p);
    const Pt a = Polar(c, r * 0.8, slot_deg), b = Polar(c, r * 0.8, slot_deg + 180);
    cairo_new_path(cr);
    cairo_move_to(cr, a.x, a.y);
    cairo_line_to(cr, b.x, b.y);
    // The slot width has floors so it stays visible on small screws.
    cairo_set_line_width(cr, std::max(1.2, r * 0.28));
    SetColour(cr, {38, 38, 40});
    cairo_stroke(cr);
    // A light lip on one side of the slot.
    const Pt a2 = Polar(a, r * 0.14, slot_deg + 90), b2 = Polar(b, r * 0.14, slot_deg + 90);
    cairo_move_to(cr, a2.x, a2.y);
    cairo_line_to(cr, b2.x, b2.y);
    cairo_set_line_width(cr, std::max(0.6, r * 0.08));
    SetColour(cr, {200, 200, 196}, 0.6);
    cairo_stroke(cr);
}

void Bezel(cairo_t* cr, Pt c, double r_in, double r_out, int ribs) {
    cairo_pattern_t* p =
        cairo_pattern_create_linear(c.x - r_out, c.y - r_out, c.x + r_out, c.y + r_out);
    AddStop(p, 0, {96, 96, 100});
    AddStop(p, 0.5, {44, 44, 48});
    AddStop(p, 1, {18, 18, 20});
    RingPath(cr, c, r_in, r_out);
    FillWith(cr, p);
    if (ribs > 0) {
        const double r0 = r_in + (r_out - r_in) * 0.35;
        for (int i = 0; i < ribs; ++i) {
            const double a = 360.0 * i / ribs;
            // Light on the upper left, dark on the lower right: the ribs catch the light.
            const double shade = 0.5 + 0.5 * std::cos(Rad(a + 45));
            // Example: rib angle 315 (upper left) gives shade 1 and v = 100; angle 135 gives shade
            // 0 and v = 40.
            const uint8_t v = uint8_t(40 + 60 * shade);
            Tick(cr, c, a, r0, r_out - 1, 1.4, {v, v, uint8_t(v + 4)});
        }
    }
    // Chamfer: light on top, dark at the bottom of the inner edge, and an outer rim line.
    cairo_pattern_t* q = cairo_pattern_create_linear(c.x, c.y - r_in, c.x, c.y + r_in);
    AddStop(q, 0, {170, 170, 175});
    AddStop(q, 1, {30, 30, 32});
    cairo_new_path(cr);
    // A 2.2 wide stroke on radius r_in + 1.2 covers r_in + 0.1 to r_in + 2.3, just inside the
    // ring's inner edge.
    cairo_arc(cr, c.x, c.y, r_in + 1.2, 0, 2 * kPi);
    cairo_set_line_width(cr, 2.2);
    cairo_set_source(cr, q);
    cairo_stroke(cr);
    cairo_pattern_destroy(q);
    // Centred at r_out - 0.6 with width 1.2, the rim line ends exactly at r_out.
    StrokeCircle(cr, c, r_out - 0.6, 1.2, {120, 120, 126});
}

void ChromeRing(cairo_t* cr, Pt c, double r_in, double r_out) {
    cairo_pattern_t* p =
        cairo_pattern_create_linear(c.x - r_out, c.y - r_out, c.x + r_out, c.y + r_out);
    AddStop(p, 0.0, {250, 250, 250});
    AddStop(p, 0.25, {150, 152, 158});
    AddStop(p, 0.45, {235, 236, 240});
    AddStop(p, 0.7, {96, 98, 104});
    AddStop(p, 1.0, {200, 202, 208});
    RingPath(cr, c, r_in, r_out);
    FillWith(cr, p);
    StrokeCircle(cr, c, r_in + 0.5, 1.0, {60, 60, 64});
}

void RibbedKnob(cairo_t* cr, Pt c, double r, int ribs, Rgb base) {
    cairo_new_path(cr);
    // The outline alternates between r and 0.93 r over 2 × ribs steps. The last vertex lands on
    // 360 degrees, back on the first.
    for (int i = 0; i <= ribs * 2; ++i) {
        const double a = 360.0 * i / (ribs * 2);
        const Pt p = Polar(c, i % 2 ? r * 0.93 : r, a);
        if (i == 0)
            cairo_move_to(cr, p.x, p.y);
        else
            cairo_line_to(cr, p.x, p.y);
    }
    cairo_close_path(cr);
    cairo_pattern_t* p =
        cairo_pattern_create_radial(c.x - r * 0.3, c.y - r * 0.4, r * 0.1, c.x, c.y, r);
    // The lower bound of 1 keeps every shaded channel off 0, so no stop is the pure-black key
    // colour.
    auto lift = [](uint8_t v, int d) { return uint8_t(std::clamp(int(v) + d, 1, 255)); };
    AddStop(p, 0, {lift(base.r, 70), lift(base.g, 70), lift(base.b, 70)});
    AddStop(p, 0.7, base);
    AddStop(p, 1, {lift(base.r, -20), lift(base.g, -20), lift(base.b, -20)});
    FillWith(cr, p);
    for (int i = 0; i < ribs; ++i) {
        // Groove ticks sit at half-rib angles, which are the inner notches of the outline.
        const double a = 360.0 * (i + 0.5) / ribs;
        Tick(cr, c, a, r * 0.8, r * 0.97, 1.0,
             {lift(base.r, -18), lift(base.g, -18), lift(base.b, -18)});
    }
    StrokeCircle(cr, c, r * 0.78, 1.0, {lift(base.r, 40), lift(base.g, 40), lift(base.b, 40)}, 0.7);
}

void HexNut(cairo_t* cr, Pt c, double r, double turn_deg) {
    cairo_new_path(cr);
    for (int i = 0; i < 6; ++i) {
        // Vertices at 30 + 60i degrees place corners at 90 and 270 when turn_deg is 0, leaving
        // flats at top and bottom.
        const Pt p = Polar(c, r, turn_deg + 30 + 60 * i);
        if (i == 0)
            cairo_move_to(cr, p.x, p.y);
        else
            cairo_line_to(cr, p.x, p.y);
    }
    cairo_close_path(cr);
    cairo_pattern_t* p = cairo_pattern_create_linear(c.x - r, c.y - r, c.x + r, c.y + r);
    AddStop(p, 0, {228, 228, 226});
    AddStop(p, 0.5, {150, 150, 152});
    AddStop(p, 1, {80, 80, 84});
    cairo_set_source_rgb(cr, 0, 0, 0);
    cairo_set_source(cr, p);
    // fill_preserve keeps the hexagon for the dark outline stroke below.
    cairo_fill_preserve(cr);
    cairo_pattern_destroy(p);
    cairo_set_line_width(cr, 1.0);
    SetColour(cr, {50, 50, 54});
    cairo_stroke(cr);
    StrokeCircle(cr, c, r * 0.78, 0.8, {210, 210, 210}, 0.7);
}

void Lamp(cairo_t* cr, Pt c, double r, Rgb hue, bool lit) {
    cairo_pattern_t* p =
        cairo_pattern_create_radial(c.x - r * 0.25, c.y - r * 0.3, r * 0.05, c.x, c.y, r);
    if (lit) {
        AddStop(p, 0, {255, 244, 220});
        AddStop(p, 0.25,
                {255, uint8_t(std::min(255, hue.g + 120)), uint8_t(std::min(255, hue.b + 90))});
        AddStop(p, 0.6, hue);
        AddStop(p, 1, {uint8_t(hue.r * 0.7), uint8_t(hue.g * 0.5), uint8_t(hue.b * 0.5)});
    } else {
        // Example: hue (255,0,0) dark gives stops (140,14,14), (91,6,6) and (53,6,6). The offsets
        // keep even a pure-black hue off the see-through colour.
        AddStop(p, 0,
                {uint8_t(hue.r * 0.55), uint8_t(hue.g * 0.35 + 14), uint8_t(hue.b * 0.35 + 14)});
        AddStop(p, 0.5,
                {uint8_t(hue.r * 0.36), uint8_t(hue.g * 0.2 + 6), uint8_t(hue.b * 0.2 + 6)});
        AddStop(p, 1,
                {uint8_t(hue.r * 0.18 + 8), uint8_t(hue.g * 0.1 + 6), uint8_t(hue.b * 0.1 + 6)});
    }
    FillCircle(cr, c, r, p);
    // Fresnel rings of the lens.
    for (double f = 0.3; f < 0.95; f += 0.2) {
        StrokeCircle(cr, c, r * f, 0.8, kWhite, lit ? 0.18 : 0.08);
    }
    // Specular highlight, upper left.
    cairo_save(cr);
    cairo_translate(cr, c.x - r * 0.38, c.y - r * 0.42);
    cairo_scale(cr, r * 0.28, r * 0.16);
    cairo_rotate(cr, -0.6);
    cairo_new_path(cr);
    cairo_arc(cr, 0, 0, 1, 0, 2 * kPi);
    // The ellipse path survives cairo_restore because Cairo's save does not include the path. The
    // fill therefore happens in the caller's untransformed space.
    cairo_restore(cr);
    cairo_set_source_rgba(cr, 1, 1, 1, lit ? 0.75 : 0.35);
    cairo_fill(cr);
}

void RoundedRect(cairo_t* cr, double x, double y, double w, double h, double r) {
    cairo_new_path(cr);
    // The arcs run clockwise from the top-right corner, and each call adds the straight edge from
    // the previous arc. r must not exceed half of w or h.
    cairo_arc(cr, x + w - r, y + r, r, -kPi / 2, 0);
    cairo_arc(cr, x + w - r, y + h - r, r, 0, kPi / 2);
    cairo_arc(cr, x + r, y + h - r, r, kPi / 2, kPi);
    cairo_arc(cr, x + r, y + r, r, kPi, 1.5 * kPi);
    cairo_close_path(cr);
}

void FillVertical(cairo_t* cr, double y0, double y1, Rgb top, Rgb bottom) {
    cairo_pattern_t* p = cairo_pattern_create_linear(0, y0, 0, y1);
    AddStop(p, 0, top);
    AddStop(p, 1, bottom);
    FillWith(cr, p);
}

void ToggleLever(cairo_t* cr, Pt base, double length, double width, bool up) {
    // Up is negative because y grows downward.
    const double dir = up ? -1 : 1;
    const double tip_y = base.y + dir * length;
    // Tapered shaft: wide at the base, narrow under the ball.
    cairo_new_path(cr);
    cairo_move_to(cr, base.x - width * 0.32, base.y);
    cairo_line_to(cr, base.x - width * 0.2, tip_y - dir * width * 0.3);
    cairo_line_to(cr, base.x + width * 0.2, tip_y - dir * width * 0.3);
    cairo_line_to(cr, base.x + width * 0.32, base.y);
    cairo_close_path(cr);
    cairo_pattern_t* p = cairo_pattern_create_linear(base.x - width / 2, 0, base.x + width / 2, 0);
    AddStop(p, 0, {90, 90, 94});
    AddStop(p, 0.35, {245, 245, 245});
    AddStop(p, 0.6, {170, 172, 176});
    AddStop(p, 1, {70, 70, 74});
    cairo_set_source(cr, p);
    cairo_fill_preserve(cr);
    cairo_pattern_destroy(p);
    cairo_set_line_width(cr, 0.8);
    SetColour(cr, {40, 40, 44});
    cairo_stroke(cr);
    // Ball end.
    const Pt ball{base.x, tip_y - dir * width * 0.3};
    cairo_pattern_t* q = cairo_pattern_create_radial(ball.x - width * 0.15, ball.y - width * 0.15,
                                                     0.5, ball.x, ball.y, width * 0.45);
    AddStop(q, 0, {255, 255, 255});
    AddStop(q, 0.6, {180, 182, 186});
    AddStop(q, 1, {80, 80, 84});
    cairo_new_path(cr);
    cairo_arc(cr, ball.x, ball.y, width * 0.45, 0, 2 * kPi);
    cairo_set_source(cr, q);
    cairo_fill_preserve(cr);
    cairo_pattern_destroy(q);
    cairo_set_line_width(cr, 0.8);
    SetColour(cr, {40, 40, 44});
    cairo_stroke(cr);
}

}  // namespace artkit
