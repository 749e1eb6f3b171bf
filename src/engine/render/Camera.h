#pragma once

#include <memory>
#include <string>
#include <vector>

#include "engine/core/Math.h"
#include "engine/render/Ray.h"
#include "engine/scene/Component.h"
#include "engine/scene/Layers.h"

namespace engine {

/// A perspective camera. It stands at its transform's position (usually at negative z) and looks
/// along its transform's forward, +z unless rotated, with +y up. Screen coordinates are output
/// pixels with (0, 0) at the bottom-left and y up (Input::mousePosition uses the same); a
/// screen point's z is the depth in world units along the camera's forward.
class Material;
class Shader;

/// A camera's pose and lens frozen for one frame of drawing, so projecting many points costs
/// a rotation and a division each.
struct CameraProjection {
    /// The camera's world position and the inverse of its world rotation.
    Vec3 position;
    Quat inverseRotation;
    /// Pixels per world unit at depth 1.
    float focalPixels = 1;
    /// Output pixels.
    Vec2 screenSize;
    /// False for the usual camera that looks straight along +z (saves a rotation a point).
    bool rotated = true;
    /// Screen pixels (x, y, y up) and depth (z) of a world point, as Camera::WorldToScreenPoint.
    Vec3 WorldToScreenPoint(Vec3 world) const {
        const Vec3 d = world - position;
        const Vec3 v = rotated ? inverseRotation * d : d;
        const float z = std::fabs(v.z) < 1e-6f ? 1e-6f : v.z;
        return {screenSize.x * 0.5f + v.x / z * focalPixels,
                screenSize.y * 0.5f + v.y / z * focalPixels, v.z};
    }
    /// False when no part of `bounds` can be on screen between the near and far planes (wholly
    /// behind, beyond or beside the view); true when some part may be.
    bool MayShow(const Bounds& bounds, float nearClip, float farClip) const;
    /// The world direction through screen pixel (x, y up), one world unit deep along forward.
    Vec3 RayDirection(Vec2 screen) const;
};

class Camera : public Component {
public:
    static void Register();

    /// Vertical field of view in degrees (0 < fov < 180).
    float fieldOfView = 60;
    /// Nothing nearer than this (world units along forward) is drawn.
    float nearClipPlane = 0.3f;
    /// Nothing farther than this is drawn.
    float farClipPlane = 1000;
    /// Filled in before the camera draws, when `clear` is set.
    Color backgroundColor{0.19f, 0.3f, 0.47f, 1};
    /// Clear the frame with backgroundColor before drawing (off: draw over what is there).
    bool clear = true;
    /// Cameras draw in increasing depth order (then scene order).
    float depth = 0;
    /// When set, everything this camera draws goes through this material instead of each
    /// renderer's own (a "Silhouette" shader draws shapes in its "_Color"; see MaterialBake).
    std::shared_ptr<Material> replacementMaterial;
    /// The layers whose objects this camera draws (every layer by default). Screen overlays
    /// are drawn whatever their layer.
    LayerMask cullingMask;

    /// From now on every object is drawn with the pass `shader` gives for it (see
    /// Shader::ReplacementFor: an empty `replacementTag` replaces every object's shader; a tag
    /// such as "RenderType" picks per object, and objects without a match are not drawn).
    /// A null shader changes nothing.
    void SetReplacementShader(std::shared_ptr<Shader> shader, std::string replacementTag);
    /// Back to each object's own shader.
    void ResetReplacementShader();
    /// The replacement set by SetReplacementShader (null: none).
    const Shader* replacementShader() const { return replacementShader_.get(); }
    const std::string& replacementTag() const { return replacementTag_; }

    /// Output pixels wide and high (the renderer's output; 1280 × 720 with no renderer).
    int pixelWidth() const;
    int pixelHeight() const;

    /// Screen pixels (x, y) and depth z of a world point.
    Vec3 WorldToScreenPoint(Vec3 world) const;
    /// The world point at screen pixel (x, y) and depth `screen.z` along forward.
    Vec3 ScreenToWorldPoint(Vec3 screen) const;
    /// Same, with the depth given apart.
    Vec3 ScreenToWorldPoint(Vec2 screen, float depth) const {
        return ScreenToWorldPoint(Vec3{screen, depth});
    }
    /// Viewport coordinates: (0, 0) at the bottom-left of the output, (1, 1) at the top-right;
    /// z is the depth as for screen points.
    Vec3 WorldToViewportPoint(Vec3 world) const;
    Vec3 ViewportToWorldPoint(Vec3 viewport) const;
    /// The ray from the near plane through a viewport point.
    Ray ViewportPointToRay(Vec3 viewport) const;
    /// The ray from the near plane through a screen pixel.
    Ray ScreenPointToRay(Vec3 screen) const;
    /// This camera's pose and lens as they are now.
    CameraProjection projection() const;

    /// The first enabled camera on an active object tagged "MainCamera", in enable order;
    /// null when there is none.
    static Camera* main();
    /// Every enabled camera on an active object, in enable order.
    static const std::vector<Camera*>& allCameras();

    /// Cameras join allCameras() while enabled on an active object.
    void OnEnable() override;
    void OnDisable() override;

private:
    float FocalPixels() const;
    std::shared_ptr<Shader> replacementShader_;
    std::string replacementTag_;
};

}  // namespace engine
