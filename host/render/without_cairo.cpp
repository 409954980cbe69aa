// The renderer of a build without Cairo (Windows: Debian has no Cairo for MinGW). CMake compiles
// this file in place of the Cairo backend and the Cairo bitmap store; the display lists
// (display_list.cpp) and the PNG encoder are the same as everywhere. The bitmaps are decoded as on
// Linux and kept as the straight RGBA pictures that the page is sent, pixel for pixel what
// ImageOfSurface makes of the Cairo surfaces, so the live page draws the same panel. Whatever would
// draw a picture itself (render, /render.png) fails with a message that says why.
#include <algorithm>
#include <cstring>
#include <string>
#include <utility>

#include "bitmap_contents.h"
#include "bitmaps.h"
#include "bmp_file.h"
#include "png_encoder.h"
#include "render.h"

// The picture type that bitmaps.h names after Cairo's surface, completed here: a picture as the
// page gets it.
struct _cairo_surface {
    render::Image image;
};

namespace render {

namespace {

constexpr const char* kNoPictures = "pictures are not in this build (no Cairo)";

bool NoPictures(std::string* error) {
    if (error) *error = kNoPictures;
    return false;
}

cairo_surface_t* NewPicture(int width, int height) {
    auto* p = new cairo_surface_t;
    p->image.width = width;
    p->image.height = height;
    p->image.rgba.assign(size_t(width) * size_t(height) * 4, 0);
    return p;
}

// Straight RGBA rows as the Cairo store keeps them and gives them back: premultiplied with
// rounding, then straight again with rounding, so that a partly see-through pixel of a 32-bit
// file comes out as on Linux. Pixels for which `clear` says so become (0,0,0,0).
template <typename ClearFn>
void FillStraight(cairo_surface_t* s, const unsigned char* rgba, ClearFn clear) {
    uint8_t* o = s->image.rgba.data();
    const size_t pixels = s->image.rgba.size() / 4;
    for (size_t i = 0; i < pixels; ++i, rgba += 4, o += 4) {
        const uint32_t r = rgba[0], g = rgba[1], b = rgba[2], a = rgba[3];
        if (clear(r, g, b) || a == 0) {
            std::memset(o, 0, 4);
            continue;
        }
        const auto round_trip = [a](uint32_t c) {
            const uint32_t premultiplied = (c * a + 127) / 255;
            return static_cast<uint8_t>(std::min(255u, (premultiplied * 255 + a / 2) / a));
        };
        o[0] = round_trip(r);
        o[1] = round_trip(g);
        o[2] = round_trip(b);
        o[3] = static_cast<uint8_t>(a);
    }
}

void DestroyBitmap(Bitmap& b) {
    if (b.opaque != b.keyed) delete b.opaque;
    delete b.keyed;
    delete b.window;
    delete b.overlay;
    b = Bitmap{};
}

bool SamePixels(const cairo_surface_t* a, const cairo_surface_t* b) {
    return a->image.width == b->image.width && a->image.height == b->image.height &&
           a->image.rgba == b->image.rgba;
}

// The window as the page gets it (an opaque grey picture, white exactly on the (1,1,1) pixels),
// and the box that holds it.
void FillWindow(Bitmap& b, const unsigned char* rgba) {
    uint8_t* o = b.window->image.rgba.data();
    int left = b.width, top = b.height, right = -1, bottom = -1;
    for (int y = 0; y < b.height; ++y) {
        for (int x = 0; x < b.width; ++x, rgba += 4, o += 4) {
            const bool in = rgba[3] != 0 && IsWindowColor(rgba[0], rgba[1], rgba[2]);
            o[0] = o[1] = o[2] = in ? 255 : 0;
            o[3] = 255;
            if (in) {
                left = std::min(left, x);
                right = std::max(right, x);
                top = std::min(top, y);
                bottom = std::max(bottom, y);
            }
        }
    }
    b.window_x = left;
    b.window_y = top;
    b.window_width = right - left + 1;
    b.window_height = bottom - top + 1;
}

void MakePictures(Bitmap& b, const unsigned char* rgba, const BitmapContents& contents) {
    b.keyed = NewPicture(b.width, b.height);
    FillStraight(b.keyed, rgba, IsPureBlack);
    b.opaque = b.keyed;
    if (contents.has_black) {
        b.opaque = NewPicture(b.width, b.height);
        FillStraight(b.opaque, rgba, [](uint32_t, uint32_t, uint32_t) { return false; });
    }
    if (contents.has_window) {
        b.overlay = NewPicture(b.width, b.height);
        FillStraight(b.overlay, rgba, [](uint32_t r, uint32_t g, uint32_t bl) {
            return IsPureBlack(r, g, bl) || IsWindowColor(r, g, bl);
        });
        b.window = NewPicture(b.width, b.height);
        FillWindow(b, rgba);
    }
}

}  // namespace

bool DrawsPictures() { return false; }

Image ImageOfSurface(cairo_surface_t* s) { return s->image; }

ModuleBitmaps::~ModuleBitmaps() { Clear(); }

ModuleBitmaps::ModuleBitmaps(ModuleBitmaps&& other) noexcept : bitmaps_(std::move(other.bitmaps_)) {
    other.bitmaps_.clear();
}

ModuleBitmaps& ModuleBitmaps::operator=(ModuleBitmaps&& other) noexcept {
    if (this != &other) {
        Clear();
        bitmaps_ = std::move(other.bitmaps_);
        other.bitmaps_.clear();
    }
    return *this;
}

void ModuleBitmaps::Clear() {
    for (Bitmap& b : bitmaps_) DestroyBitmap(b);
    bitmaps_.clear();
}

bool ModuleBitmaps::Load(const BitmapTable& table, std::string* error) {
    Clear();
    std::string failures;
    if (table.count != 0 && table.entries == nullptr) {
        if (error)
            *error = "bitmap table has " + std::to_string(table.count) + " entries but no list";
        return false;
    }
    for (uint32_t i = 0; i < table.count; ++i) {
        const BitmapResource& r = table.entries[i];
        std::string why;
        if (r.id > static_cast<uint32_t>(INT32_MAX)) {
            why = "bitmap id " + std::to_string(r.id) + " is out of range";
        } else if (!Add(static_cast<int32_t>(r.id), r.bytes, r.size, &why)) {
            // Add's message already names the bitmap.
        } else {
            continue;
        }
        if (!failures.empty()) failures += "; ";
        failures += why;
    }
    if (!failures.empty()) {
        if (error) *error = failures;
        return false;
    }
    return true;
}

bool ModuleBitmaps::Add(int32_t id, const unsigned char* bytes, size_t size, std::string* error) {
    auto fail = [&](const std::string& what) {
        if (error) *error = "bitmap " + std::to_string(id) + ": " + what;
        return false;
    };
    if (Find(id) != nullptr) return fail("id is already loaded");
    if (bytes == nullptr || size == 0) return fail("no bytes");
    bmpfile::Decoded decoded;
    std::string why;
    if (!bmpfile::Decode(bytes, size, kMaxSide, decoded, &why)) return fail(why);
    const BitmapContents contents = Survey(decoded);
    Bitmap b{.id = id,
             .width = decoded.width,
             .height = decoded.height,
             .all_or_nothing = contents.all_or_nothing};
    MakePictures(b, decoded.rgba.data(), contents);
    if (b.window != nullptr) b.overlay_twin = OverlayTwin(b);
    auto at = std::lower_bound(bitmaps_.begin(), bitmaps_.end(), id,
                               [](const Bitmap& e, int32_t v) { return e.id < v; });
    bitmaps_.insert(at, b);
    return true;
}

int32_t ModuleBitmaps::OverlayTwin(const Bitmap& b) const {
    for (const Bitmap& e : bitmaps_)
        if (e.window != nullptr && e.id != b.id && SamePixels(e.overlay, b.overlay) &&
            SamePixels(e.window, b.window))
            return e.overlay_twin;
    return b.id;
}

const Bitmap* ModuleBitmaps::Find(int32_t id) const {
    auto at = std::lower_bound(bitmaps_.begin(), bitmaps_.end(), id,
                               [](const Bitmap& e, int32_t v) { return e.id < v; });
    return (at != bitmaps_.end() && at->id == id) ? &*at : nullptr;
}

namespace {

const cairo_surface_t* VariantOf(const Bitmap& b, BitmapVariant variant) {
    return variant == BitmapVariant::kKeyed    ? b.keyed
           : variant == BitmapVariant::kOpaque ? b.opaque
           : variant == BitmapVariant::kWindow ? b.window
                                               : b.overlay;
}

}  // namespace

bool ModuleBitmaps::Picture(int32_t id, BitmapVariant variant, Image& out) const {
    const Bitmap* b = Find(id);
    const cairo_surface_t* s = b != nullptr ? VariantOf(*b, variant) : nullptr;
    if (s == nullptr) return false;
    out = s->image;
    return true;
}

bool ModuleBitmaps::EncodePng(int32_t id, BitmapVariant variant,
                              std::vector<unsigned char>& out) const {
    const Bitmap* b = Find(id);
    const cairo_surface_t* s = b != nullptr ? VariantOf(*b, variant) : nullptr;
    return s != nullptr && render::EncodePng(s->image, out);
}

bool RenderWindow(std::span<const InstanceInput>, const WindowLayout&, Image&, std::string* error) {
    return NoPictures(error);
}

bool RenderInstance(const InstanceInput&, double, Image&, std::string* error) {
    return NoPictures(error);
}

}  // namespace render
