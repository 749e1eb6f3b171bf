/*
 * Converts points between world, screen and viewport coordinates for a perspective camera, and
 * keeps the list of enabled cameras. OnEnable and OnDisable maintain that list, and main()
 * searches it in order. The conversions read the lens, pose and output size afresh on each call,
 * so changes show at once, while projection() freezes the same numbers for code that projects many
 * points. The viewport methods only scale to or from pixels and leave the rest to the screen
 * methods.
 */
#include "engine/render/Camera.h"

#include <algorithm>
#include <cmath>

#include "engine/render/RenderSystem.h"
#include "engine/render/Renderer.h"
#include "engine/render/Shader.h"
#include "engine/scene/Engine.h"
#include "engine/scene/GameObject.h"

namespace engine {

namespace {
// The pointers are not owned. A camera must leave through OnDisable before it is destroyed, or the
// list would keep a dangling pointer.
std::vector<Camera*>& Live() {
    static std::vector<Camera*> live;
    return live;
}

Vec2 ScreenSize() {
    if (Engine* e = Engine::TryGet())
        if (auto* rs = e->GetSystem<RenderSystem>()) return rs->screenSize();
    return RenderSystem::kDefaultScreenSize;
}
}  // namespace

void Camera::Register() {
    ComponentRegistry::Register<Camera>("Camera")
        .Field("fieldOfView", &Camera::fieldOfView)
        .Field("nearClipPlane", &Camera::nearClipPlane)
        .Field("farClipPlane", &Camera::farClipPlane)
        .Field("backgroundColor", &Camera::backgroundColor)
        .Field("clear", &Camera::clear)
        .Field("depth", &Camera::depth)
        .Field("cullingMask", &Camera::cullingMask);
}

void Camera::SetReplacementShader(std::shared_ptr<Shader> shader, std::string replacementTag) {
    if (!shader) return;
    replacementShader_ = std::move(shader);
    replacementTag_ = std::move(replacementTag);
}

void Camera::ResetReplacementShader() {
    replacementShader_.reset();
    replacementTag_.clear();
}

void Camera::OnEnable() {
    Live().push_back(this);
}
void Camera::OnDisable() {
    // Removes this camera and keeps the others in their order, on which main() depends.
    std::erase(Live(), this);
}

const std::vector<Camera*>& Camera::allCameras() {
    return Live();
}

Camera* Camera::main() {
    for (Camera* c : Live())
        if (c->CompareTag("MainCamera")) return c;
    return nullptr;
}

int Camera::pixelWidth() const {
    return static_cast<int>(ScreenSize().x);
}
int Camera::pixelHeight() const {
    return static_cast<int>(ScreenSize().y);
}

// Projects the eight corners and compares the rectangle around them with the screen. The answer
// errs towards true: that rectangle can touch the screen where the box itself doesn't.
bool CameraProjection::MayShow(const Bounds& bounds, float nearClip, float farClip) const {
    // A box's picture lies within the pictures of its corners while they are all in front;
    // a corner behind the near plane leaves the box's picture unbounded, so it may show.
    const Vec3 lo = bounds.min(), hi = bounds.max();
    bool anyNear = false, allNear = true, allFar = true;
    float minX = INFINITY, maxX = -INFINITY, minY = INFINITY, maxY = -INFINITY;
    for (int i = 0; i < 8; ++i) {
        // The three bits of i choose low or high on each axis: i = 5 (binary 101) gives hi.x,
        // lo.y, hi.z.
        const Vec3 corner{i & 1 ? hi.x : lo.x, i & 2 ? hi.y : lo.y, i & 4 ? hi.z : lo.z};
        const Vec3 s = WorldToScreenPoint(corner);
        // s.z is the true signed depth, so a corner behind the camera is negative and counts as
        // near.
        const bool near = s.z < nearClip;
        anyNear = anyNear || near;
        allNear = allNear && near;
        allFar = allFar && s.z > farClip;
        minX = std::min(minX, s.x);
        maxX = std::max(maxX, s.x);
        minY = std::min(minY, s.y);
        maxY = std::max(maxY, s.y);
    }
    if (allNear || allFar) return false;
    // Must come before the rectangle test, since corners behind the camera project mirrored and
    // their x and y mean nothing here.
    if (anyNear) return true;
    // A pixel's slack, as a quad touching the edge is still drawn.
    constexpr float kSlack = 1;
    // On a screen 1280 wide, a box ending at x = -0.5 is kept and one ending at -2 is dropped.
    return maxX >= -kSlack && minX <= screenSize.x + kSlack && maxY >= -kSlack &&
           minY <= screenSize.y + kSlack;
}

// Not normalised: the view vector has depth 1, so multiplying the result by a depth gives the
// offset from the camera to that depth.
Vec3 CameraProjection::RayDirection(Vec2 screen) const {
    const Vec3 view{(screen.x - screenSize.x * 0.5f) / focalPixels,
                    (screen.y - screenSize.y * 0.5f) / focalPixels, 1};
    return rotated ? inverseRotation.inverse() * view : view;
}

float Camera::FocalPixels() const {
    // The clamp keeps the tangent away from 0 at 0 degrees and from its jump at 180. At 60 degrees
    // and 720 pixels high the result is 360 / tan(30°), about 623.5.
    const float fov = Mathf::Clamp(fieldOfView, 1e-3f, 179.9f);
    return ScreenSize().y * 0.5f / std::tan(fov * 0.5f * kDeg2Rad);
}

CameraProjection Camera::projection() const {
    const Quat r = transform().rotation();
    // Filled by position, so the order must match the members of CameraProjection.
    return {transform().position(), r.inverse(), FocalPixels(), ScreenSize(),
            !(r == Quat::identity())};
}

Vec3 Camera::WorldToScreenPoint(Vec3 world) const {
    // A point on the camera's plane has no image; it stays finite and far off screen.
    return projection().WorldToScreenPoint(world);
}

Vec3 Camera::ScreenToWorldPoint(Vec3 screen) const {
    const Vec2 size = ScreenSize();
    const float f = FocalPixels();
    // Undoes the projection: the offset from the centre grows with depth. At 1280 × 720 and 60
    // degrees, pixel (1280, 360) at depth 10 is 640 / 623.5 * 10, about 10.26 units to the right.
    // Depth 0 gives the camera's own position for any pixel.
    const Vec3 view{(screen.x - size.x * 0.5f) / f * screen.z,
                    (screen.y - size.y * 0.5f) / f * screen.z, screen.z};
    return transform().position() + transform().rotation() * view;
}

Ray Camera::ScreenPointToRay(Vec3 screen) const {
    // Built in the camera's frame: subtracting two nearby world points would lose precision.
    const Vec2 size = ScreenSize();
    const float f = FocalPixels();
    const Vec3 view{(screen.x - size.x * 0.5f) / f, (screen.y - size.y * 0.5f) / f, 1};
    // Only the direction is normalised. The origin uses the view vector with depth 1, so it lies
    // on the near plane and not at that distance along the ray.
    const Vec3 direction = (transform().rotation() * view).normalized();
    return Ray{transform().position() + transform().rotation() * (view * nearClipPlane), direction};
}

Vec3 Camera::WorldToViewportPoint(Vec3 world) const {
    const Vec3 s = WorldToScreenPoint(world);
    const Vec2 size = ScreenSize();
    return {s.x / size.x, s.y / size.y, s.z};
}

Vec3 Camera::ViewportToWorldPoint(Vec3 viewport) const {
    const Vec2 size = ScreenSize();
    return ScreenToWorldPoint(Vec3{viewport.x * size.x, viewport.y * size.y, viewport.z});
}

Ray Camera::ViewportPointToRay(Vec3 viewport) const {
    const Vec2 size = ScreenSize();
    // The depth is 0 because ScreenPointToRay doesn't read it.
    return ScreenPointToRay(Vec3{viewport.x * size.x, viewport.y * size.y, 0});
}

}  // namespace engine
