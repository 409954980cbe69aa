#include "sampler.h"

#include <algorithm>
#include <cmath>
#include <cstddef>

#if defined(__SSE2__)
#include <emmintrin.h>
#endif

namespace render {

namespace {

// Four 8-bit channels spread over the 16-bit lanes of a 64-bit word, so that one multiply weighs
// all of them: a weight of at most 256 times a channel of at most 255 still fits its lane.
constexpr uint64_t kLanes = 0x00FF00FF00FF00FFull;

inline uint64_t Spread(uint32_t p) {
    return static_cast<uint64_t>(p & 0x00FF00FFu) |
           (static_cast<uint64_t>((p >> 8) & 0x00FF00FFu) << 32);
}
inline uint32_t Pack(uint64_t e) {
    return static_cast<uint32_t>(e & 0x00FF00FFu) |
           (static_cast<uint32_t>((e >> 32) & 0x00FF00FFu) << 8);
}
// a + (b - a) * w / 256, lane by lane, w in 0..256.
inline uint64_t Lerp(uint64_t a, uint64_t b, uint32_t w) {
    return ((a * (256 - w) + b * w) >> 8) & kLanes;
}

// Every channel of p times a / 255, rounded as pixman rounds.
inline uint32_t Scale(uint32_t p, uint32_t a) {
    uint32_t rb = (p & 0x00FF00FFu) * a + 0x00800080u;
    rb = ((rb + ((rb >> 8) & 0x00FF00FFu)) >> 8) & 0x00FF00FFu;
    uint32_t ag = ((p >> 8) & 0x00FF00FFu) * a + 0x00800080u;
    ag = (ag + ((ag >> 8) & 0x00FF00FFu)) & 0xFF00FF00u;
    return rb | ag;
}

#if defined(__SSE2__)
// The same arithmetic as the portable version below, on the 16-bit lanes of one SSE2 register.
inline uint32_t Blend(uint32_t tl, uint32_t tr, uint32_t bl, uint32_t br, uint32_t dx, uint32_t dy,
                      uint32_t coverage, uint32_t dst) {
    const __m128i zero = _mm_setzero_si128();
    const __m128i top =
        _mm_unpacklo_epi8(_mm_set_epi32(0, 0, static_cast<int>(tr), static_cast<int>(tl)), zero);
    const __m128i bottom =
        _mm_unpacklo_epi8(_mm_set_epi32(0, 0, static_cast<int>(br), static_cast<int>(bl)), zero);
    const __m128i wy = _mm_set1_epi16(static_cast<short>(dy)),
                  wy1 = _mm_set1_epi16(static_cast<short>(256 - dy));
    // Products stay below 65536 and the lanes are read as unsigned: the low halves are exact.
    const __m128i column =
        _mm_srli_epi16(_mm_add_epi16(_mm_mullo_epi16(top, wy1), _mm_mullo_epi16(bottom, wy)), 8);
    const __m128i wx = _mm_set_epi16(static_cast<short>(dx), static_cast<short>(dx),
                                     static_cast<short>(dx), static_cast<short>(dx),
                                     static_cast<short>(256 - dx), static_cast<short>(256 - dx),
                                     static_cast<short>(256 - dx), static_cast<short>(256 - dx));
    const __m128i weighted = _mm_mullo_epi16(column, wx);
    __m128i s = _mm_srli_epi16(_mm_add_epi16(weighted, _mm_srli_si128(weighted, 8)), 8);
    const __m128i half = _mm_set1_epi16(0x80);
    auto times = [&](__m128i v, uint32_t a) {  // v * a / 255, rounded as pixman rounds
        const __m128i t =
            _mm_add_epi16(_mm_mullo_epi16(v, _mm_set1_epi16(static_cast<short>(a))), half);
        return _mm_srli_epi16(_mm_add_epi16(t, _mm_srli_epi16(t, 8)), 8);
    };
    if (coverage != 255) s = times(s, coverage);
    const uint32_t alpha = static_cast<uint32_t>(_mm_extract_epi16(s, 3));
    if (alpha != 255)
        s = _mm_add_epi16(
            s,
            times(_mm_unpacklo_epi8(_mm_cvtsi32_si128(static_cast<int>(dst)), zero), 255 - alpha));
    return static_cast<uint32_t>(_mm_cvtsi128_si32(_mm_packus_epi16(s, zero)));
}
#else
inline uint32_t Blend(uint32_t tl, uint32_t tr, uint32_t bl, uint32_t br, uint32_t dx, uint32_t dy,
                      uint32_t coverage, uint32_t dst) {
    uint32_t s = Pack(Lerp(Lerp(Spread(tl), Spread(tr), dx), Lerp(Spread(bl), Spread(br), dx), dy));
    if (coverage != 255) s = Scale(s, coverage);
    const uint32_t alpha = s >> 24;
    return alpha == 255 ? s : s + Scale(dst, 255 - alpha);
}
#endif

// A premultiplied colour over another.
inline uint32_t Over(uint32_t s, uint32_t dst) { return s + Scale(dst, 255 - (s >> 24)); }

constexpr double kMaxFactor = 256.0;

}  // namespace

bool SamplerTakes(const Affine& t) {
    if (!t.Finite()) return false;
    const double det = t.Determinant();
    if (!(std::fabs(det) > 1e-12)) return false;
    const double inverse[4] = {t.yy / det, -t.xy / det, -t.yx / det, t.xx / det};
    for (double v : {t.xx, t.yx, t.xy, t.yy, inverse[0], inverse[1], inverse[2], inverse[3]})
        if (!(std::fabs(v) <= kMaxFactor)) return false;
    return std::fabs(t.x0) < 1e7 && std::fabs(t.y0) < 1e7;
}

namespace {

// Image pixels back to picture texels. An image pixel centre (x + 0.5, y + 0.5) maps to a picture
// position less half a texel, so that the integer part names the top-left of the four texels;
// 16.16 fixed point.
struct Inverse {
    double xx, xy, yx, yy, x0, y0;
    int64_t step_u, step_v;  // one image pixel to the right
};

constexpr double kOne = 65536.0;

Inverse InverseOf(const Affine& t) {
    const double det = t.Determinant();
    Inverse in{.xx = t.yy / det,
               .xy = -t.xy / det,
               .yx = -t.yx / det,
               .yy = t.xx / det,
               .x0 = 0,
               .y0 = 0,
               .step_u = 0,
               .step_v = 0};
    in.x0 = -(in.xx * t.x0 + in.xy * t.y0);
    in.y0 = -(in.yx * t.x0 + in.yy * t.y0);
    in.step_u = std::llround(in.xx * kOne);
    in.step_v = std::llround(in.yx * kOne);
    return in;
}

// The image pixels to visit: the area, within the image, where the picture (grown by the pixel
// that bilinear sampling smears it over) can reach, and within the mask's box.
PixelBox Reach(const PixelsArgb& picture, const Affine& t, const MaskA8* mask, PixelBox area,
               const PixelsArgb& image) {
    const Rect reach = t.MapBounds(picture.width, picture.height);
    int left = std::max({area.x, 0, static_cast<int>(std::floor(reach.x)) - 1});
    int top = std::max({area.y, 0, static_cast<int>(std::floor(reach.y)) - 1});
    int right = std::min(
        {area.x + area.width, image.width, static_cast<int>(std::ceil(reach.x + reach.width)) + 1});
    int bottom = std::min({area.y + area.height, image.height,
                           static_cast<int>(std::ceil(reach.y + reach.height)) + 1});
    if (mask != nullptr) {
        left = std::max(left, mask->x + mask->box_x);
        top = std::max(top, mask->y + mask->box_y);
        right = std::min(right, mask->x + mask->box_x + mask->box_width);
        bottom = std::min(bottom, mask->y + mask->box_y + mask->box_height);
    }
    return {left, top, right - left, bottom - top};
}

// Keeps [from, to] to the x with 0 <= row + x * step < limit, rounded outward by `grow` pixels
// (inward for a negative one).
void Narrow(double& from, double& to, int64_t row, int64_t step, double limit, double grow) {
    if (step == 0) {
        if (!(row >= 0 && row < limit)) to = from - 1;
        return;
    }
    const double a = (0 - static_cast<double>(row)) / static_cast<double>(step);
    const double b = (limit - static_cast<double>(row)) / static_cast<double>(step);
    from = std::max(from, std::ceil(std::min(a, b)) - grow);
    to = std::min(to, std::floor(std::max(a, b)) + grow);
}

const uint32_t* Below(const uint32_t* texel, ptrdiff_t stride) {
    return reinterpret_cast<const uint32_t*>(reinterpret_cast<const uint8_t*>(texel) + stride);
}

// One image row of a picture being drawn. Its start is computed afresh from absolute coordinates,
// so no pixel depends on the area.
class RowSampler {
public:
    // The parts of a row: pixels in [reach_from, reach_to) may touch the picture; those in
    // [inner_from, inner_to) take all four texels from it and need no checks.
    struct Runs {
        int reach_from, reach_to, inner_from, inner_to;
    };

