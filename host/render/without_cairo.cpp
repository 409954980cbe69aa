// The renderer of a build without Cairo (Windows: Debian has no Cairo for MinGW). CMake compiles
// this file in place of the Cairo backend, the bitmap decoder and the PNG encoder; the display
// lists (display_list.cpp) are the same as everywhere. Nothing is decoded, so every list comes out
// empty, and whatever would draw or encode a picture fails with a message that says why.
#include <string>
#include <utility>

#include "bitmaps.h"
#include "png_encoder.h"
#include "render.h"

namespace render {

namespace {

constexpr const char* kNoPictures = "pictures are not in this build (no Cairo)";

bool NoPictures(std::string* error) {
    if (error) *error = kNoPictures;
    return false;
}

}  // namespace

bool DrawsPictures() { return false; }

ModuleBitmaps::~ModuleBitmaps() = default;
ModuleBitmaps::ModuleBitmaps(ModuleBitmaps&& other) noexcept
    : bitmaps_(std::move(other.bitmaps_)) {}
ModuleBitmaps& ModuleBitmaps::operator=(ModuleBitmaps&& other) noexcept {
    bitmaps_ = std::move(other.bitmaps_);
    return *this;
}

bool ModuleBitmaps::Load(const BitmapTable& table, std::string* error) {
    bitmaps_.clear();
    return table.count == 0 || NoPictures(error);
}

bool ModuleBitmaps::Add(int32_t, const unsigned char*, size_t, std::string* error) {
    return NoPictures(error);
}

const Bitmap* ModuleBitmaps::Find(int32_t) const { return nullptr; }

bool ModuleBitmaps::Picture(int32_t, BitmapVariant, Image&) const { return false; }

bool ModuleBitmaps::EncodePng(int32_t, BitmapVariant, std::vector<unsigned char>&) const {
    return false;
}

bool RenderWindow(std::span<const InstanceInput>, const WindowLayout&, Image&, std::string* error) {
    return NoPictures(error);
}

bool RenderInstance(const InstanceInput&, double, Image&, std::string* error) {
    return NoPictures(error);
}

bool EncodePng(const Image&, std::vector<unsigned char>&) { return false; }

bool WritePng(const Image&, const std::string&, std::string* error) { return NoPictures(error); }

}  // namespace render
