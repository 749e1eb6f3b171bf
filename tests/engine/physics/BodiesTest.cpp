#include <gtest/gtest.h>

#include <cmath>
#include <functional>
#include <vector>

#include <box2d/box2d.h>
#include "PhysicsFixture.h"

#include "engine/core/Log.h"
#include "engine/core/Time.h"
#include "engine/physics/HingeJoint2D.h"
#include "engine/physics/Physics2D.h"
#include "engine/physics/PhysicsSystem.h"

using namespace engine;
using physics_test::PhysicsFixture;

namespace {

// Reads its object's transform in FixedUpdate and Update, with the body's own position.
class PoseProbe : public Component {
public:
    struct Sample {
        float transformY, bodyY;
    };
    std::vector<Sample> fixed, frame;
    void FixedUpdate() override { fixed.push_back(Read()); }
    void Update() override { frame.push_back(Read()); }

private:
    Sample Read() const {
        return {transform().position().y, GetComponent<Rigidbody2D>()->position().y};
    }
};

// Writes down where the other side of a trigger contact is, by its transform and by its body,
// when it is told of the contact and in each fixed step.
class ContactPoseProbe : public Component {
public:
    struct Sample {
        float transformX, bodyX;
    };
    std::vector<Sample> entered, fixed;
    Ref<GameObject> watched;
    void FixedUpdate() override {
        if (watched) fixed.push_back(Read(*watched));
    }
    void OnTriggerEnter2D(Collider2D& other) override {
        entered.push_back(Read(other.attachedRigidbody()->gameObject()));
    }

private:
    static Sample Read(GameObject& go) {
        return {go.transform().position().x, go.GetComponent<Rigidbody2D>()->position().x};
    }
};

// Adds a reader of the body's pose every frame: each one reads it in its Start.
class StartProbeSpawner : public Component {
public:
    struct Sample {
        float transformY, bodyY;
    };
    std::vector<Sample> started;
    class Probe : public Component {
    public:
        StartProbeSpawner* spawner = nullptr;
        void Start() override {
            spawner->started.push_back(
                {transform().position().y, GetComponent<Rigidbody2D>()->position().y});
        }
    };
    void Update() override { gameObject().AddComponent<Probe>().spawner = this; }
};

// Keeps its object upright from per-frame code, as game code may.
class KeepUpright : public Component {
public:
    void Update() override { transform().setRotation(Quat::identity()); }
};

}  // namespace

TEST(PhysicsBodies, DefaultGravityAndVelocityInUnitsPerSecond) {
    PhysicsFixture f;
    EXPECT_FLOAT_EQ(Physics2D::gravity().x, 0.0f);
    EXPECT_FLOAT_EQ(Physics2D::gravity().y, -9.81f);
    GameObject& go = f.h.Create("Ball");
    auto& rb = go.AddComponent<Rigidbody2D>();
    go.AddComponent<BoxCollider2D>();
    rb.setGravityScale(0);
    rb.setVelocity({3, 0});
    f.Run(1);  // 50 steps of 0.02 s
    EXPECT_NEAR(rb.position().x, 3.0f, 1e-3f);
    EXPECT_NEAR(rb.velocity().x, 3.0f, 1e-5f);
    rb.setGravityScale(1);
    f.Run(1);
    EXPECT_NEAR(rb.velocity().y, -9.81f, 0.01f);
}

TEST(PhysicsBodies, SwitchingToKinematicWithZeroVelocityFreezesIt) {
    PhysicsFixture f;
    ASSERT_TRUE(f.Load("drop.json"));
    Rigidbody2D& rb = f.Body("Box");
    f.Run(0.3f);
    ASSERT_LT(rb.velocity().y, -1.0f);  // falling
    rb.setIsKinematic(true);
    rb.setVelocity({0, 0});
    const Vec3 frozen = f.Obj("Box").transform().position();
    f.Run(0.1f);  // the interpolation settles on the last pose
    const Vec3 settled = f.Obj("Box").transform().position();
    EXPECT_NEAR(settled.y, rb.position().y, 1e-6f);
    EXPECT_LT(std::fabs(settled.y - frozen.y), 0.2f);
    f.Run(2);
    EXPECT_FLOAT_EQ(f.Obj("Box").transform().position().y, settled.y);
    EXPECT_FLOAT_EQ(rb.position().y, settled.y);
    EXPECT_EQ(f.Rec("Box").events, std::vector<std::string>{});  // never reached the ground
    // Back to dynamic: it falls again and lands.
    rb.setIsKinematic(false);
    f.Run(2);
    EXPECT_EQ(f.Rec("Box").Count("begin"), 1);
}

