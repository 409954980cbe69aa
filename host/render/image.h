// A picture in memory: what the renderer draws into and the PNG encoder writes.
#pragma once

#include <cstdint>
#include <vector>

namespace render {

// Straight (not premultiplied) RGBA, 4 bytes a pixel, rows top to bottom, no padding.
struct Image {
    int width = 0;
    int height = 0;
    std::vector<uint8_t> rgba;
};

}  // namespace render
