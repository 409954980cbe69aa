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

namespace {

// The reader behind IsOkAnswer: one pass over the bytes, a function per kind of value.
class AnswerReader {
public:
    explicit AnswerReader(std::string_view text)
        : at_(reinterpret_cast<const unsigned char*>(text.data())), end_(at_ + text.size()) {}

    bool OkAnswer() {
        Space();
        bool ok = false;
        if (!Object(0, &ok)) return false;
        Space();
        return at_ == end_ && ok;
    }

private:
    // Far deeper than any answer; a guard for the stack, not a limit of the format.
    static constexpr int kDeepest = 512;

    bool More() const { return at_ < end_; }
    bool Take(unsigned char c) {
        if (!More() || *at_ != c) return false;
        ++at_;
        return true;
    }
    void Space() {
        while (More() && (*at_ == ' ' || *at_ == '\t' || *at_ == '\n' || *at_ == '\r')) ++at_;
    }
    bool Word(std::string_view word) {
        if (static_cast<size_t>(end_ - at_) < word.size() ||
            std::memcmp(at_, word.data(), word.size()) != 0)
            return false;
        at_ += word.size();
        return true;
    }

    // `ok`, when given, is set when a member "ok" (the name written plainly) is true or false.
    bool Object(int depth, bool* ok) {
        if (!Take('{')) return false;
        Space();
        if (Take('}')) return true;
        for (;;) {
            Space();
            const unsigned char* name = at_;
            if (!String()) return false;
            const bool is_ok = at_ - name == 4 && std::memcmp(name, "\"ok\"", 4) == 0;
            Space();
            if (!Take(':')) return false;
            Space();
            bool is_boolean = false;
            if (!Value(depth, &is_boolean)) return false;
            if (is_ok && is_boolean && ok != nullptr) *ok = true;
            Space();
            if (Take('}')) return true;
            if (!Take(',')) return false;
        }
    }
    bool Array(int depth) {
        if (!Take('[')) return false;
        Space();
        if (Take(']')) return true;
        for (;;) {
            Space();
            bool is_boolean = false;
            if (!Value(depth, &is_boolean)) return false;
            Space();
            if (Take(']')) return true;
            if (!Take(',')) return false;
        }
    }
    // `is_boolean` is set when the value is true or false.
    bool Value(int depth, bool* is_boolean) {
        if (!More() || depth >= kDeepest) return false;
        switch (*at_) {
            case '{':
                return Object(depth + 1, nullptr);
            case '[':
                return Array(depth + 1);
            case '"':
                return String();
            case 't':
                return *is_boolean = Word("true");
            case 'f':
                return *is_boolean = Word("false");
            case 'n':
                return Word("null");
            default:
                return Number();
        }
    }
    bool Digits() {
        const unsigned char* start = at_;
        while (More() && *at_ >= '0' && *at_ <= '9') ++at_;
        return at_ != start;
    }
    bool Number() {
        (void)Take('-');
        if (!Take('0') && !(More() && *at_ >= '1' && *at_ <= '9' && Digits())) return false;
        if (Take('.') && !Digits()) return false;
        if (More() && (*at_ == 'e' || *at_ == 'E')) {
            ++at_;
            if (!Take('+')) (void)Take('-');
            if (!Digits()) return false;
        }
        return true;
    }
    // Four hex digits of a \u escape.
    bool Hex4(uint32_t* value) {
        *value = 0;
        for (int i = 0; i < 4; ++i, ++at_) {
            if (!More()) return false;
            const unsigned char c = *at_;
            const int digit = c >= '0' && c <= '9'   ? c - '0'
                              : c >= 'a' && c <= 'f' ? c - 'a' + 10
                              : c >= 'A' && c <= 'F' ? c - 'A' + 10
                                                     : -1;
            if (digit < 0) return false;
            *value = *value << 4 | static_cast<uint32_t>(digit);
        }
        return true;
    }
    bool Escape() {
        if (!More()) return false;
        const unsigned char c = *at_++;
        if (c != 'u') return std::strchr("\"\\/bfnrt", c) != nullptr && c != '\0';
        uint32_t unit = 0;
        if (!Hex4(&unit)) return false;
        if (unit >= 0xDC00 && unit <= 0xDFFF) return false;  // a low surrogate alone
        if (unit < 0xD800 || unit > 0xDBFF) return true;
        // A high surrogate: a low one must follow.
        return Take('\\') && Take('u') && Hex4(&unit) && unit >= 0xDC00 && unit <= 0xDFFF;
    }
    // One character of two to four bytes, well formed (no overlong forms, no surrogates, at most
    // U+10FFFF).
    bool Utf8() {
        const unsigned char lead = *at_++;
        unsigned char low = 0x80, high = 0xBF;
        int more = 0;
        if (lead >= 0xC2 && lead <= 0xDF) {
            more = 1;
        } else if (lead >= 0xE0 && lead <= 0xEF) {
            more = 2;
            if (lead == 0xE0) low = 0xA0;
            if (lead == 0xED) high = 0x9F;
        } else if (lead >= 0xF0 && lead <= 0xF4) {
            more = 3;
            if (lead == 0xF0) low = 0x90;
            if (lead == 0xF4) high = 0x8F;
        } else {
            return false;
        }
        for (int i = 0; i < more; ++i, ++at_) {
            if (!More() || *at_ < low || *at_ > high) return false;
            low = 0x80;
            high = 0xBF;
        }
        return true;
    }
    bool String() {
        if (!Take('"')) return false;
        while (More()) {
            const unsigned char c = *at_;
            if (c == '"') {
                ++at_;
                return true;
            }
            if (c < 0x20) return false;
            if (c == '\\') {
                ++at_;
                if (!Escape()) return false;
            } else if (c >= 0x80) {
                if (!Utf8()) return false;
            } else {
                ++at_;
            }
        }
        return false;
    }

    const unsigned char* at_;
    const unsigned char* end_;
};

}  // namespace

bool IsOkAnswer(std::string_view text) { return AnswerReader(text).OkAnswer(); }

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
