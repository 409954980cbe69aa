// Loading a gauge module's file: dlopen on Linux, LoadLibraryA on Windows.
#pragma once

#include <string>
#include <string_view>

namespace platform {

// How the build names a module's file: lib<Name>.so on Linux, <Name>.dll on Windows.
#if defined(_WIN32)
inline constexpr std::string_view kLibraryPrefix = "";
inline constexpr std::string_view kLibrarySuffix = ".dll";
#else
inline constexpr std::string_view kLibraryPrefix = "lib";
inline constexpr std::string_view kLibrarySuffix = ".so";
#endif

// "Skelvan" -> "libSkelvan.so" (Linux), "Skelvan.dll" (Windows).
std::string LibraryFileName(std::string_view name);

// Whether loading a library runs its entry point. Windows' loader calls DllMain, which hands
// process attach and detach to ModuleEntryPoint (frame/dll_entry.cpp): a host that called it too
// would start the module twice. Linux has nothing of the kind, so the host calls it itself.
#if defined(_WIN32)
inline constexpr bool kLoaderCallsEntryPoint = true;
#else
inline constexpr bool kLoaderCallsEntryPoint = false;
#endif

// Loads the library with every symbol resolved now; null with the system's reason in `error`.
void* OpenLibrary(const std::string& path, std::string* error);
// The address of an exported symbol, or null.
void* FindSymbol(void* library, const char* name);
void CloseLibrary(void* library);

}  // namespace platform
