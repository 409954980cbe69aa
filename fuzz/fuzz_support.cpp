#include "fuzz_support.h"
#include "simulation.h"

#include <dlfcn.h>

#include <bit>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <limits>

#include <nlohmann/json.hpp>

namespace fuzz {

void KeepModulesLoaded() {
    for (const std::string& path : host::ModulePaths(DefaultLaunch(""))) {
        if (dlopen(path.c_str(), RTLD_NOW | RTLD_LOCAL) == nullptr) {
            std::fprintf(stderr, "cannot load %s: %s\n", path.c_str(), dlerror());
            std::abort();
        }
    }
}

host::LaunchOptions DefaultLaunch(const std::string& root) {
    host::LaunchOptions options;
    options.root = root;
    options.exe_dir = host::ExecutableDir();
    return options;
}

FuzzHost::FuzzHost(const host::PanelConfig* config) {
    if (!root_.Make("panelhost-fuzz")) {
        std::fprintf(stderr, "cannot make a simulation folder\n");
        std::abort();
    }
    std::string error;
    host_ = host::StartHost(DefaultLaunch(root_.path()), config, &error);
    if (!host_) {
        std::fprintf(stderr, "the host did not start: %s\n", error.c_str());
        std::abort();
    }
    start_windows_ = host_->windows();
}

// The host goes first: its shutdown saves the engine hours into the folder.
FuzzHost::~FuzzHost() { host_.reset(); }

void FuzzHost::ResetHost(host::Host& host, const std::vector<host::WindowState>& start_windows,
                         const std::string& root) {
    host.Release();
    for (const uint32_t key : std::vector<uint32_t>(host.failures().keys()))
        host.SetFailure(key, false);
    std::string error;
    for (const host::WindowState& start : start_windows) {
        const host::WindowState* now = host.FindWindow(start.id);
        if (now != nullptr && now->shown != start.shown)
            host.SetWindowShown(start.id, start.shown, &error);
    }
    for (const auto& instance : host.instances()) {
        const host::WindowState* window = host.FindWindow(instance->placement.window);
        const bool shown = window != nullptr && window->shown;
        if (instance->installed && !shown)
            host.Kill(*instance);
        else if (!instance->installed && shown)
            host.Install(*instance, &error);
    }
    host.tokens().Clear();
    host.sim().Reset(true);
    host.sim().SetRunning(true);
    (void)host.TakeEvents();
    // What the commands wrote into the simulation folder; the hours folder is made again empty.
    std::error_code ec;
    for (const auto& entry : std::filesystem::directory_iterator(root, ec))
        std::filesystem::remove_all(entry.path(), ec);
    std::filesystem::create_directory(std::filesystem::path(root) / "aircraft", ec);
}

namespace {

constexpr double kMaxUpdates = 1000;
// Cairo draws a window at scale 1 in about a second under the sanitizers.
constexpr double kMaxScale = 0.5;

}  // namespace

bool Affordable(std::string_view command_line) {
    const nlohmann::json c = nlohmann::json::parse(command_line, nullptr, false);
    if (!c.is_object()) return true;
    if (const auto it = c.find("updates"); it != c.end() && it->is_number())
        if (!(it->get<double>() <= kMaxUpdates)) return false;
    if (const auto it = c.find("scale"); it != c.end() && it->is_number())
        if (!(it->get<double>() <= kMaxScale)) return false;
    // A picture without a scale is drawn at scale 1.
    if (const auto it = c.find("cmd"); it != c.end() && *it == "render" && !c.contains("scale"))
        return false;
    return true;
}

bool AffordableText(std::string_view text) {
    if (text.find("render") != std::string_view::npos &&
        text.find("scale") == std::string_view::npos)
        return false;
    for (const auto& [name, limit] : {std::pair{"updates", kMaxUpdates}, {"scale", kMaxScale}}) {
        for (size_t at = text.find(name); at != std::string_view::npos;
             at = text.find(name, at + 1)) {
            // The number after the name, past quotes, colons, equals signs and spaces.
            size_t i = at + std::strlen(name);
            while (i < text.size() && std::strchr("\"\\:= \t", text[i]) != nullptr) ++i;
            const std::string number(text.substr(i, 32));
            char* end = nullptr;
            const double value = std::strtod(number.c_str(), &end);
            if (end != number.c_str() && !(value <= limit)) return false;
        }
    }
    return true;
}

uint8_t Bytes::Byte() {
    if (size_ == 0) return 0;
    --size_;
    return *data_++;
}

uint32_t Bytes::U32() {
    uint32_t v = 0;
    for (int i = 0; i < 4; ++i) v = v << 8 | Byte();
    return v;
}

double Bytes::WildDouble() {
    constexpr double kInf = std::numeric_limits<double>::infinity();
    constexpr double kSpecial[] = {
        std::numeric_limits<double>::quiet_NaN(),
        kInf,
        -kInf,
        std::numeric_limits<double>::max(),
        std::numeric_limits<double>::lowest(),
        std::numeric_limits<double>::denorm_min(),
        -0.0,
        0.0,
        1.0,
        -1.0,
        4294967296.0,  // one past 32 bits
        2147483648.0,
        -2147483649.0,
        9.3e18,  // past 64 bits
        -9.3e18,
        1e300,
    };
    const uint8_t kind = Byte();
    if (kind < 96) return kSpecial[kind % std::size(kSpecial)];
    if (kind < 160) {
        const uint64_t bits = static_cast<uint64_t>(U32()) << 32 | U32();
        return std::bit_cast<double>(bits);
    }
    // A reading within an instrument's range, in steps fine enough for needles and text.
    return static_cast<int32_t>(U32()) / 1000.0;
}

}  // namespace fuzz
