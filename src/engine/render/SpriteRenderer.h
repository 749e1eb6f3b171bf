#pragma once

#include <cstdint>
#include <memory>

#include "engine/anim/AnimationTarget.h"
#include "engine/core/Math.h"
#include "engine/render/DrawBatcher.h"
#include "engine/render/Drawable.h"
#include "engine/render/WorldPose.h"
#include "engine/scene/ComponentRegistry.h"

namespace engine {

class Sprite;
class Texture2D;

/// How a SpriteRenderer fills its area: the sprite once at its own size, or repeated
/// (one quad per tile, the last row and column cut) across `size`.
enum class SpriteDrawMode { Simple, Tiled };

/// Draws a sprite as a quad facing the camera, at the transform's position, rotation and scale
/// (a negative scale mirrors it). The sprite's pivot stands on the position. An animator's
/// sprite frames swap its picture (see SetAnimatedSprite).
class SpriteRenderer : public Drawable, public AnimationTarget {
public:
    static void Register();

    /// What is drawn; null draws nothing.
    std::shared_ptr<Sprite> sprite;
    /// Multiplies the sprite's pixels; alpha 0 draws nothing.
    Color color = Color::white();
    /// Mirror the drawing across the vertical / horizontal axis through the pivot.
    bool flipX = false, flipY = false;
    /// Simple (once) or tiled (repeated across `size`).
    SpriteDrawMode drawMode = SpriteDrawMode::Simple;
    /// Size of the tiled area in world units before scale; (0, 0) means the sprite's own size.
    /// Simple mode ignores it and draws the sprite at its own size.
    Vec2 size{0, 0};

    /// The size actually drawn, in local units: the sprite's (simple mode), or `size` when set
    /// (tiled mode); zero without a sprite.
    Vec2 drawSize() const;
    /// Number of quads the sprite takes: 1 in simple mode, the tile count in tiled mode.
    int QuadCount() const;
    Bounds bounds() const override;
    bool cullsByBounds() const override { return true; }
    bool PlaceInView(const DrawBatcher& batch, float& depth) override;
    void Draw(DrawBatcher& batch) override;
    /// An animator's sprite frame: the whole texture at `spritePath` ("art/cat/crouch"), with
    /// the pivot and pixels per unit of the sprite it replaces, so the frames of one object
    /// stand on the same point. The current sprite's own path changes nothing; "" draws
    /// nothing; a texture that fails to load keeps the current sprite.
    void SetAnimatedSprite(const std::string& spritePath) override;
    /// An animator's alpha: the colour's alpha (its red, green and blue stay).
    void SetAnimatedAlpha(float alpha) override { color.a = alpha; }

private:
    /// The local rectangle covered, pivot at the origin.
    Rect LocalRect() const;
    Bounds BoundsAt(const WorldPose& pose) const;
    // The pose read by PlaceInView, good for the pass numbered posePass_.
    WorldPose pose_;
    uint64_t posePass_ = 0;
    void AddTile(DrawBatcher& batch, const WorldPose& pose, const Texture2D* texture, Rect local,
                 float uFrac, float vFrac, Color tint);
};

/// "simple" or "tiled".
template <>
struct FieldTraits<SpriteDrawMode> {
    static bool Read(SpriteDrawMode& out, const Json& j, LoadContext& ctx, const std::string& path);
    static void Copy(SpriteDrawMode& dst, const SpriteDrawMode& src, const CloneMap&) { dst = src; }
};

}  // namespace engine
