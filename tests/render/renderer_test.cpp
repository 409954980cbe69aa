// The window renderer: failures, redrawing only what changed, wild values, PNG files.
#include <cairo.h>
#include <gtest/gtest.h>

#include <cmath>
#include <cstdio>
#include <filesystem>
#include <limits>

#include "render_fixture.h"

namespace {

using namespace render_test;

// Wild values for the renderer: NaN and the infinities are fed into angles, shifts, rotations and
// texture scales below, and NaN is also tried as a window scale.
constexpr double kInf = std::numeric_limits<double>::infinity();
constexpr double kNaN = std::numeric_limits<double>::quiet_NaN();

// A dial with a needle (element 1) and a lamp icon (element 2).
struct Dial : TestGauge {
    // The needle bitmap is 26 by 5 and turns about gauge point (30, 30) on its own point (2, 2),
    // the middle of its white band, so the band reaches out from the dial's centre. Pointing
    // relies on that centre.
    NeedleElement needle = NeedleRecord(header, 400, 30, 30, 2, 2);
    // Two icons from id 200: index 0 shows bitmap 200 (green) and index 1 shows bitmap 201 (red).
    // Each is 8 by 8, so a shown icon covers exactly 64 pixels from (50, 50).
    IconElement lamp = IconRecord(header, 200, 50, 50, 2);
    // At 8 bits per pixel the near-black root survives quantizing exactly, since it has far fewer
    // than 256 colours.
    Dial() : TestGauge(60, 60, Solid(kNearBlack), 8) {
        // Rows 0 and 4 are pure black, which the colour key drops, leaving a white band three rows
        // thick.
        AddBitmap(400, 26, 5, [](int, int y) { return y >= 1 && y <= 3 ? kWhite : kPureBlack; });
        AddBitmap(200, 8, 8, Solid(kGreen));
        AddBitmap(201, 8, 8, Solid(kRed));
        Add(needle.header);
        Add(lamp.header);
    }
    // States are in the order Add was called after the root's state 0, so the needle is 1 and the
    // lamp is 2.
    host::ElementState& Needle() { return states[1]; }
    host::ElementState& Lamp() { return states[2]; }
};

// Where the needle points: up (0), right (90), down (180) or left (270), read from the picture.
int Pointing(const render::Image& img) {
    // A loose tolerance of 60 lets filtered edge pixels count. With no white pixel at all, such as
    // a hidden needle, the result is -1.
    const Blob w = Find(img, kWhite, 60);
    if (w.count == 0) return -1;
    // The centroid is moved to pixel centres and measured from the pivot (30, 30). For example, a
    // band over columns 28 to 53 and rows 29 to 31 has cx 40.5 and cy 30, so dx is 11 and dy is
    // 0.5, which reads as 90.
    const double dx = w.cx + 0.5 - 30, dy = w.cy + 0.5 - 30;
    // A tie between |dx| and |dy| falls through to up or down.
    if (std::fabs(dx) > std::fabs(dy)) return dx > 0 ? 90 : 270;
    return dy > 0 ? 180 : 0;
}

// Returns the renderer's pixels as of its last Update, so each call sees the newest frame.
render::Image Read(const render::WindowRenderer& r) {
    render::Image img;
    r.ReadRgba(img);
    return img;
}

// ---- Failures --------------------------------------------------------------------------------

TEST(RendererTest, HiddenElementsAreNotDrawnAndFrozenOnesAreDrawnAsTheRuntimeHoldsThem) {
    Dial d;
    render::WindowRenderer r;
    ASSERT_TRUE(r.Configure({.width = 60, .height = 60}, nullptr));
    const render::InstanceInput in = d.Input();

    // Index 1 selects the red icon, which gives the 64 red pixels checked below.
    d.Needle().angle = 90;
    d.Lamp().index = 1;
    r.Update(std::span(&in, 1));
    EXPECT_EQ(Pointing(Read(r)), 90);
    EXPECT_EQ(Find(Read(r), kRed).count, 64);

    // Action 3 hides the lamp. Action 1 is the runtime's: it holds a frozen element's shown
    // results, so the renderer draws the state it is given.
    d.Needle().frozen = true;
    // A hidden element must draw nothing rather than fall back to its first icon, which is why
    // green is also checked to be absent.
    d.Lamp().visible = false;
    r.Update(std::span(&in, 1));
    // The frozen needle is still drawn at the angle its state holds.
    EXPECT_EQ(Pointing(Read(r)), 90);
    EXPECT_EQ(Find(Read(r), kRed).count, 0) << "hidden";
    EXPECT_EQ(Find(Read(r), kGreen).count, 0) << "hidden means no icon at all, not icon 0";

    // Failure over: today's values again.
    d.Needle().frozen = false;
    // After unfreezing, a new angle must show at once.
    d.Needle().angle = 270;
    d.Lamp().visible = true;
    r.Update(std::span(&in, 1));
    EXPECT_EQ(Pointing(Read(r)), 270);
    EXPECT_EQ(Find(Read(r), kRed).count, 64);

    // Action 2 (zero) reaches us as an ordinary state: the runtime maps the value 0.
}

// Render draws through a fresh RenderWindow, so a state frozen from the start is still drawn.
TEST(RendererTest, ElementFrozenFromItsFirstUpdateShowsItsFirstState) {
    Dial d;
    d.Needle().frozen = true;
    d.Needle().angle = 180;
    EXPECT_EQ(Pointing(d.Render()), 180);
}

// ---- Redrawing only what changed -------------------------------------------------------------

TEST(RendererTest, UnchangedListsAreNotRedrawnAndChangesMatchAFreshPicture) {
    Dial a, b;
    b.root.header.bitmap_id = TestGauge::kRootId;  // same module layout, separate records
    const render::InstanceInput ins[] = {a.Input({.x = 0, .y = 0}), b.Input({.x = 70, .y = 10})};
    render::WindowRenderer r;
    ASSERT_TRUE(r.Configure({.width = 140, .height = 80, .scale = 1.5}, nullptr));

    // Update returns how many instances it redrew. The first call has nothing cached, so it draws
    // both.
    EXPECT_EQ(r.Update(ins), 2u) << "first update draws everything";
    EXPECT_EQ(r.Update(ins), 0u) << "nothing changed";
    EXPECT_EQ(r.Update(ins), 0u);

    b.Needle().angle = 135;
    // Only b's display list changed, so only b is redrawn.
    EXPECT_EQ(r.Update(ins), 1u) << "only the changed instance";
    a.Lamp().index = 1;
    a.Needle().angle = 300;
    // Two changes in one instance still count as one redrawn instance.
    EXPECT_EQ(r.Update(ins), 1u);

    render::Image fresh;
    // Drawing the same inputs from scratch must match the incrementally kept picture byte for
    // byte.
    ASSERT_TRUE(
        render::RenderWindow(ins, {.width = 140, .height = 80, .scale = 1.5}, fresh, nullptr));
    const render::Image kept = Read(r);
    ASSERT_EQ(kept.rgba.size(), fresh.rgba.size());
    EXPECT_TRUE(kept.rgba == fresh.rgba)
        << "incremental updates give the same picture as drawing anew";

    // Overlapping instances: a change in one redraws the other where they overlap.
    const render::InstanceInput overlapping[] = {a.Input({.x = 0, .y = 0}),
                                                 b.Input({.x = 40, .y = 40})};
    // At scale 1, a covers 0..59 and b covers 40..99, so they overlap in the square from 40 to 59.
    render::WindowRenderer o;
    ASSERT_TRUE(o.Configure({.width = 100, .height = 100}, nullptr));
    o.Update(overlapping);
    a.Needle().angle = 10;
    // Only a changed, but b overlaps it and must be redrawn over the repainted area, so the count
    // is 2.
    EXPECT_EQ(o.Update(overlapping), 2u);
    ASSERT_TRUE(render::RenderWindow(overlapping, {.width = 100, .height = 100}, fresh, nullptr));
    EXPECT_TRUE(Read(o).rgba == fresh.rgba);
}

// ---- Wild values -----------------------------------------------------------------------------

// Values no sane runtime gives still draw something defined and never poison the Cairo context:
// a later, ordinary instance in the same window must still be drawn.
TEST(RendererTest, WildValuesDrawDefinedPictures) {
    struct Case {
        const char* what;
        double angle, shift, rotation;
        float texture_scale;
        int32_t index;
        // The huge case is excluded because 1e300 is not expected to read as 0.
        bool needle_up;  // not a number and huge turns read as 0
    } cases[] = {
        {"NaN", kNaN, kNaN, kNaN, NAN, 0, true},
        {"+inf", kInf, kInf, kInf, INFINITY, 1 << 30, true},
        {"-inf", -kInf, -kInf, -kInf, -INFINITY, INT32_MIN, true},
        {"huge", 1e300, 1e300, -1e300, 3e38f, INT32_MAX, false},
        {"zero scale", 0, 0, 0, 0.0f, -1, true},
    };
    for (const Case& c : cases) {
        Dial d;
        // A blue 10 by 10 picture for the sprite below.
        d.AddBitmap(600, 10, 10, Solid(kBlue));
        SpriteElement sprite = SpriteRecord(d.header, 600, 30, 30, 0x3, c.texture_scale);
        // One slider record is added twice, as two states each given its own wild shift.
        SliderElement slider = SliderRecord(d.header, 200, 0, 0);
        d.Needle().angle = c.angle;
        d.Lamp().index = c.index;
        host::ElementState& sp = d.Add(sprite.header);
        sp.shift_x = sp.shift_y = c.shift;
        sp.rotation = c.rotation;
        d.Add(slider.header).shift_x = c.shift;
        d.Add(slider.header).shift_y = -c.shift;

        // This second dial sits to the right of the wild one, at window x 60 and up.
        Dial after;  // an ordinary gauge drawn after the wild one
        after.Needle().angle = 90;
        const render::InstanceInput ins[] = {d.Input(), after.Input({.x = 60, .y = 0})};
        render::Image img;
        // RenderWindow must succeed even with the wild instance first in the list.
        ASSERT_TRUE(render::RenderWindow(ins, {.width = 120, .height = 60}, img, nullptr))
            << c.what;
        // Every command's transform must be finite and invertible (non-zero determinant), whatever
        // the inputs.
        for (const render::DrawCommand& cmd : d.List().commands)
            EXPECT_TRUE(cmd.bitmap.transform.Finite() && cmd.bitmap.transform.Determinant() != 0)
                << c.what;
        if (c.needle_up) {
            // Render draws d alone, without the second dial.
            const render::Image left = d.Render();
            EXPECT_EQ(Pointing(left), 0) << c.what;
        }
        // The after dial's needle at 90 spans window columns 88 to 113 on row 30, so (105, 30)
        // lies on its white band only if the context was left usable.
        EXPECT_TRUE(Near(At(img, 60 + 45, 30), kWhite, 60))
            << c.what << ": the next gauge is still drawn";
    }
}

// Record fields at the ends of their ranges: no overflow on the way to a transform, and nothing
// drawn far off the gauge.
TEST(RendererTest, ExtremeRecordFieldsBuildFiniteCommands) {
    // A 40 by 40 near-black root at 24 bits per pixel.
    TestGauge g(40, 40, Solid(kNearBlack));
    // The largest id is given a bitmap, so the icon and sprite below are dropped for their
    // placement or index rather than for a missing bitmap.
    g.AddBitmap(INT32_MAX, 4, 4, Solid(kRed));
    g.AddBitmap(400, 8, 2, Solid(kWhite));
    // Position and pivot at opposite integer extremes, so their difference would overflow 32-bit
    // arithmetic.
    NeedleElement needle{.header = {.kind = kNeedle,
                                    .bitmap_id = 400,
                                    .x = INT32_MAX,
                                    .y = INT32_MIN,
                                    .offset_x = INT32_MIN,
                                    .offset_y = INT32_MAX,
                                    .owner = &g.header,
                                    .image_flags = 0x3},
                         .variable = {},
                         .table = nullptr,
                         .entries = 0,
                         .turn_limit = 6};
    IconElement icon{.header = {.kind = kIcon,
                                .bitmap_id = INT32_MAX,
                                .x = 0,
                                .y = 0,
                                .owner = &g.header,
                                .image_flags = 0x3},
                     .variable = {},
                     .switch_type = 3,
                     .scale = 0,
                     .offset_value = 0,
                     .count = UINT32_MAX};
    SpriteElement sprite{.header = {.kind = kSprite,
                                    .bitmap_id = INT32_MAX,
                                    .x = INT32_MIN,
                                    .y = 0,
                                    .offset_x = INT32_MIN,
                                    .offset_y = 0,
                                    .owner = &g.header,
                                    .image_flags = 0x3},
                         .x_variable = {},
                         .x_scale = 0,
                         .y_variable = {},
                         .y_scale = 0,
                         .rotation_variable = {},
                         .rotation_scale = 0,
                         .texture_scale_x = 1,
                         .texture_scale_y = 1};
    StringElement box{.header = {.kind = kString,
                                 .bitmap_id = -1,
                                 .x = INT32_MAX,
                                 .y = INT32_MAX,
                                 .owner = &g.header,
                                 .image_flags = 0x2},
                      .variables = {},
                      .text = nullptr,
                      .box_width = UINT32_MAX,
                      .box_height = UINT32_MAX,
                      .fore_color = 0xFFFFFFFF,
                      .back_color = 0xFFFFFFFF,
                      .highlight_color = 0,
                      .font_face = "x",
                      .font_weight = UINT32_MAX,
                      .charset = 1,
                      .format_flags = UINT32_MAX,
                      .char_count = UINT32_MAX,
                      .callback = nullptr};
    // This copy keeps every extreme field except its position, which is moved onto the gauge.
    StringElement huge = box;  // on the gauge, as large as a box can be
    huge.header.x = huge.header.y = 0;
    // An element kind the renderer does not know, which must produce no command.
    ElementHeader unknown{
        .kind = 77, .bitmap_id = 400, .x = 0, .y = 0, .owner = &g.header, .image_flags = 0x1};
    g.Add(needle.header);
    g.Add(icon.header).index = INT32_MAX;
    g.Add(sprite.header);
    g.Add(box.header);
    g.Add(unknown);
    g.Add(huge.header);
    // snprintf stays within the state's text buffer and always terminates it.
    std::snprintf(g.states.back().text, sizeof g.states.back().text, "88");
    const render::DisplayList list = g.List();
    for (const render::DrawCommand& c : list.commands) {
        EXPECT_TRUE(c.bitmap.transform.Finite());
        EXPECT_TRUE(std::isfinite(c.text.font_size) && std::isfinite(c.text.origin.x));
    }
    // Only the root and the huge box reach the gauge: the rest lies far off it (and the icon's id
    // would pass the largest id), and the unknown kind draws nothing.
    ASSERT_EQ(list.commands.size(), 2u);
    // The huge box is state 6: the root is 0, then needle, icon, sprite, box and unknown are 1 to
    // 5.
    EXPECT_EQ(list.commands[1].element, 6);
    // A box of UINT32_MAX height must still give a font size no larger than 1024.
    EXPECT_LE(list.commands[1].text.font_size, 1024);
    const render::Image img = g.Render();
    // Tolerance 0: back colour 0xFFFFFFFF must paint exact white at the gauge's centre.
    EXPECT_TRUE(Near(At(img, 20, 20), kWhite, 0))
        << "only the huge box reaches the gauge, in its back colour";
}

TEST(RendererTest, TextWithEightBitAndControlCharactersDraws) {
    TestGauge g(100, 30, Solid(kNearBlack));
    // A 100 by 30 box at the root's corner, with format flags 0x25 and six characters.
    StringElement box = TextBoxRecord(g.header, 0, 0, 100, 30, 0x25, 6);
    box.fore_color = 0xFFFFFF;  // white on the near-black window colour, bold
    box.back_color = 0x010101;
    box.highlight_color = 0;
    box.font_weight = 900;
    // The face is filled to the end of its array with no NUL. The check below expects exactly
    // kFontFaceSize characters copied.
    std::memset(box.font_face, 'A', sizeof box.font_face);  // no terminator in the record
    host::ElementState& s = g.Add(box.header);
    // Six Latin-1 bytes: degree sign, '1', '2', a tab, 0x81 and 0xFF.
    const char wild[] =
        "\xB0"
        "12\t\x81\xFF";
    // sizeof wild includes the terminator, so seven bytes are copied.
    std::memcpy(s.text, wild, sizeof wild);
    const render::DisplayList list = g.List();
    ASSERT_EQ(list.commands.size(), 2u);
    // 0xB0 becomes C2 B0 and 0xFF becomes C3 BF. The tab and the C1 control 0x81 each become a
    // single space, giving two spaces.
    EXPECT_STREQ(list.commands[1].text.text,
                 "\xC2\xB0"
                 "12  \xC3\xBF")
        << "Latin-1 to UTF-8, controls as spaces";
    EXPECT_EQ(std::string(list.commands[1].text.font_face), std::string(kFontFaceSize, 'A'));
    EXPECT_GT(Find(g.Render(), kWhite, 60).count, 0) << "the text is drawn";
}

TEST(RendererTest, BadWindowLayoutsAreRefused) {
    render::WindowRenderer r;
    std::string error;
    // Zero or negative sizes, a scale of zero or NaN, and a scale of 17 or a width of 20000 must
    // all be refused.
    const render::WindowLayout bad[] = {
        {.width = 0, .height = 10},
        {.width = 10, .height = -1},
        {.width = 10, .height = 10, .scale = 0},
        {.width = 10, .height = 10, .scale = kNaN},
        {.width = 10, .height = 10, .scale = 17},
        {.width = 20000, .height = 10},
    };
    for (const render::WindowLayout& s : bad) {
        error.clear();
        EXPECT_FALSE(r.Configure(s, &error));
        // Every refusal must also explain itself through the error string.
        EXPECT_FALSE(error.empty());
    }
    // A default input with no gauge cannot be rendered on its own.
    const render::InstanceInput empty;
    render::Image img;
    EXPECT_FALSE(render::RenderInstance(empty, 1.0, img, &error));
}

// ---- PNG -------------------------------------------------------------------------------------

TEST(RendererTest, InstancePngReadsBackWithItsPixels) {
    Dial d;
    d.Lamp().index = 1;
    render::Image img;
    std::string error;
    // RenderInstance draws the instance alone at scale 2. The 60 by 60 root gives a 120 by 120
    // image, and the placement does not offset it.
    ASSERT_TRUE(render::RenderInstance(d.Input({.x = 500, .y = 500}), 2.0, img, &error)) << error;
    EXPECT_EQ(img.width, 120);
    EXPECT_EQ(img.height, 120);
    // A private directory under the system temp folder, removed after the check.
    const std::filesystem::path dir = std::filesystem::temp_directory_path() / "render_test_png";
    std::filesystem::create_directories(dir);
    const std::string path = (dir / "dial.png").string();
    ASSERT_TRUE(render::WritePng(img, path, &error)) << error;

    cairo_surface_t* back = cairo_image_surface_create_from_png(path.c_str());
    ASSERT_EQ(cairo_surface_status(back), CAIRO_STATUS_SUCCESS);
    EXPECT_EQ(cairo_image_surface_get_width(back), 120);
    // Row 108 and column 108 are gauge point (54, 54) times 2, which falls inside the lamp at
    // 50..57.
    const unsigned char* row =
        cairo_image_surface_get_data(back) + 108 * cairo_image_surface_get_stride(back);
    // In Cairo's native ARGB32 word this is opaque kRed: 220, 30, 30.
    EXPECT_EQ(reinterpret_cast<const uint32_t*>(row)[108], 0xFFDC1E1Eu)
        << "the lit lamp at (54, 54) x 2";
    cairo_surface_destroy(back);
    std::filesystem::remove_all(dir);

    // Writing to a directory that does not exist fails, and the error must name the path.
    EXPECT_FALSE(render::WritePng(img, "/nonexistent-dir/x.png", &error));
    EXPECT_NE(error.find("/nonexistent-dir/x.png"), std::string::npos) << error;
}

}  // namespace
