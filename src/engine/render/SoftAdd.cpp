#include "engine/render/SoftAdd.h"

#include <algorithm>
#include <cstddef>
#include <limits>

#if defined(__SSE2__)
#include <emmintrin.h>
#endif

namespace engine {

namespace {
// What a texel adds at full alpha and no tint: its colour.
uint32_t Adds(uint32_t p) {
    if ((p >> 24) == 255) return p & 0x00FFFFFFu;
    const int alpha = static_cast<int>(p >> 24);
    const auto weigh = [&](int shift) {
        return static_cast<uint32_t>(static_cast<int>((p >> shift) & 0xFF) * alpha / 255) << shift;
    };
    return weigh(16) | weigh(8) | weigh(0);
}

uint32_t Adds(uint32_t p, int modA, int modR, int modG, int modB) {
    if ((p & 0x00FFFFFFu) == 0) return 0;
    const int alpha = static_cast<int>(p >> 24) * modA / 255;
    int r = static_cast<int>((p >> 16) & 0xFF) * modR / 255;
    int g = static_cast<int>((p >> 8) & 0xFF) * modG / 255;
    int b = static_cast<int>(p & 0xFF) * modB / 255;
    if (alpha < 255) {
        r = r * alpha / 255;
        g = g * alpha / 255;
        b = b * alpha / 255;
    }
    return static_cast<uint32_t>(r << 16 | g << 8 | b);
}

// Byte by byte, each sum held at 255.
uint32_t SaturatedAdd(uint32_t a, uint32_t b) {
    const uint32_t low = (a & 0x7F7F7F7Fu) + (b & 0x7F7F7F7Fu);
    const uint32_t sum = low ^ ((a ^ b) & 0x80808080u);
    const uint32_t carried = ((a & b) | ((a | b) & ~sum)) & 0x80808080u;
    return sum | (carried >> 7) * 0xFFu;
}
constexpr int kStretched = std::numeric_limits<int>::min();

// out[x] += adds[col[x]] for begin <= x < end; `shift` is not kStretched where the texels are
// not stretched (col[x] == x - shift).
void AddSpan(uint32_t* out, const uint32_t* adds, const int* col, int begin, int end, int shift) {
    int x = begin;
#if defined(__SSE2__)
    if (shift != kStretched) {
        const uint32_t* a = adds - shift;
        for (; x + 4 <= end; x += 4) {
            const __m128i d = _mm_loadu_si128(reinterpret_cast<const __m128i*>(out + x));
            const __m128i v = _mm_loadu_si128(reinterpret_cast<const __m128i*>(a + x));
            _mm_storeu_si128(reinterpret_cast<__m128i*>(out + x), _mm_adds_epu8(d, v));
        }
    } else {
        for (; x + 4 <= end; x += 4) {
            const __m128i d = _mm_loadu_si128(reinterpret_cast<const __m128i*>(out + x));
            const __m128i v = _mm_set_epi32(
                static_cast<int>(adds[col[x + 3]]), static_cast<int>(adds[col[x + 2]]),
                static_cast<int>(adds[col[x + 1]]), static_cast<int>(adds[col[x]]));
            _mm_storeu_si128(reinterpret_cast<__m128i*>(out + x), _mm_adds_epu8(d, v));
        }
    }
#else
    (void)shift;
#endif
    for (; x < end; ++x)
        out[x] = SaturatedAdd(out[x], adds[col[x]]);
}
}  // namespace

void SoftAdd::Sample(int src, int dst, std::vector<int>& index) {
    // SDL's nearest stretch: stretched pixel i takes the texel under its centre, the step in
    // 16.16 texels.
    const int64_t step = (static_cast<int64_t>(src) << 16) / dst;
    index.resize(static_cast<size_t>(dst));
    for (int i = 0; i < dst; ++i)
        index[static_cast<size_t>(i)] =
            std::min(src - 1, static_cast<int>((step / 2 + static_cast<int64_t>(i) * step) >> 16));
}

void SoftAdd::Add(const uint32_t* from, int fromW, int fromH, int fromPitch, PixelSpan into,
                  int dstX, int dstY, int dstW, int dstH, uint32_t mod) {
    if (!from || !into.pixels || fromW <= 0 || fromH <= 0 || dstW <= 0 || dstH <= 0) return;
    const int x0 = std::max(dstX, 0), x1 = std::min(dstX + dstW, into.width);
    const int y0 = std::max(dstY, 0), y1 = std::min(dstY + dstH, into.height);
    const int modA = static_cast<int>(mod >> 24), modR = static_cast<int>((mod >> 16) & 0xFF);
    const int modG = static_cast<int>((mod >> 8) & 0xFF), modB = static_cast<int>(mod & 0xFF);
    if (x0 >= x1 || y0 >= y1 || (mod & 0x00FFFFFFu) == 0) return;
    Sample(fromW, dstW, cols_);
    Sample(fromH, dstH, rows_);
    // firstX_[j]: the first stretched column (from the rectangle's left) taking texel j or one
    // after it; the columns take texels in order.
    firstX_.assign(static_cast<size_t>(fromW) + 1, dstW);
    for (int i = dstW - 1; i >= 0; --i)
        firstX_[static_cast<size_t>(cols_[static_cast<size_t>(i)])] = i;
    for (int j = fromW - 1; j >= 0; --j)
        firstX_[static_cast<size_t>(j)] =
            std::min(firstX_[static_cast<size_t>(j)], firstX_[static_cast<size_t>(j) + 1]);

    // Each texel of the texel row at hand as what it adds (SDL's additive blit: tinted, then
    // weighed by its alpha; nothing to the alpha), and the spans of those that add anything,
    // as stretched columns [begin, end).
    const bool plain = modA == 255 && modR == 255 && modG == 255 && modB == 255;
    rowAdds_.resize(static_cast<size_t>(fromW));
    int row = -1;
    for (int y = y0; y < y1; ++y) {
        const int ty = rows_[static_cast<size_t>(y - dstY)];
        if (ty != row) {
            row = ty;
            const uint32_t* s = from + static_cast<std::ptrdiff_t>(ty) * fromPitch;
            for (int j = 0; j < fromW; ++j)
                rowAdds_[static_cast<size_t>(j)] =
                    plain ? Adds(s[j]) : Adds(s[j], modA, modR, modG, modB);
            spans_.clear();
            for (int a = 0; a < fromW;) {
                if (!rowAdds_[static_cast<size_t>(a)]) {
                    ++a;
                    continue;
                }
                int b = a + 1;
                while (b < fromW && rowAdds_[static_cast<size_t>(b)])
                    ++b;
                const int begin = std::max(dstX + firstX_[static_cast<size_t>(a)], x0);
                const int end = std::min(dstX + firstX_[static_cast<size_t>(b)], x1);
                if (begin < end) spans_.push_back({begin, end});
                a = b;
            }
        }
        uint32_t* out = into.pixels + static_cast<std::ptrdiff_t>(y) * into.pitch;
        const int* col = cols_.data() - dstX;
        const uint32_t* adds = rowAdds_.data();
        for (const auto& [begin, end] : spans_)
            AddSpan(out, adds, col, begin, end, dstW == fromW ? dstX : kStretched);
    }
}

}  // namespace engine
