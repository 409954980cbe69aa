// The engine-hours file as the Flydat gauge reads it at install: the input is the file. Whatever it
// holds, the hours read are a count the record can hold, and a count saved reads back the same.
#include <unistd.h>

#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <filesystem>

#include "engine.h"
#include "module.h"
#include "skelvan_gauges.h"

// The module's lifecycle code wants a Linkage; the reader needs none of its gauges.
ModuleLinkage Linkage = {
    MODULE_LINKAGE_HEAD,
    .gauges = {&FlydatGauge, nullptr},
};

namespace {

void Fail(const char* what, int32_t expected, int32_t found) {
    std::fprintf(stderr, "%s: expected %d, found %d\n", what, expected, found);
    std::abort();
}

}  // namespace

// The module reads and writes the file relative to its working directory: a folder of the run's
// own, in memory where there is one (a save syncs the file to disk).
extern "C" int LLVMFuzzerInitialize(int*, char***) {
    std::error_code ec;
    const std::filesystem::path shm("/dev/shm");
    const std::filesystem::path base =
        std::filesystem::is_directory(shm, ec) ? shm : std::filesystem::temp_directory_path();
    std::string folder = (base / "panelhost-hours-XXXXXX").string();
    if (mkdtemp(folder.data()) == nullptr || chdir(folder.c_str()) != 0) std::abort();
    std::filesystem::create_directory(engine::kHoursFolder, ec);
    // The folder goes when the run ends.
    static struct Cleanup {
        std::string path;
        ~Cleanup() {
            std::error_code ignored;
            std::filesystem::remove_all(path, ignored);
        }
    } cleanup{folder};
    return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    if (std::FILE* file = std::fopen(engine::kHoursFile, "wb")) {
        std::fwrite(data, 1, size, file);
        std::fclose(file);
    }
    // A module freshly loaded.
    std::strcpy(engine::HoursDigits, "0000 ");
    engine::LoadEngineHours();
    const int32_t read = engine::HoursBase;
    if (read < 0 || read > static_cast<int32_t>(engine::kLargestStorableHours))
        Fail("hours within the record's range", 0, read);

    // The count saved, then read by the next flight (a module loaded afresh).
    engine::HoursValue = read;
    engine::SaveEngineHours();
    std::strcpy(engine::HoursDigits, "0000 ");
    engine::LoadEngineHours();
    if (engine::HoursBase != read) Fail("the saved hours read back", read, engine::HoursBase);
    return 0;
}
