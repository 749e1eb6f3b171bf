#pragma once

#include <cstdint>
#include <vector>

#include "engine/anim/AnimationTarget.h"
#include "engine/core/Math.h"
#include "engine/scene/Component.h"
#include "engine/ui/RectTransform.h"

namespace engine {

class Canvas;
class CanvasGroup;
class ScrollRect;
class Texture2D;

/// One axis-aligned textured rectangle in canvas units, as a graphic hands it to its canvas.
/// Texture coordinates are SDL's (v down from the top row); a null texture is flat colour.
struct UiQuad {
    /// Null draws flat colour.
    const Texture2D* texture = nullptr;
    /// Canvas units, y up.
    Rect rect;
    /// Texture coordinates of the rectangle's edges.
    float uLeft = 0, uRight = 1, vBottom = 1, vTop = 0;
    Color color = Color::white();
};

/// Base of what a canvas draws (Image, Text). The canvas that draws it is the nearest Canvas
/// among the object and its ancestors; a graphic without one, or whose canvas is disabled,
/// is neither drawn nor hit. Graphics draw in hierarchy order: later ones cover earlier ones,
/// and the topmost raycast target under the pointer receives it.
class Graphic : public Component, public AnimationTarget {
public:
    /// Multiplies what is drawn; alpha 0 draws nothing (it is still hit when raycastTarget).
    Color color = Color::white();
    /// Whether the pointer can hit it (and so block what is under it).
    bool raycastTarget = true;
    /// A further multiplier set by the selectable that targets this graphic (pressed and
    /// disabled looks); not read from files.
    Color tint = Color::white();

    /// The colour drawn: color times tint, its alpha times the canvas groups' above.
    Color drawnColor() const;
    /// The canvas that draws this graphic (nearest in the parents), or null.
    Canvas* canvas() const;
    /// The rectangle in canvas units and its scale.
    UiPlacement placement() const;
    /// The canvas groups above let the pointer hit it (CanvasGroup::BlocksRaycasts).
    bool blocksRaycasts() const;
    /// True when `canvasPoint` (canvas units) is inside the rectangle and its clip.
    bool Contains(Vec2 canvasPoint) const;
    /// The rectangle this graphic is cut to (a scroll view's viewport); false when none.
    bool ClipRect(Rect& clip) const;

    /// Adds the quads to draw, in canvas units. `pixelsPerUnit` is how many output pixels a
    /// canvas unit covers (for sharp text).
    virtual void Populate(std::vector<UiQuad>& out, float pixelsPerUnit) = 0;

    void SetAnimatedColor(Color c) override;
    /// Sets the colour's alpha, unless a canvas group on this object takes the curve.
    void SetAnimatedAlpha(float alpha) override;

private:
    /// A parent that a scroll view may cut to, with the scroll views on it and on its parent.
    struct ClipStep {
        const GameObject* above = nullptr;
        const ScrollRect* own = nullptr;
        const ScrollRect* outer = nullptr;
        bool canvas = false;  // the walk ends at this parent
    };
    /// Brings what is kept of the parents up to the scene's structure: where the placement
    /// comes from, the canvas groups and the scroll views above. Asked every frame by drawing
    /// and hit tests, and found by walking the parents only when the structure changed
    /// (Engine::structureVersion); the values themselves are read anew every time.
    void Relink() const;

    mutable uint64_t linkedAt_ = 0;  // 0: never
    mutable RectTransform::Link link_;
    mutable std::vector<const CanvasGroup*> groups_;
    mutable std::vector<ClipStep> clipSteps_;
};

/// Intersects `quad` with `clip`, narrowing its texture coordinates to match; false when
/// nothing is left.
bool ClipQuad(UiQuad& quad, const Rect& clip);

}  // namespace engine
