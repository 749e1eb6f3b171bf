#pragma once

#include <cstdint>
#include <utility>
#include <vector>

namespace engine {

/// 32-bit pixels in memory, 0xAARRGGBB each; `pitch` in pixels.
struct PixelSpan {
    uint32_t* pixels = nullptr;
    int width = 0, height = 0, pitch = 0;
};

/// Adds a picture stretched over a rectangle into pixels, as SDL's software renderer does for
/// an additive copy of a render target (nearest texels, tinted, weighed by alpha, added),
/// touching only what the picture lights: a glow picture is black over most of the screen.
class SoftAdd {
public:
    /// Adds `from` (`fromW` × `fromH` texels, `fromPitch` pixels a row) stretched over the
    /// rectangle `dstX`, `dstY`, `dstW` × `dstH` into `into`, clipped to it. Each colour is
    /// first multiplied by `mod` (0xAARRGGBB, as SDL's colour and alpha mods) and by its alpha;
    /// the alpha of `into` is kept.
    void Add(const uint32_t* from, int fromW, int fromH, int fromPitch, PixelSpan into, int dstX,
             int dstY, int dstW, int dstH, uint32_t mod);

private:
    // The texel each stretched pixel takes along one axis.
    static void Sample(int src, int dst, std::vector<int>& index);
    std::vector<int> cols_, rows_;
    std::vector<int> firstX_;
    std::vector<uint32_t> rowAdds_;
    std::vector<std::pair<int, int>> spans_;
};

}  // namespace engine
