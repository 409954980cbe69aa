// What the fuzz targets share: the build's two modules kept loaded for the whole run, a host
// started the way the front ends start one, and a reader that turns an input's bytes into small
// choices.
#pragma once

#include <cstddef>
#include <cstdint>
#include <memory>
#include <string>
#include <string_view>
#include <vector>

#include <nlohmann/json.hpp>

#include "host.h"
#include "launch.h"

namespace fuzz {

// What every target that starts hosts does first, once:
// - Loads the build's Skelvan and Q4d and never unloads them. Every input starts and stops a host
//   of its own, which loads and unloads the modules; kept loaded, their code stays at one address,
//   as libFuzzer's coverage counters need (it cannot follow a library loaded anew).
// - Makes the temporary folders (the simulation folders, the scenario files) in memory
//   (/dev/shm) when TMPDIR does not name a place: a host that shuts down saves its hours with
//   fsync, which on a disk was a tenth of a scenario input, and the inputs' files need no disk.
void SetUpProcess();

// The launch options of a host with the build's two modules and the default panel, in `root`.
host::LaunchOptions DefaultLaunch(const std::string& root);

// A host as `panelhost console` starts it, in a fresh folder of its own that goes with it. Aborts
// when the host cannot start: then the build is broken, not the input.
//
// Starting a host for every input would cost most of the run (tens of milliseconds under the
// sanitizers, and the bitmaps decoded again for every picture), so the targets keep one host for
// the whole run and Reset() it before each input.
class FuzzHost {
public:
    explicit FuzzHost(const host::PanelConfig* config = nullptr);
    ~FuzzHost();
    FuzzHost(const FuzzHost&) = delete;
    FuzzHost& operator=(const FuzzHost&) = delete;
    host::Host& get() { return *host_; }
    // Hands the host to a server that wants to own it; ResetHost goes on working on it.
    std::unique_ptr<host::Host> Release() { return std::move(host_); }
    const std::string& root() const { return root_.path(); }

    void Reset() { ResetHost(*host_); }
    // The windows shown and hidden as they are now become those that Reset brings back, for a
    // target whose inputs all start with other windows than the host's own start.
    void KeepWindows() { start_windows_ = host_->windows(); }

    // Back to how StartHost left the host, as far as the host's own state goes: no hold, no
    // failures, the windows shown as at start with their gauges installed and no other, the model
    // cold and dark and running, the event log empty, the simulation folder empty. The modules'
    // static data stays, as it does in a long console session. `host` is this one's, or the one
    // it released.
    void ResetHost(host::Host& host);

private:
    // Empties the simulation folder (but for an empty "aircraft" folder) when anything was made,
    // written or removed in it since the last time. Most inputs write nothing, and walking the
    // folder for them cost a tenth of a run: the kernel tells instead (inotify), on the folder
    // and the one below it, where anything deeper would have to be made first.
    class FolderReset {
    public:
        explicit FolderReset(std::string root);
        ~FolderReset();
        FolderReset(const FolderReset&) = delete;
        FolderReset& operator=(const FolderReset&) = delete;
        void operator()();

    private:
        bool Changed();  // and forgets what it saw
        void Watch(const std::string& folder);
        std::string root_;
        int fd_ = -1;  // -1: no inotify, every call walks the folder
        bool dirty_ = true;
    };

    host::ScratchFolder root_;
    std::unique_ptr<host::Host> host_;
    std::vector<host::WindowState> start_windows_;
    std::unique_ptr<FolderReset> clear_folder_;
};

// The input read front to back; past its end every read gives zero.
class Bytes {
public:
    Bytes(const uint8_t* data, size_t size) : data_(data), size_(size) {}
    bool empty() const { return size_ == 0; }
    uint8_t Byte();
    uint32_t U32();
    // A number below `count` (0 for a count of 0).
    uint32_t Below(uint32_t count) { return count == 0 ? 0 : U32() % count; }
    // Mostly the values that break arithmetic: NaN, infinities, huge, tiny and negative zero;
    // else any 64-bit pattern or a small number.
    double WildDouble();

private:
    const uint8_t* data_;
    size_t size_;
};

// The commands' documented limits allow work that is slow but sound: a million updates, a picture
// at 16 times a window's size. An input would spend seconds and gigabytes on them and teach the
// fuzzer nothing, so the targets leave out commands that ask for more than a little of either.
//
// The pictures a target may draw: 50 x 50 pixels, a millisecond or two under the sanitizers (the
// main panel at scale 0.5 took a quarter of a second, drawing and PNG most of the console's run;
// at 200 x 200 the PNG was still two fifths of it). Larger pictures take the same paths, only
// longer.
inline constexpr double kMaxPicturePixels = 2'500;
// Whether a render command draws at most `max_pixels`, or is refused before drawing (an unknown
// or hidden window, a scale out of range, a side beyond the renderer's largest): every scale and
// every window size are tried so, only the drawing of large pictures is left out.
bool PictureAffordable(const host::Host& host, const nlohmann::json& command,
                       double max_pixels = kMaxPicturePixels);
// A console line: at most 20 updates, and a picture as above.
bool Affordable(std::string_view command_line, const host::Host& host);
// The same without a host to measure pictures by (a scenario's lines): a picture at most at
// scale 0.5 of a window.
bool Affordable(std::string_view command_line);
// The updates of bytes that are not JSON (an HTTP request): every "updates" in them.
bool AffordableText(std::string_view text);

// Whether `text` is one JSON text (RFC 8259, in UTF-8) that is an object with a member "ok" of
// true or false: what a console answer must be. It is read in place, building nothing: reading
// every answer with a JSON library's parser (a string made of every key and value, the tables of
// "display" and "help" among them) was a tenth of the console target's run. The fuzz build leaves
// it out of the coverage (fuzz/coverage_ignore.txt), as it did the library's parser: what the
// answers look like is not what the fuzzer explores.
bool IsOkAnswer(std::string_view text);

// Lines of the input, at most `max_lines`, for targets that read text.
template <typename Fn>
void ForEachLine(std::string_view text, int max_lines, Fn&& fn) {
    for (int n = 0; n < max_lines && !text.empty(); ++n) {
        const size_t end = text.find('\n');
        fn(text.substr(0, end));
        if (end == std::string_view::npos) break;
        text.remove_prefix(end + 1);
    }
}

}  // namespace fuzz
