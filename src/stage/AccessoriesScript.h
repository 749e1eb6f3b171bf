#pragma once

#include <vector>

#include "engine/core/Math.h"
#include "engine/physics/HingeJoint2D.h"
#include "engine/render/SpriteRenderer.h"
#include "engine/scene/Component.h"
#include "engine/scene/Object.h"
#include "player/PlayerStats.h"

namespace StageGenerator {

/// Dresses the cat with one random accessory per slot (eyes, chin, head, body) when created,
/// and keeps a dangling accessory's hinge attached to the animated body each physics step.
class AccessoriesScript : public engine::Component {
public:
    /// The player's root object (PlayerStats and the Rigidbody2D).
    engine::Ref<engine::GameObject> playerRoot;
    /// The cat's own picture: the accessories take its alpha, so they fade with it.
    engine::Ref<engine::SpriteRenderer> catSprite;
    /// The four slots: one accessory is made under each.
    engine::Ref<engine::GameObject> eyes, chin, head, body;
    /// Candidates per slot; an empty (null) entry stands for no accessory.
    std::vector<engine::Ref<engine::GameObject>> eyesTemplates, chinTemplates, headTemplates,
        bodyTemplates;

    /// Replaces every accessory with a new draw per slot.
    void Randomize();
    /// Destroys every direct child of `go` (at the end of the frame).
    void DestroyChildren(engine::GameObject& go);
    /// Pins the accessory's hinge, if it has one, to the player's body.
    void SetupAccessory(engine::GameObject& accessory);

    /// The hinge of the last accessory set up, or null.
    engine::HingeJoint2D* hinge() const { return joint.get(); }

    void Awake() override;
    void FixedUpdate() override;
    /// After the animator: every accessory's picture as opaque as the cat's.
    void LateUpdate() override;
    static void Register();

private:
    engine::Ref<engine::HingeJoint2D> joint;
    engine::Vec2 originalJointPosition;
    engine::Ref<Brambury::PlayerStats> playerStats;
};

}  // namespace StageGenerator
