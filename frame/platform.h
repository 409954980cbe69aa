// What the modules need of the operating system beyond the standard library: one function a need,
// with its Linux and its Windows way side by side in platform.cpp.
//
// The file functions take a folder and a plain name in it. They never follow a symbolic link, in
// the folder's path or in the name, so a link planted in the simulation's folder cannot lead a
// module to read or write a file elsewhere.
#pragma once

#include <cstddef>

namespace platform {

// Reads at most `capacity` bytes from the start of the regular file folder/name. The number of
// bytes read, or -1 when there is no such regular file: missing, a folder, a symbolic link, a
// FIFO or a device (which are never opened for reading, so they cannot block).
int ReadFileStart(const char* folder, const char* name, char* buffer, int capacity);

// Replaces folder/name with `size` bytes, durably: they go to folder/temporary first (a stale one
// is removed), which is flushed to the disk, closed and renamed over the file; then the folder is
// flushed. A reader finds the old file or the new one, whole, at any moment, even across a crash or
// a power cut. False when the file was not replaced; the temporary file is then gone.
bool ReplaceWholeFile(const char* folder, const char* name, const char* temporary, const char* data,
                      size_t size);

// Removes folder/temporary if it is there (a stale one from a crash); links are removed, not
// followed.
void RemoveStale(const char* folder, const char* temporary);

// Renames `from` to `to`, replacing a `to` that exists, in one step: a reader finds the old file
// or the new one, never neither. std::rename does that on Linux, but on Windows it refuses to
// replace an existing file. False when nothing was renamed.
bool RenameOver(const char* from, const char* to);

}  // namespace platform
