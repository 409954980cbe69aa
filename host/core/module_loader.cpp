/*
 * Load opens a gauge module's shared library and binds it to the host in a fixed order: run the
 * entry point where the system's loader does not, write the host service table into the first
 * import entry, check the Linkage id, version and every gauge, pick a bitmap table, then call
 * module-init. Each refusal after the library opens undoes what was done so far, and the
 * destructor undoes the rest in reverse. ReadBitmapSize reads a BMP's size from its headers alone.
 */
#include "module_loader.h"

#include <cstdio>
#include <cstring>
#include <filesystem>

#include "shared_library.h"

namespace host {

namespace {

// What bitmaps() refers to when a module exports no bitmap table or one with entries but no array;
// its count of 0 keeps anything from reading through entries.
const BitmapTable kNoBitmaps = {.count = 0, .entries = nullptr};

// Formats ids and versions for refusal messages, e.g. 255 as "0xFF".
std::string Hex(uint32_t v) {
    char text[16];
    std::snprintf(text, sizeof text, "0x%X", v);
    return text;
}

}  // namespace

std::string LoadedModule::NameFromPath(std::string_view path) {
    // The file name as the system splits paths: on Windows at a backslash as well as '/'.
    const std::string name = std::filesystem::path(path).filename().string();
    std::string_view file = name;
    if (file.starts_with(platform::kLibraryPrefix))
        file.remove_prefix(platform::kLibraryPrefix.size());
    // Cut at the first dot, not the last, so "libfoo.v2.so" also gives "foo".
    size_t dot = file.find('.');
    if (dot != std::string_view::npos) file = file.substr(0, dot);
    return std::string(file);
}

std::unique_ptr<LoadedModule> LoadedModule::Load(const std::string& path,
                                                 HostServiceTable* services, std::string* error) {
    std::unique_ptr<LoadedModule> module(new LoadedModule());
    module->path_ = path;
    module->name_ = NameFromPath(path);
    auto fail = [&](const std::string& what) {
        *error = "module " + path + ": " + what;
        return nullptr;
    };

    std::string why;
    void* handle = platform::OpenLibrary(path, &why);
    if (handle == nullptr) return fail("cannot load: " + why);
    module->handle_ = handle;
    // From here on the destructor would run deinit; until the module is accepted, close by hand.
    auto close = [&] {
        if (module->entry_) module->entry_(handle, kEntryProcessDetach, nullptr);
        platform::CloseLibrary(handle);
        module->handle_ = nullptr;
        module->entry_ = nullptr;
        module->linkage_ = nullptr;
    };
    auto refuse = [&](const std::string& what) {
        close();
        return fail(what);
    };

    auto entry =
        reinterpret_cast<ModuleEntryPointFn>(platform::FindSymbol(handle, kEntryPointSymbol));
    if (entry == nullptr) return refuse(std::string("no symbol ") + kEntryPointSymbol);
    // Where the system's loader has run the entry point already (Windows), a refusal has failed
    // the load above, and the unload is the loader's too.
    if (!platform::kLoaderCallsEntryPoint) {
        // A refused attach gets no detach call: entry_ is still null here, so the library is
        // closed by hand rather than through close.
        if (entry(handle, kEntryProcessAttach, nullptr) == 0) {
            platform::CloseLibrary(handle);
            module->handle_ = nullptr;
            return fail("its entry point refused to load (returned 0)");
        }
        // Stored only after a successful attach, so close and the destructor send a detach only to
        // a module that accepted the attach.
        module->entry_ = entry;
    }

    auto* imports =
        static_cast<ModuleImportTable*>(platform::FindSymbol(handle, kImportTableSymbol));
    if (imports == nullptr) return refuse(std::string("no symbol ") + kImportTableSymbol);
    // The first import entry must be the host-services slot; it is filled before module-init runs,
    // so the module can reach the host from its init.
    if (imports->entries[0].id != kImportHostServices)
        return refuse("ImportTable's first entry has id " + Hex(imports->entries[0].id) +
                      ", expected " + Hex(kImportHostServices));
    imports->entries[0].pointer = services;

    auto* linkage = static_cast<ModuleLinkage*>(platform::FindSymbol(handle, kLinkageSymbol));
    if (linkage == nullptr) return refuse(std::string("no symbol ") + kLinkageSymbol);
    if (linkage->module_id != kModuleId)
        return refuse("Linkage has module id " + Hex(linkage->module_id) + ", expected " +
                      Hex(kModuleId));
    if (linkage->module_version != kModuleVersion)
        return refuse("Linkage has version " + Hex(linkage->module_version) + ", expected " +
                      Hex(kModuleVersion));
    const size_t count = GaugeCount(*linkage);
    for (size_t i = 0; i < count; ++i) {
        // Each gauge is checked before any is kept, since a single bad gauge refuses the whole
        // module.
        GaugeHeader* g = linkage->gauges[i];
        // The lifecycle routines walk to the first gauge's root; every gauge needs a name and a
        // root.
        if (g->name == nullptr || g->elements == nullptr || g->elements[0] == nullptr)
            return refuse("gauge " + std::to_string(i + 1) +
                          " of Linkage has no name or no root element");
        module->gauges_.push_back(g);
    }
    // After this no check remains; the destructor calls module-deinit only while linkage_ is set.
    module->linkage_ = linkage;

    auto* bitmaps = static_cast<const BitmapTable*>(platform::FindSymbol(handle, kBitmapsSymbol));
    module->bitmaps_ = (bitmaps != nullptr && (bitmaps->count == 0 || bitmaps->entries != nullptr))
                           ? bitmaps
                           : &kNoBitmaps;

    // Last, after every check, so a module that module-init ran in is always one the destructor
    // will deinit.
    if (linkage->module_init) linkage->module_init();
    return module;
}

LoadedModule::~LoadedModule() {
    // A failed Load cleared handle_, so its partly built module closes nothing twice.
    if (handle_ == nullptr) return;
    if (linkage_ && linkage_->module_deinit) linkage_->module_deinit();
    if (entry_) entry_(handle_, kEntryProcessDetach, nullptr);
    platform::CloseLibrary(handle_);
}

GaugeHeader* LoadedModule::FindGauge(std::string_view name) const {
    // The first gauge with the name wins when a module lists two alike.
    for (GaugeHeader* g : gauges_)
        if (name == g->name) return g;
    return nullptr;
}

int LoadedModule::GaugeIndex(const GaugeHeader* header) const {
    // Compared by pointer, so only a header taken from this module's list is found.
    for (size_t i = 0; i < gauges_.size(); ++i)
        if (gauges_[i] == header) return static_cast<int>(i);
    return -1;
}

bool ReadBitmapSize(const BitmapResource& bitmap, BitmapSize* size) {
    // BITMAPFILEHEADER (14 bytes) then an info header of at least 40 bytes.
    if (bitmap.bytes == nullptr || bitmap.size < 54) return false;
    const unsigned char* b = bitmap.bytes;
    if (b[0] != 'B' || b[1] != 'M') return false;
    auto i32 = [&](size_t at) {
        // Assembled byte by byte as little-endian, so the result does not depend on the host's
        // byte order.
        uint32_t u = static_cast<uint32_t>(b[at]) | static_cast<uint32_t>(b[at + 1]) << 8 |
                     static_cast<uint32_t>(b[at + 2]) << 16 |
                     static_cast<uint32_t>(b[at + 3]) << 24;
        int32_t v;
        std::memcpy(&v, &u, sizeof v);
        return v;
    };
    const int32_t width = i32(18);
    const int32_t height = i32(22);
    const int32_t bpp = static_cast<int32_t>(b[28]) | static_cast<int32_t>(b[29]) << 8;
    // INT32_MIN is refused because negating it overflows; a height of -300 (top-down rows) gives
    // 300.
    if (width <= 0 || height == 0 || height == INT32_MIN) return false;
    size->width = width;
    size->height = height < 0 ? -height : height;  // negative: stored top-down
    size->bpp = bpp;
    return true;
}

}  // namespace host
