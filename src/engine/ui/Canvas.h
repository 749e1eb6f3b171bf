#pragma once

#include <cstdint>
#include <vector>

#include "engine/core/Math.h"
#include "engine/render/Drawable.h"
#include "engine/scene/ComponentRegistry.h"

namespace engine {

class Graphic;
class Camera;

/// Where a canvas is drawn.
enum class CanvasRenderMode {
    /// Over the world, after every camera, scaled from the reference resolution.
    ScreenSpaceOverlay,
    /// In the world, placed by the canvas object's transform: one canvas unit is one local
    /// unit of that transform (a scale of 0.01 makes a 1280-unit canvas 12.8 world units wide).
    /// Cameras draw it in depth order with the sprites.
    WorldSpace,
};

/// The root of an interface: the graphics below it (down to the next canvas) are drawn in
/// hierarchy order, later ones on top. Canvas units: a screen-space canvas spans the output
/// from (0, 0) at the bottom-left, y up, in reference pixels (the output divided by
/// scaleFactor()); a world-space canvas is the rectangle of its RectTransform (sizeDelta and
/// pivot; anchors are ignored) or, without one, referenceResolution centred on the object.
/// Screen-space canvases draw above world-space ones; among screen-space canvases a higher
/// sortingOrder draws on top. Disabling the canvas hides its graphics and makes them unhittable.
class Canvas : public Drawable {
public:
    static void Register();

    /// Over the screen or in the world; change it before the first frame draws.
    CanvasRenderMode renderMode = CanvasRenderMode::ScreenSpaceOverlay;
    /// The screen size the layout is made for, in pixels (screen space only).
    Vec2 referenceResolution{1280, 720};
    /// 0 scales with the output width, 1 with its height, between blends them (as a
    /// logarithmic average), screen space only.
    float matchWidthOrHeight = 0.5f;

    /// Output pixels per canvas unit (screen space); 1 for world space.
    float scaleFactor() const;
    /// The canvas's own rectangle in canvas units.
    Rect rect() const;
    /// A canvas point as screen pixels (y up); world space projects it through
    /// Camera::main() (false when there is none or the point is behind it).
    bool CanvasToScreen(Vec2 canvasPoint, Vec2& screen) const;
    /// A canvas point in world space (world space canvases; screen space returns it as is).
    Vec3 CanvasToWorld(Vec2 canvasPoint) const;
    /// Where a screen pixel (y up) meets the canvas, in canvas units; for world space the ray
    /// of Camera::main() meets the canvas plane `distance` units along it. False when it
    /// does not meet it.
    bool ScreenToCanvas(Vec2 screen, Vec2& canvasPoint, float* distance = nullptr) const;
    /// The enabled graphics this canvas draws, on active objects, in drawing order. Kept until
    /// the scene's structure changes (Engine::structureVersion), so asking is cheap; the list
    /// is good until then.
    const std::vector<Graphic*>& graphics() const;

    /// Every enabled canvas on an active object, in enable order.
    static const std::vector<Canvas*>& all();

    /// Joins and leaves the list of canvases (and the drawables').
    void OnEnable() override;
    void OnDisable() override;
    /// The output size in pixels (the render system's, or its default without one).
    static Vec2 ScreenSize();

    Bounds bounds() const override;
    /// Screen-space canvases draw once after every camera (the render system's overlay pass).
    bool drawsAfterCameras() const override;
    void Draw(DrawBatcher& batch) override;

private:
    float WorldPixelsPerUnit(const DrawBatcher& batch) const;

    /// What scaleFactor() was last worked out from (it is asked for every element placed).
    struct ScaleInputs {
        bool valid = false;
        Vec2 screen, reference;
        float match = 0;
        float factor = 1;
    };
    mutable ScaleInputs scale_;
    mutable std::vector<Graphic*> graphics_;
    mutable uint64_t graphicsVersion_ = 0;  // the structure version graphics_ was made at
};

/// "screenSpaceOverlay" or "worldSpace".
template <>
struct FieldTraits<CanvasRenderMode> {
    static bool Read(CanvasRenderMode& out, const Json& j, LoadContext& ctx,
                     const std::string& path);
    static void Copy(CanvasRenderMode& dst, const CanvasRenderMode& src, const CloneMap&) {
        dst = src;
    }
};

}  // namespace engine
