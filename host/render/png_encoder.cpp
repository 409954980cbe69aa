/*
 * Encodes a straight-RGBA Image to PNG bytes in memory with stb_image_write, gathering output
 * through a callback; WritePng encodes first, then writes the bytes to the file.
 */
#include "png_encoder.h"

#include <stb/stb_image_write.h>

#include <fstream>

namespace render {

namespace {

bool Valid(const Image& image) {
    // Casting to size_t before multiplying keeps large sides from overflowing int.
    return image.width > 0 && image.height > 0 &&
           image.rgba.size() ==
               static_cast<size_t>(image.width) * static_cast<size_t>(image.height) * 4;
}

// stb may call this several times per image; each call appends its chunk in order.
void Append(void* context, void* data, int size) {
    auto* out = static_cast<std::vector<unsigned char>*>(context);
    const auto* bytes = static_cast<const unsigned char*>(data);
    out->insert(out->end(), bytes, bytes + size);
}

}  // namespace

bool EncodePng(const Image& image, std::vector<unsigned char>& out) {
    out.clear();
    if (!Valid(image)) return false;
    // Stride is width * 4 because rows carry no padding; stb returns 0 on failure.
    return stbi_write_png_to_func(Append, &out, image.width, image.height, 4, image.rgba.data(),
                                  image.width * 4) != 0;
}

bool WritePng(const Image& image, const std::string& path, std::string* error) {
    std::vector<unsigned char> png;
    // Encoding before opening means an invalid image never truncates an existing file.
    if (!EncodePng(image, png)) {
        if (error) *error = "image is empty or its buffer does not match its size";
        return false;
    }
    std::ofstream out(path, std::ios::binary | std::ios::trunc);
    out.write(reinterpret_cast<const char*>(png.data()), static_cast<std::streamsize>(png.size()));
    out.close();
    // Checked after close, so a failed final flush also reports failure.
    if (!out) {
        if (error) *error = "cannot write " + path;
        return false;
    }
    return true;
}

}  // namespace render
