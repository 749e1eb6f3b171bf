#pragma once

#include <cstdint>

#include "engine/core/Math.h"
#include "engine/scene/Component.h"

namespace engine {

class Canvas;
class GameObject;

/// Where an interface element stands: an axis-aligned rectangle in its canvas's units, and
/// the scale its sizes are drawn at there (the product of the local scales below the canvas).
struct UiPlacement {
    Rect rect;
    Vec2 scale{1, 1};
};

/// The layout of an interface element inside its parent's rectangle. The anchors are
/// fractions (0..1) of the parent's rectangle: equal anchors pin a point, different ones
/// stretch. `sizeDelta` is the size added to the anchors' span and `anchoredPosition` the
/// pivot's offset from the anchors' reference point, both in canvas units before scale.
/// The object's Transform adds its local x and y (canvas units, for animations) and its local
/// scale (about the pivot); rotation is ignored. An object under a canvas without a
/// RectTransform passes its parent's rectangle on unchanged.
class RectTransform : public Component {
public:
    static void Register();

    /// The lower-left and upper-right anchors, fractions of the parent's rectangle.
    Vec2 anchorMin{0.5f, 0.5f};
    Vec2 anchorMax{0.5f, 0.5f};
    /// The point of the rectangle that stands on the anchored position, 0..1 across it.
    Vec2 pivot{0.5f, 0.5f};
    /// The pivot's offset from the anchors' reference point, canvas units.
    Vec2 anchoredPosition{0, 0};
    /// Added to the anchors' span to make the size, canvas units (the size when the anchors
    /// meet).
    Vec2 sizeDelta{100, 100};

    /// The rectangle in canvas units and the scale it is drawn at, computed from the parent
    /// chain now, so a change of a field, a transform or the screen shows at once. Only which
    /// canvas and elements make up the chain is kept, until the scene's structure changes
    /// (Engine::structureVersion).
    UiPlacement placement() const;
    /// The rectangle in canvas units.
    Rect canvasRect() const { return placement().rect; }
    /// The rectangle's size in its own units (before scale).
    Vec2 size() const;
    /// Sets both anchors to `min` and `max` (a stretched or pinned layout in one call).
    void SetAnchors(Vec2 min, Vec2 max) {
        anchorMin = min;
        anchorMax = max;
    }

    /// What an object's placement is made from: the canvas on it or the element on it, else
    /// its parent's; both null above any canvas.
    struct Link {
        const Canvas* canvas = nullptr;
        const RectTransform* element = nullptr;
    };
    static Link LinkOf(const GameObject& object);
    /// The placement a link gives.
    static UiPlacement PlacementOf(const Link& link);
    /// The placement of any object: a canvas's own rectangle, an element's rectangle, or
    /// the parent's for an object without a RectTransform (a zero rectangle above a canvas).
    static UiPlacement PlacementOf(const GameObject& object) { return PlacementOf(LinkOf(object)); }

private:
    /// Brings ownCanvas_ and above_ up to the scene's structure.
    void Relink() const;

    mutable const Canvas* ownCanvas_ = nullptr;
    mutable Link above_;             // the parent's link
    mutable uint64_t linkedAt_ = 0;  // the structure version they were found at; 0: never
};

}  // namespace engine
