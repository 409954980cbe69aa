// What the fuzz targets share: the build's two modules kept loaded for the whole run, a host
// started the way the front ends start one, and a reader that turns an input's bytes into small
// choices.
#pragma once

#include <cstddef>
#include <cstdint>
#include <memory>
#include <string>
#include <string_view>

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
class FuzzHost {
public:
    explicit FuzzHost(const host::PanelConfig* config = nullptr);
    ~FuzzHost();
    FuzzHost(const FuzzHost&) = delete;
    FuzzHost& operator=(const FuzzHost&) = delete;
    host::Host& get() { return *host_; }

private:
    host::ScratchFolder root_;
    std::unique_ptr<host::Host> host_;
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
