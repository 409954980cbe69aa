#include "platform.h"

#if defined(_WIN32)
#define WIN32_LEAN_AND_MEAN
#define NOMINMAX
#include <windows.h>
#else
#include <cstdio>
#endif

namespace platform {

#if defined(_WIN32)

bool RenameOver(const char* from, const char* to) {
    // Write-through: the call returns when the new name is on the disk, not in a cache that a
    // simulator crash right after the flight would lose.
    return MoveFileExA(from, to, MOVEFILE_REPLACE_EXISTING | MOVEFILE_WRITE_THROUGH) != 0;
}

#else

bool RenameOver(const char* from, const char* to) { return std::rename(from, to) == 0; }

#endif

}  // namespace platform
