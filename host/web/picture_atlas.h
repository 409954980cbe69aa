// A module's pictures packed side by side, one sheet a variant (keyed, opaque, window, overlay), so
// that the page has a module's pictures in a request or a few: the catalog gives each picture's
// sheet and rectangle, and the page cuts its own copy out of the sheet.
#pragma once

#include <array>
#include <cstdint>
#include <string>
#include <vector>

#include "bitmaps.h"
#include "image.h"

namespace web {

struct AtlasPlace {
    int sheet = -1;  // the BitmapVariant whose sheet holds the picture; -1: no such picture
    int x = 0, y = 0, width = 0, height = 0;
};

struct AtlasLayout {
    // By BitmapVariant, each sheet's size; 0 by 0 for a sheet with nothing on it. Every sheet is
    // empty when the module has no pictures or one sheet would be too large.
    std::array<std::array<int, 2>, 4> sheets{};
    // Parallel to ModuleBitmaps::All(): each bitmap's places, by BitmapVariant. A picture shared by
    // two variants or two bitmaps (an opaque picture that is the keyed one, twins' windows and
    // overlays) is packed once and has the same place in each.
    std::vector<std::array<AtlasPlace, 4>> places;
    bool empty() const;
};

// Larger sheets are not made (the page then fetches the pictures one by one): browsers refuse
// pictures past 16384 pixels on a side, and phones are short of memory well before.
constexpr int kAtlasMostSide = 8192;
constexpr int64_t kAtlasMostPixels = int64_t{16} << 20;

// Where each picture goes: on its variant's sheet, in shelves sorted by height, about as wide as
// high.
AtlasLayout PackAtlas(const render::ModuleBitmaps& bitmaps);
// One sheet with its pictures at their places (straight RGBA, see-through between them). False
// if that sheet is empty or a picture cannot be had.
bool DrawAtlas(const render::ModuleBitmaps& bitmaps, const AtlasLayout& layout, int sheet,
               render::Image& out);
// PNG bytes made for speed rather than size (zlib's level 3, no row filter): a sheet is made while
// a page waits for it, and stb's encoder takes ten times as long.
bool EncodeSheetPng(const render::Image& image, std::string& out);

}  // namespace web
