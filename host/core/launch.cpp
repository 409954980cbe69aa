/*
 * Turns launch options into a running Host. The default gauge modules are looked for in a fixed
 * list of folders beside the executable and under the install prefixes. The panel configuration
 * comes from a file, or from the built-in text when no path is given. StartHost then loads the
 * modules, configures the host, picks the flight source, attaches a recorder and starts; each step
 * returns null with a message in *error at the first failure, and the partly built host goes with
 * its unique_ptr. ScratchFolder owns a temporary folder and removes it, contents included, when
 * destroyed.
 */
#include "launch.h"

#include <algorithm>
#include <filesystem>

#include "folders.h"
#include "input_file.h"
#include "recording.h"
#include "shared_library.h"
#include "simulation.h"

namespace host {

// Falls back to "." when the platform cannot report the executable's path, so callers always get a
// folder to join paths to.
std::string ExecutableDir() {
    const std::string exe = platform::ExecutablePath();
    return exe.empty() ? std::string(".") : std::filesystem::path(exe).parent_path().string();
}

// The installation's layout, from cmake/Install.cmake: where the modules lie relative to the
// executable's folder, and where the configured and the packaged installations put them.
#ifndef PANELHOST_MODULE_DIR_FROM_BIN
#define PANELHOST_MODULE_DIR_FROM_BIN "../lib/panelhost"
#endif
#ifndef PANELHOST_CONFIGURED_MODULE_DIR
#define PANELHOST_CONFIGURED_MODULE_DIR "/usr/local/lib/panelhost"
#endif
#ifndef PANELHOST_PACKAGED_MODULE_DIR
#define PANELHOST_PACKAGED_MODULE_DIR "/usr/lib/panelhost"
#endif

namespace {

constexpr const char* kDefaultModules[] = {"Skelvan", "Q4d"};

// An exe_dir given in the options takes the place of the running executable's folder.
std::filesystem::path ExeDirOf(const LaunchOptions& options) {
    return options.exe_dir.empty() ? ExecutableDir() : options.exe_dir;
}

// Folders are searched in the order given and the first one holding the platform's library file
// for the name wins; a filesystem error counts as not found, and an empty string means no folder
// matched.
std::string FindInFolders(const std::string& name, const std::vector<std::string>& folders) {
    for (const std::string& folder : folders) {
        const auto path =
            (std::filesystem::path(folder) / platform::LibraryFileName(name)).lexically_normal();
        std::error_code ec;
        if (std::filesystem::is_regular_file(path, ec)) return path.string();
    }
    return "";
}

}  // namespace

// Candidates are normalized, then duplicates are dropped keeping the first. With the default
// layout and exe_dir "/usr/local/bin", "../lib/panelhost" normalizes to
// "/usr/local/lib/panelhost", so the configured prefix that follows is not searched twice.
std::vector<std::string> DefaultModuleFolders(const std::string& exe_dir) {
    const std::filesystem::path dir(exe_dir);
    std::vector<std::string> folders;
#if defined(_WIN32)
    // No installation prefix on Windows: the modules sit beside panelhost.exe (the zip), or in the
    // build tree's folders.
    const std::filesystem::path candidates[] = {dir / PANELHOST_MODULE_DIR_FROM_BIN,
                                                dir / "../panel", dir / "../flightcomputer"};
#else
    const std::filesystem::path candidates[] = {
        dir / PANELHOST_MODULE_DIR_FROM_BIN, dir / "../panel", dir / "../flightcomputer",
        std::filesystem::path(PANELHOST_CONFIGURED_MODULE_DIR),
        std::filesystem::path(PANELHOST_PACKAGED_MODULE_DIR)};
#endif
    for (const std::filesystem::path& folder : candidates) {
        const std::string normal = folder.lexically_normal().string();
        if (std::find(folders.begin(), folders.end(), normal) == folders.end())
            folders.push_back(normal);
    }
    return folders;
}

// Explicit modules come first, then each default in kDefaultModules order. Unlike ModulePaths, a
// default that cannot be found is an error naming every folder looked in.
bool ResolveModulePaths(const LaunchOptions& options, std::vector<std::string>* paths,
                        std::string* error) {
    *paths = options.modules;
    if (!options.default_modules) return true;
    const std::vector<std::string> folders = DefaultModuleFolders(ExeDirOf(options).string());
    for (const char* name : kDefaultModules) {
        const std::string path = FindInFolders(name, folders);
        if (path.empty()) {
            std::string looked;
            for (const std::string& folder : folders)
                looked += (looked.empty() ? "" : ", ") + folder;
            *error = "the " + std::string(name) + " module (" + platform::LibraryFileName(name) +
                     ") is in none of the folders looked in: " + looked +
                     "; give it with --module PATH, or reinstall panelhost";
            return false;
        }
        paths->push_back(path);
    }
    return true;
}

// Same search as ResolveModulePaths, but a missing default is skipped silently, so the list may be
// shorter.
std::vector<std::string> ModulePaths(const LaunchOptions& options) {
    std::vector<std::string> paths = options.modules;
    if (!options.default_modules) return paths;
    const std::vector<std::string> folders = DefaultModuleFolders(ExeDirOf(options).string());
    for (const char* name : kDefaultModules) {
        std::string path = FindInFolders(name, folders);
        if (!path.empty()) paths.push_back(std::move(path));
    }
    return paths;
}

// Folders given in the options are searched before the default ones.
std::string FindModuleFile(const std::string& name, const LaunchOptions& options) {
    std::vector<std::string> folders = options.module_dirs;
    for (std::string& folder : DefaultModuleFolders(ExeDirOf(options).string()))
        folders.push_back(std::move(folder));
    return FindInFolders(name, folders);
}

// A CMakeCache.txt one level above the executable's folder marks a build tree.
bool IsBuildTree(const std::string& exe_dir) {
    std::error_code ec;
    return std::filesystem::is_regular_file(
        std::filesystem::path(exe_dir) / ".." / "CMakeCache.txt", ec);
}

std::string DefaultRoot(const std::string& exe_dir, std::string* error) {
    // The relative "sim-root" is made absolute against the current working directory now, so the
    // Host's later change of directory does not move it.
    if (IsBuildTree(exe_dir)) return std::filesystem::absolute("sim-root").string();
    const std::string data = platform::UserDataFolder();
    if (data.empty()) {
        *error =
            "no folder for the simulation's files: the user's data folder is unknown (neither "
            "XDG_DATA_HOME nor HOME is set, and the user has no home folder); give one with --root "
            "DIR";
        return "";
    }
    return (std::filesystem::path(data) / "panelhost").string();
}

namespace {

// A panel configuration is a few kilobytes; a larger file is something else.
constexpr size_t kMaxConfigBytes = 1 << 20;

// Without a config path, the built-in text is parsed and accepted as it is. A file must be a
// regular file within kMaxConfigBytes (1 MiB) and must declare at least one window.
bool ReadConfig(const LaunchOptions& options, PanelConfig* config, std::string* error) {
    if (options.config_path.empty())
        return ParsePanelConfig(DefaultPanelConfigText(), "default configuration", config, error);
    // A folder would read as an empty panel, and a FIFO would wait for a writer.
    std::string text, why;
    if (!platform::ReadRegularFile(options.config_path, kMaxConfigBytes, &text, &why)) {
        *error = "cannot read the panel configuration " + options.config_path + ": " + why;
        return false;
    }
    // Editors on Windows start a UTF-8 file with a byte-order mark; it is no part of the first
    // line.
    if (text.rfind("\xEF\xBB\xBF", 0) == 0) text.erase(0, 3);
    if (!ParsePanelConfig(text, options.config_path, config, error)) return false;
    if (config->windows.empty()) {
        *error = options.config_path + ": expected at least one window line, found none";
        return false;
    }
    return true;
}

constexpr std::string_view kReplayPrefix = "replay:";

// An empty source or "model" keeps the built-in model. A note from loading a recording becomes the
// warning only when the caller passed somewhere to put it.
bool StartSource(const LaunchOptions& options, Host& host, std::string* error,
                 std::string* warning) {
    const std::string& source = options.source;
    if (source.empty() || source == "model") return true;
    if (source == "flightgear") {
        auto link = FlightGearLink::Open(host.tokens(), options.flightgear, error);
        if (!link) return false;
        host.AdoptSource(std::move(link));
        return true;
    }
    // "model" and "flightgear" have already returned, so only "replay:" followed by a name gets
    // here; "replay:" alone falls through to the unknown-source error.
    if (IsSourceName(source)) {
        Recording recording;
        std::string note;
        if (!LoadRecording(source.substr(kReplayPrefix.size()), &recording, error, &note))
            return false;
        if (!note.empty() && warning != nullptr) *warning = note;
        host.AdoptSource(std::make_unique<ReplaySource>(host.tokens(), std::move(recording)));
        return true;
    }
    *error = "unknown flight source \"" + source + "\" (model, flightgear or replay:FILE)";
    return false;
}

}  // namespace

// For example, "replay:a.rec" passes but "replay:" does not.
bool IsSourceName(const std::string& source) {
    return source == "model" || source == "flightgear" ||
           (source.rfind(kReplayPrefix, 0) == 0 && source.size() > kReplayPrefix.size());
}

// A caller may pass a config it has already parsed; otherwise one is read from the options.
// Modules are loaded before Configure, which marks the gauges of missing modules as unavailable.
// The source and the recorder are both set before Start installs the gauges.
std::unique_ptr<Host> StartHost(const LaunchOptions& options, const PanelConfig* config,
                                std::string* error, std::string* warning) {
    PanelConfig loaded;
    if (config == nullptr) {
        if (!ReadConfig(options, &loaded, error)) return nullptr;
        config = &loaded;
    }
    std::vector<std::string> modules;
    if (!ResolveModulePaths(options, &modules, error)) return nullptr;
    auto host = std::make_unique<Host>(options.root);
    for (const std::string& path : modules)
        if (!host->LoadModule(path, error)) return nullptr;
    if (!host->Configure(*config, error)) return nullptr;
    if (!StartSource(options, *host, error, warning)) return nullptr;
    if (!options.record.empty()) {
        // Created empty: the flight being replayed from the same file would be lost.
        const std::string& source = options.source;
        // Checked before FlightRecorder::Create, which creates its file empty.
        if (source.rfind(kReplayPrefix, 0) == 0 &&
            platform::SameFile(source.substr(kReplayPrefix.size()), options.record)) {
            *error = "--record " + options.record +
                     " is the recording being replayed: record into another file";
            return nullptr;
        }
        auto recorder = FlightRecorder::Create(options.record, error);
        if (!recorder) return nullptr;
        host->SetRecorder(std::move(recorder));
    }
    host->Start();
    return host;
}

// False when the platform could not make the folder; path_ then stays empty and the destructor
// removes nothing.
bool ScratchFolder::Make(const char* prefix) {
    path_ = platform::MakeTemporaryFolder(prefix);
    return !path_.empty();
}

ScratchFolder::~ScratchFolder() {
    if (path_.empty()) return;
    std::error_code ec;
    // The error_code overload keeps a failed removal from throwing out of the destructor.
    std::filesystem::remove_all(path_, ec);
}

}  // namespace host
