/*
 * Turns a hard enough floor contact into a short squash of the picture and a burst of dust.
 * OnCollisionEnter2D filters contacts and calls Land, which resets the two ages and sets up the
 * puffs; LateUpdate then advances the ages and derives scale, position and opacity from them. Both
 * ages start huge, so nothing plays before the first landing.
 */
#include "player/LandingFeel.h"

#include <algorithm>
#include <cmath>

#include "engine/core/Time.h"
#include "engine/physics/Collision2D.h"
#include "engine/render/Sprite.h"
#include "engine/render/SpriteRenderer.h"
#include "engine/scene/ComponentRegistry.h"
#include "engine/scene/GameObject.h"

namespace Brambury {

namespace {
// Puffs per side, and how far out (world units per second) they drift.
constexpr int kPuffsPerSide = 2;
constexpr float kPuffSpeed = 0.9f;
// Below this the contact's normal is a wall's or a ceiling's, not a floor's.
constexpr float kFloorNormalY = 0.6f;
}  // namespace

void LandingFeel::Register() {
    engine::ComponentRegistry::Register<LandingFeel>("LandingFeel")
        .RequiredField("picture", &LandingFeel::picture)
        .Field("dust", &LandingFeel::dust)
        .Field("minSpeed", &LandingFeel::minSpeed)
        .Field("squash", &LandingFeel::squash)
        .Field("squashSeconds", &LandingFeel::squashSeconds)
        .Field("dustSeconds", &LandingFeel::dustSeconds);
}

float LandingFeel::squashNow() const {
    if (squashSeconds <= 0 || squashAge_ >= squashSeconds) return 0;
    const float left = 1 - squashAge_ / squashSeconds;
    return squash * strength_ * left * left;
}

void LandingFeel::OnCollisionEnter2D(const engine::Collision2D& collision) {
    if (collision.contacts.empty()) return;
    const engine::Vec2 normal = collision.contacts.front().normal;
    if (normal.y < kFloorNormalY) return;
    const engine::Vec2 v = collision.relativeVelocity;
    // Only the speed along the normal counts: velocity (5, -1) on a flat floor closes at 1, below
    // the default 1.5, so fast sliding is ignored. The absolute value makes the sign convention of
    // the relative velocity irrelevant.
    const float closing = std::fabs(v.x * normal.x + v.y * normal.y);
    if (closing < minSpeed) return;
    const engine::Vec2 at = collision.contacts.front().point;
    // A harder landing squashes more, up to twice the threshold speed.
    Land({at.x, at.y, transform().position().z}, std::min(1.0f, closing / (2 * minSpeed)));
}

void LandingFeel::Land(engine::Vec3 feet, float strength) {
    squashAge_ = 0;
    strength_ = strength;
    if (!dust) return;
    dustAge_ = 0;
    // The puffs are made on the first landing and reused afterwards; a landing during a running
    // burst restarts it from the new feet position.
    while (static_cast<int>(puffs_.size()) < 2 * kPuffsPerSide) {
        engine::GameObject& go = engine::CreateGameObject("dust");
        auto& sprite = go.AddComponent<engine::SpriteRenderer>();
        sprite.sprite = dust;
        sprite.sortingOrder = 4;
        puffs_.emplace_back(&sprite);
    }
    puffStart_.assign(puffs_.size(), feet);
    puffVelocity_.clear();
    for (int i = 0; i < static_cast<int>(puffs_.size()); ++i) {
        // Even indices go left, odd ones right. The first pair gets speed 0.9 and the second 1.35,
        // so the puffs on one side spread apart.
        const float side = i % 2 == 0 ? -1.0f : 1.0f;
        const float speed = kPuffSpeed * (1 + 0.5f * static_cast<float>(i / 2));
        puffVelocity_.push_back({side * speed, 0.25f * speed, 0});
    }
}

void LandingFeel::LateUpdate() {
    const float dt = engine::Time::deltaTime;
    if (squashAge_ < squashSeconds) {
        squashAge_ += dt;
        if (picture) {
            // On top of the scale the animator set this frame.
            const float k = squashNow();
            // The factor multiplies whatever scale it finds and is never undone here, so it relies
            // on the scale being written afresh each frame; otherwise the squashes would compound.
            const engine::Vec3 s = picture->transform().localScale();
            picture->transform().setLocalScale({s.x * (1 + k), s.y * (1 - k), s.z});
        }
    }
    if (puffs_.empty()) return;
    const bool shown = dustAge_ < dustSeconds;
    if (shown) dustAge_ += dt;
    const float t = std::clamp(dustAge_ / dustSeconds, 0.0f, 1.0f);
    for (size_t i = 0; i < puffs_.size(); ++i) {
        engine::SpriteRenderer* puff = puffs_[i].get();
        if (!puff) continue;
        engine::GameObject& go = puff->gameObject();
        // Finished puffs are hidden, not destroyed, and stay ready for the next landing.
        if (!shown || t >= 1) {
            if (go.activeSelf()) go.SetActive(false);
            continue;
        }
        if (!go.activeSelf()) go.SetActive(true);
        // Out fast, then slowing; growing as it thins.
        const float travel = dustSeconds * (1 - (1 - t) * (1 - t)) * 0.5f;
        // The travel factor is that of a speed falling linearly to zero over dustSeconds. At the
        // default 0.45 s it ends at 0.225, so the inner puffs drift about 0.2 units sideways.
        go.transform().setPosition(puffStart_[i] + puffVelocity_[i] * travel);
        const float size = 0.9f + 0.9f * t;
        go.transform().setLocalScale({size, size, 1});
        puff->color = {1, 1, 1, 0.8f * (1 - t)};
    }
}

}  // namespace Brambury
