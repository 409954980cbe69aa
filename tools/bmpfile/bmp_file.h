// Reading the BMP files that modules embed: stb_image decodes them, after checks that stb_image
// leaves out. Shared by the host's renderer and the drawing kit, so that a picture the kit reads
// back is decoded exactly as the host will draw it.
//
// What stb_image lacks: it reads past the end of a short file as zeros (a cut-off picture would
// show black), it takes a pixel's palette index without checking it against the entries the file
// has (those past them come out of uninitialised memory), and it negates a top-down height
// without a bound.
#pragma once

#include <cstddef>
#include <cstdint>
#include <string>
#include <vector>

namespace bmpfile {

struct Decoded {
    int width = 0, height = 0;
    int bits_per_pixel = 0;
    std::vector<uint32_t> palette;  // 0xRRGGBB, the entries the file declares; none above 8 bits
    std::vector<uint8_t> rgba;      // straight RGBA, rows top to bottom; alpha only from 32 bits
};

// Decodes one BMP file (every header and depth that stb_image takes, rows either way up).
// False, with what is wrong in `why`, for a file that is not a BMP, a header that cannot be read,
// a picture wider or taller than `max_side` or with no pixels, a file shorter than its pixel rows
// or a pixel that names a palette entry the file does not have. `out`'s buffers keep their
// capacity: one Decoded used for many files allocates (and faults in) its pixels' memory once.
bool Decode(const unsigned char* bytes, size_t size, int max_side, Decoded& out, std::string* why);

}  // namespace bmpfile
