#pragma once
// The physics system: owns the Box2D world of the loaded scene and keeps it and the scene's
// transforms in step. Added by the Engine's constructor, so every engine has one.
//
// The scene's settings (gravity, the layers' collision matrix, the default-cast mask) are read
// into PhysicsSettings; contact events wait in the ContactQueue until they can be delivered.
//
// Per frame: before any step or cast, changes made by code are applied (teleports of moved
// transforms, new and changed fixtures, layer changes, joints to remake). A fixed step runs
// Box2D, writes the bodies' poses to their transforms, then delivers the contact events the step
// produced. After the frame's steps the transforms show poses interpolated between the last two
// steps; at the start of the next frame they get the physics poses back, so fixed-step code
// reads real poses.
//
// Code that sets a body's position teleports it there (no sweep, no contact on the way, the
// interpolation restarts at the new place); setting only its rotation keeps the body's own
// position. A changed offset or size reshapes the fixture in place, so contacts that still touch
// go on. A static collider reshaped or moved wakes the sleeping bodies of its old and its new
// place, so the contacts it left end and new ones begin in the next step.
//
// Contact events Box2D raises outside the step (a fixture or body destroyed, a body disabled or
// switched between dynamic and kinematic) are queued the same way and delivered as soon as the
// Box2D call has returned, while both colliders still exist (after the next step they might
// not). A fixture that moves to another body (a Rigidbody2D enabled or disabled above it) ends
// its contacts when it moves; those end events go out after the next step.

#include <array>
#include <cstdint>
#include <memory>
#include <utility>
#include <vector>

#include "engine/core/Math.h"
#include "engine/physics/PhysicsSettings.h"
#include "engine/scene/Engine.h"
#include "engine/scene/Object.h"
#include "engine/scene/TransformObserver.h"

class b2Body;
class b2Fixture;
class b2World;

namespace engine {

class Collider2D;
class ContactQueue;
class GameObject;
class HingeJoint2D;
class Rigidbody2D;
class Transform;

class PhysicsSystem : public EngineSystem, public TransformObserver {
public:
    static constexpr int kVelocityIterations = 8;
    static constexpr int kPositionIterations = 3;

    /// One at a time; the engine makes it and registers it as its transform observer.
    PhysicsSystem();
    ~PhysicsSystem() override;

    /// The running engine's physics, or null.
    static PhysicsSystem* Current();

    /// Puts the transforms back at the physics poses, so fixed-step code reads real ones.
    void BeginFrame() override;
    /// Syncs, steps Box2D by `dt` seconds, writes poses, delivers the step's contact events.
    void FixedStep(float dt) override;
    /// Writes poses interpolated by Time::fixedStepFraction.
    void AfterFixedSteps() override;
    /// Drops the world without events: the old scene's contacts end silently.
    void SceneUnloading(Scene&) override;
    /// Reads the new scene's settings; its world is made on first use.
    void SceneBuilt(Scene&) override;
    /// Code moved `t`: the bodies and colliders of its subtree follow at the next sync (a
    /// teleport). Ignored while physics writes its own poses back.
    void TransformChanged(Transform& t) override;

    /// The loaded scene's settings.
    const PhysicsSettings& settings() const { return settings_; }
    /// World gravity in world units per second², until the next scene load; wakes the bodies.
    void setGravity(Vec2 gravity);

    /// Applies what code changed since the last step (see the header comment).
    void SyncTransforms();

    /// The Box2D world of the running scene (made on first use). Do not create or destroy
    /// bodies, fixtures or joints behind the components' backs.
    b2World& world();
    /// Bodies and fixtures currently in the world (for benchmarks and tests).
    int bodyCount() const;

    // ---- used by the components (enable, disable and changes) ----
    void Add(Rigidbody2D& rb);
    void Remove(Rigidbody2D& rb);
    void Add(Collider2D& c);
    void Remove(Collider2D& c);
    void MarkDirty(Collider2D& c);
    void Add(HingeJoint2D& j);
    void Remove(HingeJoint2D& j);
    void MarkDirty(HingeJoint2D& j);
    /// Destroys the joint now and makes it again at the next sync.
    void RemakeJoint(HingeJoint2D& j);
    /// Marks the colliders below `root` (and joints on it) for re-attachment.
    void MarkSubtreeDirty(GameObject& root);
    /// Delivers queued contact events unless Box2D or a delivery is running.
    void DeliverEvents();
    /// A static body at the origin, for joints pinned to the world.
    b2Body& groundBody();
    /// While the old scene is torn down nothing joins the world, and casts find nothing.
    bool unloading() const { return unloading_; }

private:
    class DestructionListener;
    void EnsureSettings();
    void EnsureWorld();
    void DropWorld();
    void HandleMoved(GameObject& root);
    void RebuildFixture(Collider2D& c);
    void DestroyFixture(Collider2D& c);
    void RebuildJoint(HingeJoint2D& j);
    void DestroyJoint(HingeJoint2D& j);
    void ForgetJoint(HingeJoint2D& j);
    void ForgetFixture(Collider2D& c, b2Fixture* fixture);
    /// Objects above the body, and whether one of them has a body too.
    static std::pair<int, bool> BodyDepth(const Rigidbody2D& rb);
    void SortBodies();
    void WritePhysicsPoses();

    std::unique_ptr<b2World> world_;
    std::unique_ptr<ContactQueue> contacts_;
    std::unique_ptr<DestructionListener> destructionListener_;
    PhysicsSettings settings_;
    b2Body* ground_ = nullptr;

    std::vector<Rigidbody2D*> bodies_;
    std::vector<Collider2D*> colliders_;
    std::vector<HingeJoint2D*> joints_;
    std::vector<Collider2D*> dirtyColliders_;
    std::vector<HingeJoint2D*> dirtyJoints_;
    std::vector<Ref<GameObject>> moved_;
    bool bodiesSorted_ = false;
    bool inStep_ = false;
    bool syncing_ = false;
    bool writingPoses_ = false;  // transforms changed now are physics's own poses
    bool unloading_ = false;
    bool settingsRead_ = false;
};

}  // namespace engine
