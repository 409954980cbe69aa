// Small pictures and gauges for the renderer's tests: BMP files built in memory at 4, 8 and 24
// bits per pixel, and helpers that render an instance and read its pixels.
#pragma once

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <functional>
#include <stdexcept>
#include <string>
#include <vector>

#include "artkit.h"
#include "render.h"

namespace render_test {

using Rgb = artkit::Rgb;

inline constexpr Rgb kPureBlack{0, 0, 0};
inline constexpr Rgb kWindow{1, 1, 1};
inline constexpr Rgb kNearBlack{8, 8, 8};
inline constexpr Rgb kWhite{255, 255, 255};
inline constexpr Rgb kRed{220, 30, 30};
inline constexpr Rgb kGreen{30, 200, 60};
inline constexpr Rgb kBlue{40, 60, 230};
inline constexpr Rgb kGrey{128, 128, 128};

using Painter = std::function<Rgb(int x, int y)>;

// A Windows BMP file at 4, 8 or 24 bits per pixel, written by the drawing kit as the modules'
// bitmaps are. A picture of up to 2^bpp colours keeps every one of them exactly.
inline std::vector<uint8_t> MakeBmp(int width, int height, int bpp, const Painter& paint) {
    artkit::Image image(width, height);
    for (int y = 0; y < height; ++y)
        for (int x = 0; x < width; ++x) image.At(x, y) = paint(x, y);
    return bpp == 24 ? artkit::EncodeBmp24(image)
                     : artkit::EncodeBmp(artkit::Quantize(image, 1 << bpp), bpp);
}

inline Painter Solid(Rgb c) {
    return [c](int, int) { return c; };
}

struct Pixel {
    uint8_t r = 0, g = 0, b = 0, a = 0;
    Rgb rgb() const { return {r, g, b}; }
};

inline Pixel At(const render::Image& img, int x, int y) {
    if (x < 0 || y < 0 || x >= img.width || y >= img.height) return {};
    const uint8_t* p = img.rgba.data() + (static_cast<size_t>(y) * img.width + x) * 4;
    return {p[0], p[1], p[2], p[3]};
}

// Close to a colour (filtering may move a channel by a little).
inline bool Near(const Pixel& p, Rgb c, int tolerance = 12) {
    return p.a > 200 && std::abs(p.r - c.r) <= tolerance && std::abs(p.g - c.g) <= tolerance &&
           std::abs(p.b - c.b) <= tolerance;
}

// The centroid and bounds of the pixels near a colour.
struct Blob {
    int count = 0;
    double cx = 0, cy = 0;
    int left = 1 << 30, top = 1 << 30, right = -1, bottom = -1;
};
inline Blob Find(const render::Image& img, Rgb c, int tolerance = 40) {
    Blob b;
    for (int y = 0; y < img.height; ++y)
        for (int x = 0; x < img.width; ++x)
            if (Near(At(img, x, y), c, tolerance)) {
                ++b.count;
                b.cx += x;
                b.cy += y;
                b.left = std::min(b.left, x);
                b.right = std::max(b.right, x);
                b.top = std::min(b.top, y);
                b.bottom = std::max(b.bottom, y);
            }
    if (b.count) {
        b.cx /= b.count;
        b.cy /= b.count;
    }
    return b;
}

// Element records as the tests hang them below a root. The renderer reads the header, an icon's
// count, a sprite's texture scales and a text box's fields; the runtime's fields (variables,
// scales, tables) stay empty. Every one is drawn with the colour key (image flags 0x3) unless said.

// A needle turning about (x, y) of the gauge, on the point (pivot_x, pivot_y) of its bitmap.
inline NeedleElement NeedleRecord(GaugeHeader& owner, int32_t bitmap_id, int x, int y, int pivot_x,
                                  int pivot_y) {
    return {.header = {.kind = kNeedle,
                       .bitmap_id = bitmap_id,
                       .x = x,
                       .y = y,
                       .offset_x = pivot_x,
                       .offset_y = pivot_y,
                       .owner = &owner,
                       .image_flags = 0x3},
            .variable = {},
            .table = nullptr,
            .entries = 0,
            .turn_limit = 6};
}

// A run of `count` icons from `bitmap_id` on, top-left at (x, y).
inline IconElement IconRecord(GaugeHeader& owner, int32_t bitmap_id, int x, int y, uint32_t count) {
    return {.header = {.kind = kIcon,
                       .bitmap_id = bitmap_id,
                       .x = x,
                       .y = y,
                       .owner = &owner,
                       .image_flags = 0x3},
            .variable = {},
            .switch_type = 0,
            .scale = 0,
            .offset_value = 0,
            .count = count};
}

inline SliderElement SliderRecord(GaugeHeader& owner, int32_t bitmap_id, int x, int y) {
    return {.header = {.kind = kSlider,
                       .bitmap_id = bitmap_id,
                       .x = x,
                       .y = y,
                       .owner = &owner,
                       .image_flags = 0x3},
            .x_variable = {},
            .x_scale = 1,
            .y_variable = {},
            .y_scale = 1};
}

// A sprite centred on (centre_x, centre_y) of the gauge and seen through its companion, the
// bitmap after it; `texture_scale` is texture pixels per gauge pixel.
inline SpriteElement SpriteRecord(GaugeHeader& owner, int32_t bitmap_id, int centre_x, int centre_y,
                                  uint32_t image_flags, float texture_scale = 1) {
    return {.header = {.kind = kSprite,
                       .bitmap_id = bitmap_id,
                       .x = 0,
                       .y = 0,
                       .offset_x = centre_x,
                       .offset_y = centre_y,
                       .owner = &owner,
                       .image_flags = image_flags},
            .x_variable = {},
            .x_scale = 1,
            .y_variable = {},
            .y_scale = 1,
            .rotation_variable = {},
            .rotation_scale = 1,
            .texture_scale_x = texture_scale,
            .texture_scale_y = texture_scale};
}

// A text box of the engine monitor's colours (dark text on LCD green) in Courier New.
inline StringElement TextBoxRecord(GaugeHeader& owner, int x, int y, uint32_t width,
                                   uint32_t height, uint32_t format_flags, uint32_t char_count) {
    return {
        .header =
            {.kind = kString, .bitmap_id = -1, .x = x, .y = y, .owner = &owner, .image_flags = 0x2},
        .variables = {},
        .text = nullptr,
        .box_width = width,
        .box_height = height,
        .fore_color = 0x010101,
        .back_color = 0x52DE94,
        .highlight_color = 0x010101,
        .font_face = "Courier New",
        .font_weight = 400,
        .charset = 1,
        .format_flags = format_flags,
        .char_count = char_count,
        .callback = nullptr};
}

// A gauge of records built by a test: a root picture and whatever elements the test hangs below
// it. States are in draw order, the root first.
struct TestGauge {
    static constexpr int32_t kRootId = 100;