TEST(PhysicsBodies, TransformIsInterpolatedForFramesButPhysicalForFixedSteps) {
    PhysicsFixture f;
    ComponentRegistry::Register<PoseProbe>("PoseProbe");
    GameObject& go = f.h.Create("Faller");
    go.AddComponent<Rigidbody2D>();
    go.AddComponent<BoxCollider2D>();
    auto& probe = go.AddComponent<PoseProbe>();
    f.Run(1);
    ASSERT_FALSE(probe.fixed.empty());
    for (const auto& s : probe.fixed)
        EXPECT_FLOAT_EQ(s.transformY, s.bodyY);
    // Per frame, the transform lags behind the body by less than one step of fall.
    int between = 0;
    for (const auto& s : probe.frame) {
        EXPECT_GE(s.transformY, s.bodyY);
        if (s.transformY > s.bodyY) ++between;
    }
    EXPECT_GT(between, 0);
}

// Contact handlers and fixed-step code read the step's own poses whatever the frame's length:
// on the frame's last step too, where the interpolated poses follow at once.
TEST(PhysicsBodies, HandlersAndFixedStepCodeReadTheStepsOwnPosesAtEveryFrameLength) {
    ComponentRegistry::Register<ContactPoseProbe>("ContactPoseProbe");
    for (const float frame : {1.0f / 60, 1.0f / 50, 1.0f / 30, 0.05f, 0.2f}) {
        SCOPED_TRACE(frame);
        PhysicsFixture f;
        if (!f.Load("trigger.json")) return;
        auto& zoneProbe = f.Obj("Zone").AddComponent<ContactPoseProbe>();
        zoneProbe.watched = &f.Obj("Cat");
        f.h.Step(static_cast<int>(1.5f / frame), frame);
        ASSERT_EQ(zoneProbe.entered.size(), 1u);
        EXPECT_EQ(zoneProbe.entered[0].transformX, zoneProbe.entered[0].bodyX);
        ASSERT_FALSE(zoneProbe.fixed.empty());
        for (const auto& s : zoneProbe.fixed)
            EXPECT_EQ(s.transformX, s.bodyX);
    }
}

// Start reads the physics pose in frames with a fixed step and in frames without one (every
// sixth at 60 frames a second).
TEST(PhysicsBodies, StartReadsThePhysicsPoseInFramesWithAndWithoutAStep) {
    PhysicsFixture f;
    ComponentRegistry::Register<StartProbeSpawner>("StartProbeSpawner");
    ComponentRegistry::Register<StartProbeSpawner::Probe>("StartProbe");
    GameObject& go = f.h.Create("Faller");
    go.AddComponent<Rigidbody2D>();
    go.AddComponent<BoxCollider2D>();
    auto& spawner = go.AddComponent<StartProbeSpawner>();
    f.Run(1);
    ASSERT_GE(spawner.started.size(), 50u);
    for (const auto& s : spawner.started)
        EXPECT_EQ(s.transformY, s.bodyY);
}

// Turning past a half turn either way, the drawn angle stays between the last two steps' (the
// short way round), never swinging back across the circle.
TEST(PhysicsBodies, ASpinningBodyIsDrawnBetweenItsLastTwoStepsPastTheHalfTurn) {
    for (const float spin : {600.0f, -600.0f}) {
        SCOPED_TRACE(spin);
        PhysicsFixture f;
        GameObject& go = f.h.Create("Wheel");
        go.transform().setRotation(Quat::Euler(0, 0, spin > 0 ? 170.0f : -170.0f));
        auto& rb = go.AddComponent<Rigidbody2D>();
        go.AddComponent<BoxCollider2D>();
        rb.setGravityScale(0);
        rb.setAngularVelocity(spin);
        const float perStep = std::fabs(spin) * Time::fixedDeltaTime;
        int between = 0;
        for (int frame = 0; frame < 90; ++frame) {
            f.h.Step(1);
            const float shown = go.transform().eulerAngles().z;
            // How far the drawing lags behind the body, the short way round.
            const float lag = std::remainder((rb.rotation() - shown) * (spin > 0 ? 1 : -1), 360.0f);
            EXPECT_GE(lag, -1e-2f) << frame;
            EXPECT_LE(lag, perStep + 1e-2f) << frame;
            if (lag > 0.1f) ++between;
        }
        EXPECT_GT(between, 0);
        EXPECT_GT(std::fabs(rb.rotation()), 360.0f);  // it went round more than once
    }
}

