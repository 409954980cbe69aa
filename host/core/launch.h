// Starting a host the way every front end does: which modules, which panel configuration, which
// simulation folder. The one start-up path of panelhost, its tests and benchmarks.
#pragma once

#include <memory>
#include <string>
#include <vector>

#include "flightgear_link.h"
#include "host.h"
#include "panel_config.h"

namespace host {

struct LaunchOptions {
    std::vector<std::string> modules;  // --module PATH, in order
    bool default_modules = true;       // also the build's Skelvan and Q4d modules, after those
    std::vector<std::string>
        module_dirs;               // --module-dir DIR: more folders where a module is found by name
    std::string config_path;       // --config FILE; empty: the embedded default
    std::string root;              // --root DIR; empty: the front end's default
    std::string exe_dir;           // the folder of the panelhost executable
    std::string source = "model";  // --source: "model", "flightgear" or "replay:FILE"
    FlightGearOptions flightgear;  // --fg-in, --fg-out
    std::string record;            // --record FILE; empty: none
};

// Whether a --source value names a source: "model", "flightgear", "replay:FILE".
bool IsSourceName(const std::string& source);

// The folder of the running executable.
std::string ExecutableDir();

// The folders where the build's Skelvan and Q4d modules are looked for, in order: an installation's
// module folder relative to the executable's (../lib/panelhost from bin/, so a whole installation
// can move), the build tree's ../panel and ../flightcomputer, then the module folders of the
// configured and the packaged installations (/usr/local/lib/panelhost, /usr/lib/panelhost), for an
// executable copied out of its tree.
std::vector<std::string> DefaultModuleFolders(const std::string& exe_dir);

// The modules a host loads: options.modules, then the build's Skelvan and Q4d (libSkelvan.so and
// libQ4d.so; Skelvan.dll and Q4d.dll on Windows), each from the first of DefaultModuleFolders that
// holds it, unless default_modules is false. False with a message naming the folders looked in
// when one is in none of them.
bool ResolveModulePaths(const LaunchOptions& options, std::vector<std::string>* paths,
                        std::string* error);
// The same without the message: a module found nowhere is left out.
std::vector<std::string> ModulePaths(const LaunchOptions& options);

// A module given by name ("Skelvan") is looked for as lib<Name>.so (<Name>.dll) in the folders of
// options.module_dirs, then in DefaultModuleFolders. Empty when there is none.
std::string FindModuleFile(const std::string& name, const LaunchOptions& options);

// Whether the executable runs from a build tree: CMake's cache lies one folder up.
bool IsBuildTree(const std::string& exe_dir);

// The simulation folder of a front end that keeps one (console, serve) when --root is not given:
// ./sim-root in a build tree, as the source tree's scripts expect; elsewhere panelhost/ in the
// user's data folder ($XDG_DATA_HOME, else ~/.local/share), so that an installed panelhost keeps
// its engine hours and access token whatever folder it is started from. Empty with a message when
// the user's data folder cannot be told.
std::string DefaultRoot(const std::string& exe_dir, std::string* error);

// Loads ModulePaths(options), applies the configuration (`config`, else options.config_path, else
// the default), starts the flight source and the recorder, and installs the windows shown at
// start. Null with a message on failure. A recording damaged part-way plays up to the damage; the
// message saying so goes to *warning when given.
std::unique_ptr<Host> StartHost(const LaunchOptions& options, const PanelConfig* config,
                                std::string* error, std::string* warning = nullptr);

// A fresh temporary folder (a simulation folder for one run), removed with everything in it when
// this goes.
class ScratchFolder {
public:
    ScratchFolder() = default;
    ~ScratchFolder();
    // Makes the folder, named prefix-XXXXXX in the system's temporary folder; false if it cannot.
    bool Make(const char* prefix);
    ScratchFolder(const ScratchFolder&) = delete;
    ScratchFolder& operator=(const ScratchFolder&) = delete;
    const std::string& path() const { return path_; }

private:
    std::string path_;
};

}  // namespace host
