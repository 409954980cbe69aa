#include "fuzz_support.h"
#include "render.h"
#include "simulation.h"

#include <dlfcn.h>
#include <sys/inotify.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <bit>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <limits>

#include <nlohmann/json.hpp>

namespace fuzz {

void SetUpProcess() {
    struct stat shm {};
    if (std::getenv("TMPDIR") == nullptr && stat("/dev/shm", &shm) == 0 && S_ISDIR(shm.st_mode) &&
        access("/dev/shm", W_OK | X_OK) == 0)
        setenv("TMPDIR", "/dev/shm", 0);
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
    clear_folder_ = std::make_unique<FolderReset>(root_.path());
}

// The host goes first: its shutdown saves the engine hours into the folder.
FuzzHost::~FuzzHost() { host_.reset(); }

void FuzzHost::ResetHost(host::Host& host) {
    host.Release();
    for (const uint32_t key : std::vector<uint32_t>(host.failures().keys()))
        host.SetFailure(key, false);
    std::string error;
    for (const host::WindowState& start : start_windows_) {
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
    (*clear_folder_)();
}

FuzzHost::FolderReset::FolderReset(std::string root) : root_(std::move(root)) {
    fd_ = inotify_init1(IN_NONBLOCK | IN_CLOEXEC);
}

FuzzHost::FolderReset::~FolderReset() {
    if (fd_ >= 0) close(fd_);
}

void FuzzHost::FolderReset::Watch(const std::string& folder) {
    constexpr uint32_t kAnyChange = IN_CREATE | IN_DELETE | IN_MODIFY | IN_ATTRIB | IN_MOVED_FROM |
                                    IN_MOVED_TO | IN_CLOSE_WRITE | IN_DELETE_SELF | IN_MOVE_SELF;
    if (fd_ >= 0 && inotify_add_watch(fd_, folder.c_str(), kAnyChange) < 0) {
        close(fd_);
        fd_ = -1;
    }
}

bool FuzzHost::FolderReset::Changed() {
    if (fd_ < 0) return true;
    bool changed = false;
    alignas(inotify_event) char events[4096];
    while (read(fd_, events, sizeof events) > 0) changed = true;
    return changed;
}

void FuzzHost::FolderReset::operator()() {
    dirty_ = Changed() || dirty_;
    if (!dirty_) return;
    // What the commands wrote into the simulation folder; the hours folder is made again empty.
    std::error_code ec;
    for (const auto& entry : std::filesystem::directory_iterator(root_, ec))
        std::filesystem::remove_all(entry.path(), ec);
    const std::string aircraft = (std::filesystem::path(root_) / "aircraft").string();
    std::filesystem::create_directory(aircraft, ec);
    // The first time both folders are watched; later the new "aircraft" folder. The events of
    // this cleaning are read and forgotten.
    Watch(root_);
    Watch(aircraft);
    (void)Changed();
    dirty_ = false;
}

namespace {

// A step of 20 updates is 1.1 s of flight, and a few milliseconds under the sanitizers: longer
// steps run the same updates again (an input's lines may step again), and at 1000 updates a step
// was most of a console input's time.
constexpr double kMaxUpdates = 20;
// Cairo draws the main panel at scale 1 in about a second under the sanitizers.
constexpr double kMaxScaleUnmeasured = 0.5;

}  // namespace

bool PictureAffordable(const host::Host& host, const nlohmann::json& c, double max_pixels) {
    const auto scale = c.find("scale");
    if (scale != c.end() && !scale->is_number()) return true;
    const double s = scale != c.end() ? scale->get<double>() : 1.0;
    if (!(s > 0 && s <= render::kMaxScale)) return true;
    double width = 0, height = 0;
    if (const auto id = c.find("instance"); id != c.end()) {
        if (!id->is_string()) return true;
        const auto& all = host.instances();
        const auto it = std::find_if(
            all.begin(), all.end(), [&](const auto& i) { return i->id == id->get<std::string>(); });
        if (it == all.end() || !host.Visible(**it)) return true;
        const host::GaugeInstance& i = **it;
        width = i.placement.width > 0 ? i.placement.width : i.width;
        height = i.placement.height > 0 ? i.placement.height : i.height;
    } else {
        uint32_t window = host::kMainPanelWindow;
        if (const auto id = c.find("window"); id != c.end()) {
            // As the command reads it: a whole number, 1.0 as well as 1.
            const double n = id->is_number() ? id->get<double>() : -1;
            if (!(n >= 0 && n <= UINT32_MAX && n == std::floor(n))) return true;
            window = static_cast<uint32_t>(n);
        }
        const host::WindowState* w = host.FindWindow(window);
        if (w == nullptr || !w->shown) return true;
        width = w->width;
        height = w->height;
    }
    const double side_x = std::ceil(width * s), side_y = std::ceil(height * s);
    if (!(side_x > 0 && side_y > 0)) return true;
    if (side_x > render::kMaxImageSide || side_y > render::kMaxImageSide) return true;
    return side_x * side_y <= max_pixels;
}

namespace {

bool FewUpdates(const nlohmann::json& c) {
    const auto it = c.find("updates");
    return it == c.end() || !it->is_number() || it->get<double>() <= kMaxUpdates;
}

bool IsRender(const nlohmann::json& c) {
    const auto it = c.find("cmd");
    return it != c.end() && *it == "render";
}

}  // namespace

namespace {

// Whether a line may ask for updates or a picture at all: only then is it read as JSON here (a
// name may also be spelled with escapes).
bool MayCost(std::string_view line) {
    return line.find('\\') != std::string_view::npos ||
           line.find("updates") != std::string_view::npos ||
           line.find("render") != std::string_view::npos;
}

}  // namespace

bool Affordable(std::string_view command_line, const host::Host& host) {
    if (!MayCost(command_line)) return true;
    const nlohmann::json c = nlohmann::json::parse(command_line, nullptr, false);
    if (!c.is_object()) return true;
    return FewUpdates(c) && (!IsRender(c) || PictureAffordable(host, c));
}

bool Affordable(std::string_view command_line) {
    if (!MayCost(command_line)) return true;
    const nlohmann::json c = nlohmann::json::parse(command_line, nullptr, false);
    if (!c.is_object()) return true;
    if (!FewUpdates(c)) return false;
    if (!IsRender(c)) return true;
    // A picture without a scale is drawn at scale 1.
    const auto it = c.find("scale");
    return it != c.end() && (!it->is_number() || it->get<double>() <= kMaxScaleUnmeasured);
}

bool AffordableText(std::string_view text) {
    constexpr std::string_view kName = "updates";
    for (size_t at = text.find(kName); at != std::string_view::npos;
         at = text.find(kName, at + 1)) {
        // The number after the name, past quotes, colons, equals signs and spaces.
        size_t i = at + kName.size();
        while (i < text.size() && std::strchr("\"\\:= \t", text[i]) != nullptr) ++i;
        const std::string number(text.substr(i, 32));
        char* end = nullptr;
        const double value = std::strtod(number.c_str(), &end);
        if (end != number.c_str() && !(value <= kMaxUpdates)) return false;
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