TEST(PhysicsBodies, MovingAnObjectMovesTheBodiesAndCollidersBelowIt) {
    PhysicsFixture f;
    ASSERT_TRUE(f.h.LoadSceneJson(R"({"scene": "T", "objects": [
        {"name": "Room", "children": [
            {"name": "Floor", "components": [{"type": "BoxCollider2D", "size": [6, 1]}]},
            {"name": "Crate", "position": [0, 1.0], "components": [
                {"type": "Rigidbody2D"}, {"type": "BoxCollider2D"}]}
        ]}]})"));
    f.Run(0.5f);
    f.Obj("Room").transform().setPosition({100, 0, 0});
    f.Run(0.5f);
    EXPECT_NEAR(f.Body("Crate").position().x, 100.0f, 1e-3f);
    EXPECT_NEAR(f.Body("Crate").position().y, 1.0f, 0.02f);  // still on its floor
}

// A collider on its body's own object rides along when code moves the body, and takes the new
// size when a scale on the way up changes with or without a move.
TEST(PhysicsBodies, ABodysOwnColliderFollowsItsMovesAndItsScale) {
    struct Case {
        const char* what;
        std::function<void(PhysicsFixture&)> change;
        float width;
        float x;
    };
    const Case cases[] = {
        {"the room moves",
         [](PhysicsFixture& f) {
             f.Obj("Room").transform().setPosition({5, 0, 0});
         },
         1, 5},
        {"the room grows",
         [](PhysicsFixture& f) {
             f.Obj("Room").transform().setLocalScale({2, 2, 1});
         },
         2, 0},
        {"the room moves and grows",
         [](PhysicsFixture& f) {
             f.Obj("Room").transform().setPosition({5, 0, 0});
             f.Obj("Room").transform().setLocalScale({3, 3, 1});
         },
         3, 5},
        {"the crate grows",
         [](PhysicsFixture& f) {
             f.Obj("Crate").transform().setLocalScale({2, 2, 1});
         },
         2, 0},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        PhysicsFixture f;
        ASSERT_TRUE(f.h.LoadSceneJson(R"({"scene": "T", "objects": [
            {"name": "Room", "children": [
                {"name": "Crate", "components": [
                    {"type": "Rigidbody2D", "gravityScale": 0}, {"type": "BoxCollider2D"}]}
            ]}]})"));
        f.Run(0.2f);
        c.change(f);
        f.Run(0.2f);
        const Bounds b = f.Obj("Crate").GetComponent<BoxCollider2D>()->bounds();
        EXPECT_NEAR(b.size().x, c.width, 1e-4f);
        EXPECT_NEAR(b.center.x, c.x, 1e-4f);
    }
}

