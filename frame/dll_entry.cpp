// The system loader's entry point of a module DLL (Windows builds only). A simulator that does no
// more than LoadLibrary and FreeLibrary gets the module's load and unload through it: process
// attach and detach reach ModuleEntryPoint with the loader's own reason codes, the ones module.h
// names. On Linux nothing like it exists; the host calls ModuleEntryPoint itself after dlopen
// and before dlclose, so a Windows host must not call it a second time.
#define WIN32_LEAN_AND_MEAN
#define NOMINMAX
#include <windows.h>

#include "module.h"

static_assert(DLL_PROCESS_ATTACH == kEntryProcessAttach);
static_assert(DLL_PROCESS_DETACH == kEntryProcessDetach);

extern "C" BOOL WINAPI DllMain(HINSTANCE instance, DWORD reason, LPVOID reserved) {
    return ModuleEntryPoint(instance, reason, reserved);
}
