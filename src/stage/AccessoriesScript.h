#pragma once

#include <string>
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

    /// Where the slots' common parent sits for one of the cat's pictures: the head is drawn
    /// at another place (and size) in each, and the picture in flight is chosen by the
    /// body's speed, not by the animator's state.
    struct Pose {
        /// The picture's resource path ("art/cat/jump").
        std::string sprite;
        /// Local position of `accessories` under the picture, and its scale.
        engine::Vec2 position;
        float scale = 1;
    };
    /// The slots' common parent, placed by `poses`; may be absent.
    engine::Ref<engine::GameObject> accessories;
    /// One per picture; a picture without one leaves the parent where the animator put it.
    std::vector<Pose> poses;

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
    /// After the animator: the slots where the cat's picture has its head, and every
    /// accessory's picture as opaque as the cat's.
    void LateUpdate() override;
    static void Register();

private:
    engine::Ref<engine::HingeJoint2D> joint;
    engine::Vec2 originalJointPosition;
    engine::Ref<Brambury::PlayerStats> playerStats;
};

}  // namespace StageGenerator

namespace engine {
/// {"sprite": "art/cat/jump", "position": [x, y], "scale": 1}; scale may be left out.
template <>
struct FieldTraits<StageGenerator::AccessoriesScript::Pose> {
    static bool Read(StageGenerator::AccessoriesScript::Pose& out, const Json& j, LoadContext& ctx,
                     const std::string& path);
    static void Copy(StageGenerator::AccessoriesScript::Pose& dst,
                     const StageGenerator::AccessoriesScript::Pose& src, const CloneMap&) {
        dst = src;
    }
};
}  // namespace engine