    RowSampler(const PixelsArgb& picture, const Inverse& in, const MaskA8* mask,
               const PixelsArgb& image, int y)
        : texels_(reinterpret_cast<const uint8_t*>(picture.data)),
          stride_(picture.stride),
          width_(picture.width),
          height_(picture.height),
          step_u_(in.step_u),
          step_v_(in.step_v) {
        const double cy = y + 0.5;
        row_u_ = std::llround((in.xx * 0.5 + in.xy * cy + in.x0 - 0.5) * kOne);
        row_v_ = std::llround((in.yx * 0.5 + in.yy * cy + in.y0 - 0.5) * kOne);
        out_ = reinterpret_cast<uint32_t*>(reinterpret_cast<uint8_t*>(image.data) +
                                           static_cast<ptrdiff_t>(y) * image.stride);
        if (mask != nullptr)
            mask_row_ = mask->data + static_cast<ptrdiff_t>(y - mask->y) * mask->stride - mask->x;
    }

    // The runs within [left, right): the solution of two pairs of linear inequalities each, the
    // inner run made exact by testing its ends.
    Runs FindRuns(int left, int right) const {
        const int w = width_, h = height_;
        double from = left, to = right - 1;
        // First the pixels whose sample touches the picture at all (a texel cell from -1 to the
        // last): a turned needle fills a small part of its bounding box. Widened by a pixel each
        // way, since the pixels in between are checked one by one anyway.
        Narrow(from, to, row_u_ + 65536, step_u_,
               static_cast<double>(static_cast<int64_t>(w + 1) << 16), 1);
        Narrow(from, to, row_v_ + 65536, step_v_,
               static_cast<double>(static_cast<int64_t>(h + 1) << 16), 1);
        Runs runs{.reach_from = from <= to ? static_cast<int>(from) : right,
                  .reach_to = from <= to ? static_cast<int>(to) + 1 : right,
                  .inner_from = right,
                  .inner_to = right};
        from = left;
        to = right - 1;
        Narrow(from, to, row_u_, step_u_, static_cast<double>(static_cast<int64_t>(w - 1) << 16),
               -1);
        Narrow(from, to, row_v_, step_v_, static_cast<double>(static_cast<int64_t>(h - 1) << 16),
               -1);
        if (from <= to) {
            int first = static_cast<int>(from), last = static_cast<int>(to);
            while (first <= last && !Inner(first)) ++first;
            while (first <= last && !Inner(last)) --last;
            if (first <= last) runs.inner_from = first, runs.inner_to = std::min(last + 1, right);
        }
        return runs;
    }

