// Drawing the whole default panel: the 19 Skelvan gauges at their root sizes, with synthetic
// pictures of the right sizes and depths and the element trees of the real gauges. Reported as a
// ratio to copying the same number of pixels with memcpy in the same run; the steady-state cases
// also count heap allocations per frame (malloc and friends, Cairo's included).
#include <benchmark/benchmark.h>

#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <map>
#include <memory>
#include <string>
#include <vector>

#include "artkit.h"
#include "render.h"

// ---- Allocation counter: every malloc in the process goes through here --------------------------

#if !defined(__SANITIZE_ADDRESS__)
extern "C" void* __libc_malloc(size_t);
// The wrappers below call these glibc entry points instead of malloc itself, which would land back
// in the counting wrapper.
extern "C" void* __libc_calloc(size_t, size_t);
extern "C" void* __libc_realloc(void*, size_t);
extern "C" void* __libc_memalign(size_t, size_t);
namespace {
// Counts calls, not bytes, and free is never counted. It is never reset, so each benchmark reads
// it before and after the frames it measures and reports the difference.
size_t g_allocations = 0;
}
// Each call counts as one allocation, whatever its size.
extern "C" void* malloc(size_t n) {
    ++g_allocations;
    return __libc_malloc(n);
}
extern "C" void* calloc(size_t n, size_t m) {
    ++g_allocations;
    return __libc_calloc(n, m);
}
// Every realloc counts, whether it grows, shrinks or moves the block.
extern "C" void* realloc(void* p, size_t n) {
    ++g_allocations;
    return __libc_realloc(p, n);
}
// Counted like malloc; the aligned block comes from __libc_memalign and is stored through out.
extern "C" int posix_memalign(void** out, size_t align, size_t n) {
    ++g_allocations;
    *out = __libc_memalign(align, n);
    return *out ? 0 : 12;
}
#else
namespace {
// Here the counter exists but nothing increments it, so every allocs_per_frame counter reads 0 in
// sanitizer builds.
size_t g_allocations = 0;  // the sanitizer keeps the allocator to itself
}
#endif