// Moves skip subtrees without bodies or colliders; what comes into one later must still follow.
TEST(PhysicsBodies, BodiesThatComeIntoAMovedSubtreeLaterFollowItsMoves) {
    PhysicsFixture f;
    ASSERT_TRUE(f.h.LoadSceneJson(R"({"scene": "T", "objects": [
        {"name": "Shelf", "children": [{"name": "Crate", "position": [0, 5], "components": [
            {"type": "Rigidbody2D", "gravityScale": 0}, {"type": "BoxCollider2D"}]}]},
        {"name": "Menu", "children": [{"name": "Panel", "children": [{"name": "Label"}]}]}
    ]})"));
    GameObject& menu = f.Obj("Menu");
    GameObject& crate = f.Obj("Crate");
    float menuX = 0;
    auto moveMenu = [&] {
        menuX += 10;
        menu.transform().setPosition({menuX, 0, 0});
        f.h.Step(2);
    };
    auto crateFollows = [&] {
        const float before = f.Body("Crate").position().x;
        moveMenu();
        return std::fabs(f.Body("Crate").position().x - (before + 10)) < 1e-3f;
    };
    auto castHitsExtraBelowTheMenu = [&] {
        moveMenu();
        const RaycastHit2D hit = Physics2D::BoxCast({menuX, -5}, {0.1f, 0.1f}, 0, {0, 1}, 4);
        return hit.collider && hit.collider->name() == "Extra";
    };
    struct Case {
        const char* what;
        std::function<void()> change;
        std::function<bool()> follows;
    };
    const std::vector<Case> cases = {
        {"a body re-parented under it",
         [&] { crate.transform().SetParent(&f.Obj("Label").transform()); }, crateFollows},
        {"a body enabled again under it after a move without it",
         [&] {
             crate.transform().SetParent(&f.Obj("Label").transform());
             crate.SetActive(false);
             moveMenu();
             crate.SetActive(true);
         },
         crateFollows},
        {"a static collider added below it",
         [&] {
             GameObject& extra = f.h.Create("Extra", &f.Obj("Panel").transform());
             extra.transform().setLocalPosition({0, -2, 0});
             extra.AddComponent<BoxCollider2D>();
         },
         castHitsExtraBelowTheMenu},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        // Start from a menu that holds nothing and has been moved since (its marks cleared).
        crate.transform().SetParent(&f.Obj("Shelf").transform());
        moveMenu();
        c.change();
        f.h.Step(2);
        EXPECT_TRUE(c.follows());
    }
}

TEST(PhysicsJoints, ConnectedAnchorSetByCodeHolds) {
    PhysicsFixture f;
    ASSERT_TRUE(f.h.LoadSceneJson(R"({"scene": "T", "objects": [
        {"name": "Lamp", "position": [0, 0], "components": [
            {"type": "Rigidbody2D"}, {"type": "BoxCollider2D", "size": [0.2, 1]},
            {"type": "HingeJoint2D", "anchor": [0, 0.5]}]}
    ]})"));
    auto* hinge = f.Obj("Lamp").GetComponent<HingeJoint2D>();
    Rigidbody2D& rb = f.Body("Lamp");
    // Unset, the connected anchor is where the anchor is.
    EXPECT_NEAR(hinge->connectedAnchor().y, 0.5f, 1e-5f);
    f.Run(1);
    EXPECT_NEAR(rb.position().y, 0.0f, 0.01f);  // hangs from its pin
    auto anchorWorld = [&] {                    // the body's (0, 0.5) in the world
        const float a = rb.rotation() * kDeg2Rad;
        return rb.position() + Vec2{-std::sin(a) * 0.5f, std::cos(a) * 0.5f};
    };
    hinge->setConnectedAnchor({2, 1});
    f.Run(3);
    EXPECT_FLOAT_EQ(hinge->connectedAnchor().x, 2.0f);
    EXPECT_FLOAT_EQ(hinge->connectedAnchor().y, 1.0f);
    EXPECT_NEAR(anchorWorld().x, 2.0f, 0.02f);
    EXPECT_NEAR(anchorWorld().y, 1.0f, 0.02f);
    // Written every step, it carries the lamp along.
    for (int i = 1; i <= 50; ++i) {
        hinge->setConnectedAnchor({2 + i * 0.02f, 1});
        f.h.Step();
        EXPECT_NEAR(hinge->connectedAnchor().x, 2 + i * 0.02f, 1e-6f);
    }
    f.Run(3);
    EXPECT_NEAR(anchorWorld().x, 3.0f, 0.02f);
    EXPECT_NEAR(anchorWorld().y, 1.0f, 0.02f);
}

TEST(PhysicsJoints, HingeToAConnectedBody) {
    PhysicsFixture f;
    ASSERT_TRUE(f.h.LoadSceneJson(R"({"scene": "T", "objects": [
        {"name": "Post", "position": [0, 2], "components": [
            {"type": "Rigidbody2D", "isKinematic": true}, {"type": "BoxCollider2D"}]},
        {"name": "Door", "position": [1.5, 2], "components": [
            {"type": "Rigidbody2D"}, {"type": "BoxCollider2D", "size": [1, 0.2]},
            {"type": "HingeJoint2D", "connectedBody": "Post", "anchor": [-0.5, 0],
             "connectedAnchor": [1, 0]}]}
    ]})"));
    f.Run(4);
    // It swings about the post's right side: the pin stays 1 unit right of the post's centre.
    auto* hinge = f.Obj("Door").GetComponent<HingeJoint2D>();
    EXPECT_EQ(hinge->connectedBody().get(), &f.Body("Post"));
    ASSERT_NE(hinge->joint(), nullptr);
    const Vec2 door = f.Body("Door").position();
    EXPECT_NEAR(Vec2::Distance(door, {1, 2}), 0.5f, 0.02f);
}

