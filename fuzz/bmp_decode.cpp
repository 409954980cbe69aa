// The BMP decoder that the host's renderer reads the modules' bitmaps with: the input is a file.
// A picture it accepts must have the size it says, within the renderer's limit.
#include <cstdio>
#include <cstdlib>
#include <string>

#include "bmp_file.h"

namespace {

constexpr int kMaxSide = 8192;  // the renderer's (render::ModuleBitmaps::kMaxSide)

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    bmpfile::Decoded picture;
    std::string why;
    if (!bmpfile::Decode(data, size, kMaxSide, picture, &why)) {
        if (why.empty()) {
            std::fprintf(stderr, "refused without a reason\n");
            std::abort();
        }
        return 0;
    }
    const bool sound = picture.width >= 1 && picture.width <= kMaxSide && picture.height >= 1 &&
                       picture.height <= kMaxSide &&
                       picture.rgba.size() == static_cast<size_t>(picture.width) *
                                                  static_cast<size_t>(picture.height) * 4 &&
                       picture.palette.size() <= 256;
    if (!sound) {
        std::fprintf(stderr, "accepted %dx%d with %zu bytes and %zu palette entries\n",
                     picture.width, picture.height, picture.rgba.size(), picture.palette.size());
        std::abort();
    }
    return 0;
}