namespace {

// ---- Synthetic pictures -------------------------------------------------------------------------

using artkit::Rgb;

// A 4-, 8- or 24-bit BMP whose pixels come from `paint` as indices into `palette`.
template <typename Paint>
std::vector<uint8_t> Bmp(int w, int h, int bpp, const std::vector<Rgb>& palette, Paint paint) {
    // Indices are pushed row by row from the top, so pixel (x, y) is index y * w + x. Paint's
    // result is cast to uint8_t and must be a valid position in the palette.
    artkit::Indexed indexed{.width = w, .height = h, .palette = palette, .indices = {}};
    for (int y = 0; y < h; ++y)
        for (int x = 0; x < w; ++x) indexed.indices.push_back(static_cast<uint8_t>(paint(x, y)));
    // 4- and 8-bit pictures keep the palette and the indices; only the 24-bit path turns each
    // index into its colour.
    if (bpp != 24) return artkit::EncodeBmp(indexed, bpp);
    artkit::Image image(w, h);
    for (size_t p = 0; p < image.pixels.size(); ++p) image.pixels[p] = palette[indexed.indices[p]];
    return artkit::EncodeBmp24(image);
}

// The paint lambdas below return only indices 0 to 5 into this table; Dial, Frame, Bar and Plate
// use index 0 outside their shape.
const std::vector<Rgb> kPalette = {{0, 0, 0},       {1, 1, 1},    {8, 8, 8},
                                   {230, 230, 230}, {60, 60, 66}, {145, 213, 245}};

// A round instrument: see-through corners, dark face, a ring of light marks.
std::vector<uint8_t> Dial(int w, int h) {
    return Bmp(w, h, 8, kPalette, [w, h](int x, int y) {
        // R is half the shorter side, so the disc touches the nearer edges: Dial(300, 312) has R =
        // 150 and black strips top and bottom.
        const double dx = x - w / 2.0, dy = y - h / 2.0, r = std::sqrt(dx * dx + dy * dy),
                     R = std::min(w, h) / 2.0;
        if (r > R) return 0;
        // An 8-pixel rim: in Dial(300, 300) the radii from 142 to 150 take index 4.
        if (r > R - 8) return 4;
        // atan2 times 36 / pi runs from -36 to 36, so the 12-pixel band of marks changes index
        // every 5 degrees; the truncating cast makes the sector around 0 degrees twice as wide.
        if (r > R - 20 && (static_cast<int>(std::atan2(dy, dx) * 36 / 3.14159) % 2 == 0)) return 3;
        return 2;
    });
}
// A frame: pure black outside a ring, (1,1,1) inside it (attitude frame, compass window).
std::vector<uint8_t> Frame(int w, int h) {
    return Bmp(w, h, 8, kPalette, [w, h](int x, int y) {
        const double dx = x - w / 2.0, dy = y - h / 2.0, r = std::sqrt(dx * dx + dy * dy),
                     R = std::min(w, h) / 2.0;
        if (r > R) return 0;
        // A 20-pixel ring of index 4 around an inside of index 1.
        if (r > R - 20) return 4;
        return 1;
    });
}
std::vector<uint8_t> WindowMask(int w, int h) {
    // One column of index 3 at the middle: WindowMask(144, 73) lights column 72, and every other
    // pixel is 1.
    return Bmp(w, h, 8, kPalette, [w](int x, int) { return x == w / 2 ? 3 : 1; });
}
// A needle or lever: a light bar on pure black.
std::vector<uint8_t> Bar(int w, int h, int bpp = 8) {
    // Rows within h / 6 of the middle are light: Bar(150, 21) gives 10 and 3, so rows 7 to 13 take
    // index 3.
    return Bmp(w, h, bpp, kPalette,
               [h](int, int y) { return std::abs(y - h / 2) <= h / 6 ? 3 : 0; });
}
std::vector<uint8_t> Card(int w, int h) {
    // The top half is index 5; the bottom half is index 2 with an index-3 column every 32 pixels.
    return Bmp(w, h, 8, kPalette,
               [w, h](int x, int y) { return y < h / 2 ? 5 : (x % 32 == 0 ? 3 : 2); });
}
std::vector<uint8_t> Plate(int w, int h, int bpp = 8) {
    // A 4-pixel black border around a face of index 4; bpp 24 sends it through the 24-bit encoder.
    return Bmp(w, h, bpp, kPalette, [w, h](int x, int y) {
        return (x < 4 || y < 4 || x >= w - 4 || y >= h - 4) ? 0 : 4;
    });
}

// ---- The 19 gauges ----------------------------------------------------------------------------

// Records of one gauge: a root and its children, all direct or chained as the real trees are.
struct Gauge {
    // BM_OneNeedleMoving finds the airspeed gauge by this name.
    std::string name;
    // Copied into the instance's placement by MakePanel.
    int x = 0, y = 0;  // top-left on the panel
    // Every element's owner points here, which is why Panel keeps gauges behind unique_ptr: the
    // header's address must not move when more gauges are added.
    GaugeHeader header{};
    // Holds only the root; children are reached through states, not through this array.
    ElementHeader* elements[1] = {};
    // Each element lives in its own zeroed heap block, so its address stays fixed for the gauge's
    // whole life.
    std::vector<std::unique_ptr<unsigned char[]>> records;
    std::vector<ElementHeader*> children_storage[8];
    // Index 0 is the root; children follow in the order they are added, and each parent field is
    // an index into this vector.
    std::vector<host::ElementState> states;

