#pragma once

#include <memory>
#include <vector>

#include "engine/core/Math.h"
#include "engine/scene/Component.h"
#include "engine/scene/Object.h"

namespace engine {
class GameObject;
class Sprite;
class SpriteRenderer;
struct Collision2D;
}  // namespace engine

namespace Brambury {

/// How a landing feels, on the cat's body: the picture squashes for a moment (on top of what
/// the animator shows) and puffs of dust go out on both sides of the feet. Only a landing from
/// above, at least minSpeed fast, counts; sliding along the floor makes none.
class LandingFeel : public engine::Component {
public:
    /// The cat's picture, squashed. Scene-set.
    engine::Ref<engine::GameObject> picture;
    /// The dust's picture. Scene-set; without one no dust is made.
    std::shared_ptr<engine::Sprite> dust;
    /// Closing speed (world units per second) below which a contact is no landing.
    float minSpeed = 1.5f;
    /// Widening and flattening of the picture at the moment of landing (0.2: 20 %).
    float squash = 0.22f;
    /// Seconds the squash takes to ease out, and the dust to fade.
    float squashSeconds = 0.16f, dustSeconds = 0.45f;

    /// The squash factor now: 0 at rest, `squash` at the landing.
    float squashNow() const;
    /// The dust puffs made so far, shown or not.
    const std::vector<engine::Ref<engine::SpriteRenderer>>& puffs() const { return puffs_; }

    void OnCollisionEnter2D(const engine::Collision2D& collision) override;
    /// After the animator: the squash on top of its scale; the dust drifts and fades.
    void LateUpdate() override;
    static void Register();

private:
    void Land(engine::Vec3 feet, float strength);

    float squashAge_ = 1e9f, dustAge_ = 1e9f, strength_ = 0;
    std::vector<engine::Ref<engine::SpriteRenderer>> puffs_;
    std::vector<engine::Vec3> puffStart_, puffVelocity_;
};

}  // namespace Brambury
