// stb's image reader (for the BMP reader, tools/bmpfile) and PNG writer (png_encoder.cpp), compiled
// into the Windows build from Debian's stb headers: Debian's libstb is a Linux library alone.
#define STB_IMAGE_IMPLEMENTATION
#define STB_IMAGE_WRITE_IMPLEMENTATION
#include <stb/stb_image.h>
#include <stb/stb_image_write.h>
