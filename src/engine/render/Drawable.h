#pragma once

#include <memory>
#include <vector>

#include "engine/core/Math.h"
#include "engine/render/MaterialBake.h"
#include "engine/render/Renderer.h"
#include "engine/scene/Component.h"

namespace engine {

class DrawBatcher;
class Material;
class Texture2D;

/// Base of everything a camera draws (sprites, scrolling quads, lines, text). Cameras draw
/// them back to front: farther from the camera first, then lower sortingOrder first, then in
/// the order they were enabled. A subclass that overrides OnEnable or OnDisable must call
/// these.
class Drawable : public Component {
public:
    /// Among drawables at the same depth, lower draws first (further back).
    int sortingOrder = 0;
    /// The material several renderers may share; null draws with the defaults.
    std::shared_ptr<Material> sharedMaterial;

    /// This renderer's own material: the first call copies the shared one (or a default) and
    /// makes the copy this renderer's shared material, so changes reach this renderer only.
    /// The copy is named "<name> (Instance)".
    Material& material();
    /// True once material() has made this renderer's own copy.
    bool hasOwnMaterial() const { return ownMaterial_; }

    /// How this drawable's quads mix with what is behind them: a material whose shader name
    /// holds "Opaque" copies (much cheaper on a software renderer than blending), any other
    /// blends by alpha.
    BlendMode blendMode() const;

    /// Axis-aligned world bounds of what is drawn.
    virtual Bounds bounds() const = 0;
    /// True when everything Draw adds lies within bounds(), so a camera may skip this drawable
    /// when its bounds are out of view (false: always drawn).
    virtual bool cullsByBounds() const { return false; }
    /// The point whose depth orders this drawable (default: the transform's position).
    virtual Vec3 sortPoint() const;
    /// Readies this drawable for the pass of `batch`: false when it is out of the camera's view
    /// (only when cullsByBounds), else true with the depth of its sortPoint. The default asks
    /// bounds() and sortPoint(); a subclass may read its pose once here for Draw to reuse.
    virtual bool PlaceInView(const DrawBatcher& batch, float& depth);
    /// Adds this drawable's quads to the batch of the camera that draws.
    virtual void Draw(DrawBatcher& batch) = 0;
    /// True for screen overlays (interface canvases): they are drawn once, straight to the output
    /// after every camera and its effects, in sortingOrder (then enable order), with the batch of
    /// the last camera drawn.
    virtual bool drawsAfterCameras() const { return false; }

    void OnEnable() override;
    void OnDisable() override;
    /// Every enabled drawable on an active object, in enable order.
    static const std::vector<Drawable*>& all();

protected:
    /// The texture to draw for `source`: itself, or its copy baked by the material (colour
    /// swap, gradient map; see MaterialBake), or by the drawing camera's replacement material.
    const Texture2D* TextureToDraw(const std::shared_ptr<Texture2D>& source,
                                   const DrawBatcher& batch);

private:
    MaterialBake bake_;
    bool ownMaterial_ = false;
};

}  // namespace engine
