// The one PNG encoder of the host (stb_image_write): snapshots, the render command, the page's
// pictures.
#pragma once

#include <string>
#include <vector>

#include "image.h"

namespace render {

// PNG bytes of an image. False for an empty image or one whose buffer does not match its size.
bool EncodePng(const Image& image, std::vector<unsigned char>& out);
// The PNG into a file; false with a message naming the file.
bool WritePng(const Image& image, const std::string& path, std::string* error);

}  // namespace render
