// Files inside the simulation's folder, for the control API and for the host's look at the engine
// hours file. A path is relative, of plain names; no symbolic link is followed on the way or at
// the end, so a link planted in the folder cannot lead to a file outside it. Windows has
// root_files_windows.cpp in place of root_files.cpp.
#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>

namespace host {

// Each gives an empty string when it did what it says, else what went wrong (for a message that
// names the path).

// Writes the file whole, making the folders on the way.
std::string WriteRootFile(const std::string& root, const std::string& path, std::string_view data);
// The content of a regular file; nullopt when there is none (missing, a folder, a link, a FIFO).
std::optional<std::string> ReadRootFile(const std::string& root, const std::string& path);
// Removes a file (a link itself, not what it points to); a missing file is no error, a folder is.
std::string RemoveRootFile(const std::string& root, const std::string& path);

// The engine hours file, as the panel module keeps it (docs/engine-hours.md).
inline constexpr const char* kHoursFilePath = "aircraft/skelvan.uur";
// The largest number of tenths a record holds, and the name under which the gauge that keeps the
// hours publishes the number it will save at its kill.
inline constexpr int32_t kLargestHoursRecord = 79999;
inline constexpr const char* kHoursVariableName = "flydat.hours";
// The five-character record of a number of tenths of an hour (1 to 79999).
inline std::string HoursRecord(int32_t tenths) {
    const auto v = static_cast<uint32_t>(tenths);
    return {static_cast<char>(48 + v / 1000), static_cast<char>(48 + v % 1000 / 100),
            static_cast<char>(48 + v % 100 / 10), static_cast<char>(48 + v % 10), ' '};
}
// After a save of `tenths`: empty when the file holds its record, else why not, as well as the
// folder lets one tell (the folder missing or read-only, the disk full, no free inodes).
std::string HoursSaveProblem(const std::string& root, int32_t tenths);
// After a failed save: writes the record of `tenths` over the first bytes of the hours file in
// place, flushed to the disk. It needs no new space (the file keeps its own block, where a full
// disk stops the gauge's write of a fresh file), and the five bytes lie in one sector, so a crash
// leaves the old record or the new one. Empty when the file now holds it; there must be a file.
std::string OverwriteHoursRecord(const std::string& root, int32_t tenths);

}  // namespace host