    // A pixel on the picture's edge or off it: texels outside the picture are see-through.
    void Edge(int x) {
        const uint32_t coverage = Coverage(x);
        if (coverage == 0) return;
        const int64_t su = row_u_ + x * step_u_, sv = row_v_ + x * step_v_;
        const int64_t tx = su >> 16, ty = sv >> 16;  // floor: arithmetic shift
        const int w = width_, h = height_;
        if (tx < -1 || tx >= w || ty < -1 || ty >= h) return;
        const int x0 = static_cast<int>(tx), y0 = static_cast<int>(ty);
        const bool in_x0 = x0 >= 0, in_x1 = x0 + 1 < w, in_y0 = y0 >= 0, in_y1 = y0 + 1 < h;
        uint32_t tl = 0, tr = 0, bl = 0, br = 0;
        if (in_y0) {
            if (in_x0) tl = TexelRow(y0)[x0];
            if (in_x1) tr = TexelRow(y0)[x0 + 1];
        }
        if (in_y1) {
            if (in_x0) bl = TexelRow(y0 + 1)[x0];
            if (in_x1) br = TexelRow(y0 + 1)[x0 + 1];
        }
        Put(x, tl, tr, bl, br, su, sv, coverage);
    }

    // The inner run of a picture turned or scaled: every pixel steps through the picture.
    void Turned(int from, int to) {
        int64_t su = row_u_ + from * step_u_, sv = row_v_ + from * step_v_;
        for (int x = from; x < to; ++x, su += step_u_, sv += step_v_) {
            const uint32_t coverage = Coverage(x);
            if (coverage == 0) continue;
            const uint32_t* r0 = TexelRow(static_cast<int>(sv >> 16)) + (su >> 16);
            const uint32_t* r1 = Below(r0, stride_);
            Put(x, r0[0], r0[1], r1[0], r1[1], su, sv, coverage);
        }
    }

