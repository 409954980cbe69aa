#include "bmp_file.h"

#include <stb/stb_image.h>

#include <algorithm>
#include <climits>
#include <memory>

namespace bmpfile {

namespace {

uint32_t Read16(const unsigned char* p) { return uint32_t(p[0]) | uint32_t(p[1]) << 8; }
uint32_t Read32(const unsigned char* p) { return Read16(p) | Read16(p + 2) << 16; }

// The fields of a BITMAPINFOHEADER (or a later, longer header) that the checks need.
struct Header {
    uint32_t pixels_at = 0;         // file offset of the first stored row
    uint32_t info_size = 0;         // 40, 56, 108 or 124
    int64_t width = 0, height = 0;  // height < 0: rows stored top-down
    int bits_per_pixel = 0;
    uint32_t colours_used = 0;  // 0: all that the depth allows
};

constexpr size_t kFileHeader = 14;

size_t RowBytes(int64_t width, int bits_per_pixel) {
    return size_t((width * bits_per_pixel + 31) / 32 * 4);
}

// How many palette entries a pixel may name: those the header declares and the file holds
// before its rows (stb_image reads exactly the latter).
size_t PaletteEntries(const Header& h) {
    const size_t table_at = kFileHeader + h.info_size;
    const size_t room = h.pixels_at > table_at ? (h.pixels_at - table_at) / 4 : 0;
    const size_t all = size_t(1) << h.bits_per_pixel;
    return std::min({h.colours_used == 0 ? all : size_t(h.colours_used), room, all});
}

// The first pixel whose index lies past the palette, described, or "" if there is none.
std::string IndexPastPalette(const unsigned char* bytes, const Header& h, size_t entries) {
    const int bpp = h.bits_per_pixel;
    const int64_t rows = h.height < 0 ? -h.height : h.height;
    const size_t row_bytes = RowBytes(h.width, bpp);
    const unsigned mask = (1u << bpp) - 1;
    for (int64_t stored = 0; stored < rows; ++stored) {
        const unsigned char* line = bytes + h.pixels_at + size_t(stored) * row_bytes;
        for (int64_t x = 0; x < h.width; ++x) {
            const int64_t bit = x * bpp;  // the leftmost pixel in a byte's high bits
            const unsigned index = (line[bit / 8] >> (8 - bpp - bit % 8)) & mask;
            if (index < entries) continue;
            const int64_t y = h.height < 0 ? stored : rows - 1 - stored;
            return "pixel (" + std::to_string(x) + ", " + std::to_string(y) +
                   ") names palette entry " + std::to_string(index) + ", past the " +
                   std::to_string(entries) + " that the file has";
        }
    }
    return "";
}

struct StbFree {
    void operator()(unsigned char* p) const { stbi_image_free(p); }
};

}  // namespace

bool Decode(const unsigned char* bytes, size_t size, int max_side, Decoded& out, std::string* why) {
    auto fail = [why](const std::string& what) {
        if (why) *why = what;
        return false;
    };
    out.width = out.height = out.bits_per_pixel = 0;
    out.palette.clear();
    out.rgba.clear();
    if (bytes == nullptr || size < 2 || bytes[0] != 'B' || bytes[1] != 'M')
        return fail("not a BMP file");
    if (size > size_t(INT_MAX)) return fail("too many bytes");
    const int length = int(size);
    int stb_width = 0, stb_height = 0, channels = 0;
    if (!stbi_info_from_memory(bytes, length, &stb_width, &stb_height, &channels))
        return fail(std::string("cannot read the header (") + stbi_failure_reason() + ")");
    // stb_image reads a header cut short as zeros; its palette sizes of the 12-byte OS/2 header
    // are off by four entries.
    if (size < kFileHeader + 40) return fail("cannot read the header (the file ends inside it)");
    const Header h{.pixels_at = Read32(bytes + 10),
                   .info_size = Read32(bytes + 14),
                   .width = int32_t(Read32(bytes + 18)),
                   .height = int32_t(Read32(bytes + 22)),
                   .bits_per_pixel = int(Read16(bytes + 28)),
                   .colours_used = Read32(bytes + 46)};
    if (h.info_size < 40) return fail("cannot read the header (OS/2 headers are not supported)");
    const int64_t rows = h.height < 0 ? -h.height : h.height;
    if (h.width <= 0 || rows == 0 || h.width > max_side || rows > max_side)
        return fail("size " + std::to_string(h.width) + "x" + std::to_string(h.height) +
                    " is out of range");
    // stb_image refuses compressed rows, so every row here has its fixed size.
    if (uint64_t(h.pixels_at) + uint64_t(RowBytes(h.width, h.bits_per_pixel)) * uint64_t(rows) >
        size)
        return fail("file is shorter than its pixel rows");
    // The palette depths that stb_image reads; it refuses the others.
    if (h.bits_per_pixel == 1 || h.bits_per_pixel == 4 || h.bits_per_pixel == 8) {
        if (h.colours_used > (1u << h.bits_per_pixel))
            return fail("the header declares " + std::to_string(h.colours_used) +
                        " palette entries at " + std::to_string(h.bits_per_pixel) +
                        " bits per pixel");
        const size_t entries = PaletteEntries(h);
        const std::string past = IndexPastPalette(bytes, h, entries);
        if (!past.empty()) return fail(past);
        for (size_t i = 0; i < entries; ++i) {
            const unsigned char* bgr = bytes + kFileHeader + h.info_size + i * 4;
            out.palette.push_back(uint32_t(bgr[2]) << 16 | uint32_t(bgr[1]) << 8 | bgr[0]);
        }
    }

    int width = 0, height = 0;
    const std::unique_ptr<unsigned char, StbFree> rgba(
        stbi_load_from_memory(bytes, length, &width, &height, &channels, 4));
    if (!rgba) return fail(std::string("cannot decode (") + stbi_failure_reason() + ")");
    out.width = width;
    out.height = height;
    out.bits_per_pixel = h.bits_per_pixel;
    out.rgba.assign(rgba.get(), rgba.get() + size_t(width) * size_t(height) * 4);
    return true;
}

}  // namespace bmpfile
