#pragma once
// The physics system: owns the Box2D world of the loaded scene and keeps it and the scene's
// transforms in step. The engine makes it, so every engine has one, and registers it as its
// transform observer. Its parts, one concept each:
//   PhysicsSettings  gravity, the layers' collision matrix and the default-cast mask
//   BodyUpkeep       the Rigidbody2Ds' bodies: poses written back, interpolated, teleported
//   FixtureUpkeep    the colliders' fixtures: made, reshaped in place, moved between bodies
//   JointUpkeep      the hinges' joints: made once both bodies exist, remade when changed
//   ContactQueue     contact events, queued while Box2D runs and delivered after it
// The casts (Physics2D::BoxCast) query its world.
//
// Per frame: before any step or cast, changes made by code are applied (teleports of moved
// transforms, layer changes, new and changed fixtures, joints to make). A fixed step runs Box2D,
// writes the bodies' poses to their transforms, then delivers the contact events the step
// produced. After the frame's steps the transforms show poses interpolated between the last two
// steps; at the start of the next frame they get the physics poses back, so fixed-step code
// and Start read real poses (a frame with neither keeps the interpolated ones). After the frame's
// last step the step's poses are written only if a contact handler runs before the interpolated
// ones replace them.
//
// Contact events Box2D raises outside the step (a fixture or body destroyed, a body disabled or
// switched between dynamic and kinematic) are delivered as soon as the Box2D call has returned;
// those raised while changes are applied (a fixture moving to another body) after the next step.

#include <memory>
#include <vector>

#include "engine/core/Math.h"
#include "engine/physics/BodyUpkeep.h"
#include "engine/physics/FixtureUpkeep.h"
#include "engine/physics/JointUpkeep.h"
#include "engine/physics/PhysicsSettings.h"
#include "engine/scene/Engine.h"
#include "engine/scene/Object.h"
#include "engine/scene/TransformObserver.h"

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

    /// One at a time.
    PhysicsSystem();
    ~PhysicsSystem() override;

    /// The running engine's physics, or null.
    static PhysicsSystem* Current();

    /// Puts the transforms back at the physics poses, so fixed-step code and Start read real
    /// ones (not in a frame where neither runs).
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
    /// The colliders on `go` are refiltered at the next sync.
    void LayerChanged(GameObject& go) override;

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
    /// While the old scene is torn down nothing joins the world, and casts find nothing.
    bool unloading() const { return unloading_; }

    /// Wall-clock time spent in this system's frame hooks and in the syncs casts ask for, and
    /// the part of it inside b2World::Step. Only measured while `on` (benchmarks set it); no
    /// clock is read otherwise. No timed span holds another's clock reads, and each is taken
    /// `clockSeconds` off (what reading the clock itself adds to a span), so the engine's many
    /// short spans and Box2D's few long ones carry none of the measuring.
    struct Timing {
        bool on = false;
        double clockSeconds = 0;
        double systemSeconds = 0;
        double box2dSeconds = 0;
        long steps = 0;
    };
    Timing& timing() { return timing_; }

    // ---- used by the components (enable, disable and changes) ----
    void Add(Rigidbody2D& rb);
    void Remove(Rigidbody2D& rb);
    void Add(Collider2D& c);
    void Remove(Collider2D& c);
    void MarkDirty(Collider2D& c);
    void Add(HingeJoint2D& j);
    void Remove(HingeJoint2D& j);
    /// Destroys the joint now and makes it again at the next sync.
    void RemakeJoint(HingeJoint2D& j);
    /// Delivers queued contact events unless Box2D or a sync is running.
    void DeliverEvents();

private:
    class DestructionListener;
    class Timed;
    void EnsureSettings();
    void EnsureWorld();
    void DropWorld();
    void HandleMoved(GameObject& root);
    /// Marks the colliders below `root` for re-attachment (a body appeared there).
    void MarkSubtreeDirty(GameObject& root);
    /// `go` and the objects above it hold a body or a collider (GameObject::holdsPhysics).
    static void MarkHolding(GameObject& go);

    std::unique_ptr<b2World> world_;
    std::unique_ptr<ContactQueue> contacts_;
    PhysicsSettings settings_;
    BodyUpkeep bodies_;
    FixtureUpkeep fixtures_;
    JointUpkeep joints_;
    std::unique_ptr<DestructionListener> destructionListener_;  // tells fixtures_ and joints_
    std::vector<Ref<GameObject>> moved_;
    Timing timing_;
    int timedDepth_ = 0;  // only the outermost timed call adds its time
    bool inStep_ = false;
    bool syncing_ = false;
    bool unloading_ = false;
    bool settingsRead_ = false;
};

}  // namespace engine
