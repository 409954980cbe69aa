// Colour keying, palette quantisation and BMP files.
#include <libimagequant.h>

#include <algorithm>
#include <cmath>
#include <cstring>
#include <limits>
#include <memory>
#include <stdexcept>
#include <unordered_map>

#include "artkit.h"
#include "bmp_file.h"

namespace artkit {

Canvas::Canvas(int width, int height)
    : width_(width),
      height_(height),
      surface_(cairo_image_surface_create(CAIRO_FORMAT_ARGB32, width, height)),
      cr_(cairo_create(surface_)) {
    cairo_set_antialias(cr_, CAIRO_ANTIALIAS_GOOD);
}

Canvas::~Canvas() {
    cairo_destroy(cr_);
    cairo_surface_destroy(surface_);
}

int Canvas::AlphaAt(int x, int y) const {
    cairo_surface_flush(surface_);
    const unsigned char* data = cairo_image_surface_get_data(surface_);
    const int stride = cairo_image_surface_get_stride(surface_);
    uint32_t p;
    std::memcpy(&p, data + size_t(y) * stride + size_t(x) * 4, 4);
    return int(p >> 24);
}

Image Canvas::Keyed(Rgb near_black) const {
    cairo_surface_flush(surface_);
    const unsigned char* data = cairo_image_surface_get_data(surface_);
    const int stride = cairo_image_surface_get_stride(surface_);
    Image out(width_, height_);
    for (int y = 0; y < height_; ++y) {
        for (int x = 0; x < width_; ++x) {
            uint32_t p;
            std::memcpy(&p, data + size_t(y) * stride + size_t(x) * 4, 4);
            const uint32_t a = p >> 24;
            if (a < 128) continue;  // see-through
            // Cairo stores premultiplied colour; undo it so that edge pixels keep their hue.
            auto un = [a](uint32_t c) {
                return uint8_t(std::min<uint32_t>(255, (c * 255 + a / 2) / a));
            };
            Rgb c{un((p >> 16) & 0xFF), un((p >> 8) & 0xFF), un(p & 0xFF)};
            out.At(x, y) = c == kSeeThrough ? near_black : c;
        }
    }
    return out;
}

namespace {

struct ColourCount {
    Rgb colour;
    uint32_t count;
};

// A palette of at most `wanted` colours (2 or more) for the colours of a histogram, by
// libimagequant.
std::vector<Rgb> PaletteFor(const std::vector<ColourCount>& colours, size_t wanted) {
    std::vector<liq_histogram_entry> entries;
    entries.reserve(colours.size());
    for (const ColourCount& c : colours)
        entries.push_back({{c.colour.r, c.colour.g, c.colour.b, 255}, c.count});
    const std::unique_ptr<liq_attr, void (*)(liq_attr*)> attr(liq_attr_create(), liq_attr_destroy);
    if (!attr || liq_set_max_colors(attr.get(), int(wanted)) != LIQ_OK)
        throw std::runtime_error("libimagequant cannot be set up");
    const std::unique_ptr<liq_histogram, void (*)(liq_histogram*)> histogram(
        liq_histogram_create(attr.get()), liq_histogram_destroy);
    liq_result* quantized = nullptr;
    if (!histogram ||
        liq_histogram_add_colors(histogram.get(), attr.get(), entries.data(), int(entries.size()),
                                 0) != LIQ_OK ||
        liq_histogram_quantize(histogram.get(), attr.get(), &quantized) != LIQ_OK)
        throw std::runtime_error("libimagequant cannot quantise a picture");
    const std::unique_ptr<liq_result, void (*)(liq_result*)> result(quantized, liq_result_destroy);
    const liq_palette* found = liq_get_palette(result.get());
    std::vector<Rgb> palette;
    for (unsigned i = 0; i < found->count; ++i) {
        const Rgb c{found->entries[i].r, found->entries[i].g, found->entries[i].b};
        palette.push_back(c == kSeeThrough ? kNearBlack : c);
    }
    return palette;
}

// The one colour that stands for all of a histogram: its mean.
Rgb MeanColour(const std::vector<ColourCount>& colours) {
    double r = 0, g = 0, b = 0, n = 0;
    for (const ColourCount& c : colours) {
        r += double(c.colour.r) * c.count;
        g += double(c.colour.g) * c.count;
        b += double(c.colour.b) * c.count;
        n += c.count;
    }
    const Rgb mean{uint8_t(std::lround(r / n)), uint8_t(std::lround(g / n)),
                   uint8_t(std::lround(b / n))};
    return mean == kSeeThrough ? kNearBlack : mean;
}

int Distance(const Rgb& a, const Rgb& b) {
    const int dr = a.r - b.r, dg = a.g - b.g, db = a.b - b.b;
    return 3 * dr * dr + 4 * dg * dg + 2 * db * db;
}

}  // namespace

Indexed Quantize(const Image& image, int max_colours, std::initializer_list<Rgb> exact) {
    Indexed out;
    out.width = image.width;
    out.height = image.height;
    std::unordered_map<uint32_t, uint32_t> histogram;
    for (const Rgb& c : image.pixels) ++histogram[c.Key()];

    // Pinned entries first: pure black at index 0 when used, then the exact colours used.
    if (histogram.count(0)) out.palette.push_back(kSeeThrough);
    for (const Rgb& c : exact) {
        if (c == kSeeThrough || !histogram.count(c.Key())) continue;
        if (std::find(out.palette.begin(), out.palette.end(), c) == out.palette.end())
            out.palette.push_back(c);
    }
    std::vector<ColourCount> rest;
    for (const auto& [key, count] : histogram) {
        const Rgb c{uint8_t(key >> 16), uint8_t(key >> 8), uint8_t(key)};
        if (std::find(out.palette.begin(), out.palette.end(), c) == out.palette.end())
            rest.push_back({c, count});
    }
    std::sort(rest.begin(), rest.end(), [](const ColourCount& l, const ColourCount& r) {
        return l.colour.Key() < r.colour.Key();
    });
    const size_t room = size_t(max_colours) - std::min(out.palette.size(), size_t(max_colours));
    if (rest.size() <= room) {
        for (const ColourCount& c : rest) out.palette.push_back(c.colour);
    } else if (room == 1) {
        out.palette.push_back(MeanColour(rest));
    } else if (room > 1) {
        for (const Rgb& c : PaletteFor(rest, room)) out.palette.push_back(c);
    }

    std::unordered_map<uint32_t, uint8_t> lookup;
    for (size_t i = 0; i < out.palette.size(); ++i)
        lookup.emplace(out.palette[i].Key(), uint8_t(i));
    out.indices.resize(image.pixels.size());
    for (size_t p = 0; p < image.pixels.size(); ++p) {
        const Rgb& c = image.pixels[p];
        auto it = lookup.find(c.Key());
        if (it == lookup.end()) {
            // Nearest entry, never pure black: a drawn pixel must not turn see-through.
            int best = std::numeric_limits<int>::max();
            uint8_t best_index = 0;
            for (size_t i = 0; i < out.palette.size(); ++i) {
                if (out.palette[i] == kSeeThrough) continue;
                const int d = Distance(c, out.palette[i]);
                if (d < best) best = d, best_index = uint8_t(i);
            }
            it = lookup.emplace(c.Key(), best_index).first;
        }
        out.indices[p] = it->second;
    }
    return out;
}

namespace {

void Put16(std::vector<uint8_t>& v, uint32_t x) {
    v.push_back(uint8_t(x));
    v.push_back(uint8_t(x >> 8));
}
void Put32(std::vector<uint8_t>& v, uint32_t x) {
    Put16(v, x & 0xFFFF);
    Put16(v, x >> 16);
}

size_t RowBytes(int width, int bpp) { return (size_t(width) * bpp + 31) / 32 * 4; }

std::vector<uint8_t> Header(int width, int height, int bpp, size_t palette_entries) {
    const size_t offset = 14 + 40 + palette_entries * 4;
    const size_t image_bytes = RowBytes(width, bpp) * height;
    std::vector<uint8_t> v;
    v.reserve(offset + image_bytes);
    v.push_back('B');
    v.push_back('M');
    Put32(v, uint32_t(offset + image_bytes));
    Put32(v, 0);
    Put32(v, uint32_t(offset));
    Put32(v, 40);
    Put32(v, uint32_t(width));
    Put32(v, uint32_t(height));  // positive: bottom-up rows
    Put16(v, 1);
    Put16(v, uint16_t(bpp));
    Put32(v, 0);  // BI_RGB
    Put32(v, uint32_t(image_bytes));
    Put32(v, 2835);  // 72 dpi
    Put32(v, 2835);
    Put32(v, uint32_t(palette_entries));
    Put32(v, 0);
    return v;
}

}  // namespace

std::vector<uint8_t> EncodeBmp(const Indexed& image, int bpp) {
    const size_t entries = size_t(1) << bpp;
    std::vector<uint8_t> v = Header(image.width, image.height, bpp, entries);
    for (size_t i = 0; i < entries; ++i) {
        const Rgb c = i < image.palette.size() ? image.palette[i] : kSeeThrough;
        v.push_back(c.b);
        v.push_back(c.g);
        v.push_back(c.r);
        v.push_back(0);
    }
    const size_t row = RowBytes(image.width, bpp);
    for (int y = image.height - 1; y >= 0; --y) {
        std::vector<uint8_t> line(row, 0);
        for (int x = 0; x < image.width; ++x) {
            const uint8_t index = image.indices[size_t(y) * image.width + x];
            if (bpp == 8) {
                line[x] = index;
            } else {  // 4: high nibble first
                line[x / 2] |= uint8_t((index & 0xF) << (x % 2 ? 0 : 4));
            }
        }
        v.insert(v.end(), line.begin(), line.end());
    }
    return v;
}

std::vector<uint8_t> EncodeBmp24(const Image& image) {
    std::vector<uint8_t> v = Header(image.width, image.height, 24, 0);
    const size_t row = RowBytes(image.width, 24);
    for (int y = image.height - 1; y >= 0; --y) {
        size_t written = 0;
        for (int x = 0; x < image.width; ++x, written += 3) {
            const Rgb& c = image.At(x, y);
            v.push_back(c.b);
            v.push_back(c.g);
            v.push_back(c.r);
        }
        for (; written < row; ++written) v.push_back(0);
    }
    return v;
}

DecodedBmp DecodeBmp(const std::vector<uint8_t>& bytes) {
    constexpr int kMaxSide = 8192;  // what the host takes: a larger picture could never be drawn
    bmpfile::Decoded d;
    if (!bmpfile::Decode(bytes.data(), bytes.size(), kMaxSide, d, nullptr) ||
        (d.bits_per_pixel != 4 && d.bits_per_pixel != 8 && d.bits_per_pixel != 24))
        return {};
    DecodedBmp out{.ok = true,
                   .bits_per_pixel = d.bits_per_pixel,
                   .palette = {},
                   .image = Image(d.width, d.height)};
    for (uint32_t c : d.palette)
        out.palette.push_back({uint8_t(c >> 16), uint8_t(c >> 8), uint8_t(c)});
    for (size_t p = 0; p < out.image.pixels.size(); ++p)
        out.image.pixels[p] = {d.rgba[p * 4], d.rgba[p * 4 + 1], d.rgba[p * 4 + 2]};
    return out;
}

Picture Bmp8(uint32_t id, const Image& image, std::initializer_list<Rgb> exact) {
    return {id, EncodeBmp(Quantize(image, 256, exact), 8)};
}
Picture Bmp4(uint32_t id, const Image& image, std::initializer_list<Rgb> exact) {
    return {id, EncodeBmp(Quantize(image, 16, exact), 4)};
}
Picture Bmp24(uint32_t id, const Image& image) { return {id, EncodeBmp24(image)}; }

}  // namespace artkit