    // True for a picture moved but not turned nor scaled by a fraction: the inner run reads one
    // texel row with fixed weights.
    bool Shifted() const { return step_v_ == 0 && (step_u_ & 0xFFFF) == 0; }

    // The inner run of a shifted picture. Integer steps from the exact position of the run's
    // first pixel: the same values as computing each pixel's position afresh.
    void Shifted(int from, int to) {
        int64_t su = row_u_ + from * step_u_;
        const int64_t sv = row_v_ + from * step_v_;
        const uint32_t* r0 = TexelRow(static_cast<int>(sv >> 16)) + (su >> 16);
        const ptrdiff_t advance = step_u_ >> 16;
        int x = from;
#if defined(__SSE2__)
        if (advance == 1) x = ShiftedPairs(x, to, r0, su, sv);
#endif
        for (; x < to; ++x, r0 += advance, su += step_u_) {
            const uint32_t coverage = Coverage(x);
            if (coverage == 0) continue;
            const uint32_t* r1 = Below(r0, stride_);
            Put(x, r0[0], r0[1], r1[0], r1[1], su, sv, coverage);
        }
    }

private:
    uint32_t Coverage(int x) const { return mask_row_ != nullptr ? mask_row_[x] : 255u; }

    const uint32_t* TexelRow(int y) const {
        return reinterpret_cast<const uint32_t*>(texels_ + static_cast<ptrdiff_t>(y) * stride_);
    }

    // All four texels of the pixel's sample lie on the picture.
    bool Inner(int x) const {
        const int64_t su = row_u_ + x * step_u_, sv = row_v_ + x * step_v_;
        return su >= 0 && (su >> 16) < width_ - 1 && sv >= 0 && (sv >> 16) < height_ - 1;
    }

