#include "launch.h"

#include <stdlib.h>
#include <unistd.h>

#include <filesystem>
#include <fstream>
#include <sstream>

namespace host {

std::string ExecutableDir() {
    std::error_code ec;
    const auto exe = std::filesystem::read_symlink("/proc/self/exe", ec);
    return ec ? std::string(".") : exe.parent_path().string();
}

std::vector<std::string> ModulePaths(const LaunchOptions& options) {
    std::vector<std::string> paths = options.modules;
    if (options.default_modules) {
        const std::filesystem::path dir(options.exe_dir.empty() ? ExecutableDir()
                                                                : options.exe_dir);
        paths.push_back((dir / "../panel/libSkelvan.so").lexically_normal().string());
        paths.push_back((dir / "../flightcomputer/libQ4d.so").lexically_normal().string());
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
        const auto path = (folder / ("lib" + name + ".so")).lexically_normal();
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

}  // namespace

std::unique_ptr<Host> StartHost(const LaunchOptions& options, const PanelConfig* config,
                                std::string* error) {
    PanelConfig loaded;
    if (config == nullptr) {
        if (!ReadConfig(options, &loaded, error)) return nullptr;
        config = &loaded;
    }
    auto host = std::make_unique<Host>(options.root);
    for (const std::string& path : ModulePaths(options))
        if (!host->LoadModule(path, error)) return nullptr;
    if (!host->Configure(*config, error)) return nullptr;
    host->Start();
    return host;
}

bool ScratchFolder::Make(const char* prefix) {
    std::error_code ec;
    std::string pattern =
        (std::filesystem::temp_directory_path(ec) / (std::string(prefix) + "-XXXXXX")).string();
    if (ec || mkdtemp(pattern.data()) == nullptr) return false;
    path_ = pattern;
    return true;
}

ScratchFolder::~ScratchFolder() {
    if (path_.empty()) return;
    std::error_code ec;
    std::filesystem::remove_all(path_, ec);
}

}  // namespace host
