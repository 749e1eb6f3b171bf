/*
 * Dresses the cat with one randomly picked accessory per slot and keeps the accessories lined up
 * with its picture. Awake calls Randomize, which swaps the slots' contents and leaves in joint the
 * hinge, if there is one, of the last accessory put on. FixedUpdate moves that hinge's anchor with
 * the cat and its facing, while LateUpdate matches placement and alpha to the sprite being shown.
 * The reader at the end loads the per-sprite poses from JSON.
 */
#include "stage/AccessoriesScript.h"

#include <cmath>
#include <nlohmann/json.hpp>

#include "engine/core/Random.h"
#include "engine/physics/HingeJoint2D.h"
#include "engine/physics/Rigidbody2D.h"
#include "engine/render/Sprite.h"
#include "engine/render/SpriteRenderer.h"
#include "engine/scene/ComponentRegistry.h"
#include "engine/scene/GameObject.h"
#include "player/PlayerStats.h"

namespace StageGenerator {

namespace {

// Facing left, the body's pivot sits this far to the left of the root.
constexpr float kFacingLeftShift = -0.35f;

engine::GameObject* Pick(const std::vector<engine::Ref<engine::GameObject>>& candidates) {
    // An empty list gives null, which leaves the slot bare. It also keeps Range from being asked
    // for an index when there is none.
    if (candidates.empty()) return nullptr;
    const int i = engine::Random::Range(0, static_cast<int>(candidates.size()));
    return candidates[static_cast<size_t>(i)].get();
}

}  // namespace

void AccessoriesScript::Register() {
    engine::ComponentRegistry::Register<AccessoriesScript>("AccessoriesScript")
        .RequiredField("playerRoot", &AccessoriesScript::playerRoot)
        .Field("catSprite", &AccessoriesScript::catSprite)
        .Field("eyes", &AccessoriesScript::eyes)
        .Field("chin", &AccessoriesScript::chin)
        .Field("head", &AccessoriesScript::head)
        .Field("body", &AccessoriesScript::body)
        .Field("eyesTemplates", &AccessoriesScript::eyesTemplates)
        .Field("chinTemplates", &AccessoriesScript::chinTemplates)
        .Field("headTemplates", &AccessoriesScript::headTemplates)
        .Field("bodyTemplates", &AccessoriesScript::bodyTemplates)
        .Field("accessories", &AccessoriesScript::accessories)
        .Field("poses", &AccessoriesScript::poses);
}

void AccessoriesScript::Awake() {
    if (playerRoot) playerStats = playerRoot->GetComponent<Brambury::PlayerStats>();
    Randomize();
}

void AccessoriesScript::Randomize() {
    engine::GameObject* slots[] = {eyes.get(), chin.get(), head.get(), body.get()};
    for (engine::GameObject* slot : slots)
        if (slot && slot->transform().childCount() > 0) DestroyChildren(*slot);
    // Must stay in the same order as slots, since the loop below pairs the two by index.
    engine::GameObject* picks[] = {Pick(eyesTemplates), Pick(chinTemplates), Pick(headTemplates),
                                   Pick(bodyTemplates)};
    // The old hinge belonged to an accessory being destroyed. If nothing new is put on, the empty
    // joint makes FixedUpdate do nothing.
    joint = {};
    for (int i = 0; i < 4; ++i) {
        if (!slots[i] || !picks[i]) continue;
        engine::GameObject& copy = engine::Instantiate(*picks[i], &slots[i]->transform());
        SetupAccessory(copy);
    }
}

void AccessoriesScript::DestroyChildren(engine::GameObject& go) {
    for (engine::Transform* child : go.transform().children())
        engine::Destroy(child->gameObject());
}

void AccessoriesScript::SetupAccessory(engine::GameObject& accessory) {
    joint = accessory.GetComponentInChildren<engine::HingeJoint2D>(true);
    if (!joint) return;
    if (playerRoot) joint->setConnectedBody(playerRoot->GetComponent<engine::Rigidbody2D>());
    // Read once, as the base for FixedUpdate, which overwrites the connected anchor. Reading it
    // back there would add the offset again on every step. A NaN in either coordinate drops both,
    // as it would otherwise spread into each later sum.
    const engine::Vec2 anchor = joint->connectedAnchor();
    // An anchor left unset in the template counts as the body's origin.
    originalJointPosition = std::isnan(anchor.x) || std::isnan(anchor.y) ? engine::Vec2{} : anchor;
}

void AccessoriesScript::FixedUpdate() {
    if (!joint || !playerRoot) return;
    // When the hinge sits on the accessory's top object, parent is the slot and grandparent is
    // what the slot hangs from.
    engine::GameObject* parent = joint->gameObject().parent();
    engine::GameObject* grandparent = parent ? parent->parent() : nullptr;
    if (!grandparent) return;
    const engine::Vec3 g = grandparent->transform().position();
    const engine::Vec3 root = playerRoot->transform().position();
    const bool faceRight = !playerStats || playerStats->faceRight;
    const engine::Vec2 q{root.x + (faceRight ? 0.0f : kFacingLeftShift), root.y};
    // With the root at (4, 1), the grandparent at (4.2, 1.5) and a zero base, the anchor is (0.2,
    // 0.5) facing right. Facing left q.x is 3.65, which makes it (0.55, 0.5).
    joint->setConnectedAnchor(originalJointPosition + engine::Vec2{g.x, g.y} - q);
}

void AccessoriesScript::LateUpdate() {
    if (!catSprite) return;
    if (accessories && catSprite->sprite) {
        const std::string& shown = catSprite->sprite->name;
        // The first pose with the sprite's name wins. A sprite without a pose leaves the
        // accessories where the last match put them.
        for (const Pose& pose : poses) {
            if (pose.sprite != shown) continue;
            engine::Transform& t = accessories->transform();
            t.setLocalPosition({pose.position.x, pose.position.y, t.localPosition().z});
            t.setLocalScale({pose.scale, pose.scale, 1});
            break;
        }
    }
    // Copied every frame, pose or not, so the accessories fade together with the cat.
    const float alpha = catSprite->color.a;
    for (engine::GameObject* slot : {eyes.get(), chin.get(), head.get(), body.get()}) {
        if (!slot) continue;
        for (engine::SpriteRenderer* sprite :
             slot->GetComponentsInChildren<engine::SpriteRenderer>())
            sprite->color.a = alpha;
    }
}

}  // namespace StageGenerator

namespace engine {
bool FieldTraits<StageGenerator::AccessoriesScript::Pose>::Read(
    StageGenerator::AccessoriesScript::Pose& out, const Json& j, LoadContext& ctx,
    const std::string& path) {
    if (!j.is_object()) return ctx.Fail(path, "expected {\"sprite\", \"position\", \"scale\"}");
    // Both keys are checked before j is indexed, because operator[] on a const nlohmann object
    // requires the key to exist.
    if (!j.contains("sprite") || !j.contains("position"))
        return ctx.Fail(path, "a pose needs a \"sprite\" and a \"position\"");
    // A failure on the position can leave out with its sprite already filled in, so use it only
    // when this returns true.
    if (!FieldTraits<std::string>::Read(out.sprite, j["sprite"], ctx, path + "/sprite") ||
        !FieldTraits<Vec2>::Read(out.position, j["position"], ctx, path + "/position"))
        return false;
    // Set before the optional key is read, so a pose without a scale gets 1 whatever out held
    // before.
    out.scale = 1;
    if (j.contains("scale") &&
        !FieldTraits<float>::Read(out.scale, j["scale"], ctx, path + "/scale"))
        return false;
    return true;
}
}  // namespace engine
