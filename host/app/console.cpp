// The JSON front ends: `console`, `run` and `inspect`.
#include <filesystem>
#include <iostream>
#include <string>
#include <vector>

#include "control_api.h"
#include "front_ends.h"
#include "inspect.h"
#include "scenario.h"

int ConsoleFrontEnd(const host::LaunchOptions& launch) {
    std::string error;
    std::string warning;
    auto h = host::StartHost(launch, nullptr, &error, &warning);
    if (!h) {
        std::cerr << "panelhost: " << error << "\n";
        return 1;
    }
    if (!warning.empty()) std::cerr << "panelhost: " << warning << "\n";
    host::ControlApi api(*h);
    std::string line;
    while (std::getline(std::cin, line)) {
        if (line.find_first_not_of(" \t\r") == std::string::npos) continue;
        std::cout << api.HandleLine(line) << std::endl;
    }
    return 0;
}

int RunFrontEnd(const host::LaunchOptions& launch, const std::vector<std::string>& files) {
    for (const std::string& file : files)
        if (!host::RunScenarioFile(std::filesystem::absolute(file).string(), launch, std::cout))
            return 1;
    return 0;
}

int InspectFrontEnd(const host::LaunchOptions& launch, const std::string& module) {
    std::string path = module;
    if (module.find('/') == std::string::npos && module.find(".so") == std::string::npos) {
        path = host::FindModuleFile(module, launch);
        if (path.empty()) {
            std::cerr << "panelhost: no module named " << module
                      << " in the build (give its path)\n";
            return 1;
        }
    }
    std::string error;
    auto loaded = host::LoadedModule::Load(std::filesystem::absolute(path).string(),
                                           host::Host::ServiceTable(), &error);
    if (!loaded) {
        std::cerr << "panelhost: " << error << "\n";
        return 1;
    }
    std::cout << host::InspectModule(*loaded).dump(2) << "\n";
    return 0;
}