    template <typename Kind>
    Kind* New() {
        // The buffer is zeroed and Kind{} value-initialised, so every field the helpers below
        // leave unset is zero.
        records.emplace_back(new unsigned char[sizeof(Kind)]());
        Kind* k = new (records.back().get()) Kind{};
        return k;
    }
    // Fills the fields that every element kind shares and returns e, so a call can be used as an
    // argument.
    ElementHeader* Header(uint32_t kind, int32_t bitmap, int32_t x, int32_t y, uint32_t flags,
                          ElementHeader* e) {
        e->kind = kind;
        e->bitmap_id = bitmap;
        e->x = x;
        e->y = y;
        e->owner = &header;
        e->image_flags = flags;
        return e;
    }
};

// One bitmap set serves all gauges; each input points at it and at its gauge's header.
struct Panel {
    render::ModuleBitmaps bitmaps;
    std::vector<std::unique_ptr<Gauge>> gauges;
    std::vector<render::InstanceInput> inputs;
    int width = 0, height = 0;
};

void AddPicture(Panel& p, int32_t id, const std::vector<uint8_t>& bmp) {
    std::string error;
    // The first picture that fails to decode stops the process, since the benchmarks cannot draw
    // the panel without every picture.
    if (!p.bitmaps.Add(id, bmp.data(), bmp.size(), &error)) {
        std::fprintf(stderr, "%s\n", error.c_str());
        std::abort();
    }
}

// The root is a static image at the gauge's origin, showing picture root_id.
Gauge& NewGauge(Panel& p, const char* name, int x, int y, int32_t root_id, uint32_t root_flags) {
    auto g = std::make_unique<Gauge>();
    g->name = name;
    g->x = x;
    g->y = y;
    g->header.version = kGaugeHeaderVersion;
    g->header.name = name;
    auto* root = g->New<StaticImageElement>();
    g->Header(kStaticImage, root_id, 0, 0, root_flags, &root->header);
    g->elements[0] = &root->header;
    g->header.elements = g->elements;
    g->states.push_back(host::ElementState{.element = &root->header});
    p.gauges.push_back(std::move(g));
    // The reference stays valid across later NewGauge calls because the Gauge itself lives on the
    // heap.
    return *p.gauges.back();
}

// parent is an index into g.states; the default 0 is the root.
void Child(Gauge& g, ElementHeader* e, int32_t parent = 0) {
    g.states.push_back(host::ElementState{.element = e, .parent = parent});
}

void Needle(Gauge& g, int32_t id, int x, int y, int ox, int oy) {
    auto* n = g.New<NeedleElement>();
    g.Header(kNeedle, id, x, y, 0x3, &n->header);
    n->header.offset_x = ox;
    n->header.offset_y = oy;
    Child(g, &n->header);
}
void Icon(Gauge& g, int32_t id, int x, int y, uint32_t count) {
    auto* n = g.New<IconElement>();
    g.Header(kIcon, id, x, y, 0x3, &n->header);
    n->count = count;
    Child(g, &n->header);
}
void Slider(Gauge& g, int32_t id, int x, int y) {
    auto* n = g.New<SliderElement>();
    g.Header(kSlider, id, x, y, 0x3, &n->header);
    Child(g, &n->header);
}
// Strings have no picture (bitmap -1); their text sits in the state's fixed buffer.
void Text(Gauge& g, int x, int y, uint32_t w, uint32_t h, uint32_t chars, uint32_t back,
          const char* text) {
    auto* n = g.New<StringElement>();
    g.Header(kString, -1, x, y, 0x2, &n->header);
    n->box_width = w;
    n->box_height = h;
    n->fore_color = 0x010101;
    n->back_color = back;
    std::strcpy(n->font_face, "Courier New");
    n->font_weight = 400;
    n->charset = 1;
    n->format_flags = 0x25;
    n->char_count = chars;
    Child(g, &n->header);
    // snprintf cuts text that is too long for the buffer and always ends it with a zero.
    std::snprintf(g.states.back().text, sizeof g.states.back().text, "%s", text);
}
// With parent the sprites chain: Attitude's card hangs from the root (0), its ring from the card
// (1), its bar from the ring (2).
void Sprite(Gauge& g, int32_t id, int ox, int oy, float scale, uint32_t flags, int32_t parent) {
    auto* n = g.New<SpriteElement>();
    g.Header(kSprite, id, 0, 0, flags, &n->header);
    n->header.offset_x = ox;
    n->header.offset_y = oy;
    n->texture_scale_x = n->texture_scale_y = scale;
    Child(g, &n->header, parent);
}
void Strip(Gauge& g, int32_t id, int x, int y) {
    auto* n = g.New<MovingImageElement>();
    g.Header(kMovingImage, id, x, y, 0x3, &n->header);
    n->x_min = 0;
    // The same 0 to 360 range that Animate gives strip_x.
    n->x_max = 360;
    Child(g, &n->header);
}

// The pictures of the default panel's gauges, by id.
void AddPictures(Panel& p) {
    // Each id appears once; NewGauge and the element helpers refer to pictures by these ids.
    const std::pair<int32_t, std::vector<uint8_t>> pictures[] = {
        // attitude
        {4096, Frame(300, 290)},
        {4352, Card(256, 256)},
        {4353, Frame(300, 290)},
        {4608, Dial(256, 256)},
        {4609, Frame(300, 290)},
        {4864, Bar(154, 130)},
        {4865, Frame(300, 290)},
        // flydat, slip, start button
        {5120, Plate(600, 199)},
        {13824, Dial(300, 300)},
        {14080, Dial(43, 55)},
        {5376, Dial(100, 100)},
        {5377, Dial(100, 100)},
        {5378, Dial(100, 100)},
        // altimeters
        {16640, Dial(300, 300)},
        {16896, Bar(150, 21)},
        {17152, Dial(300, 312)},
        {17153, Bar(145, 23)},
        {17154, Bar(86, 31, 4)},
        {17155, Bar(120, 23)},
        // fuel pressure, lamps
        {9472, Dial(300, 300)},
        {9728, Bar(153, 38, 4)},
        {9216, Plate(100, 100)},
        {9217, Plate(100, 100)},
        {5632, Dial(49, 49)},
        {5633, Dial(49, 49)},
        // airspeed, VSI, compass
        {9984, Dial(300, 300)},
        {10240, Bar(165, 30)},
        {10496, Dial(300, 300)},
        {12288, Bar(122, 7)},
        {12544, Dial(300, 296)},
        {12800, Card(1302, 60)},
        {12801, WindowMask(144, 73)},
        // radio, magnetos, switches
        {13312, Plate(600, 136)},
        {13568, Plate(100, 86)},
        {13569, Bar(16, 46)},
        {13570, Bar(16, 25)},
        {14336, Plate(176, 46)},
        {14337, Bar(16, 46)},
        {14338, Bar(16, 25)},
        // throttle, flap and trim
        {14592, Plate(548, 468)},
        {16384, Plate(326, 212, 24)},
        {18176, Plate(200, 244)},
        {18177, Bar(100, 255)},
        {18178, Bar(100, 255)},
        {18179, Bar(100, 255)},
        {18432, Bar(60, 128)},
        // master switch
        {13056, Dial(127, 127)},
        {13057, Bar(127, 127)},
        {13058, Bar(127, 127)},
    };
    for (const auto& [id, bmp] : pictures) AddPicture(p, id, bmp);
}

// The default panel's gauges in its draw order, each at its place on the panel.
void AddGauges(Panel& p) {
    // Masterswitch is an icon with 2 states over its root; Animate switches its index between 0
    // and 1 every 30 frames.
    Icon(NewGauge(p, "Masterswitch", 10, 330, 13056, 0x1), 13057, 0, 0, 2);
    {
        Gauge& g = NewGauge(p, "Attitude", 310, 10, 4096, 0x1);
        Sprite(g, 4352, 133, 134, 0.55f, 0x81, 0);
        Sprite(g, 4608, 134, 134, 1.05f, 0x81, 1);
        Sprite(g, 4864, 134, 170, 1.0f, 0x3, 2);
    }
    {
        Gauge& g = NewGauge(p, "Flydat", 620, 330, 5120, 0x1);
        const char* texts[] = {"5320", " 720", " 101", "  92", "12345", " 715", "LEFT", "  42"};
        // Four boxes of 75 x 30 to a row, two rows: i = 5 lands at x = 200, y = 95.
        for (int i = 0; i < 8; ++i)
            Text(g, 125 + 75 * (i % 4), 65 + 30 * (i / 4), 75, 30, 5, 0x52DE94, texts[i]);
    }
    Slider(NewGauge(p, "Slip", 310, 310, 13824, 0x1), 14080, 127, 156);
    Icon(NewGauge(p, "Startbutton", 140, 330, 5376, 0x11), 5377, 0, 0, 2);
    {
        Gauge& g = NewGauge(p, "Altimeter_mtr", 910, 10, 16640, 0x1);
        Text(g, 186, 145, 60, 22, 4, 0x010101, "1013");
        Needle(g, 16896, 150, 145, 37, 11);
    }
    {
        Gauge& g = NewGauge(p, "Altimeter_ft", 1210, 10, 17152, 0x3);
        Text(g, 210, 135, 60, 22, 4, 0x010101, "1013");
        Needle(g, 17155, 155, 140, 1, 11);
        Needle(g, 17154, 155, 140, 30, 15);
        Needle(g, 17153, 155, 140, 34, 10);
    }
    Needle(NewGauge(p, "Fuelpres", 1220, 330, 9472, 0x1), 9728, 150, 140, 55, 19);
    Icon(NewGauge(p, "Fuelwarning", 10, 470, 9216, 0x11), 9216, 0, 0, 2);
    Icon(NewGauge(p, "Chargewarning", 120, 470, 5632, 0x11), 5632, 0, 0, 2);
    Icon(NewGauge(p, "Flydatwarning", 180, 470, 5632, 0x11), 5632, 0, 0, 2);
    Needle(NewGauge(p, "Airspeed", 10, 10, 9984, 0x1), 10240, 147, 149, 59, 12);
    Needle(NewGauge(p, "VSI", 610, 10, 10496, 0x1), 12288, 148, 148, 5, 3);
    {
        Gauge& g = NewGauge(p, "Compass", 910, 330, 12544, 0x1);
        Strip(g, 12800, 78, 101);
    }
    {
        Gauge& g = NewGauge(p, "Icom", 620, 540, 13312, 0x1);
        Text(g, 68, 44, 110, 25, 6, 0x7BA59C, "122.80");
        Text(g, 200, 44, 110, 25, 6, 0x7BA59C, "118.00");
    }
    {
        Gauge& g = NewGauge(p, "Magnetos", 10, 580, 13568, 0x1);
        Icon(g, 13569, 19, 14, 2);
        Icon(g, 13569, 67, 14, 2);
    }
    {
        Gauge& g = NewGauge(p, "Switches", 120, 580, 14336, 0x1);
        Icon(g, 14337, 12, 8, 2);
        Icon(g, 14337, 84, 8, 2);
        Icon(g, 14337, 150, 8, 2);
    }
    Slider(NewGauge(p, "Throttle", 10, 680, 14592, 0x1), 16384, 90, 180);
    {
        // The only icon here with 3 states; Animate still uses only indices 0 and 1.
        Gauge& g = NewGauge(p, "Flap_trim_handle", 1300, 680, 18176, 0x11);
        Icon(g, 18177, 120, 0, 3);
        Slider(g, 18432, 40, 170);
    }
}

// Gauges and pictures are complete before any input is built, so each input points at a finished
// gauge.
std::unique_ptr<Panel> MakePanel() {
    auto p = std::make_unique<Panel>();
    AddPictures(*p);
    AddGauges(*p);
    // Wide and tall enough for the farthest gauges: Flap_trim_handle ends at 1300 + 200 = 1500,
    // Throttle at 680 + 468 = 1148.
    p->width = 1520;
    p->height = 1150;
    for (auto& g : p->gauges)
        p->inputs.push_back(
            {.gauge = &g->header,
             .states = g->states,
             .bitmaps = &p->bitmaps,
             .placement = {static_cast<double>(g->x), static_cast<double>(g->y), 0, 0}});
    return p;
}

// Moves every moving part a little, as in a gentle turn: needles turn, the horizon card shifts
// and turns with the bank ring, the reference bar sits at a knob position (whole pixels, no turn),
// sliders and the compass card slide by fractions of a pixel, lamps and switches alternate.
void Animate(Panel& p, int frame) {
    // Sweeps from -30 up to 30 by 0.7 a frame: frame 100 gives 70 mod 60 - 30 = -20.
    const double bank = std::fmod(frame * 0.7, 60.0) - 30;
    for (auto& g : p.gauges)
        for (host::ElementState& s : g->states) {
            if (s.element == nullptr) continue;
            // Attitude's reference bar is recognised by its picture id.
            const bool reference_bar = s.element->bitmap_id == 4864;
            // Every field is written on every state, whatever its element's kind.
            s.angle = std::fmod(frame * 1.7, 360.0);
            // Frames 0 to 29 give index 0, 30 to 59 give 1, and so on.
            s.index = (frame / 30) % 2;
            s.shift_x = std::fmod(frame * 0.13, 5.0);
            s.shift_y =
                reference_bar ? -3.0 * (frame / 10 % 13) : std::fmod(frame * 0.29, 30.0) - 15;
            s.rotation = reference_bar ? 0.0 : bank;
            s.strip_x = std::fmod(frame * 0.9, 360.0);
        }
}

// Built on first use and shared by every benchmark, so each benchmark starts from whatever states
// the previous one left, unless it sets them itself.
Panel& TheP() {
    static std::unique_ptr<Panel> p = MakePanel();
    return *p;
}

// ---- Benchmarks -------------------------------------------------------------------------------

void BM_MemcpyPanelPixels(benchmark::State& state) {
    // 4 bytes a pixel: 1520 x 1150 x 4 = 6,992,000 bytes a copy.
    const size_t bytes = static_cast<size_t>(TheP().width) * TheP().height * 4;
    std::vector<uint8_t> src(bytes, 1), dst(bytes, 0);
    for (auto _ : state) {
        std::memcpy(dst.data(), src.data(), bytes);
        // Keeps the copy from being optimised away as unread.
        benchmark::ClobberMemory();
    }
    state.SetBytesProcessed(static_cast<int64_t>(state.iterations() * bytes));
}
BENCHMARK(BM_MemcpyPanelPixels);

void BM_FullPanelRedraw(benchmark::State& state) {
    Panel& p = TheP();
    render::WindowRenderer r;
    if (!r.Configure({.width = p.width, .height = p.height}, nullptr)) std::abort();
    int frame = 0;
    // The first frame is drawn before timing starts.
    r.Update(p.inputs);
    for (auto _ : state) {
        Animate(p, ++frame);
        // The Invalidate before each Update is the only difference from BM_AllGaugesMoving, which
        // animates the same way.
        r.Invalidate();
        benchmark::DoNotOptimize(r.Update(p.inputs));
    }
    // Allocations are counted over one extra frame after the timed loop, so the counter is a
    // single frame's count.
    const size_t before = g_allocations;
    Animate(p, ++frame);
    r.Invalidate();
    r.Update(p.inputs);
    state.counters["allocs_per_frame"] = static_cast<double>(g_allocations - before);
}
BENCHMARK(BM_FullPanelRedraw)->Unit(benchmark::kMicrosecond);

// Every gauge's parts move each frame, so every instance is redrawn where it changed.
void BM_AllGaugesMoving(benchmark::State& state) {
    Panel& p = TheP();
    render::WindowRenderer r;
    if (!r.Configure({.width = p.width, .height = p.height}, nullptr)) std::abort();
    int frame = 0;
    r.Update(p.inputs);
    size_t drawn = 0;
    for (auto _ : state) {
        Animate(p, ++frame);
        // drawn keeps the last frame's count, not a sum.
        drawn = r.Update(p.inputs);
    }
    state.counters["instances_drawn"] = static_cast<double>(drawn);
}
BENCHMARK(BM_AllGaugesMoving)->Unit(benchmark::kMicrosecond);

// Nothing changed: the lists are rebuilt and compared, and nothing is drawn or allocated.
void BM_UnchangedPanel(benchmark::State& state) {
    Panel& p = TheP();
    render::WindowRenderer r;
    if (!r.Configure({.width = p.width, .height = p.height}, nullptr)) std::abort();
    // Resets the shared states to frame 1 whatever an earlier benchmark left; both updates come
    // before the count starts, so neither adds to allocs_per_frame.
    Animate(p, 1);
    r.Update(p.inputs);
    r.Update(p.inputs);
    const size_t before = g_allocations;
    size_t drawn = 0;
    // Summed over every iteration, so any instance drawn in any frame shows in the total.
    for (auto _ : state) drawn += r.Update(p.inputs);
    state.counters["instances_drawn"] = static_cast<double>(drawn);
    state.counters["allocs_per_frame"] =
        static_cast<double>(g_allocations - before) / static_cast<double>(state.iterations());
}
BENCHMARK(BM_UnchangedPanel)->Unit(benchmark::kMicrosecond);

// One needle moves: one instance redrawn.
void BM_OneNeedleMoving(benchmark::State& state) {
    Panel& p = TheP();
    render::WindowRenderer r;
    if (!r.Configure({.width = p.width, .height = p.height}, nullptr)) std::abort();
    Animate(p, 1);
    r.Update(p.inputs);
    host::ElementState* needle = nullptr;
    for (auto& g : p.gauges)
        if (g->name == "Airspeed") needle = &g->states[1];
    int frame = 0;
    // Ten untimed frames, angles 1 to 10, before the count starts.
    for (int i = 0; i < 10; ++i) {
        needle->angle = ++frame;
        r.Update(p.inputs);
    }
    const size_t before = g_allocations;
    for (auto _ : state) {
        // The angle moves by 0.5 each frame (frame 11 gives 5.5, frame 12 gives 6), so the needle
        // differs every frame.
        needle->angle = ++frame * 0.5;
        r.Update(p.inputs);
    }
    state.counters["allocs_per_frame"] =
        static_cast<double>(g_allocations - before) / static_cast<double>(state.iterations());
}
BENCHMARK(BM_OneNeedleMoving)->Unit(benchmark::kMicrosecond);

// ---- A large panel: 152 instances, the 19 gauges eight times over ------------------------------

// Eight copies of the panel in a 4 x 2 grid; the copies share the gauges' states.
struct LargePanel {
    int width = 0;
    int height = 0;
    std::vector<render::InstanceInput> inputs;
};

LargePanel& TheLarge() {
    // Built once from the small panel; every copy points at the same gauge headers and states.
    static LargePanel large = [] {
        const Panel& p = TheP();
        LargePanel l;
        l.width = p.width * 4;
        l.height = p.height * 2;
        for (int copy = 0; copy < 8; ++copy)
            for (render::InstanceInput in : p.inputs) {
                // Copy 5 sits in column 1, row 1: x grows by 1520 and y by 1150, in a panel of
                // 6080 x 2300.
                in.placement.x += (copy % 4) * p.width;
                in.placement.y += (copy / 4) * p.height;
                l.inputs.push_back(in);
            }
        return l;
    }();
    return large;
}

// Turns every needle a little, as the climb does (6 to 10 lists of a panel change per update),
// and leaves everything else still.
void TurnNeedles(Panel& p, int frame) {
    for (auto& g : p.gauges)
        for (host::ElementState& s : g->states)
            if (s.element != nullptr && s.element->kind == kNeedle)
                s.angle = std::fmod(frame * 1.7, 360.0);
}

void BM_LargePanelFullRedraw(benchmark::State& state) {
    LargePanel& l = TheLarge();
    render::WindowRenderer r;
    if (!r.Configure({.width = l.width, .height = l.height}, nullptr)) std::abort();
    // Puts every other part at frame 1 once, so the loop changes needles only.
    Animate(TheP(), 1);
    int frame = 0;
    r.Update(l.inputs);
    for (auto _ : state) {
        TurnNeedles(TheP(), ++frame);
        r.Invalidate();
        benchmark::DoNotOptimize(r.Update(l.inputs));
    }
}
BENCHMARK(BM_LargePanelFullRedraw)->Unit(benchmark::kMicrosecond);

// The changed-only frame: every copy's needles turn, the rest stands.
void BM_LargePanelNeedlesMoving(benchmark::State& state) {
    LargePanel& l = TheLarge();
    render::WindowRenderer r;
    if (!r.Configure({.width = l.width, .height = l.height}, nullptr)) std::abort();
    Animate(TheP(), 1);
    int frame = 0;
    r.Update(l.inputs);
    size_t drawn = 0;
    for (auto _ : state) {
        TurnNeedles(TheP(), ++frame);
        drawn = r.Update(l.inputs);
    }
    state.counters["instances_drawn"] = static_cast<double>(drawn);
    // As in BM_FullPanelRedraw, allocations are counted over one extra untimed frame.
    const size_t before = g_allocations;
    TurnNeedles(TheP(), ++frame);
    r.Update(l.inputs);
    state.counters["allocs_per_frame"] = static_cast<double>(g_allocations - before);
}
BENCHMARK(BM_LargePanelNeedlesMoving)->Unit(benchmark::kMicrosecond);

// Collects the mean real time of each benchmark to print the ratios at the end.
class RatioReporter : public benchmark::ConsoleReporter {
public:
    // Keyed by function name; a later run with the same name replaces an earlier one.
    void ReportRuns(const std::vector<Run>& runs) override {
        // Single runs, or the means of repeated ones (--benchmark_repetitions).
        for (const Run& r : runs)
            if (r.run_type == Run::RT_Iteration || r.aggregate_name == "mean")
                times_[r.run_name.function_name] =
                    r.GetAdjustedCPUTime() /
                    (r.time_unit == benchmark::kMicrosecond ? 1.0 : 1000.0);
        // The console output itself is unchanged.
        ConsoleReporter::ReportRuns(runs);
    }
    void Finalize() override {
        ConsoleReporter::Finalize();
        // If memcpy was filtered out, operator[] yields 0 and no ratios are printed.
        const double base = times_["BM_MemcpyPanelPixels"];
        if (base <= 0) return;
        std::printf("\nPanel %dx%d; CPU times as a ratio to memcpy of its pixels (%.1f us):\n",
                    TheP().width, TheP().height, base);
        // std::map prints the names in alphabetical order; each line is the time over memcpy's, so
        // 45 us against 1.5 us prints 30.00 x.
        for (const auto& [name, t] : times_)
            if (name != "BM_MemcpyPanelPixels" && name.rfind("BM_LargePanel", 0) != 0)
                std::printf("  %-24s %6.2f x\n", name.c_str(), t / base);
        const double full = times_["BM_LargePanelFullRedraw"];
        // Skipped when the full-redraw case did not run.
        if (full > 0)
            std::printf("\nLarge panel (%zu instances): needles moving / full redraw %.2f\n",
                        TheLarge().inputs.size(), times_["BM_LargePanelNeedlesMoving"] / full);
    }

private:
    std::map<std::string, double> times_;  // microseconds
};

}  // namespace

// A hand-written main instead of BENCHMARK_MAIN so that the ratio reporter takes the place of the
// default console one; Initialize takes the usual --benchmark_ flags from argv.
int main(int argc, char** argv) {
    benchmark::Initialize(&argc, argv);
    RatioReporter reporter;
    benchmark::RunSpecifiedBenchmarks(&reporter);
    benchmark::Shutdown();
}
