// Decoding a module's bitmaps: depths, orientation, the colour key, companion windows, bad input.
#include <cairo.h>
#include <gtest/gtest.h>
#include <stb/stb_image.h>

#include <array>
#include <cstring>

#include "render_fixture.h"

namespace {

using namespace render_test;

// Reads one premultiplied ARGB pixel of a decoded surface as (a, r, g, b).
uint32_t Argb(cairo_surface_t* s, int x, int y) {
    cairo_surface_flush(s);
    const unsigned char* row =
        cairo_image_surface_get_data(s) + y * cairo_image_surface_get_stride(s);
    if (cairo_image_surface_get_format(s) == CAIRO_FORMAT_A8) return uint32_t(row[x]) << 24;
    return reinterpret_cast<const uint32_t*>(row)[x];
}

// Four quadrants, each a colour that the key must tell apart, and one red pixel at the top left
// so that a picture read upside down or mirrored is caught.
Rgb Quadrants(int x, int y) {
    if (x == 0 && y == 0) return kRed;
    if (y < 4) return x < 4 ? kPureBlack : kWindow;
    return x < 4 ? kNearBlack : kBlue;
}

class DepthTest : public ::testing::TestWithParam<int> {};

TEST_P(DepthTest, DecodesOrientationAndColourKey) {
    const std::vector<uint8_t> bmp = MakeBmp(8, 8, GetParam(), Quadrants);
    render::ModuleBitmaps bitmaps;
    std::string error;
    ASSERT_TRUE(bitmaps.Add(7, bmp.data(), bmp.size(), &error)) << error;
    const render::Bitmap* b = bitmaps.Find(7);
    ASSERT_NE(b, nullptr);
    EXPECT_EQ(b->width, 8);
    EXPECT_EQ(b->height, 8);

    EXPECT_EQ(Argb(b->keyed, 0, 0), 0xFFDC1E1Eu) << "top-left pixel: rows are read bottom-up";
    EXPECT_EQ(Argb(b->keyed, 2, 2), 0x00000000u) << "pure black is see-through";
    EXPECT_EQ(Argb(b->keyed, 6, 2), 0xFF010101u) << "(1,1,1) stays opaque";
    EXPECT_EQ(Argb(b->keyed, 2, 6), 0xFF080808u) << "(8,8,8) stays opaque";
    EXPECT_EQ(Argb(b->keyed, 6, 6), 0xFF283CE6u);
    EXPECT_EQ(Argb(b->opaque, 2, 2), 0xFF000000u) << "the unkeyed picture keeps its black";

    // Companion pictures: the window is exactly the (1,1,1) area; the overlay drops it too.
    ASSERT_NE(b->window, nullptr);
    EXPECT_EQ(Argb(b->window, 6, 2), 0xFF000000u);
    EXPECT_EQ(Argb(b->window, 2, 6), 0u);
    EXPECT_EQ(Argb(b->window, 2, 2), 0u);
    EXPECT_EQ(Argb(b->overlay, 6, 2), 0u);
    EXPECT_EQ(Argb(b->overlay, 6, 6), 0xFF283CE6u);
    EXPECT_EQ((std::array{b->window_x, b->window_y, b->window_width, b->window_height}),
              (std::array{4, 0, 4, 4}));
}

// The same picture with its rows stored top-down (a negative height) decodes alike.
TEST_P(DepthTest, TopDownRowsDecodeAlike) {
    const std::vector<uint8_t> bottom_up = MakeBmp(8, 8, GetParam(), Quadrants);
    const uint32_t pixels_at = bottom_up[10] | bottom_up[11] << 8;
    const size_t row = (bottom_up.size() - pixels_at) / 8;
    std::vector<uint8_t> top_down(bottom_up.begin(), bottom_up.begin() + pixels_at);
    for (int stored = 7; stored >= 0; --stored)
        top_down.insert(top_down.end(), bottom_up.begin() + pixels_at + stored * row,
                        bottom_up.begin() + pixels_at + (stored + 1) * row);
    const int32_t minus_eight = -8;
    std::memcpy(&top_down[22], &minus_eight, 4);
    render::ModuleBitmaps bitmaps;
    std::string error;
    ASSERT_TRUE(bitmaps.Add(1, bottom_up.data(), bottom_up.size(), &error)) << error;
    ASSERT_TRUE(bitmaps.Add(2, top_down.data(), top_down.size(), &error)) << error;
    for (int y = 0; y < 8; ++y)
        for (int x = 0; x < 8; ++x)
            ASSERT_EQ(Argb(bitmaps.Find(2)->opaque, x, y), Argb(bitmaps.Find(1)->opaque, x, y))
                << x << "," << y;
}

INSTANTIATE_TEST_SUITE_P(Bmp, DepthTest, ::testing::Values(4, 8, 24));

TEST(BitmapsTest, PictureWithoutBlackOrWindowSharesOneSurface) {
    const std::vector<uint8_t> bmp = MakeBmp(3, 3, 8, Solid(kBlue));
    render::ModuleBitmaps bitmaps;
    ASSERT_TRUE(bitmaps.Add(1, bmp.data(), bmp.size(), nullptr));
    const render::Bitmap* b = bitmaps.Find(1);
    EXPECT_EQ(b->keyed, b->opaque);
    EXPECT_EQ(b->window, nullptr);
    EXPECT_EQ(b->overlay, nullptr);
}

TEST(BitmapsTest, TableLoadKeepsGoodBitmapsAndNamesBadOnes) {
    const std::vector<uint8_t> good = MakeBmp(4, 2, 8, Solid(kRed));
    std::vector<uint8_t> truncated = MakeBmp(16, 16, 24, Solid(kBlue));
    truncated.resize(60);
    std::vector<uint8_t> huge = MakeBmp(2, 2, 24, Solid(kBlue));
    huge[18] = 0x00;  // width 0x10000000 in the info header
    huge[21] = 0x10;
    std::vector<uint8_t> index_past_palette = MakeBmp(4, 2, 8, Solid(kRed));
    index_past_palette[46] = 1;  // one palette entry, and a pixel that names the second
    index_past_palette[47] = 0;
    index_past_palette[index_past_palette[10] | index_past_palette[11] << 8] = 1;
    const unsigned char not_bmp[] = "GIF89a......";
    const BitmapResource entries[] = {
        {.id = 10, .bytes = good.data(), .size = static_cast<uint32_t>(good.size())},
        {.id = 11, .bytes = truncated.data(), .size = static_cast<uint32_t>(truncated.size())},
        {.id = 12, .bytes = not_bmp, .size = sizeof not_bmp},
        {.id = 13, .bytes = huge.data(), .size = static_cast<uint32_t>(huge.size())},
        {.id = 14, .bytes = nullptr, .size = 0},
        {.id = 15, .bytes = good.data(), .size = static_cast<uint32_t>(good.size())},
        {.id = 16,
         .bytes = index_past_palette.data(),
         .size = static_cast<uint32_t>(index_past_palette.size())},
    };
    render::ModuleBitmaps bitmaps;
    std::string error;
    EXPECT_FALSE(bitmaps.Load(BitmapTable{.count = 7, .entries = entries}, &error));
    for (const char* id :
         {"bitmap 11", "bitmap 12", "bitmap 13", "bitmap 14", "bitmap 16: pixel (0, 1)"})
        EXPECT_NE(error.find(id), std::string::npos) << error;
    EXPECT_EQ(error.find("bitmap 10"), std::string::npos) << error;
    EXPECT_EQ(bitmaps.Count(), 2u);
    EXPECT_NE(bitmaps.Find(10), nullptr);
    EXPECT_NE(bitmaps.Find(15), nullptr);
    EXPECT_EQ(bitmaps.Find(11), nullptr);

    // A second load replaces the first.
    EXPECT_TRUE(bitmaps.Load(BitmapTable{.count = 1, .entries = entries}, &error));
    EXPECT_EQ(bitmaps.Count(), 1u);
    EXPECT_EQ(bitmaps.Find(15), nullptr);
}

// A module's table big enough to be decoded on several threads loads exactly as its bitmaps added
// one after another: the same pictures, the same overlay twins (the first of a kind, in the
// table's order), the same messages for a bad bitmap and a repeated id.
TEST(BitmapsTest, ALargeTableLoadsAsItsBitmapsOneAfterAnother) {
    // Bezels with a window: 0, 3 and 6 alike (twins of the first), the others each their own.
    const auto bezel = [](int kind) -> Painter {
        return [kind](int x, int y) {
            if (x < 8 || y < 8) return kPureBlack;
            if (x > 40 && x < 120 && y > 40 + kind && y < 120) return kWindow;
            return Rgb{uint8_t(x), uint8_t(y), uint8_t(kind * 20)};
        };
    };
    std::vector<std::vector<uint8_t>> files;
    for (int i = 0; i < 12; ++i) files.push_back(MakeBmp(200, 200, 24, bezel(i % 3 == 0 ? 0 : i)));
    files[7].resize(80);  // cut short
    std::vector<BitmapResource> entries;
    size_t bytes = 0;
    for (size_t i = 0; i < files.size(); ++i) {
        bytes += files[i].size();
        entries.push_back({.id = static_cast<uint32_t>(100 - 2 * i),
                           .bytes = files[i].data(),
                           .size = static_cast<uint32_t>(files[i].size())});
    }
    entries[9].id = entries[2].id;  // a repeated id: the first one stays
    ASSERT_GE(bytes, render::ModuleBitmaps::kLoadAloneBytes);

    render::ModuleBitmaps loaded, added;
    std::string load_error, add_error;
    EXPECT_FALSE(loaded.Load(
        BitmapTable{.count = static_cast<uint32_t>(entries.size()), .entries = entries.data()},
        &load_error));
    for (const BitmapResource& e : entries) {
        std::string why;
        if (added.Add(static_cast<int32_t>(e.id), e.bytes, e.size, &why)) continue;
        if (!add_error.empty()) add_error += "; ";
        add_error += why;
    }
    EXPECT_EQ(load_error, add_error);
    EXPECT_NE(load_error.find("bitmap 86: "), std::string::npos) << load_error;
    EXPECT_NE(load_error.find("bitmap 96: id is already loaded"), std::string::npos) << load_error;
    ASSERT_EQ(loaded.Count(), added.Count());
    ASSERT_EQ(loaded.Count(), 10u);
    for (size_t i = 0; i < loaded.Count(); ++i) {
        const render::Bitmap& a = loaded.All()[i];
        const render::Bitmap& b = added.All()[i];
        ASSERT_EQ(a.id, b.id);
        EXPECT_EQ(a.overlay_twin, b.overlay_twin) << a.id;
        for (auto v : {render::BitmapVariant::kKeyed, render::BitmapVariant::kOpaque,
                       render::BitmapVariant::kWindow, render::BitmapVariant::kOverlay}) {
            render::Image pa, pb;
            ASSERT_EQ(loaded.Picture(a.id, v, pa), added.Picture(b.id, v, pb)) << a.id;
            EXPECT_EQ(pa.rgba, pb.rgba) << a.id;
        }
    }
    // The bezels alike name the first of them in the table (id 100), whatever their ids' order.
    EXPECT_EQ(loaded.Find(94)->overlay_twin, 100);
    EXPECT_EQ(loaded.Find(88)->overlay_twin, 100);
    EXPECT_EQ(loaded.Find(98)->overlay_twin, 98);
}

// The page draws from these PNGs: each must decode to the colours the renderer draws with, the
// see-through pixels of the key fully transparent, the window as grey coverage.
TEST(BitmapsTest, EncodesPicturesAsPngThatDecodeToTheirColours) {
    const std::vector<uint8_t> bmp = MakeBmp(8, 8, 8, Quadrants);
    render::ModuleBitmaps bitmaps;
    ASSERT_TRUE(bitmaps.Add(3, bmp.data(), bmp.size(), nullptr));
    using Rgba = std::array<uint8_t, 4>;
    const Rgba clear{0, 0, 0, 0}, red{220, 30, 30, 255}, window{1, 1, 1, 255},
        near_black{8, 8, 8, 255}, blue{40, 60, 230, 255}, black{0, 0, 0, 255},
        white{255, 255, 255, 255};
    // Pixels (0,0) red, (1,1) pure black, (5,1) window colour, (1,5) near-black, (5,5) blue.
    struct Case {
        render::BitmapVariant variant;
        Rgba red, pure_black, window, near_black, blue;
    } cases[] = {
        {render::BitmapVariant::kKeyed, red, clear, window, near_black, blue},
        {render::BitmapVariant::kOpaque, red, black, window, near_black, blue},
        {render::BitmapVariant::kWindow, black, black, white, black, black},
        {render::BitmapVariant::kOverlay, red, clear, clear, near_black, blue},
    };
    for (const Case& c : cases) {
        std::vector<unsigned char> png;
        ASSERT_TRUE(bitmaps.EncodePng(3, c.variant, png));
        int w = 0, h = 0, channels = 0;
        stbi_uc* px = stbi_load_from_memory(png.data(), int(png.size()), &w, &h, &channels, 4);
        ASSERT_NE(px, nullptr) << stbi_failure_reason();
        ASSERT_EQ(w, 8);
        ASSERT_EQ(h, 8);
        const auto at = [&](int x, int y) {
            const stbi_uc* p = px + (y * 8 + x) * 4;
            return Rgba{p[0], p[1], p[2], p[3]};
        };
        const int variant = static_cast<int>(c.variant);
        EXPECT_EQ(at(0, 0), c.red) << variant;
        EXPECT_EQ(at(1, 1), c.pure_black) << variant;
        EXPECT_EQ(at(5, 1), c.window) << variant;
        EXPECT_EQ(at(1, 5), c.near_black) << variant;
        EXPECT_EQ(at(5, 5), c.blue) << variant;
        stbi_image_free(px);
    }
    std::vector<unsigned char> png;
    EXPECT_FALSE(bitmaps.EncodePng(4, render::BitmapVariant::kKeyed, png));
}

}  // namespace
