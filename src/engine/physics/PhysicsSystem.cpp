#include "engine/physics/PhysicsSystem.h"

#include <chrono>

#include "engine/core/Time.h"
#include "engine/physics/Box2DConvert.h"
#include "engine/physics/Collider2D.h"
#include "engine/physics/ContactQueue.h"
#include "engine/physics/HingeJoint2D.h"
#include "engine/physics/Rigidbody2D.h"
#include "engine/scene/GameObject.h"
#include "engine/scene/Scene.h"

namespace engine {

namespace {

PhysicsSystem* g_current = nullptr;

// Visits the objects below `go` marked as holding physics; `here(o)` says whether `o` itself
// holds a body or a collider. Marks found to hold nothing are cleared on the way back up.
template <class F>
bool VisitHolding(GameObject& go, F& here) {
    if (!go.holdsPhysics()) return false;
    bool holds = here(go);
    for (Transform* child : go.transform().children())
        if (VisitHolding(child->gameObject(), here)) holds = true;
    if (!holds) go.setHoldsPhysics(false);
    return holds;
}

}  // namespace

// Box2D destroyed these with a body: the components build them again when they can.
class PhysicsSystem::DestructionListener : public b2DestructionListener {
public:
    DestructionListener(FixtureUpkeep& fixtures, JointUpkeep& joints)
        : fixtures_(fixtures), joints_(joints) {}

    void SayGoodbye(b2Joint* joint) override {
        if (auto* j = reinterpret_cast<HingeJoint2D*>(joint->GetUserData().pointer))
            joints_.Forget(*j);
    }
    void SayGoodbye(b2Fixture* fixture) override {
        if (Collider2D* c = ColliderOf(fixture)) fixtures_.Forget(*c, fixture);
    }

private:
    FixtureUpkeep& fixtures_;
    JointUpkeep& joints_;
};

// Adds the time of the outermost timed call to Timing::systemSeconds while timing is on.
class PhysicsSystem::Timed {
public:
    explicit Timed(PhysicsSystem& physics) : physics_(physics) {
        if (physics_.timing_.on && physics_.timedDepth_++ == 0) start_ = Clock::now();
    }
    ~Timed() {
        if (physics_.timing_.on && --physics_.timedDepth_ == 0)
            physics_.timing_.systemSeconds += Seconds(start_) - physics_.timing_.clockSeconds;
    }
    Timed(const Timed&) = delete;
    Timed& operator=(const Timed&) = delete;