TEST(PhysicsScenes, ReloadStartsAFreshWorld) {
    PhysicsFixture f;
    for (int load = 0; load < 2; ++load) {
        SCOPED_TRACE(load);
        ASSERT_TRUE(f.Load("drop.json"));
        f.Run(3);
        EXPECT_EQ(f.Rec("Box").events, (std::vector<std::string>{"begin Ground Untagged"}));
        EXPECT_EQ(PhysicsSystem::Current()->bodyCount(), 2);  // the ground's and the box's
    }
    f.h.engine().LoadEmptyScene();
    f.h.Step();
    EXPECT_EQ(PhysicsSystem::Current()->bodyCount(), 0);
    EXPECT_FLOAT_EQ(Physics2D::gravity().y, -9.81f);
}

TEST(PhysicsScenes, InstantiatedCopiesAreBodiesOfTheirOwn) {
    PhysicsFixture f;
    ASSERT_TRUE(f.Load("drop.json"));
    GameObject& copy = Instantiate(f.Obj("Box"), {2, 5, 0}, Quat::identity());
    f.Run(3);
    EXPECT_EQ(copy.GetComponent<physics_test::ContactRecorder>()->events,
              (std::vector<std::string>{"begin Ground Untagged"}));
    EXPECT_NEAR(copy.transform().position().x, 2.0f, 1e-3f);
    EXPECT_NEAR(copy.transform().position().y, 1.0f, 0.02f);
    EXPECT_EQ(f.Rec("Ground").Count("begin"), 2);
}

TEST(PhysicsScenes, SceneFilesSetEveryField) {
    PhysicsFixture f;
    ASSERT_TRUE(f.Load("fields.json"));
    const Rigidbody2D& rb = f.Body("Cat");
    EXPECT_FALSE(rb.isKinematic());
    EXPECT_FLOAT_EQ(rb.gravityScale(), 0.5f);
    EXPECT_TRUE(rb.simulated());
    EXPECT_FLOAT_EQ(rb.velocity().x, 1.0f);
    EXPECT_FLOAT_EQ(rb.velocity().y, 2.0f);
    EXPECT_NEAR(rb.angularVelocity(), 90.0f, 1e-4f);
    EXPECT_FLOAT_EQ(rb.mass(), 3.0f);
    EXPECT_FLOAT_EQ(rb.drag(), 0.1f);
    EXPECT_FLOAT_EQ(rb.angularDrag(), 0.2f);
    EXPECT_TRUE(rb.freezeRotation());
    EXPECT_FALSE(rb.interpolate());
    EXPECT_TRUE(f.Body("Anchor").isKinematic());

    const auto* box = f.Obj("Cat").GetComponent<BoxCollider2D>();
    EXPECT_EQ(box->size(), Vec2(0.68f, 0.5f));
    EXPECT_EQ(box->offset(), Vec2(0, 0.1f));
    EXPECT_FALSE(box->isTrigger());
    EXPECT_FLOAT_EQ(box->friction(), 0.2f);
    EXPECT_FLOAT_EQ(box->bounciness(), 0.3f);
    EXPECT_EQ(box->attachedRigidbody(), &rb);

    const auto* hinge = f.Obj("Cat").GetComponent<HingeJoint2D>();
    EXPECT_EQ(hinge->connectedBody().get(), &f.Body("Anchor"));
    EXPECT_EQ(hinge->anchor(), Vec2(0, 0.5f));
    EXPECT_EQ(hinge->connectedAnchor(), Vec2(1, 2.5f));
    EXPECT_TRUE(hinge->enableCollision());

    f.h.Step();
    EXPECT_NE(hinge->joint(), nullptr);
    // Mass is the given one, whatever the box's area.
    EXPECT_NEAR(rb.body()->GetMass(), 3.0f, 1e-5f);
}

