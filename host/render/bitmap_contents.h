// What a decoded bitmap's pixels hold, which decides the pictures it gets: shared by the Cairo
// pictures and the pictures of the build without Cairo.
#pragma once

#include <cstdint>

#include "bmp_file.h"

namespace render {

// Pure black is see-through in a keyed picture; (1,1,1) marks a window.
inline bool IsPureBlack(uint32_t r, uint32_t g, uint32_t b) { return r == 0 && g == 0 && b == 0; }
inline bool IsWindowColor(uint32_t r, uint32_t g, uint32_t b) { return r == 1 && g == 1 && b == 1; }

struct BitmapContents {
    bool has_black = false;
    bool has_window = false;
    bool all_or_nothing = true;  // every pixel wholly opaque or wholly clear
};

inline BitmapContents Survey(const bmpfile::Decoded& d) {
    BitmapContents c;
    for (size_t i = 0; i + 3 < d.rgba.size(); i += 4) {
        const unsigned char* p = d.rgba.data() + i;
        c.all_or_nothing = c.all_or_nothing && (p[3] == 0 || p[3] == 255);
        if (p[3] == 0) continue;
        c.has_black = c.has_black || IsPureBlack(p[0], p[1], p[2]);
        c.has_window = c.has_window || IsWindowColor(p[0], p[1], p[2]);
    }
    return c;
}

}  // namespace render