    using Clock = std::chrono::steady_clock;
    static double Seconds(Clock::time_point since) {
        return std::chrono::duration<double>(Clock::now() - since).count();
    }

private:
    PhysicsSystem& physics_;
    Clock::time_point start_;
};

// ---------------------------------------------------------------- the world

PhysicsSystem::PhysicsSystem()
    : contacts_(std::make_unique<ContactQueue>()),
      destructionListener_(std::make_unique<DestructionListener>(fixtures_, joints_)) {
    contacts_->SetBeforeHandler([this] { bodies_.ShowStepPoses(); });
    g_current = this;
}

PhysicsSystem::~PhysicsSystem() {
    DropWorld();
    if (g_current == this) g_current = nullptr;
}

PhysicsSystem* PhysicsSystem::Current() {
    return g_current;
}

void PhysicsSystem::EnsureSettings() {
    // The engine's first scene is made before any system, so it is read on first use.
    if (settingsRead_) return;
    if (auto* engine = Engine::TryGet()) {
        settings_.Read(engine->scene());
        settingsRead_ = true;
    }
}

void PhysicsSystem::EnsureWorld() {
    if (world_) return;
    EnsureSettings();
    world_ = std::make_unique<b2World>(ToB2(settings_.gravity()));
    world_->SetContactListener(contacts_.get());
    world_->SetDestructionListener(destructionListener_.get());
    fixtures_.Attach(*world_);
    joints_.Attach(*world_);
}

b2World& PhysicsSystem::world() {
    EnsureWorld();
    return *world_;
}

int PhysicsSystem::bodyCount() const {
    return world_ ? world_->GetBodyCount() : 0;
}

void PhysicsSystem::DropWorld() {
    // Box2D's destructor calls no listener, so nothing is delivered for the old scene.
    bodies_.Drop();
    fixtures_.Drop();
    joints_.Drop();
    moved_.clear();
    contacts_->Clear();
    world_.reset();
}

void PhysicsSystem::SceneUnloading(Scene&) {
    unloading_ = true;
    DropWorld();
}

void PhysicsSystem::SceneBuilt(Scene& scene) {
    unloading_ = false;
    DropWorld();
    settings_.Read(scene);
    settingsRead_ = true;
}

void PhysicsSystem::setGravity(Vec2 gravity) {
    EnsureSettings();
    settings_.setGravity(gravity);
    if (!world_) return;
    world_->SetGravity(ToB2(gravity));
    for (b2Body* b = world_->GetBodyList(); b; b = b->GetNext())
        if (b->GetType() == b2_dynamicBody) b->SetAwake(true);
}

// ---------------------------------------------------------------- components

void PhysicsSystem::Add(Rigidbody2D& rb) {
    if (unloading_) return;
    EnsureWorld();
    if (!bodies_.Add(rb, *world_)) return;
    MarkHolding(rb.gameObject());
    MarkSubtreeDirty(rb.gameObject());
    joints_.MarkUnmadeDirty();
}

void PhysicsSystem::Remove(Rigidbody2D& rb) {
    // Its fixtures and joints go with the body (the destruction listener hears of each); the
    // colliders find their new body at the next sync.
    if (bodies_.Remove(rb)) DeliverEvents();
}

void PhysicsSystem::Add(Collider2D& c) {
    if (unloading_) return;
    EnsureWorld();
    fixtures_.Add(c);
    MarkHolding(c.gameObject());
}

void PhysicsSystem::Remove(Collider2D& c) {
    if (fixtures_.Remove(c)) DeliverEvents();
}

void PhysicsSystem::MarkDirty(Collider2D& c) {
    fixtures_.MarkDirty(c);
}

void PhysicsSystem::Add(HingeJoint2D& j) {
    if (unloading_) return;
    EnsureWorld();
    joints_.Add(j);
}

void PhysicsSystem::Remove(HingeJoint2D& j) {
    joints_.Remove(j);
}

void PhysicsSystem::RemakeJoint(HingeJoint2D& j) {
    joints_.Remake(j);
}

void PhysicsSystem::MarkSubtreeDirty(GameObject& root) {
    auto here = [&](GameObject& go) {
        bool holds = false;
        for (const auto& comp : go.components()) {
            if (auto* rb = Rigidbody2D::Of(*comp)) {
                holds = holds || rb->body();
            } else if (auto* c = Collider2D::Of(*comp); c && FixtureUpkeep::Holds(*c)) {
                fixtures_.MarkDirty(*c);
                holds = true;
            }
        }
        return holds;
    };
    VisitHolding(root, here);
}

void PhysicsSystem::MarkHolding(GameObject& go) {
    go.setHoldsPhysics(true);
    for (GameObject* o = go.parent(); o && !o->holdsPhysics(); o = o->parent())
        o->setHoldsPhysics(true);
}

// ---------------------------------------------------------------- keeping Box2D in step

void PhysicsSystem::TransformChanged(Transform& t) {
    if (bodies_.writingPoses() || !world_ || unloading_) return;
    GameObject& go = t.gameObject();
    // A subtree without bodies or colliders has nothing to follow it.
    if (!go.holdsPhysics()) return;
    MarkHolding(go);  // it may have been re-parented
    if (!moved_.empty() && moved_.back() == &go) return;
    moved_.emplace_back(&go);
}

void PhysicsSystem::LayerChanged(GameObject& go) {
    if (!world_ || unloading_) return;
    for (const auto& comp : go.components())
        if (auto* c = Collider2D::Of(*comp)) fixtures_.LayerChanged(*c);
}

void PhysicsSystem::HandleMoved(GameObject& root) {
    auto here = [&](GameObject& go) {
        bool holds = false;
        for (const auto& comp : go.components()) {
            if (auto* rb = Rigidbody2D::Of(*comp)) {
                if (!rb->body()) continue;
                bodies_.FollowTransform(*rb);
                holds = true;
            } else if (auto* c = Collider2D::Of(*comp); c && FixtureUpkeep::Holds(*c)) {
                fixtures_.Moved(*c);
                holds = true;
            }
        }
        return holds;
    };
    VisitHolding(root, here);
}

void PhysicsSystem::SyncTransforms() {
    if (!world_ || syncing_ || inStep_ || unloading_) return;
    // Most syncs (each cast asks for one) find nothing to do: not even the clock is read then.
    if (moved_.empty() && !fixtures_.pending() && !joints_.pending() && bodies_.sorted()) return;
    const Timed timed(*this);
    syncing_ = true;
    while (!moved_.empty()) {
        const std::vector<Ref<GameObject>> moved = std::move(moved_);
        moved_.clear();
        for (const auto& ref : moved)
            if (GameObject* go = ref.get()) HandleMoved(*go);
    }
    fixtures_.Sync(settings_, bodies_.all());
    joints_.Sync();
    bodies_.SortIfNeeded();
    syncing_ = false;
}

// ---------------------------------------------------------------- the frame

void PhysicsSystem::BeginFrame() {
    // Fixed-step code reads the physics poses, not last frame's interpolated ones.
    if (!world_) return;
    const Timed timed(*this);
    SyncTransforms();
    // A frame without starts or steps shows interpolated poses throughout.
    const Engine* engine = Engine::TryGet();
    if (engine && !engine->GameCodeBeforeAfterFixedSteps()) return;
    bodies_.ShowPhysicsPoses();
}

void PhysicsSystem::FixedStep(float dt) {
    if (!world_) return;
    SyncTransforms();  // timed by itself
    inStep_ = true;
    if (timing_.on) {
        const auto start = Timed::Clock::now();
        world_->Step(dt, kVelocityIterations, kPositionIterations);
        const double seconds = Timed::Seconds(start) - timing_.clockSeconds;
        timing_.box2dSeconds += seconds;
        timing_.systemSeconds += seconds;
        ++timing_.steps;
    } else {
        world_->Step(dt, kVelocityIterations, kPositionIterations);
    }
    inStep_ = false;
    const Timed timed(*this);
    bodies_.RecordStep();
    // After the frame's last step the interpolated poses come next, unless a contact handler
    // runs first (the contact queue asks for the step's poses then).
    const Engine* engine = Engine::TryGet();
    if (!engine || !engine->lastFixedStep()) bodies_.ShowStepPoses();
    DeliverEvents();
}

void PhysicsSystem::AfterFixedSteps() {
    if (!world_) return;
    const Timed timed(*this);
    SyncTransforms();
    bodies_.ShowInterpolatedPoses(Time::fixedStepFraction);
}

void PhysicsSystem::DeliverEvents() {
    if (inStep_ || syncing_) return;
    contacts_->Deliver();
}

}  // namespace engine
