#pragma once

#include <memory>
#include <string>

#include "engine/core/Math.h"
#include "engine/scene/ComponentRegistry.h"

namespace engine {

class Texture2D;

/// A region of a texture drawn as a quad: the rectangle in texture pixels ((0, 0) at the
/// texture's bottom-left), how many of those pixels make one world unit, and the pivot (the
/// point the object's position stands on, 0..1 across the rectangle; (0.5, 0.5) is the
/// centre). Sprites are immutable shared assets.
class Sprite {
public:
    /// Null when `texture` is null. A rect outside the texture is clamped into it; a
    /// pixelsPerUnit of 0 or less becomes 100.
    static std::shared_ptr<Sprite> Create(std::shared_ptr<Texture2D> texture, Rect rect,
                                          Vec2 pivot = {0.5f, 0.5f}, float pixelsPerUnit = 100.0f);
    /// The whole texture at a resource path (Texture2D::Load), centred, 100 pixels a unit.
    static std::shared_ptr<Sprite> Load(const std::string& resourcePath,
                                        std::string* error = nullptr);

    /// The texture the rect is cut from.
    const std::shared_ptr<Texture2D>& texture() const { return texture_; }
    /// In texture pixels, y up from the bottom.
    Rect rect() const { return rect_; }
    /// 0..1 across the rect.
    Vec2 pivot() const { return pivot_; }
    /// Texture pixels per world unit.
    float pixelsPerUnit() const { return pixelsPerUnit_; }
    /// Size in world units at scale 1.
    Vec2 size() const { return {rect_.width / pixelsPerUnit_, rect_.height / pixelsPerUnit_}; }
    /// The texture coordinates of the rect's corners, SDL's way (v down from the top row):
    /// left, right, bottom and top edges.
    float uLeft() const;
    float uRight() const;
    float vBottom() const;
    float vTop() const;
    /// The resource path or texture name, for log messages.
    std::string name;

private:
    std::shared_ptr<Texture2D> texture_;
    Rect rect_;
    Vec2 pivot_{0.5f, 0.5f};
    float pixelsPerUnit_ = 100;
};

/// A sprite in a scene file: "art/room/sofa" (the whole texture) or
///   { "texture": "art/room/sofa", "rect": [x, y, w, h], "ppu": 100, "pivot": [0.5, 0] }
/// or null. A missing texture fails the load. Copies share the sprite.
template <>
struct FieldTraits<std::shared_ptr<Sprite>> {
    static bool Read(std::shared_ptr<Sprite>& out, const Json& j, LoadContext& ctx,
                     const std::string& path);
    static void Copy(std::shared_ptr<Sprite>& dst, const std::shared_ptr<Sprite>& src,
                     const CloneMap&) {
        dst = src;
    }
};

}  // namespace engine
