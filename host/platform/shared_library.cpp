#include "shared_library.h"

#include "error_text.h"

#if defined(_WIN32)
#include "windows_api.h"
#else
#include <dlfcn.h>
#endif

namespace platform {

std::string LibraryFileName(std::string_view name) {
    std::string file(kLibraryPrefix);
    file += name;
    file += kLibrarySuffix;
    return file;
}

#if defined(_WIN32)

void* OpenLibrary(const std::string& path, std::string* error) {
    // No message box for a DLL that is missing or broken: the host reports it itself.
    const UINT previous_mode = SetErrorMode(SEM_FAILCRITICALERRORS | SEM_NOOPENFILEERRORBOX);
    HMODULE library = LoadLibraryA(path.c_str());
    if (library == nullptr) *error = ErrorText(int(GetLastError()));
    SetErrorMode(previous_mode);
    return reinterpret_cast<void*>(library);
}

void* FindSymbol(void* library, const char* name) {
    // GetProcAddress types every export as a function; data exports are addresses all the same.
    return reinterpret_cast<void*>(GetProcAddress(static_cast<HMODULE>(library), name));
}

void CloseLibrary(void* library) { FreeLibrary(static_cast<HMODULE>(library)); }

#else

void* OpenLibrary(const std::string& path, std::string* error) {
    dlerror();
    void* library = dlopen(path.c_str(), RTLD_NOW | RTLD_LOCAL);
    if (library == nullptr) {
        const char* why = dlerror();
        *error = why ? why : "unknown reason";
    }
    return library;
}

void* FindSymbol(void* library, const char* name) { return dlsym(library, name); }

void CloseLibrary(void* library) { dlclose(library); }

#endif

}  // namespace platform