TEST(PhysicsScenes, BrokenPhysicsSettingsAreReportedWithTheirPath) {
    PhysicsFixture f;
    ASSERT_TRUE(f.h.LoadSceneJson(R"({"scene": "Bad", "settings": {
        "layers": ["Default", "Stage"],
        "physics": {"gravity": [0], "ignoreLayerCollisions": [["Stage", "Nowhere"]]}},
        "objects": []})"));
    EXPECT_FLOAT_EQ(Physics2D::gravity().y, -9.81f);
    EXPECT_TRUE(Log::RingContains("scene Bad: /settings/physics/gravity"));
    EXPECT_TRUE(Log::RingContains("/settings/physics/ignoreLayerCollisions/0/1: unknown layer"));
    EXPECT_FALSE(Physics2D::GetIgnoreLayerCollision(0, 1));
}

TEST(PhysicsBodies, GravitySetByCodeHoldsUntilTheNextSceneLoad) {
    PhysicsFixture f;
    Physics2D::setGravity({0, -20});
    GameObject& go = f.h.Create("Ball");
    auto& rb = go.AddComponent<Rigidbody2D>();
    go.AddComponent<BoxCollider2D>();
    f.Run(1);
    EXPECT_NEAR(rb.velocity().y, -20.0f, 0.05f);
    ASSERT_TRUE(f.Load("drop.json"));
    EXPECT_FLOAT_EQ(Physics2D::gravity().y, -9.81f);
}

TEST(PhysicsBodies, ABodyUnderABodyMovesOnItsOwn) {
    PhysicsFixture f;
    ASSERT_TRUE(f.h.LoadSceneJson(R"({"scene": "T", "objects": [
        {"name": "Parent", "components": [
            {"type": "Rigidbody2D", "gravityScale": 0, "velocity": [1, 0]}, {"type": "BoxCollider2D"}],
         "children": [{"name": "Child", "position": [0, 3], "components": [
            {"type": "Rigidbody2D", "gravityScale": 0}, {"type": "BoxCollider2D"}]}]}
    ]})"));
    f.Run(1);
    EXPECT_NEAR(f.Obj("Parent").transform().position().x, 1.0f, 0.03f);
    // Its parent's pose writes do not carry it: its transform shows its own body.
    EXPECT_NEAR(f.Obj("Child").transform().position().x, 0.0f, 1e-4f);
    EXPECT_NEAR(f.Obj("Child").transform().position().y, 3.0f, 1e-4f);
}

TEST(PhysicsBodies, APooledPieceTakenAgainStartsWhereItIsPut) {
    PhysicsFixture f;
    ASSERT_TRUE(f.Load("drop.json"));
    GameObject& box = f.Obj("Box");
    f.Run(2);
    box.SetActive(false);  // back to its pool: contacts end, the body goes
    EXPECT_EQ(f.Rec("Ground").events,
              (std::vector<std::string>{"begin Box Untagged", "end Box Untagged"}));
    box.transform().SetPositionAndRotation({3, 4, 0}, Quat::identity());
    box.SetActive(true);
    f.h.Step(2);  // at least one fixed step
    EXPECT_NEAR(f.Body("Box").position().x, 3.0f, 1e-4f);
    EXPECT_LT(f.Body("Box").position().y, 4.0f);
    EXPECT_GT(f.Body("Box").position().y, 3.9f);
    f.Run(2);
    EXPECT_EQ(f.Rec("Ground").Count("begin"), 2);
}

TEST(PhysicsBodies, SettingOnlyTheRotationKeepsTheBodysOwnPosition) {
    PhysicsFixture f;
    // Two boxes falling side by side, spinning; per-frame code keeps one upright.
    std::vector<Rigidbody2D*> bodies;
    for (int i = 0; i < 2; ++i) {
        GameObject& go = f.h.Create(i == 0 ? "Free" : "Upright");
        go.transform().setPosition({3.0f * static_cast<float>(i), 0, 0});
        auto& rb = go.AddComponent<Rigidbody2D>();
        go.AddComponent<BoxCollider2D>();
        rb.setAngularVelocity(90);
        rb.setAngularDrag(0);
        if (i == 1) go.AddComponent<KeepUpright>();
        bodies.push_back(&rb);
    }
    f.Run(1);
    // The interpolated position the transform showed was never taken for a teleport.
    EXPECT_NEAR(bodies[1]->position().y, bodies[0]->position().y, 1e-5f);
    EXPECT_NEAR(bodies[1]->velocity().y, bodies[0]->velocity().y, 1e-5f);
    EXPECT_NEAR(bodies[0]->rotation(), 90.0f, 1.0f);
    EXPECT_NEAR(std::remainder(bodies[1]->rotation(), 360.0f), 0.0f, 2.0f);
}

