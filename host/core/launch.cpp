#include "launch.h"

#include <filesystem>
#include <fstream>
#include <sstream>

#include "folders.h"
#include "recording.h"
#include "shared_library.h"
#include "simulation.h"

namespace host {

std::string ExecutableDir() {
    const std::string exe = platform::ExecutablePath();
    return exe.empty() ? std::string(".") : std::filesystem::path(exe).parent_path().string();
}

std::vector<std::string> ModulePaths(const LaunchOptions& options) {
    std::vector<std::string> paths = options.modules;
    if (options.default_modules) {
        const std::filesystem::path dir(options.exe_dir.empty() ? ExecutableDir()
                                                                : options.exe_dir);
        paths.push_back(
            (dir / "../panel" / platform::LibraryFileName("Skelvan")).lexically_normal().string());
        paths.push_back((dir / "../flightcomputer" / platform::LibraryFileName("Q4d"))
                            .lexically_normal()
                            .string());
    }
    return paths;
}

std::string FindModuleFile(const std::string& name, const LaunchOptions& options) {
    const std::filesystem::path exe_dir(options.exe_dir.empty() ? ExecutableDir()
                                                                : options.exe_dir);
    std::vector<std::filesystem::path> folders(options.module_dirs.begin(),
                                               options.module_dirs.end());
    folders.push_back(exe_dir / "../panel");
    folders.push_back(exe_dir / "../flightcomputer");
    for (const std::filesystem::path& folder : folders) {
        const auto path = (folder / platform::LibraryFileName(name)).lexically_normal();
        std::error_code ec;
        if (std::filesystem::exists(path, ec)) return path.string();
    }
    return "";
}

namespace {

bool ReadConfig(const LaunchOptions& options, PanelConfig* config, std::string* error) {
    if (options.config_path.empty())
        return ParsePanelConfig(DefaultPanelConfigText(), "default configuration", config, error);
    // A folder opens as an empty stream on Linux and would give an empty panel.
    std::error_code ec;
    if (std::filesystem::is_directory(options.config_path, ec)) {
        *error = options.config_path + ": expected a panel configuration file, found a folder";
        return false;
    }
    std::ifstream in(options.config_path);
    if (!in) {
        *error = "cannot read the panel configuration " + options.config_path;
        return false;
    }
    std::stringstream text;
    text << in.rdbuf();
    if (!ParsePanelConfig(text.str(), options.config_path, config, error)) return false;
    if (config->windows.empty()) {
        *error = options.config_path + ": expected at least one window line, found none";
        return false;
    }
    return true;
}

constexpr std::string_view kReplayPrefix = "replay:";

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

bool IsSourceName(const std::string& source) {
    return source == "model" || source == "flightgear" ||
           (source.rfind(kReplayPrefix, 0) == 0 && source.size() > kReplayPrefix.size());
}

std::unique_ptr<Host> StartHost(const LaunchOptions& options, const PanelConfig* config,
                                std::string* error, std::string* warning) {
    PanelConfig loaded;
    if (config == nullptr) {
        if (!ReadConfig(options, &loaded, error)) return nullptr;
        config = &loaded;
    }
    auto host = std::make_unique<Host>(options.root);
    for (const std::string& path : ModulePaths(options))
        if (!host->LoadModule(path, error)) return nullptr;
    if (!host->Configure(*config, error)) return nullptr;
    if (!StartSource(options, *host, error, warning)) return nullptr;
    if (!options.record.empty()) {
        auto recorder = FlightRecorder::Create(options.record, error);
        if (!recorder) return nullptr;
        host->SetRecorder(std::move(recorder));
    }
    host->Start();
    return host;
}

bool ScratchFolder::Make(const char* prefix) {
    path_ = platform::MakeTemporaryFolder(prefix);
    return !path_.empty();
}

ScratchFolder::~ScratchFolder() {
    if (path_.empty()) return;
    std::error_code ec;
    std::filesystem::remove_all(path_, ec);
}

}  // namespace host
