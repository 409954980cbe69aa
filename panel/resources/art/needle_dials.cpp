// "Airspeed", "VSI" and "Fuelpres": dials whose ticks are laid out from the needles' table marks,
// and their needles.
#include <cstdio>

#include "common.h"
#include "pictures.h"

namespace skelvan_art {

namespace {

constexpr Rgb kArcWhite{240, 240, 240};
constexpr Rgb kArcGreen{30, 180, 60};
constexpr Rgb kArcYellow{250, 205, 20};
constexpr Rgb kRed{225, 30, 24};

// A tick through a table mark: at least the usual span, and always over the mark itself.
void MarkTick(cairo_t* cr, dial_marks::Point pivot, const dial_marks::Mark& m, double r_in,
              double r_out, double width, Rgb colour) {
    // The inner end is min(r_in, r - 4) and the outer end is max(r_out, r + 2), so the usual span
    // only ever grows. For a mark 110 px from the pivot with span 99..116 the tick stays 99..116;
    // for a mark at 120 px it stretches to 99..122.
    const double r = Radius(pivot, m);
    Tick(cr, P(pivot), DialAngle(P(pivot), {double(m.x), double(m.y)}), std::min(r_in, r - 4),
         std::max(r_out, r + 2), width, colour);
}

// The airspeed face is built on a km/h Scale whose angles come from the table marks but whose
// values are set here.
Image AirspeedDial() {
    using dial_marks::kAirspeed;
    const Pt c = P(dial_marks::kAirspeedPivot);
    Canvas cv(300, 300);
    cairo_t* cr = cv.cr();
    CornerScrews(cr, 300, 300, 14, 9);
    DialFace(cr, c, 127, 146);
    // The dial is printed in km/h; the table's marks (in knots) fix 0, 50, 120 and the last tick.
    Scale kmh;
    // Each mark's angle is paired with the km/h value at the same index, so the table's marks must
    // run in the order 0, 50, 120, 218.5. FromMarks adds 360 to any angle that falls below the
    // previous one, so the angles rise without wrapping.
    for (size_t i = 0; i < std::size(kAirspeed); ++i) {
        const double values[] = {0, 50, 120, 218.5};
        kmh.anchors.push_back(
            {values[i], Scale::FromMarks(dial_marks::kAirspeedPivot, kAirspeed).anchors[i].angle});
    }
    // Band ends are km/h values turned into angles by linear interpolation between anchors. For
    // example, 160 lies between the anchors 120 and 218.5, so its angle is the angle at 120 plus
    // 40/98.5 of the gap between those two anchors.
    ArcBand(cr, c, 92, 97, kmh.Angle(45), kmh.Angle(100), kArcWhite);
    ArcBand(cr, c, 116, 122, kmh.Angle(65), kmh.Angle(160), kArcGreen);
    ArcBand(cr, c, 116, 122, kmh.Angle(160), kmh.Angle(212), kArcYellow);
    // There is a tick every 10 km/h from 0 to 210. Multiples of 50 are major ticks: they start
    // further in (99 instead of 106) and are wider (3.2 instead of 2.0).
    for (int v = 0; v <= 210; v += 10) {
        const bool major = v % 50 == 0;
        Tick(cr, c, kmh.Angle(v), major ? 99 : 106, 116, major ? 3.2 : 2.0, kMarking);
    }
    // The table marks are drawn again over the computed ticks, so each mark's exact position is
    // painted even where the interpolated tick falls slightly off it.
    for (const auto& m : kAirspeed)
        MarkTick(cr, dial_marks::kAirspeedPivot, m, 99, 116, 3.0, kMarking);
    // 225 lies past the last anchor, 218.5, so Angle extends the slope of the final interval to
    // place this line.
    Tick(cr, c, kmh.Angle(225), 97, 123, 4.0, kRed);  // never-exceed line beside the last tick
    for (int v = 50; v <= 200; v += 50)
        DialNumeral(cr, c, 77, kmh.Angle(v), std::to_string(v), kNumerals, kMarking);
    Text(cr, {c.x, c.y + 44}, "km/h", {"Liberation Sans", 16, true}, kMarking);
    Text(cr, {c.x, c.y - 40}, "AIRSPEED", {"Liberation Sans", 10, true}, {200, 200, 196});
    PivotShadow(cr, c, 7);
    return cv.Keyed();
}

// White pointer right of the pivot, grey shaft to a counterweight at the left end.
Image AirspeedNeedle() {
    // The shaft runs from x 12 to the pivot and is 4 px tall. The two discs at x 13 form the
    // counterweight at the left end.
    Canvas cv(165, 30);
    cairo_t* cr = cv.cr();
    const Pt pivot = P(dial_marks::kAirspeedNeedlePivot);
    cairo_new_path(cr);
    cairo_rectangle(cr, 12, pivot.y - 2, pivot.x - 12, 4);
    SetColour(cr, {130, 130, 134});
    cairo_fill(cr);
    FillCircle(cr, {13, pivot.y}, 9, {110, 110, 114});
    FillCircle(cr, {13, pivot.y}, 6, {150, 150, 154});
    // The pointer is 7 px wide at the pivot, 5 px wide at x 150, and comes to a point at x 163.5,
    // inside the 165 px canvas.
    WhitePointer(cr, pivot.y, pivot.x, 3.5, 150, 2.5, 163.5);
    // The cap is drawn after the pointer so it covers the pointer's base. The small light disc
    // offset up and to the left acts as a highlight.
    FillCircle(cr, pivot, 10, {60, 60, 64});
    FillCircle(cr, pivot, 7, {140, 140, 146});
    FillCircle(cr, {pivot.x - 2, pivot.y - 2}, 2.5, {210, 210, 214});
    return cv.Keyed();
}

Image VsiDial() {
    using dial_marks::kVsi;
    const auto pivot = dial_marks::kVsiPivot;
    const Pt c = P(pivot);
    Canvas cv(300, 300);
    cairo_t* cr = cv.cr();
    CornerScrews(cr, 300, 300, 14, 9);
    DialFace(cr, c, 128, 146);
    // The table values are divided by 256 to give m/s anchors for the scale.
    const Scale ms = Scale::FromMarks(pivot, kVsi, 1.0 / 256);
    // These are half-step ticks from -6.5 to 6.5. Steps of 0.5 are exact in floating point, so
    // whole values give an fmod of exactly 0 and are skipped here.
    for (double v = -6.5; v <= 6.5; v += 0.5) {
        if (std::fmod(v, 1.0) == 0) continue;
        Tick(cr, c, ms.Angle(v), 111, 121, 2.0, kMarking);
    }
    // v grows by 0.2 and picks up rounding drift, so the tests use tolerances instead of equality.
    // Near 0 the fmod is about 0 and no tick is drawn; at about 0.4 the fmod is 0.4 and a short
    // tick is drawn.
    for (double v = -4.8; v < 5; v += 0.2) {  // fine ticks inside the 0 to 1 m/s band
        if (std::fabs(v) < 1 && std::fabs(std::fmod(v, 0.5)) > 0.05)
            Tick(cr, c, ms.Angle(v), 116, 121, 1.2, kMarking);
    }
    for (const auto& m : kVsi) MarkTick(cr, pivot, m, 103, 121, 3.2, kMarking);
    // The numerals at +v and -v share the same unsigned digit. The hub's UP and DN labels tell the
    // two sides apart.
    DialNumeral(cr, c, 90, ms.Angle(0), "0", kNumerals, kMarking);
    for (int v = 1; v <= 5; ++v) {
        DialNumeral(cr, c, 90, ms.Angle(v), std::to_string(v), kNumerals, kMarking);
        DialNumeral(cr, c, 90, ms.Angle(-v), std::to_string(v), kNumerals, kMarking);
    }
    // Raised central hub with the climb and descent arrows.
    FillCircle(cr, c, 51, {40, 40, 44});
    // A 2 px lighter ring is left around the darker hub disc.
    FillCircle(cr, c, 49, {22, 22, 25});
    const Rgb arrow{230, 230, 226};
    // Both triangles share the same base, 24 px from the centre, and have apexes 36 px out, so one
    // points up and the other down. The second cairo_fill reuses the source colour set for the
    // first.
    cairo_new_path(cr);
    cairo_move_to(cr, c.x - 14, c.y - 36);
    cairo_line_to(cr, c.x - 5, c.y - 24);
    cairo_line_to(cr, c.x - 23, c.y - 24);
    cairo_close_path(cr);
    SetColour(cr, arrow);
    cairo_fill(cr);
    cairo_new_path(cr);
    cairo_move_to(cr, c.x - 14, c.y + 36);
    cairo_line_to(cr, c.x - 5, c.y + 24);
    cairo_line_to(cr, c.x - 23, c.y + 24);
    cairo_close_path(cr);
    cairo_fill(cr);
    Text(cr, {c.x - 14, c.y - 15}, "UP", {"Liberation Sans", 9, true}, arrow);
    Text(cr, {c.x - 14, c.y + 16}, "DN", {"Liberation Sans", 9, true}, arrow);
    Text(cr, {c.x + 26, c.y}, "m/s", {"Liberation Sans", 14, true}, kMarking);
    Text(cr, {c.x + 72, c.y + 1}, "VERTICAL SPEED", {"Liberation Sans", 6.5, true},
         {190, 190, 186});
    PivotShadow(cr, c, 6);
    return cv.Keyed();
}

// A white bar on black: the pivot end is black so that the bar starts outside the hub.
Image VsiNeedle() {
    // The bar is 5 px tall at x 55 and 4 px tall at x 114, then narrows to a point at x 122 on the
    // middle row, 3.5. Columns 0 to 54 are left unpainted.
    Canvas cv(122, 7);
    cairo_t* cr = cv.cr();
    cairo_new_path(cr);
    cairo_move_to(cr, 55, 1);
    cairo_line_to(cr, 114, 1.5);
    cairo_line_to(cr, 122, 3.5);
    cairo_line_to(cr, 114, 5.5);
    cairo_line_to(cr, 55, 6);
    cairo_close_path(cr);
    SetColour(cr, kWhite);
    cairo_fill(cr);
    return cv.Keyed();
}

// Unlike the other dials this face has no corner screws. The bezel radius, 114, sits just past the
// face radius, 113, and the chrome ring is drawn around them.
Image FuelPressureDial() {
    using dial_marks::kFuelPressure;
    const auto pivot = dial_marks::kFuelPressurePivot;
    const Pt c = P(pivot);
    Canvas cv(300, 300);
    cairo_t* cr = cv.cr();
    FillCircle(cr, c, 113, {14, 14, 16});
    DialFace(cr, c, 113, 114);
    ChromeRing(cr, c, 112, 133);
    // The default unit of 1 is used, so the scale works directly in bar.
    const Scale bar = Scale::FromMarks(pivot, kFuelPressure);
    // There are eleven ticks, from 0.0 to 1.0 bar. Even i gives a long tick, and i == 2 (0.2 bar)
    // is drawn red.
    for (int i = 0; i <= 10; ++i) {
        const bool long_tick = i % 2 == 0;
        Tick(cr, c, bar.Angle(i / 10.0), long_tick ? 86 : 92, 101, long_tick ? 3.0 : 2.0,
             i == 2 ? kRed : kMarking);
    }
    // The first three table marks are read by index, so the table needs at least three. The second
    // mark gets a red tick that is both wider and longer than the others.
    MarkTick(cr, pivot, kFuelPressure[0], 86, 101, 3.0, kMarking);
    MarkTick(cr, pivot, kFuelPressure[1], 78, 104, 5.0, kRed);
    MarkTick(cr, pivot, kFuelPressure[2], 86, 101, 3.0, kMarking);
    // The numerals use a decimal comma. Index 1, "0,2", is drawn red to match the red tick at 0.2
    // bar.
    const char* numerals[] = {"0", "0,2", "0,4", "0,6", "0,8", "1,0"};
    for (int i = 0; i <= 5; ++i)
        DialNumeral(cr, c, 66, bar.Angle(i * 0.2), numerals[i], {"Liberation Sans", 17, true},
                    i == 1 ? kRed : kMarking);
    Text(cr, {c.x, c.y - 30}, "bar", {"Liberation Sans", 16, true}, kMarking);
    Text(cr, {c.x, c.y + 38}, "FUEL PRESSURE", {"Liberation Sans", 8.5, true}, {210, 210, 206});
    // Stop pin just below the 0 mark.
    const Pt pin = Polar(c, 96, bar.Angle(0) - 9);
    FillCircle(cr, pin, 4.5, {50, 50, 54});
    FillCircle(cr, {pin.x - 0.8, pin.y - 0.8}, 3.2, {200, 200, 204});
    PivotShadow(cr, c, 6);
    return cv.Keyed();
}

// 16 colours: a white pointer and a round pivot cap.
Image FuelPressureNeedle() {
    Canvas cv(153, 38);
    cairo_t* cr = cv.cr();
    const Pt pivot = P(dial_marks::kFuelPressureNeedlePivot);
    // The pointer runs from x 26 to a tip at x 151 along the pivot row. The cap drawn afterwards
    // hides the pointer's base.
    WhitePointer(cr, pivot.y, 26, 4, 140, 2, 151);
    FillCircle(cr, pivot, 13, {40, 40, 44});
    FillCircle(cr, pivot, 11, {150, 150, 156});
    FillCircle(cr, {pivot.x - 3, pivot.y - 3}, 4, {230, 230, 234});
    return cv.Keyed();
}

}  // namespace

// Only the fuel-pressure needle goes out through Bmp4; every other picture goes through Bmp8.
void DrawNeedleDials(std::vector<Picture>& out) {
    out.push_back(Bmp8(bitmaps::kAirspeedDial, AirspeedDial()));
    out.push_back(Bmp8(bitmaps::kAirspeedNeedle, AirspeedNeedle()));
    out.push_back(Bmp8(bitmaps::kVsiDial, VsiDial()));
    out.push_back(Bmp8(bitmaps::kVsiNeedle, VsiNeedle()));
    out.push_back(Bmp8(bitmaps::kFuelPressureDial, FuelPressureDial()));
    out.push_back(Bmp4(bitmaps::kFuelPressureNeedle, FuelPressureNeedle()));
}

}  // namespace skelvan_art
