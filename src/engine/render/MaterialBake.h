#pragma once

#include <cstdint>
#include <memory>
#include <vector>

namespace engine {

class Material;
class Texture2D;

/// SDL2 has no shaders, so the recolouring materials are applied on the CPU: the texture is
/// baked once into a recoloured copy, and baked again only when the source texture, the table or
/// map, or the material changes (Apply and property changes bump their versions).
///  - Colour swap (a "_SwapTex" texture, usually 256 × 1): a pixel's red value r (0..255) picks
///    column r · (width − 1) / 255 of the table's bottom row; the table colour replaces the pixel's
///    colour by its alpha (rgb = lerp(rgb, swap.rgb, swap.a)); the pixel keeps its alpha.
///  - Gradient map (a "_GradientMap" texture, a horizontal gradient): a pixel's luminance
///    (0.299 r + 0.587 g + 0.114 b) picks a column of the map's middle row; the map's colour
///    becomes the pixel's, its alpha multiplies the pixel's.
///  - Silhouette (a shader named "Silhouette...", a camera's replacement): every pixel
///    becomes white with its own alpha, so the vertex colour alone decides the colour.
/// A material with none of these draws the source texture itself. The last few bakes are kept,
/// so an animation that swaps its sprite back and forth bakes each frame once; a bake is shared
/// by every drawable that asks for the same picture under the same table or map while one of them
/// still holds it, so a room of one sofa's colour holds one copy, not one per sofa.
class MaterialBake {
public:
    /// What to draw for `source` under `material` (null material: the source).
    const Texture2D* Resolve(const std::shared_ptr<Texture2D>& source, const Material* material);

    /// The recoloured copies (of the applied pixels), as described above.
    static std::shared_ptr<Texture2D> ColorSwap(const Texture2D& source, const Texture2D& table);
    static std::shared_ptr<Texture2D> GradientMap(const Texture2D& source, const Texture2D& map);
    static std::shared_ptr<Texture2D> Silhouette(const Texture2D& source);

private:
    enum class Kind { None, Swap, Gradient, Silhouette };
    static constexpr size_t kKept = 4;
    struct Baked {
        std::shared_ptr<Texture2D> texture;
        Kind kind = Kind::None;
        uint64_t sourceId = 0, mapId = 0, materialVersion = 0;
        const Material* material = nullptr;
        uint32_t sourceVersion = 0, mapVersion = 0;
    };
    std::vector<Baked> baked_;  // most recently used last

    /// The bake of `source` of this kind, shared with every other drawable that holds it.
    static std::shared_ptr<Texture2D> Shared(Kind kind, const Texture2D& source,
                                             const Texture2D* map);
};

}  // namespace engine
