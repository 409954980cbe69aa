// panelhost: the panel host's front ends in one executable, one sub-command each (CLI11).
//
//   panelhost [options] console          JSON commands on stdin, one answer a line on stdout
//   panelhost [options] run FILE...      scenario files; exit 1 at the first failure
//   panelhost [options] inspect MODULE   JSON dump of a module's Linkage and records
//   panelhost [options] serve ...        the live panel in a browser (serve.cpp)
//   panelhost [options] render ...       a PNG of a window or an instance (render.cpp)
//
// The host's options may come before or after the sub-command. Exit status 2 for a bad command
// line.
#include <CLI/CLI.hpp>

#include <filesystem>
#include <iostream>
#include <string>
#include <vector>

#include "front_ends.h"
#include "panel_config.h"

namespace {

// The host's own options, shared by every front end.
void AddLaunchOptions(CLI::App& app, host::LaunchOptions& launch, bool& no_default_modules) {
    app.add_option("--module", launch.modules, "load this gauge module (repeatable)")
        ->type_name("PATH");
    app.add_flag("--no-default-modules", no_default_modules,
                 "do not load the build's Skelvan and Q4d modules");
    app.add_option(
           "--module-dir", launch.module_dirs,
           "also look here for a module given by name: inspect NAME, @module NAME (repeatable)")
        ->type_name("DIR");
    app.add_option("--config", launch.config_path,
                   "panel configuration (default: the embedded Skelvan panel)")
        ->type_name("FILE");
    app.add_option(
           "--root", launch.root,
           "the simulation's folder, holding aircraft/ (default ./sim-root in the build tree, "
           "else $XDG_DATA_HOME/panelhost, by default ~/.local/share/panelhost; for run and "
           "render, a fresh temporary folder)")
        ->type_name("DIR");
    app.add_option("--source", launch.source,
                   "what feeds the gauges: model (default, the built-in aircraft), flightgear (the "
                   "FlightGear link, docs/flightgear.md) or replay:FILE (a recorded flight)")
        ->type_name("SOURCE")
        ->check(CLI::Validator(
            [](const std::string& v) {
                return host::IsSourceName(v)
                           ? std::string()
                           : "model, flightgear or replay:FILE, found \"" + v + "\"";
            },
            ""));  // an empty name: CLI11 would print the option as SOURCE:SOURCE
    app.add_option_function<std::string>(
           "--fg-in",
           [&launch](const std::string& v) {
               std::string error;
               if (!host::ParseFlightGearIn(v, &launch.flightgear, &error))
                   throw CLI::ValidationError("--fg-in", error);
           },
           "where FlightGear's packets arrive: [ADDR:]PORT (default 127.0.0.1:5500)")
        ->type_name("[ADDR:]PORT");
    app.add_option_function<std::string>(
           "--fg-out",
           [&launch](const std::string& v) {
               std::string error;
               if (!host::ParseFlightGearOut(v, &launch.flightgear, &error))
                   throw CLI::ValidationError("--fg-out", error);
           },
           "where the panel's controls go to FlightGear: HOST:PORT (default 127.0.0.1:5501)")
        ->type_name("HOST:PORT");
    app.add_option("--record", launch.record,
                   "record the flight (the tokens of every update) into FILE, for --source "
                   "replay:FILE")
        ->type_name("FILE");
}

// The host changes into the simulation's folder: every path given is made absolute first.
void MakeAbsolute(std::string& path) {
    if (!path.empty()) path = std::filesystem::absolute(path).string();
}

void AddRenderOptions(CLI::App& render, RenderRequest& request) {
    render.add_option("--out", request.out, "where to write the picture")
        ->type_name("FILE.png")
        ->required();
    auto* window = render
                       .add_option("--window", request.window,
                                   "the panel window to draw (default 1, the main panel)")
                       ->type_name("ID");
    render
        .add_option("--instance", request.instance,
                    "one gauge instance alone, on a see-through background")
        ->type_name("NAME")
        ->excludes(window);
    render
        .add_option("--scale", request.scale,
                    "picture pixels per panel pixel, above 0 and at most 16 (default 1)")
        ->type_name("S")
        ->check(CLI::Validator(
            [](const std::string& v) {
                double s = 0;
                return CLI::detail::lexical_cast(v, s) && s > 0 && s <= render::kMaxScale
                           ? std::string()
                           : "a number above 0 and at most 16, found \"" + v + "\"";
            },
            ""));
    render
        .add_option("--updates", request.updates,
                    "host updates before drawing, 0 to 1000000 (default 1; " +
                        std::to_string(host::kUpdatesPerSecond) + " a second of the demo)")
        ->type_name("N")
        ->check(CLI::Range(0, 1000000).description(""));
}

}  // namespace

