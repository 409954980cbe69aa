#include "bitmaps.h"

#include <cairo.h>
#include <sys/mman.h>
#include <unistd.h>

#include <algorithm>
#include <cstdlib>
#include <cstring>
#include <system_error>
#include <thread>

#include "bitmap_contents.h"
#include "bmp_file.h"
#include "png_encoder.h"

namespace render {

namespace {

// A picture's surface over memory of our own, not cleared: the caller writes every pixel (Cairo's
// own surfaces are cleared first, a tenth of a module's load). A8 rows are padded to 4 bytes; the
// padding is cleared here.
cairo_surface_t* NewSurface(cairo_format_t format, int width, int height) {
    const int stride = cairo_format_stride_for_width(format, width);
    if (stride <= 0 || width <= 0 || height <= 0) return nullptr;
    const size_t bytes = static_cast<size_t>(stride) * static_cast<size_t>(height);
    auto* data = static_cast<unsigned char*>(std::malloc(bytes));
    if (data == nullptr) return nullptr;
#ifdef MADV_POPULATE_WRITE
    // A large picture's memory is fresh pages from the kernel, each faulted in as it is first
    // written; asking for them all at once costs one call instead of a fault every 4 kB (most of a
    // module's load on a virtual machine). A kernel without it just says no.
    static const auto page = static_cast<uintptr_t>(sysconf(_SC_PAGESIZE));
    const auto start = reinterpret_cast<uintptr_t>(data);
    const uintptr_t end = start + bytes;
    const uintptr_t first = (start + page - 1) & ~(page - 1), last = end & ~(page - 1);
    if (last > first) madvise(reinterpret_cast<void*>(first), last - first, MADV_POPULATE_WRITE);
#endif
    const size_t row = static_cast<size_t>(width) * (format == CAIRO_FORMAT_A8 ? 1 : 4);
    if (row < static_cast<size_t>(stride))
        for (int y = 0; y < height; ++y)
            std::memset(data + static_cast<size_t>(y) * static_cast<size_t>(stride) + row, 0,
                        static_cast<size_t>(stride) - row);
    cairo_surface_t* s = cairo_image_surface_create_for_data(data, format, width, height, stride);
    static cairo_user_data_key_t owner;
    if (cairo_surface_status(s) != CAIRO_STATUS_SUCCESS ||
        cairo_surface_set_user_data(s, &owner, data, std::free) != CAIRO_STATUS_SUCCESS) {
        cairo_surface_destroy(s);
        std::free(data);
        return nullptr;
    }
    return s;
}

// Writes straight RGBA rows into a premultiplied ARGB32 surface. Pixels for which `clear` says
// so become fully transparent. Alpha from 32-bit BMPs is respected.
template <typename ClearFn>
void FillArgb(cairo_surface_t* s, const unsigned char* rgba, int width, int height, ClearFn clear) {
    unsigned char* data = cairo_image_surface_get_data(s);
    const int stride = cairo_image_surface_get_stride(s);
    for (int y = 0; y < height; ++y) {
        uint32_t* row = reinterpret_cast<uint32_t*>(data + static_cast<ptrdiff_t>(y) * stride);
        const unsigned char* src = rgba + static_cast<ptrdiff_t>(y) * width * 4;
        for (int x = 0; x < width; ++x, src += 4) {
            const uint32_t r = src[0], g = src[1], b = src[2], a = src[3];
            if (clear(r, g, b) || a == 0) {
                row[x] = 0;
                continue;
            }
            if (a == 255) {  // all but 32-bit files: nothing to premultiply
                row[x] = 0xFF000000u | (r << 16) | (g << 8) | b;
                continue;
            }
            // Premultiply with rounding: (c * a + 127) / 255.
            const uint32_t pr = (r * a + 127) / 255, pg = (g * a + 127) / 255,
                           pb = (b * a + 127) / 255;
            row[x] = (a << 24) | (pr << 16) | (pg << 8) | pb;
        }
    }
    cairo_surface_mark_dirty(s);
}

void DestroyBitmap(Bitmap& b) {
    if (b.opaque != b.keyed) cairo_surface_destroy(b.opaque);
    cairo_surface_destroy(b.keyed);
    cairo_surface_destroy(b.window);
    cairo_surface_destroy(b.overlay);
    b = Bitmap{};
}

}  // namespace

// A picture as the browser gets it. A window mask (A8) becomes an opaque grey picture, its grey
// the mask's coverage (the page turns the grey back into alpha). A premultiplied ARGB picture
// becomes straight RGBA; a see-through pixel stays (0,0,0,0), so keyed and window pixels keep
// the colours the page composites with.
Image ImageOfSurface(cairo_surface_t* s) {
    cairo_surface_flush(s);
    const int w = cairo_image_surface_get_width(s), h = cairo_image_surface_get_height(s);
    const int stride = cairo_image_surface_get_stride(s);
    const bool mask = cairo_image_surface_get_format(s) == CAIRO_FORMAT_A8;
    const unsigned char* data = cairo_image_surface_get_data(s);
    Image out{.width = w, .height = h, .rgba = std::vector<uint8_t>(size_t(w) * size_t(h) * 4)};
    uint8_t* o = out.rgba.data();
    for (int y = 0; y < h; ++y) {
        const unsigned char* row = data + static_cast<ptrdiff_t>(y) * stride;
        for (int x = 0; x < w; ++x, o += 4) {
            if (mask) {
                o[0] = o[1] = o[2] = row[x];
                o[3] = 255;
                continue;
            }
            uint32_t p;
            std::memcpy(&p, row + size_t(x) * 4, 4);
            const uint32_t a = p >> 24;
            // Un-premultiplied with rounding, as Cairo's own PNG writer did.
            const auto straight = [a](uint32_t c) {
                return static_cast<uint8_t>(a == 0 ? 0 : std::min(255u, (c * 255 + a / 2) / a));
            };
            o[0] = straight((p >> 16) & 0xFF);
            o[1] = straight((p >> 8) & 0xFF);
            o[2] = straight(p & 0xFF);
            o[3] = static_cast<uint8_t>(a);
        }
    }
    return out;
}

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

// Two image surfaces of one format with the same size and pixels.
static bool SamePixels(cairo_surface_t* a, cairo_surface_t* b) {
    const int w = cairo_image_surface_get_width(a), h = cairo_image_surface_get_height(a);
    if (w != cairo_image_surface_get_width(b) || h != cairo_image_surface_get_height(b) ||
        cairo_image_surface_get_format(a) != cairo_image_surface_get_format(b))
        return false;
    const int stride_a = cairo_image_surface_get_stride(a),
              stride_b = cairo_image_surface_get_stride(b);
    const size_t row =
        static_cast<size_t>(w) * (cairo_image_surface_get_format(a) == CAIRO_FORMAT_A8 ? 1 : 4);
    const unsigned char* pa = cairo_image_surface_get_data(a);
    const unsigned char* pb = cairo_image_surface_get_data(b);
    for (int y = 0; y < h; ++y)
        if (std::memcmp(pa + static_cast<ptrdiff_t>(y) * stride_a,
                        pb + static_cast<ptrdiff_t>(y) * stride_b, row) != 0)
            return false;
    return true;
}

bool ModuleBitmaps::Load(const BitmapTable& table, std::string* error) {
    Clear();
    std::string failures;
    if (table.count != 0 && table.entries == nullptr) {
        if (error)
            *error = "bitmap table has " + std::to_string(table.count) + " entries but no list";
        return false;
    }
    // The bitmaps are decoded on a few threads at once when there is much to decode (a module's
    // load was most of the time before a served panel's first frame), then kept in the table's
    // order, so the overlay twins and the messages are those of one bitmap after another.
    struct Made {
        Bitmap bitmap;
        std::string why;
        bool ok = false;
    };
    std::vector<Made> made(table.count);
    const auto make = [&](size_t first, size_t step) {
        // One decoding buffer for a thread's share: its memory is allocated and faulted in
        // once, not once a bitmap (page faults were a good part of a module's load).
        bmpfile::Decoded scratch;
        for (size_t i = first; i < made.size(); i += step) {
            const BitmapResource& r = table.entries[i];
            if (r.id > static_cast<uint32_t>(INT32_MAX)) continue;  // said below
            made[i].ok = Make(static_cast<int32_t>(r.id), r.bytes, r.size, scratch, made[i].bitmap,
                              &made[i].why);
        }
    };
    size_t bytes = 0;
    for (uint32_t i = 0; i < table.count; ++i) bytes += table.entries[i].size;
    const size_t threads =
        bytes < kLoadAloneBytes
            ? 1
            : std::clamp<size_t>(std::thread::hardware_concurrency(), 1, kLoadThreads);
    std::vector<std::thread> helpers;
    for (size_t t = 1; t < threads; ++t) {
        try {
            helpers.emplace_back(make, t, threads);
        } catch (const std::system_error&) {
            break;  // no thread to be had: this one does the share below
        }
    }
    // This thread takes the first share, and the shares of helpers that could not be started.
    make(0, threads);
    for (size_t t = helpers.size() + 1; t < threads; ++t) make(t, threads);
    for (std::thread& h : helpers) h.join();

    for (uint32_t i = 0; i < table.count; ++i) {
        const BitmapResource& r = table.entries[i];
        std::string why;
        if (r.id > static_cast<uint32_t>(INT32_MAX)) {
            why = "bitmap id " + std::to_string(r.id) + " is out of range";
        } else if (Find(static_cast<int32_t>(r.id)) != nullptr) {
            why = "bitmap " + std::to_string(r.id) + ": id is already loaded";
        } else if (!made[i].ok) {
            why = std::move(made[i].why);
        } else {
            Keep(made[i].bitmap);
            continue;
        }
        if (made[i].ok) DestroyBitmap(made[i].bitmap);
        if (!failures.empty()) failures += "; ";
        failures += why;
    }
    if (!failures.empty()) {
        if (error) *error = failures;
        return false;
    }
    return true;
}

namespace {

// The A8 window (opaque exactly on the (1,1,1) pixels) and the box that holds it.
void FillWindow(Bitmap& b, const unsigned char* rgba) {
    unsigned char* data = cairo_image_surface_get_data(b.window);
    const int stride = cairo_image_surface_get_stride(b.window);
    int left = b.width, top = b.height, right = -1, bottom = -1;
    for (int y = 0; y < b.height; ++y) {
        const unsigned char* src = rgba + static_cast<ptrdiff_t>(y) * b.width * 4;
        unsigned char* row = data + static_cast<ptrdiff_t>(y) * stride;
        for (int x = 0; x < b.width; ++x, src += 4) {
            const bool in = src[3] != 0 && IsWindowColor(src[0], src[1], src[2]);
            row[x] = in ? 255 : 0;
            if (in) {
                left = std::min(left, x);
                right = std::max(right, x);
                top = std::min(top, y);
                bottom = std::max(bottom, y);
            }
        }
    }
    cairo_surface_mark_dirty(b.window);
    b.window_x = left;
    b.window_y = top;
    b.window_width = right - left + 1;
    b.window_height = bottom - top + 1;
}

// Makes every picture that the contents call for; false (and nothing kept) when out of memory.
bool MakePictures(Bitmap& b, const unsigned char* rgba, const BitmapContents& contents) {
    b.keyed = NewSurface(CAIRO_FORMAT_ARGB32, b.width, b.height);
    if (b.keyed == nullptr) return false;
    FillArgb(b.keyed, rgba, b.width, b.height, IsPureBlack);
    b.opaque = b.keyed;
    if (contents.has_black) {
        b.opaque = NewSurface(CAIRO_FORMAT_ARGB32, b.width, b.height);
        if (b.opaque == nullptr) {
            b.opaque = b.keyed;
            DestroyBitmap(b);
            return false;
        }
        FillArgb(b.opaque, rgba, b.width, b.height,
                 [](uint32_t, uint32_t, uint32_t) { return false; });
    }
    if (contents.has_window) {
        b.overlay = NewSurface(CAIRO_FORMAT_ARGB32, b.width, b.height);
        b.window = NewSurface(CAIRO_FORMAT_A8, b.width, b.height);
        if (b.overlay == nullptr || b.window == nullptr) {
            DestroyBitmap(b);
            return false;
        }
        FillArgb(b.overlay, rgba, b.width, b.height, [](uint32_t r, uint32_t g, uint32_t bl) {
            return IsPureBlack(r, g, bl) || IsWindowColor(r, g, bl);
        });
        FillWindow(b, rgba);
    }
    return true;
}

}  // namespace

bool ModuleBitmaps::Add(int32_t id, const unsigned char* bytes, size_t size, std::string* error) {
    if (Find(id) != nullptr) {
        if (error) *error = "bitmap " + std::to_string(id) + ": id is already loaded";
        return false;
    }
    bmpfile::Decoded decoded;
    Bitmap made;
    if (!Make(id, bytes, size, decoded, made, error)) return false;
    Keep(made);
    return true;
}

bool ModuleBitmaps::Make(int32_t id, const unsigned char* bytes, size_t size,
                         bmpfile::Decoded& decoded, Bitmap& made, std::string* error) {
    auto fail = [&](const std::string& what) {
        if (error) *error = "bitmap " + std::to_string(id) + ": " + what;
        return false;
    };
    if (bytes == nullptr || size == 0) return fail("no bytes");
    std::string why;
    if (!bmpfile::Decode(bytes, size, kMaxSide, decoded, &why)) return fail(why);

    const BitmapContents contents = Survey(decoded);
    made = Bitmap{.id = id,
                  .width = decoded.width,
                  .height = decoded.height,
                  .all_or_nothing = contents.all_or_nothing};
    if (!MakePictures(made, decoded.rgba.data(), contents)) return fail("out of memory");
    return true;
}

void ModuleBitmaps::Keep(Bitmap& made) {
    if (made.window != nullptr) made.overlay_twin = OverlayTwin(made);
    auto at = std::lower_bound(bitmaps_.begin(), bitmaps_.end(), made.id,
                               [](const Bitmap& e, int32_t v) { return e.id < v; });
    bitmaps_.insert(at, made);
}

// The first bitmap already loaded whose overlay and window are pixel for pixel those of `b`.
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

bool ModuleBitmaps::Picture(int32_t id, BitmapVariant variant, Image& out) const {
    const Bitmap* b = Find(id);
    if (b == nullptr) return false;
    cairo_surface_t* s = nullptr;
    switch (variant) {
        case BitmapVariant::kKeyed:
            s = b->keyed;
            break;
        case BitmapVariant::kOpaque:
            s = b->opaque;
            break;
        case BitmapVariant::kWindow:
            s = b->window;
            break;
        case BitmapVariant::kOverlay:
            s = b->overlay;
            break;
    }
    if (s == nullptr) return false;
    out = ImageOfSurface(s);
    return true;
}

bool ModuleBitmaps::EncodePng(int32_t id, BitmapVariant variant,
                              std::vector<unsigned char>& out) const {
    Image picture;
    return Picture(id, variant, picture) && render::EncodePng(picture, out);
}

}  // namespace render
