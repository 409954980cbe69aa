/*
 * Lays a module's pictures out on four sheets, one per variant, draws one sheet from that layout,
 * and encodes a sheet as PNG. PackAtlas must run first: DrawAtlas copies each picture into exactly
 * the rectangle planned and refuses one whose size has changed. SourceOf decides which pictures
 * are packed at all, and packing and drawing both use it, so a shared picture is drawn once, at
 * the place the others borrow.
 */
#include "picture_atlas.h"

#if defined(_WIN32)
#include "png_encoder.h"
#else
#include <zlib.h>
#endif

#include <algorithm>
#include <cmath>
#include <cstring>

namespace web {

namespace {

// The index into this array is the sheet number used throughout: places, sheets and the variant
// passed to Picture all follow this order.
constexpr render::BitmapVariant kVariants[] = {
    render::BitmapVariant::kKeyed, render::BitmapVariant::kOpaque, render::BitmapVariant::kWindow,
    render::BitmapVariant::kOverlay};

bool Has(const render::Bitmap& b, int variant) {
    switch (kVariants[variant]) {
        case render::BitmapVariant::kKeyed:
            return b.keyed != nullptr;
        case render::BitmapVariant::kOpaque:
            return b.opaque != nullptr;
        case render::BitmapVariant::kWindow:
            return b.window != nullptr;
        case render::BitmapVariant::kOverlay:
            return b.overlay != nullptr;
    }
    return false;
}

// The picture packed for (bitmap, variant): the keyed one for an opaque picture that is the same
// surface, the twin's window and overlay; its own otherwise.
struct Source {
    size_t bitmap;
    int variant;
};

// Gives the picture that is actually packed for a bitmap's variant. An opaque picture on the same
// surface as the keyed one takes the keyed sheet's place. A window or overlay whose twin is
// another bitmap takes the twin's place only if the twin exists, holds both pictures, is its own
// twin and has the same size; otherwise the bitmap keeps its own.
Source SourceOf(const std::vector<render::Bitmap>& all, size_t i, int variant) {
    const render::Bitmap& b = all[i];
    if (kVariants[variant] == render::BitmapVariant::kOpaque && b.opaque == b.keyed) return {i, 0};
    if ((kVariants[variant] == render::BitmapVariant::kWindow ||
         kVariants[variant] == render::BitmapVariant::kOverlay) &&
        b.overlay_twin != b.id) {
        // This is a binary search by id, so it finds the twin only if All() lists the bitmaps in
        // ascending id order.
        auto at = std::lower_bound(all.begin(), all.end(), b.overlay_twin,
                                   [](const render::Bitmap& e, int32_t v) { return e.id < v; });
        if (at != all.end() && at->id == b.overlay_twin && at->window != nullptr &&
            at->overlay != nullptr && at->overlay_twin == at->id && at->width == b.width &&
            at->height == b.height)
            return {static_cast<size_t>(at - all.begin()), variant};
    }
    return {i, variant};
}

bool IsSource(const std::vector<render::Bitmap>& all, size_t i, int variant) {
    const Source s = SourceOf(all, i, variant);
    return s.bitmap == i && s.variant == variant;
}

#if !defined(_WIN32)
void Put32(std::string& out, uint32_t v) {
    const char bytes[4] = {char(v >> 24), char(v >> 16), char(v >> 8), char(v)};
    out.append(bytes, 4);
}

// A PNG chunk is its length, its type, its data, then a CRC over the type and data but not the
// length; that is why the offset `at` is recorded before the type.
void Chunk(std::string& out, const char* type, const unsigned char* data, size_t size) {
    Put32(out, static_cast<uint32_t>(size));
    const size_t at = out.size();
    out.append(type, 4);
    if (size > 0) out.append(reinterpret_cast<const char*>(data), size);
    Put32(out, static_cast<uint32_t>(crc32(0, reinterpret_cast<const Bytef*>(out.data() + at),
                                           static_cast<uInt>(size + 4))));
}
#endif

}  // namespace

bool AtlasLayout::empty() const {
    // A sheet's width is 0 only when nothing was placed on it, so this also holds for the layout
    // returned on overflow.
    return std::all_of(sheets.begin(), sheets.end(), [](const auto& s) { return s[0] == 0; });
}

AtlasLayout PackAtlas(const render::ModuleBitmaps& bitmaps) {
    const std::vector<render::Bitmap>& all = bitmaps.All();
    AtlasLayout layout;
    layout.places.resize(all.size());
    for (int sheet = 0; sheet < 4; ++sheet) {
        std::vector<size_t> items;
        int64_t area = 0;
        int widest = 0;
        for (size_t i = 0; i < all.size(); ++i) {
            // Only source pictures take room here; a borrowed place is filled in after every sheet
            // is packed.
            if (!Has(all[i], sheet) || !IsSource(all, i, sheet)) continue;
            items.push_back(i);
            area += int64_t{all[i].width} * all[i].height;
            widest = std::max(widest, all[i].width);
        }
        if (items.empty()) continue;
        // This is checked before sorting and placing. The empty layout returned has no places, so
        // DrawAtlas refuses it.
        if (area > kAtlasMostPixels) return AtlasLayout{};
        // Sorts tallest first, and widest first among equal heights, so the first picture on a
        // shelf sets its height. The sort is stable, so ties keep their order in All().
        std::stable_sort(items.begin(), items.end(), [&all](size_t a, size_t b) {
            return all[a].height != all[b].height ? all[a].height > all[b].height
                                                  : all[a].width > all[b].width;
        });
        // Shelves about as wide as the sheet is high; a little wider, for what the shelves waste.
        const int width = std::max(widest, static_cast<int>(std::ceil(std::sqrt(area * 1.1))));
        int x = 0, y = 0, shelf = 0;
        for (size_t i : items) {
            // A picture that would run past the right edge starts a new shelf, below the tallest
            // picture of the current one.
            if (x + all[i].width > width) {
                y += shelf;
                x = 0;
                shelf = 0;
            }
            layout.places[i][sheet] = {sheet, x, y, all[i].width, all[i].height};
            x += all[i].width;
            shelf = std::max(shelf, all[i].height);
        }
        const int height = y + shelf;
        // The sheet's own size, waste included, is checked now that its height is known; one sheet
        // over the bounds empties the whole layout.
        if (width > kAtlasMostSide || height > kAtlasMostSide ||
            int64_t{width} * height > kAtlasMostPixels)
            return AtlasLayout{};
        layout.sheets[sheet] = {width, height};
    }
    // This runs after all four sheets are packed, so every source's place exists by the time an
    // opaque picture or a twin copies it. Sources simply copy their own place.
    for (size_t i = 0; i < all.size(); ++i)
        for (int v = 0; v < 4; ++v) {
            if (!Has(all[i], v)) continue;
            const Source s = SourceOf(all, i, v);
            layout.places[i][v] = layout.places[s.bitmap][s.variant];
        }
    return layout;
}

bool DrawAtlas(const render::ModuleBitmaps& bitmaps, const AtlasLayout& layout, int sheet,
               render::Image& out) {
    const std::vector<render::Bitmap>& all = bitmaps.All();
    if (sheet < 0 || sheet > 3 || layout.sheets[sheet][0] <= 0 ||
        layout.places.size() != all.size())
        return false;
    out.width = layout.sheets[sheet][0];
    out.height = layout.sheets[sheet][1];
    out.rgba.assign(size_t(out.width) * size_t(out.height) * 4, 0);
    render::Image picture;
    for (size_t i = 0; i < all.size(); ++i) {
        if (!Has(all[i], sheet) || !IsSource(all, i, sheet)) continue;
        const AtlasPlace& p = layout.places[i][sheet];
        // The whole sheet fails if a picture cannot be had, no longer matches its planned size, or
        // would fall outside the sheet; this keeps the copy below in bounds.
        if (!bitmaps.Picture(all[i].id, kVariants[sheet], picture) || picture.width != p.width ||
            picture.height != p.height || p.x + p.width > out.width || p.y + p.height > out.height)
            return false;
        const size_t row = size_t(p.width) * 4;
        for (int r = 0; r < p.height; ++r)
            std::memcpy(out.rgba.data() + (size_t(p.y + r) * size_t(out.width) + size_t(p.x)) * 4,
                        picture.rgba.data() + size_t(r) * row, row);
    }
    return true;
}

bool EncodeSheetPng(const render::Image& image, std::string& out) {
    out.clear();
    if (image.width <= 0 || image.height <= 0 ||
        image.rgba.size() != size_t(image.width) * size_t(image.height) * 4)
        return false;
#if defined(_WIN32)
    // No zlib in Debian's MinGW: the host's own encoder, slower, on the sheets' own thread.
    std::vector<unsigned char> bytes;
    if (!render::EncodePng(image, bytes)) return false;
    out.assign(bytes.begin(), bytes.end());
    return true;
#else
    // zlib at a fast level and unfiltered rows: the sheets are a few megapixels, made as the
    // server starts, and the host's stb encoder took over a second for them. Each row goes to
    // zlib behind its filter byte (0: none) straight from the picture, and zlib's output is
    // appended as it comes: no copy of the sheet, nor a buffer of its size cleared first.
    z_stream z{};
    if (deflateInit(&z, 3) != Z_OK) return false;
    std::string packed;
    packed.reserve(deflateBound(&z, static_cast<uLong>(image.rgba.size() + size_t(image.height))));
    unsigned char chunk[1 << 16];
    const size_t row = size_t(image.width) * 4;
    unsigned char filter = 0;
    bool ok = true;
    // Feeds one run of input through deflate and appends each chunk of output. It loops while
    // deflate fills the whole buffer, since more output may be pending, and on Z_FINISH until all
    // input is consumed.
    const auto feed = [&](const unsigned char* bytes, size_t size, int flush) {
        z.next_in = const_cast<Bytef*>(bytes);  // zlib's older headers lack const
        z.avail_in = static_cast<uInt>(size);
        do {
            z.next_out = chunk;
            z.avail_out = sizeof chunk;
            const int r = deflate(&z, flush);
            if (r == Z_STREAM_ERROR) {
                ok = false;
                return;
            }
            packed.append(reinterpret_cast<const char*>(chunk), sizeof chunk - z.avail_out);
        } while (z.avail_out == 0 || (flush == Z_FINISH && z.avail_in > 0));
    };
    for (size_t y = 0; ok && y < size_t(image.height); ++y) {
        feed(&filter, 1, Z_NO_FLUSH);
        if (ok) feed(image.rgba.data() + y * row, row, Z_NO_FLUSH);
    }
    if (ok) feed(nullptr, 0, Z_FINISH);
    deflateEnd(&z);
    if (!ok) return false;
    // Writes the eight-byte PNG signature, then IHDR with width and height big-endian. The
    // compression, filter and interlace bytes stay 0 from the zeroed header.
    out.assign("\x89PNG\r\n\x1a\n", 8);
    unsigned char header[13] = {};
    for (int i = 0; i < 4; ++i) {
        header[i] = static_cast<unsigned char>(uint32_t(image.width) >> (24 - 8 * i));
        header[4 + i] = static_cast<unsigned char>(uint32_t(image.height) >> (24 - 8 * i));
    }
    header[8] = 8;  // bits a channel
    header[9] = 6;  // RGBA
    Chunk(out, "IHDR", header, sizeof header);
    Chunk(out, "IDAT", reinterpret_cast<const unsigned char*>(packed.data()), packed.size());
    Chunk(out, "IEND", nullptr, 0);
    return true;
#endif
}

}  // namespace web
