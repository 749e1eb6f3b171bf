/*
 * Turns a press, pull and release on the body into a launch velocity. Update drives the cycle: a
 * press inside the collider's bounds makes Press record the body's world and screen positions,
 * Drag then places the handle and computes ratio each frame, and Release launches from what the
 * last Drag left behind. The handle's position is therefore part of the state: Release reads the
 * pull back from it.
 */
#include "player/DragEvent.h"

#include <cmath>

#include "engine/audio/AudioSource.h"
#include "engine/core/Random.h"
#include "engine/input/Input.h"
#include "engine/physics/Collider2D.h"
#include "engine/physics/Rigidbody2D.h"
#include "engine/render/Camera.h"
#include "engine/render/Material.h"
#include "engine/render/SpriteRenderer.h"
#include "engine/scene/ComponentRegistry.h"
#include "engine/scene/GameObject.h"

namespace Brambury {

namespace {
// The handle follows the pointer at this share of its offset.
constexpr float kHandleFollow = 0.7f;
}  // namespace

void DragEvent::Register() {
    engine::ComponentRegistry::Register<DragEvent>("DragEvent")
        .Field("radius", &DragEvent::radius)
        .Field("forceMultiplier", &DragEvent::forceMultiplier)
        .Field("handle", &DragEvent::handle)
        .Field("jumpAudio", &DragEvent::jumpAudio);
}

void DragEvent::Awake() {
    if (handle) {
        handle->SetActive(false);
        handleRenderer = handle->GetComponent<engine::SpriteRenderer>();
    }
    rigidbody = GetComponent<engine::Rigidbody2D>();
}

void DragEvent::Update() {
    const engine::Vec2 screen = engine::Input::mousePosition().xy();
    // A press falls through to Drag in the same frame, so the handle shows at once.
    if (engine::Input::GetMouseButtonDown(0) && PressedOnSelf(screen)) Press(screen);
    if (!held) return;
    if (engine::Input::GetMouseButton(0))
        Drag(screen);
    else
        Release();
}

bool DragEvent::PressedOnSelf(engine::Vec2 screen) const {
    engine::Camera* camera = engine::Camera::main();
    auto* collider = GetComponent<engine::Collider2D>();
    if (!camera || !collider) return false;
    // The pointer is projected at the body's own depth, so the comparison happens on the body's
    // plane. The test uses the bounding box, so the corners around a round collider count too.
    const float depth = camera->WorldToScreenPoint(transform().position()).z;
    const engine::Vec3 p = camera->ScreenToWorldPoint(screen, depth);
    const engine::Bounds b = collider->bounds();
    return p.x >= b.min().x && p.x <= b.max().x && p.y >= b.min().y && p.y <= b.max().y;
}

void DragEvent::Press(engine::Vec2 screen) {
    held = true;
    initialPosition = transform().position();
    // PressedOnSelf has already found a main camera this frame, so it is not checked again here.
    dist = engine::Camera::main()->WorldToScreenPoint(initialPosition);
    posX = screen.x - dist.x;
    posY = screen.y - dist.y;
    // A release before any drag frame launches nothing (not by a stale handle).
    ratio = 0;
}

void DragEvent::Drag(engine::Vec2 screen) {
    engine::Camera* camera = engine::Camera::main();
    if (!handle || !camera) return;
    handle->SetActive(true);
    // Subtracting the grab offset keeps an off-centre press from counting as a pull: body at pixel
    // 100, pressed at 110, pointer now at 60, gives 50.
    const engine::Vec3 w = camera->ScreenToWorldPoint({screen.x - posX, screen.y - posY, dist.z});
    // With radius 1, a pointer moved 1 unit puts the handle 0.7 units out; from about 1.43 units
    // on it stays at the radius.
    const engine::Vec3 v =
        engine::Vec3::ClampMagnitude((initialPosition - w) * kHandleFollow, radius);
    const engine::Vec3 own = transform().position();
    const engine::Vec3 at{initialPosition.x - v.x, initialPosition.y - v.y, own.z - 1};
    handle->transform().setPosition(at);
    // The handle sits one unit behind, so a handle on the body gives 0.
    ratio = (engine::Vec3::Distance(own, at) - 1) / (radius * 0.5f);
    if (handleRenderer) handleRenderer->material().setColor({1, 1, 1, ratio});
    const engine::Vec2 pull = (own - at).xy();
    const float angle = std::atan2(std::fabs(pull.y), pull.x) * engine::kRad2Deg;  // unsigned
    handle->transform().setRotation(engine::Quat::Euler(0, 0, angle));
}

void DragEvent::Release() {
    held = false;
    if (jumpAudio) {
        jumpAudio->setPitch(static_cast<float>(engine::Random::Range(9, 13)) / 10.0f);
        jumpAudio->Play();
    }
    // Without a handle there is no pull to measure: the sound plays but the velocity is left
    // alone.
    if (!handle) return;
    handle->SetActive(false);
    const engine::Vec2 pull = (transform().position() - handle->transform().position()).xy();
    // The velocity is replaced, not added to. Pull and ratio both grow with the drag, so speed
    // rises faster than the pull's length.
    if (rigidbody) rigidbody->setVelocity(pull * (forceMultiplier * ratio));
}

}  // namespace Brambury