int main(int argc, char** argv) {
    CLI::App app{"panelhost: the Skelvan panel host"};
    app.require_subcommand(1);
    app.fallthrough();  // the host's options after the sub-command too
    // The same command line on every system: CLI11 would take "/x" for an option on Windows, and
    // so a path such as /tmp/a.scn (under wine, or with forward slashes) for an unknown option.
    app.allow_windows_style_options(false);

    host::LaunchOptions launch;
    launch.exe_dir = host::ExecutableDir();
    bool no_default_modules = false;
    AddLaunchOptions(app, launch, no_default_modules);

    CLI::App* console =
        app.add_subcommand("console", "JSON commands on stdin, one answer a line on stdout");
    std::vector<std::string> files;
    CLI::App* run = app.add_subcommand(
        "run", "scenario files, each with a fresh host; exit 1 at the first failure");
    run->add_option("FILE", files, "scenario files")->required();
    std::string module;
    CLI::App* inspect =
        app.add_subcommand("inspect", "JSON dump of a module's Linkage and records");
    inspect->add_option("MODULE", module, "a module file, or a build module's name (Skelvan)")
        ->required();
    ServeRequest serve_request;
    CLI::App* serve =
        app.add_subcommand("serve", "the live panel in a browser (http://127.0.0.1:8080)");
    AddServeOptions(*serve, serve_request);
    RenderRequest request;
    CLI::App* render = app.add_subcommand("render", "a PNG snapshot of a window or one instance");
    AddRenderOptions(*render, request);
    bool print_config = false;
    CLI::App* config = app.add_subcommand("config", "the built-in panel configuration");
    config
        ->add_flag("--print", print_config,
                   "write it to standard output, to start a panel of your own from")
        ->required();

    try {
        app.parse(argc, argv);
    } catch (const CLI::ParseError& e) {
        const int status = app.exit(e);
        return status == 0 ? 0 : 2;
    }
    launch.default_modules = !no_default_modules;
    for (std::string& m : launch.modules) MakeAbsolute(m);
    for (std::string& d : launch.module_dirs) MakeAbsolute(d);
    MakeAbsolute(launch.config_path);
    MakeAbsolute(launch.root);
    MakeAbsolute(launch.record);
    if (launch.source.rfind("replay:", 0) == 0) {
        std::string file = launch.source.substr(7);
        MakeAbsolute(file);
        launch.source = "replay:" + file;
    }
    const bool keeps_root = console->parsed() || serve->parsed();
    if (keeps_root && launch.root.empty()) {
        std::string error;
        launch.root = host::DefaultRoot(launch.exe_dir, &error);
        if (launch.root.empty()) {
            std::cerr << "panelhost: " << error << "\n";
            return 2;
        }
    }

    // An exception that no front end expected still unwinds: the host's destructor shuts it down
    // (every gauge killed, the engine hours saved) before the process ends.
    try {
        if (config->parsed()) {
            std::cout << host::DefaultPanelConfigText() << std::flush;
            return std::cout ? 0 : 1;
        }
        if (console->parsed()) return ConsoleFrontEnd(launch);
        if (run->parsed()) return RunFrontEnd(launch, files);
        if (inspect->parsed()) return InspectFrontEnd(launch, module);
        if (serve->parsed()) return ServeFrontEnd(launch, serve_request);
        return RenderFrontEnd(launch, request);
    } catch (const std::exception& e) {
        std::cerr << "panelhost: stopped by an unexpected error: " << e.what() << "\n";
        return 1;
    }
}
