// <windows.h> as the host's Windows files include it: without the rarely used parts (which also
// drag in the old winsock.h that clashes with winsock2.h), and without its min and max macros,
// which break std::min and std::max. The C++ library may have defined NOMINMAX already.
#pragma once

#if defined(_WIN32)
#ifndef WIN32_LEAN_AND_MEAN
#define WIN32_LEAN_AND_MEAN
#endif
#ifndef NOMINMAX
#define NOMINMAX
#endif
#include <windows.h>
#endif