TEST(PhysicsBodies, ABodyWithOnlyATriggerOrNoColliderStillFalls) {
    for (int kind = 0; kind < 2; ++kind) {
        SCOPED_TRACE(kind == 0 ? "trigger only" : "no collider");
        PhysicsFixture f;
        GameObject& go = f.h.Create("Scarf");
        auto& rb = go.AddComponent<Rigidbody2D>();
        if (kind == 0) {
            auto& box = go.AddComponent<BoxCollider2D>();
            box.setIsTrigger(true);
        }
        f.Run(1);
        EXPECT_NEAR(rb.velocity().y, -9.81f, 0.05f);
        EXPECT_LT(rb.position().y, -4.0f);
    }
}

TEST(PhysicsBodies, FreezingOrFreeingTheRotationKeepsTheMass) {
    // Box2D works the mass out again from the fixtures' densities when the rotation is frozen
    // or freed: a trigger-only body would be left massless, a weighed body would lose its mass.
    struct Case {
        const char* name;
        bool trigger;
        float mass;
    };
    const Case cases[] = {{"trigger only", true, 0.05f}, {"solid, weighed", false, 3.0f}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        PhysicsFixture f;
        GameObject& go = f.h.Create("Body");
        auto& rb = go.AddComponent<Rigidbody2D>();
        auto& box = go.AddComponent<BoxCollider2D>();
        box.setIsTrigger(c.trigger);
        rb.setMass(c.mass);
        f.h.Step();
        for (const bool frozen : {true, false}) {
            rb.setFreezeRotation(frozen);
            EXPECT_NEAR(rb.body()->GetMass(), c.mass, 1e-5f) << frozen;
        }
        const float y = rb.position().y;
        f.Run(0.5f);
        EXPECT_LT(rb.position().y, y - 1.0f) << "still falls";
    }
}

// A static collider moved, reshaped or both between two syncs ends up with the last shape at the
// last place, whichever came first.
TEST(PhysicsBodies, AStaticColliderMovedAndReshapedBeforeASyncTakesBoth) {
    struct Case {
        const char* what;
        bool move, resize, resizeFirst;
    };
    const Case cases[] = {
        {"moved", true, false, false},
        {"resized", false, true, false},
        {"moved, then resized", true, true, false},
        {"resized, then moved", true, true, true},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        PhysicsFixture f;
        GameObject& shelf = f.h.Create("Shelf");
        auto& box = shelf.AddComponent<BoxCollider2D>();
        box.setSize({2, 1});
        f.h.Step();
        auto resize = [&] {
            if (c.resize) box.setSize({4, 1});
        };
        if (c.resizeFirst) resize();
        if (c.move) shelf.transform().setPosition({10, 3, 0});
        if (!c.resizeFirst) resize();
        f.h.Step();
        b2Fixture* fixture = nullptr;
        for (b2Body* b = PhysicsSystem::Current()->world().GetBodyList(); b; b = b->GetNext())
            for (b2Fixture* fx = b->GetFixtureList(); fx; fx = fx->GetNext())
                if (fx->GetUserData().pointer == reinterpret_cast<uintptr_t>(&box)) fixture = fx;
        ASSERT_NE(fixture, nullptr);
        const b2AABB& aabb = fixture->GetAABB(0);
        const float x = c.move ? 10.0f : 0.0f, y = c.move ? 3.0f : 0.0f;
        const float halfWidth = c.resize ? 2.0f : 1.0f;
        EXPECT_NEAR(aabb.lowerBound.x, x - halfWidth, 0.02f);
        EXPECT_NEAR(aabb.upperBound.x, x + halfWidth, 0.02f);
        EXPECT_NEAR(aabb.lowerBound.y, y - 0.5f, 0.02f);
        EXPECT_NEAR(aabb.upperBound.y, y + 0.5f, 0.02f);
    }
}
