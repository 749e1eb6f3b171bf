#pragma once

#include <array>
#include <cstddef>
#include <cstdint>
#include <vector>

#include "engine/core/Math.h"
#include "engine/render/Camera.h"
#include "engine/render/Renderer.h"

namespace engine {

class Camera;
class Material;
class RenderTexture;
class Texture2D;
struct WorldPose;

/// Turns world-space quads into screen triangles for one camera: each corner is projected on
/// the CPU, and consecutive quads with the same texture and blending go to the back end as one
/// DrawGeometry call. Quads behind the near plane, past the far plane or wholly off screen are
/// dropped.
class DrawBatcher {
public:
    /// Corners in order bottom-left, bottom-right, top-right, top-left.
    using Corners = std::array<Vec3, 4>;
    /// The two triangles of a quad with those corners, sharing the top-left to bottom-right
    /// diagonal (the split SDL's software renderer turns back into a rectangle copy).
    static constexpr std::array<int, 6> kQuadIndices{3, 2, 1, 3, 1, 0};
    /// Texture coordinates of those corners (SDL's: v down from the top row).
    using Uvs = std::array<Vec2, 4>;

    /// A batch drawing through `renderer` for `camera` (its pose is read once, here).
    DrawBatcher(Renderer& renderer, const Camera& camera);
    ~DrawBatcher() { Flush(); }
    DrawBatcher(const DrawBatcher&) = delete;
    DrawBatcher& operator=(const DrawBatcher&) = delete;

    /// The camera being drawn for.
    const Camera& camera() const { return camera_; }
    /// The camera's pose and lens, as read when this batch was made.
    const CameraProjection& projection() const { return projection_; }
    /// Unique for each batch made in the process: what a drawable read for this pass (see
    /// Drawable::PlaceInView) is good for this batch only.
    uint64_t pass() const { return pass_; }
    /// Output size in pixels.
    Vec2 screenSize() const { return screen_; }

    /// Adds a world-space quad; false when it was dropped. A null texture draws flat colour.
    bool AddWorldQuad(const Texture2D* texture, const Corners& corners, const Uvs& uvs, Color color,
                      BlendMode blend = BlendMode::Alpha);
    /// Adds a quad already in output pixels (y down), one colour per corner.
    bool AddScreenQuad(const Texture2D* texture, const std::array<Vec2, 4>& corners, const Uvs& uvs,
                       const std::array<Color, 4>& colors, BlendMode blend = BlendMode::Alpha);
    /// Output pixels (y down) of a world point, and its depth; false when it is not in front of
    /// the near plane.
    bool Project(Vec3 world, Vec2& pixel, float& depth) const;
    /// The rectangle of the plane z = 0 of `pose`'s local space (local units) that holds every
    /// point of that plane on screen; false when there is none so bounded (the plane seen
    /// edge-on or up to its horizon, or a flat scale), so the caller draws everything.
    bool VisibleLocalRect(const WorldPose& pose, Rect& visible) const;
    /// Sends what is pending to the back end.
    void Flush();
    /// The camera's replacement material (null: each drawable's own). With one, every quad's
    /// colour is multiplied by its "_Color", and a shader whose name holds "Additive" adds.
    const Material* replacementMaterial() const { return replacement_; }
    void setReplacementMaterial(const Material* m);
    /// The render target being drawn into (null: the output): each accepted quad is recorded
    /// as drawn there (RenderTexture::AddDrawn).
    void setTarget(RenderTexture* target) { target_ = target; }
    /// Quads accepted so far.
    size_t quadCount() const { return quads_; }

private:
    Renderer& renderer_;
    const Camera& camera_;
    CameraProjection projection_;
    Vec2 screen_;
    const Texture2D* texture_ = nullptr;
    BlendMode blend_ = BlendMode::Alpha;
    std::vector<RenderVertex> vertices_;
    std::vector<int> indices_;
    size_t quads_ = 0;
    const Material* replacement_ = nullptr;
    Color replacementColor_;
    bool replacementAdds_ = false;
    RenderTexture* target_ = nullptr;
    uint64_t pass_;
};

}  // namespace engine
