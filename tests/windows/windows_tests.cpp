// Windows-only checks, run under wine (scripts/windows-test.sh) in a folder of their own:
//   - the system loader's entry reaches ModuleEntryPoint: attach at LoadLibrary, detach at
//     FreeLibrary, for a simulator that does nothing more; panelhost's loader adds no call;
//   - the real DLLs load, export the four names and hand a lifecycle call to the first gauge's root
//     through the host's table;
//   - a second save of the engine hours replaces the first file (a plain rename refuses to).
#define WIN32_LEAN_AND_MEAN
#define NOMINMAX
#include <windows.h>

#include <cstdio>
#include <cstring>
#include <string>

#include "engine.h"
#include "host.h"
#include "module.h"
#include "module_loader.h"

namespace {

int failures = 0;

void Check(bool ok, const std::string& what) {
    if (!ok) {
        ++failures;
        std::printf("FAIL %s\n", what.c_str());
    }
}

template <typename T>
T Symbol(HMODULE module, const char* name) {
    return reinterpret_cast<T>(reinterpret_cast<void*>(GetProcAddress(module, name)));
}

void EntryFollowsLoadAndUnload() {
    HMODULE probe = LoadLibraryA(ENTRY_PROBE_DLL);
    Check(probe != nullptr, "LoadLibrary of the entry probe");
    if (probe == nullptr) return;
    int32_t counts[4] = {};
    Symbol<void (*)(int32_t*)>(probe, "WatchEntry")(counts);
    Check(counts[kEntryProcessAttach] == 1 && counts[kEntryProcessDetach] == 0,
          "LoadLibrary calls ModuleEntryPoint once with process attach");
    Check(FreeLibrary(probe) != 0, "FreeLibrary of the entry probe");
    Check(counts[kEntryProcessAttach] == 1 && counts[kEntryProcessDetach] == 1,
          "FreeLibrary calls ModuleEntryPoint once with process detach");
}

// panelhost's loader: the system's loader has run the entry point by the time LoadLibrary returns
// and runs it again inside FreeLibrary, so a second call from the host would start the module
// twice.
void HostLoaderLeavesTheEntryToTheSystem() {
    std::string error;
    auto module = host::LoadedModule::Load(ENTRY_PROBE_DLL, host::Host::ServiceTable(), &error);
    Check(module != nullptr, "panelhost's loader takes the entry probe: " + error);
    if (module == nullptr) return;
    int32_t counts[4] = {};
    Symbol<void (*)(int32_t*)>(GetModuleHandleA(ENTRY_PROBE_DLL), "WatchEntry")(counts);
    Check(counts[kEntryProcessAttach] == 1 && counts[kEntryProcessDetach] == 0,
          "panelhost's load reaches ModuleEntryPoint once, with process attach (found " +
              std::to_string(counts[kEntryProcessAttach]) + ")");
    module.reset();
    Check(counts[kEntryProcessAttach] == 1 && counts[kEntryProcessDetach] == 1,
          "panelhost's unload reaches ModuleEntryPoint once, with process detach (found " +
              std::to_string(counts[kEntryProcessDetach]) + ")");
}

ElementHeader* drawn_root = nullptr;
uint32_t RecordDraw(ElementHeader* root) {
    drawn_root = root;
    return 7;
}

struct ModuleCase {
    const char* path;
    size_t gauges;
    const char* first_gauge;
};

const ModuleCase kModules[] = {
    {SKELVAN_DLL, 19, "Masterswitch"},
    {Q4D_DLL, 2, "Q4D"},
};

void ModuleLoads(const ModuleCase& c) {
    const std::string name = c.path;
    HMODULE module = LoadLibraryA(c.path);
    Check(module != nullptr, name + ": LoadLibrary");
    if (module == nullptr) return;
    for (const char* symbol :
         {kLinkageSymbol, kImportTableSymbol, kEntryPointSymbol, kBitmapsSymbol})
        Check(GetProcAddress(module, symbol) != nullptr, name + ": exports " + symbol);
    auto* linkage = Symbol<ModuleLinkage*>(module, kLinkageSymbol);
    auto* imports = Symbol<ModuleImportTable*>(module, kImportTableSymbol);
    auto* bitmaps = Symbol<const BitmapTable*>(module, kBitmapsSymbol);
    if (linkage != nullptr && imports != nullptr && bitmaps != nullptr) {
        Check(linkage->module_id == kModuleId && linkage->module_version == kModuleVersion,
              name + ": Linkage id and version");
        const size_t count = GaugeCount(*linkage);
        Check(count == c.gauges, name + ": " + std::to_string(count) + " gauges in Linkage");
        Check(count > 0 && std::strcmp(linkage->gauges[0]->name, c.first_gauge) == 0,
              name + ": first gauge " + c.first_gauge);
        Check(bitmaps->count > 0 && std::memcmp(bitmaps->entries[0].bytes, "BM", 2) == 0,
              name + ": bitmaps embedded as BMP files");

        // The last gauge's draw routine, through the table that the host writes into ImportTable.
        HostServiceTable services{};
        services.element_list_draw = RecordDraw;
        Check(imports->entries[0].id == kImportHostServices, name + ": ImportTable entry 0x0F");
        imports->entries[0].pointer = &services;
        drawn_root = nullptr;
        const uint32_t result = linkage->gauges[count - 1]->routines.draw();
        Check(result == 7 && drawn_root == linkage->gauges[0]->elements[0],
              name + ": draw of the last gauge hands over the first gauge's root");
    }
    Check(FreeLibrary(module) != 0, name + ": FreeLibrary");
}

std::string FileText(const char* path) {
    std::string text;
    if (std::FILE* file = std::fopen(path, "rb")) {
        char buffer[16];
        text.assign(buffer, std::fread(buffer, 1, sizeof buffer, file));
        std::fclose(file);
    }
    return text;
}

void SecondSaveReplacesHoursFile() {
    CreateDirectoryA(engine::kHoursFolder, nullptr);
    DeleteFileA(engine::kHoursFile);
    DeleteFileA(engine::kHoursTemporaryFile);
    const struct {
        int32_t hours;
        const char* file;
    } kFlights[] = {{10, "0010 "}, {30, "0030 "}, {10025, ":025 "}};
    for (const auto& flight : kFlights) {
        engine::HoursValue = flight.hours;
        engine::SaveEngineHours();
        Check(FileText(engine::kHoursFile) == flight.file,
              std::string("hours file after a save of ") + std::to_string(flight.hours) +
                  " holds \"" + flight.file + "\", found \"" + FileText(engine::kHoursFile) + "\"");
        Check(GetFileAttributesA(engine::kHoursTemporaryFile) == INVALID_FILE_ATTRIBUTES,
              "no temporary hours file left behind");
        std::strcpy(engine::HoursDigits, "0000 ");
        engine::LoadEngineHours();
        Check(engine::HoursBase == flight.hours,
              "hours read back after a save of " + std::to_string(flight.hours));
    }
}

}  // namespace

// The Flydat gauge owns these; the hours store alone is linked here.
namespace engine {
int32_t HoursBase = 0;
int32_t HoursValue = 0;
}  // namespace engine

int main() {
    EntryFollowsLoadAndUnload();
    HostLoaderLeavesTheEntryToTheSystem();
    for (const ModuleCase& c : kModules) ModuleLoads(c);
    SecondSaveReplacesHoursFile();
    std::printf("%s: %d failure(s)\n", failures == 0 ? "PASS" : "FAIL", failures);
    return failures == 0 ? 0 : 1;
}