    GaugeHeader header{.version = kGaugeHeaderVersion,
                       .name = "Test",
                       .elements = elements,
                       .routines = {},
                       .default_size_mm = 100,
                       .mouse_areas = nullptr};
    StaticImageElement root{.header = {.kind = kStaticImage,
                                       .bitmap_id = kRootId,
                                       .x = 0,
                                       .y = 0,
                                       .owner = &header,
                                       .image_flags = kImageColorKey}};
    ElementHeader* elements[1] = {&root.header};
    std::vector<host::ElementState> states{host::ElementState{.element = &root.header}};
    render::ModuleBitmaps bitmaps;

    TestGauge(int width, int height, const Painter& paint, int bpp = 24) {
        AddBitmap(kRootId, width, height, paint, bpp);
    }
    TestGauge(const TestGauge&) = delete;

    void AddBitmap(int32_t id, int width, int height, const Painter& paint, int bpp = 24) {
        const std::vector<uint8_t> bytes = MakeBmp(width, height, bpp, paint);
        std::string error;
        if (!bitmaps.Add(id, bytes.data(), bytes.size(), &error)) throw std::runtime_error(error);
    }
    // Adds an element's state; the parent is the root unless given.
    host::ElementState& Add(ElementHeader& e, int32_t parent = 0) {
        states.push_back(host::ElementState{.element = &e, .parent = parent});
        return states.back();
    }
    render::InstanceInput Input(render::Rect placement = {}) const {
        return {.gauge = &header, .states = states, .bitmaps = &bitmaps, .placement = placement};
    }
    render::DisplayList List(render::Rect placement = {}, double scale = 1.0) const {
        int w = 0, h = 0;
        render::RootSize(header, bitmaps, w, h);
        render::DisplayList list;
        render::BuildDisplayList(
            header, states,
            render::PlacementTransform(placement.x, placement.y, placement.width, placement.height,
                                       w, h, scale),
            bitmaps, list);
        return list;
    }
    // The gauge alone over a grey background, so see-through pixels show grey.
    render::Image Render(double scale = 1.0, Rgb background = kGrey) const {
        int w = 0, h = 0;
        render::RootSize(header, bitmaps, w, h);
        render::WindowLayout layout{
            .width = w,
            .height = h,
            .scale = scale,
            .background_rgb = (uint32_t(background.r) << 16) | (background.g << 8) | background.b};
        const render::InstanceInput in = Input();
        render::Image img;
        std::string error;
        if (!render::RenderWindow(std::span(&in, 1), layout, img, &error))
            throw std::runtime_error(error);
        return img;
    }
};

}  // namespace render_test
