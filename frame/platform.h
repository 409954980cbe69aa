// What the modules need of the operating system beyond the standard library: one function a need,
// with its Linux and its Windows way side by side in platform.cpp.
#pragma once

namespace platform {

// Renames `from` to `to`, replacing a `to` that exists, in one step: a reader finds the old file
// or the new one, never neither. std::rename does that on Linux, but on Windows it refuses to
// replace an existing file. False when nothing was renamed.
bool RenameOver(const char* from, const char* to);

}  // namespace platform
