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

#include "host.h"
#include "launch.h"

namespace fuzz {

// Loads the build's Skelvan and Q4d once and never unloads them. Every input starts and stops a
// host of its own, which loads and unloads the modules; kept loaded, their code stays at one
// address, as libFuzzer's coverage counters need (it cannot follow a library loaded anew).
void KeepModulesLoaded();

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
    // Hands the host to a server that wants to own it; Reset() goes on working through
    // ResetHost.
    std::unique_ptr<host::Host> Release() { return std::move(host_); }
    const std::vector<host::WindowState>& start_windows() const { return start_windows_; }
    const std::string& root() const { return root_.path(); }

    void Reset() { ResetHost(*host_, start_windows_, root_.path()); }

    // Back to how StartHost left the host, as far as the host's own state goes: no hold, no
    // failures, the windows shown as at start with their gauges installed and no other, the model
    // cold and dark and running, the event log empty, the simulation folder empty. The modules'
    // static data stays, as it does in a long console session.
    static void ResetHost(host::Host& host, const std::vector<host::WindowState>& start_windows,
                          const std::string& root);

private:
    host::ScratchFolder root_;
    std::unique_ptr<host::Host> host_;
    std::vector<host::WindowState> start_windows_;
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
// fuzzer nothing, so the targets leave out commands that ask for more than a little of either
// (more than 1000 updates, a picture above scale 0.5).
bool Affordable(std::string_view command_line);
// The same for bytes that are not JSON (an HTTP request): every "updates" and "scale" in them.
bool AffordableText(std::string_view text);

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