    // A sample of four texels at (su, sv) composited onto pixel x.
    void Put(int x, uint32_t tl, uint32_t tr, uint32_t bl, uint32_t br, int64_t su, int64_t sv,
             uint32_t coverage) {
        if (tl == tr && tl == bl && tl == br && coverage == 255) {
            // Inside a flat area (most of a painted panel picture) the weights do not matter:
            // the sample is that colour exactly.
            if (tl >= 0xFF000000u)
                out_[x] = tl;
            else if (tl != 0)
                out_[x] = Over(tl, out_[x]);
            return;
        }
        if ((tl | tr | bl | br) == 0) return;
        const uint32_t dx = static_cast<uint32_t>(su >> 8) & 0xFF,
                       dy = static_cast<uint32_t>(sv >> 8) & 0xFF;
        out_[x] = Blend(tl, tr, bl, br, dx, dy, coverage, out_[x]);
    }

#if defined(__SSE2__)
    // Two pixels at a time with the weights fixed, the same arithmetic as Blend. Returns the
    // first pixel it left to the caller (at most one, at the end of the run).
    int ShiftedPairs(int x, int to, const uint32_t*& r0, int64_t& su, int64_t sv) {
        const ptrdiff_t stride = stride_;
        const uint32_t dx = static_cast<uint32_t>(su >> 8) & 0xFF,
                       dy = static_cast<uint32_t>(sv >> 8) & 0xFF;
        const __m128i zero = _mm_setzero_si128(), half = _mm_set1_epi16(0x80),
                      full = _mm_set1_epi16(255);
        const __m128i wy = _mm_set1_epi16(static_cast<short>(dy)),
                      wy1 = _mm_set1_epi16(static_cast<short>(256 - dy));
        const __m128i wx = _mm_set1_epi16(static_cast<short>(dx)),
                      wx1 = _mm_set1_epi16(static_cast<short>(256 - dx));
        const auto column = [&](const uint32_t* top) {  // two texels of a row with those below
            const __m128i t =
                _mm_unpacklo_epi8(_mm_loadl_epi64(reinterpret_cast<const __m128i*>(top)), zero);
            const __m128i b = _mm_unpacklo_epi8(
                _mm_loadl_epi64(reinterpret_cast<const __m128i*>(Below(top, stride))), zero);
            return _mm_srli_epi16(_mm_add_epi16(_mm_mullo_epi16(t, wy1), _mm_mullo_epi16(b, wy)),
                                  8);
        };
        for (; x + 1 < to; x += 2, r0 += 2, su += 2 * step_u_) {
            if (mask_row_ != nullptr && (mask_row_[x] != 255 || mask_row_[x + 1] != 255)) {
                for (int k = 0; k < 2; ++k) {
                    const uint32_t coverage = mask_row_[x + k];
                    if (coverage == 0) continue;
                    const uint32_t* q0 = r0 + k;
                    const uint32_t* q1 = Below(q0, stride);
                    Put(x + k, q0[0], q0[1], q1[0], q1[1], su + k * step_u_, sv, coverage);
                }
                continue;
            }
            const uint32_t* r1 = Below(r0, stride);
            const uint32_t c = r0[0];
            if (c >= 0xFF000000u && r0[1] == c && r0[2] == c && r1[0] == c && r1[1] == c &&
                r1[2] == c) {
                out_[x] = out_[x + 1] = c;  // an opaque flat area: the weights do not matter
                continue;
            }
            __m128i s = _mm_srli_epi16(_mm_add_epi16(_mm_mullo_epi16(column(r0), wx1),
                                                     _mm_mullo_epi16(column(r0 + 1), wx)),
                                       8);
            __m128i alpha = _mm_shufflehi_epi16(_mm_shufflelo_epi16(s, 0xFF), 0xFF);
            __m128i d = _mm_unpacklo_epi8(
                _mm_loadl_epi64(reinterpret_cast<const __m128i*>(out_ + x)), zero);
            d = _mm_add_epi16(_mm_mullo_epi16(d, _mm_sub_epi16(full, alpha)), half);
            d = _mm_srli_epi16(_mm_add_epi16(d, _mm_srli_epi16(d, 8)), 8);
            s = _mm_add_epi16(s, d);
            _mm_storel_epi64(reinterpret_cast<__m128i*>(out_ + x), _mm_packus_epi16(s, zero));
        }
        return x;
    }
#endif

    const uint8_t* texels_;
    ptrdiff_t stride_;
    int width_, height_;
    int64_t step_u_, step_v_;
    int64_t row_u_ = 0, row_v_ = 0;
    uint32_t* out_ = nullptr;
    const uint8_t* mask_row_ = nullptr;
};

}  // namespace

void DrawBilinear(const PixelsArgb& picture, const Affine& t, const MaskA8* mask, PixelBox area,
                  const PixelsArgb& image) {
    if (picture.data == nullptr || picture.width <= 0 || picture.height <= 0 || !SamplerTakes(t))
        return;
    const PixelBox box = Reach(picture, t, mask, area, image);
    if (box.width <= 0 || box.height <= 0) return;
    const Inverse in = InverseOf(t);
    const int right = box.x + box.width;
    for (int y = box.y; y < box.y + box.height; ++y) {
        RowSampler row(picture, in, mask, image, y);
        const RowSampler::Runs runs = row.FindRuns(box.x, right);
        for (int x = runs.reach_from; x < std::min(runs.inner_from, runs.reach_to); ++x)
            row.Edge(x);
        if (runs.inner_from < runs.inner_to) {
            if (row.Shifted())
                row.Shifted(runs.inner_from, runs.inner_to);
            else
                row.Turned(runs.inner_from, runs.inner_to);
        }
        for (int x = std::max(runs.inner_to, runs.reach_from); x < runs.reach_to; ++x) row.Edge(x);
    }
}

}  // namespace render
