#include <gtest/gtest.h>

#include <stdexcept>
#include <string>
#include <vector>

#include "PhysicsFixture.h"
#include "engine/core/Log.h"
#include "engine/physics/Physics2D.h"

using namespace engine;
using physics_test::ContactRecorder;
using physics_test::PhysicsFixture;

TEST(PhysicsContacts, BoxDroppedOnStaticBoxBeginsExactlyOnce) {
    PhysicsFixture f;
    ASSERT_TRUE(f.Load("drop.json"));
    f.Run(3);
    const ContactRecorder& box = f.Rec("Box");
    EXPECT_EQ(box.events, (std::vector<std::string>{"begin Ground Untagged"}));
    EXPECT_EQ(f.Rec("Ground").events, (std::vector<std::string>{"begin Box Untagged"}));
    // It rests on the ground (Box2D keeps a few millimetres of skin).
    EXPECT_NEAR(f.Obj("Box").transform().position().y, 1.0f, 0.02f);

    ASSERT_EQ(box.collisions.size(), 1u);
    const Collision2D& c = box.collisions[0];
    EXPECT_EQ(c.gameObject, &f.Obj("Ground"));
    EXPECT_EQ(c.rigidbody, nullptr);
    EXPECT_EQ(c.otherRigidbody, &f.Body("Box"));
    ASSERT_FALSE(c.contacts.empty());
    for (const ContactPoint2D& p : c.contacts) {
        EXPECT_NEAR(p.point.y, 0.5f, 0.05f);
        EXPECT_NEAR(p.normal.x, 0.0f, 1e-4f);
        EXPECT_NEAR(p.normal.y, 1.0f, 1e-4f);  // from the ground towards the box
    }
    // Fallen about 2 units: it met the ground at roughly sqrt(2 g h) ≈ 6.3 units/s.
    EXPECT_NEAR(c.relativeVelocity.x, 0.0f, 1e-4f);
    EXPECT_GT(c.relativeVelocity.y, 5.5f);
    EXPECT_LT(c.relativeVelocity.y, 6.8f);
}

// Both objects of a contact hear of the same points, each with the normal pointing at itself,
// and an ended contact carries none, whatever the events delivered before it carried.
TEST(PhysicsContacts, EachSideSeesTheBeginningsPointsAndAnEndSeesNone) {
    PhysicsFixture f;
    ASSERT_TRUE(f.Load("drop.json"));
    f.Run(3);
    const ContactRecorder& box = f.Rec("Box");
    const ContactRecorder& ground = f.Rec("Ground");
    ASSERT_EQ(box.collisions.size(), 1u);
    ASSERT_EQ(ground.collisions.size(), 1u);
    const auto& boxPoints = box.collisions[0].contacts;
    const auto& groundPoints = ground.collisions[0].contacts;
    ASSERT_EQ(boxPoints.size(), 2u);  // a box flat on the ground touches at two corners
    ASSERT_EQ(groundPoints.size(), boxPoints.size());
    for (size_t i = 0; i < boxPoints.size(); ++i) {
        EXPECT_EQ(groundPoints[i].point, boxPoints[i].point);
        EXPECT_EQ(groundPoints[i].normal, -boxPoints[i].normal);
    }

    f.Obj("Box").GetComponent<BoxCollider2D>()->setEnabled(false);  // ends the contact
    ASSERT_EQ(box.ended.size(), 1u);
    ASSERT_EQ(ground.ended.size(), 1u);
    EXPECT_TRUE(box.ended[0].contacts.empty());
    EXPECT_TRUE(ground.ended[0].contacts.empty());
    EXPECT_EQ(ground.ended[0].relativeVelocity, Vec2{});
}

TEST(PhysicsContacts, TriggerReportsEnterAndExitOnceWithTheOtherTag) {
    PhysicsFixture f;
    ASSERT_TRUE(f.Load("trigger.json"));
    f.Run(3);  // crosses the zone at 5 units/s
    EXPECT_EQ(f.Rec("Zone").events,
              (std::vector<std::string>{"enter Cat Player", "exit Cat Player"}));
    EXPECT_EQ(f.Rec("Cat").events,
              (std::vector<std::string>{"enter Zone Finish", "exit Zone Finish"}));
    EXPECT_GT(f.Obj("Cat").transform().position().x, 5.0f);  // a trigger does not stop it
}

TEST(PhysicsContacts, ChildTriggerWithoutBodyMovesWithParentBodyAndReports) {
    PhysicsFixture f;
    ASSERT_TRUE(f.Load("feet.json"));
    auto* feet = f.Obj("Feet").GetComponent<BoxCollider2D>();
    EXPECT_EQ(feet->attachedRigidbody(), &f.Body("Player"));
    const float startY = feet->bounds().center.y;
    f.Run(0.2f);
    EXPECT_LT(feet->bounds().center.y, startY - 0.1f);  // carried down by the falling body
    EXPECT_EQ(f.Rec("Feet").events, std::vector<std::string>{});
    f.Run(2);
    EXPECT_EQ(f.Rec("Feet").events, (std::vector<std::string>{"enter Ground Ground"}));
    // The body's own collider collides; the trigger is not the body's.
    EXPECT_EQ(f.Rec("Player").events, (std::vector<std::string>{"begin Ground Ground"}));
    // Resting: the body's box bottom on the ground top, the feet 0.3 below the body's centre.
    const float playerY = f.Obj("Player").transform().position().y;
    EXPECT_NEAR(playerY, 0.5f + 0.25f, 0.02f);
    EXPECT_NEAR(feet->bounds().center.y, playerY - 0.3f, 1e-4f);
}

TEST(PhysicsContacts, LayersTheMatrixSeparatesNeverMeet) {
    PhysicsFixture f;
    ASSERT_TRUE(f.Load("layers.json"));
    EXPECT_FLOAT_EQ(Physics2D::gravity().y, -20.0f);
    EXPECT_TRUE(Physics2D::GetIgnoreLayerCollision(1, 2));
    EXPECT_FALSE(Physics2D::GetIgnoreLayerCollision(0, 1));
    f.Run(1.5f);
    // Feet-layer bodies pass the Stage floor and trip wire without a single event.
    EXPECT_EQ(f.Rec("Ghost").events, std::vector<std::string>{});
    EXPECT_EQ(f.Rec("Runner").events, std::vector<std::string>{});
    EXPECT_EQ(f.Rec("Wire").events, std::vector<std::string>{});
    EXPECT_LT(f.Obj("Ghost").transform().position().y, -2.0f);
    EXPECT_GT(f.Obj("Runner").transform().position().x, 8.0f);
    // The Default-layer body lands on the same floor.
    EXPECT_EQ(f.Rec("Solid").events, (std::vector<std::string>{"begin Floor Untagged"}));
    EXPECT_NEAR(f.Obj("Solid").transform().position().y, 1.0f, 0.02f);
}

TEST(PhysicsContacts, LayerChangedByCodeTakesEffect) {
    PhysicsFixture f;
    ASSERT_TRUE(f.Load("layers.json"));
    f.Obj("Ghost").setLayer(0);  // the room manager moves objects between layers like this
    f.Run(1.5f);
    EXPECT_EQ(f.Rec("Ghost").events, (std::vector<std::string>{"begin Floor Untagged"}));
}

TEST(PhysicsContacts, DisabledComponentGetsNoEvent) {
    PhysicsFixture f;
    ASSERT_TRUE(f.Load("drop.json"));
    auto& second = f.Obj("Box").AddComponent<ContactRecorder>();
    f.Rec("Box").setEnabled(false);
    f.Run(3);
    EXPECT_EQ(f.Rec("Box").events, std::vector<std::string>{});
    EXPECT_EQ(second.events, (std::vector<std::string>{"begin Ground Untagged"}));
    EXPECT_EQ(f.Rec("Ground").events, (std::vector<std::string>{"begin Box Untagged"}));
}

namespace {
// Fails in every begin handler.
class Thrower : public Component {
public:
    void OnTriggerEnter2D(Collider2D&) override { throw std::runtime_error("boom"); }
    void OnCollisionEnter2D(const Collision2D&) override { throw std::runtime_error("boom"); }
};
}  // namespace

TEST(PhysicsContacts, AHandlerThatThrowsIsReportedAndTheHandlersAfterItStillRun) {
    struct Case {
        bool trigger;
        std::string handler, recorded;
    };
    for (const Case& c :
         {Case{false, "OnCollisionEnter2D", "begin"}, Case{true, "OnTriggerEnter2D", "enter"}}) {
        PhysicsFixture f;
        ComponentRegistry::Register<Thrower>("Thrower");
        // The thrower comes first on each object, the recorder after it.
        GameObject& ground = f.h.Create("Ground");
        ground.AddComponent<BoxCollider2D>().setSize({10, 1});
        ground.AddComponent<Thrower>();
        const auto& groundRecorder = ground.AddComponent<ContactRecorder>();
        GameObject& box = f.h.Create("Box");
        box.transform().setPosition({0, 3, 0});
        box.AddComponent<Rigidbody2D>();
        box.AddComponent<BoxCollider2D>().setIsTrigger(c.trigger);
        box.AddComponent<Thrower>();
        const auto& boxRecorder = box.AddComponent<ContactRecorder>();
        f.Run(1);
        EXPECT_EQ(boxRecorder.Count(c.recorded + " Ground"), 1) << c.handler;
        EXPECT_EQ(groundRecorder.Count(c.recorded + " Box"), 1) << c.handler;
        for (const char* object : {"Box", "Ground"})
            EXPECT_EQ(
                Log::CountInRing(c.handler + " of Thrower on \"" + object + "\" failed: boom"), 1u);
    }
}

namespace {
// Handles only the ends of contacts.
class EndCounter : public Component {
public:
    int ends = 0;
    void OnTriggerExit2D(Collider2D&) override { ++ends; }
    void OnCollisionExit2D(const Collision2D&) override { ++ends; }
};
// Its handlers are all its base's.
class InheritedRecorder : public ContactRecorder {};
// No handler of its own.
class Bystander : public Component {};
}  // namespace

// Events go only to components with handlers, but to every one of them: handlers of a base
// class count, and so does a type that handles only one of the two ends.
TEST(PhysicsContacts, HandlersAreFoundOnBasesAndWhereOnlyTheEndIsHandled) {
    for (const bool trigger : {false, true}) {
        SCOPED_TRACE(trigger ? "trigger" : "collision");
        PhysicsFixture f;
        GameObject& ground = f.h.Create("Ground");
        ground.AddComponent<Bystander>();
        ground.AddComponent<BoxCollider2D>().setSize({10, 1});
        const auto& groundEnds = ground.AddComponent<EndCounter>();
        GameObject& box = f.h.Create("Box");
        box.transform().setPosition({0, 0.9f, 0});  // overlapping the ground a little
        box.AddComponent<Bystander>();
        box.AddComponent<Rigidbody2D>();
        box.AddComponent<BoxCollider2D>().setIsTrigger(trigger);
        const auto& boxRecorder = box.AddComponent<InheritedRecorder>();
        f.Run(0.1f);
        const std::string begin = trigger ? "enter Ground Untagged" : "begin Ground Untagged";
        ASSERT_EQ(boxRecorder.events, std::vector<std::string>{begin});
        EXPECT_EQ(groundEnds.ends, 0);
        box.GetComponent<BoxCollider2D>()->setEnabled(false);
        const std::string end = trigger ? "exit Ground Untagged" : "end Ground Untagged";
        EXPECT_EQ(boxRecorder.events, (std::vector<std::string>{begin, end}));
        EXPECT_EQ(groundEnds.ends, 1);
    }
}

TEST(PhysicsContacts, DisablingOrDestroyingAColliderDeliversItsEndEvents) {
    struct Case {
        const char* what;
        void (*act)(PhysicsFixture&);
        bool atOnce;           // delivered before the next frame
        const char* observer;  // the side that stays
        const char* other;
    };
    const Case cases[] = {
        {"disable the ground's collider",
         [](PhysicsFixture& f) {
             f.Obj("Ground").GetComponent<BoxCollider2D>()->setEnabled(false);
         },
         true, "Box", "Ground"},
        {"deactivate the ground", [](PhysicsFixture& f) { f.Obj("Ground").SetActive(false); }, true,
         "Box", "Ground"},
        {"destroy the ground", [](PhysicsFixture& f) { Destroy(f.Obj("Ground")); }, false, "Box",
         "Ground"},
        {"destroy the box", [](PhysicsFixture& f) { Destroy(f.Obj("Box")); }, false, "Ground",
         "Box"},
        {"disable the box's body", [](PhysicsFixture& f) { f.Body("Box").setEnabled(false); }, true,
         "Ground", "Box"},
        {"stop simulating the box", [](PhysicsFixture& f) { f.Body("Box").setSimulated(false); },
         true, "Ground", "Box"},
        {"make the box kinematic", [](PhysicsFixture& f) { f.Body("Box").setIsKinematic(true); },
         true, "Ground", "Box"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        PhysicsFixture f;
        ASSERT_TRUE(f.Load("drop.json"));
        f.Run(3);
        const ContactRecorder& observer = f.Rec(c.observer);
        ASSERT_EQ(observer.Count("begin"), 1);
        c.act(f);
        if (!c.atOnce) f.h.Step();  // destruction happens at the end of the frame
        const std::string other = std::string(c.other) + " Untagged";
        EXPECT_EQ(observer.events, (std::vector<std::string>{"begin " + other, "end " + other}));
        f.Run(0.5f);
        EXPECT_EQ(observer.Count("end"), 1);
    }
}

TEST(PhysicsContacts, TeleportGivesNoContactWithThePlaceItLeft) {
    PhysicsFixture f;
    ASSERT_TRUE(f.h.LoadSceneJson(R"({"scene": "T", "objects": [
        {"name": "Start", "position": [0, 0], "components": [
            {"type": "BoxCollider2D", "size": [2, 2], "isTrigger": true}, {"type": "ContactRecorder"}]},
        {"name": "Wall", "position": [5, 0], "components": [
            {"type": "BoxCollider2D", "size": [1, 10]}, {"type": "ContactRecorder"}]},
        {"name": "Mover", "position": [0, 0], "components": [
            {"type": "Rigidbody2D", "gravityScale": 0, "velocity": [1, 0]},
            {"type": "BoxCollider2D", "size": [0.5, 0.5]}, {"type": "ContactRecorder"}]}
    ]})"));
    f.Run(0.1f);
    EXPECT_EQ(f.Rec("Mover").events, (std::vector<std::string>{"enter Start Untagged"}));
    // Through the wall in one go: no sweep across it, no contact where it was.
    Transform& t = f.Obj("Mover").transform();
    t.setPosition({10, 0, 0});
    f.h.Step();
    // Drawn from the new place on, never between the old and the new one.
    EXPECT_GE(t.position().x, 10.0f);
    EXPECT_LT(t.position().x, 10.03f);
    EXPECT_NEAR(f.Body("Mover").position().x, 10.0f, 0.03f);
    f.Run(0.5f);
    EXPECT_EQ(f.Rec("Mover").events,
              (std::vector<std::string>{"enter Start Untagged", "exit Start Untagged"}));
    EXPECT_EQ(f.Rec("Wall").events, std::vector<std::string>{});
    EXPECT_NEAR(f.Body("Mover").velocity().x, 1.0f, 1e-5f);  // it keeps its velocity
}

TEST(PhysicsContacts, TriggerBodyMovedByCodeSeesStaticColliders) {
    // The trailing garbage collector: a weightless dynamic trigger body moved by code.
    PhysicsFixture f;
    ASSERT_TRUE(f.h.LoadSceneJson(R"({"scene": "T", "objects": [
        {"name": "Crate", "position": [3, 0], "components": [{"type": "BoxCollider2D"}]},
        {"name": "Collector", "position": [0, 0], "components": [
            {"type": "Rigidbody2D", "gravityScale": 0},
            {"type": "BoxCollider2D", "size": [0.5, 4], "isTrigger": true},
            {"type": "ContactRecorder"}]}
    ]})"));
    Transform& t = f.Obj("Collector").transform();
    for (int i = 1; i <= 60; ++i) {
        t.setPosition({0.1f * static_cast<float>(i), 0, 0});
        f.h.Step();
    }
    EXPECT_EQ(f.Rec("Collector").events,
              (std::vector<std::string>{"enter Crate Untagged", "exit Crate Untagged"}));
    EXPECT_NEAR(t.position().x, 6.0f, 1e-5f);
}

TEST(PhysicsContacts, ChangingATriggersOffsetMovesItsContactsAtOnce) {
    // The room manager's trip wire: a static trigger moved ahead by its offset.
    PhysicsFixture f;
    ASSERT_TRUE(f.h.LoadSceneJson(R"({"scene": "T", "objects": [
        {"name": "Wire", "components": [
            {"type": "BoxCollider2D", "size": [1, 4], "isTrigger": true}, {"type": "ContactRecorder"}]},
        {"name": "Cat", "position": [0, 0], "components": [
            {"type": "Rigidbody2D", "gravityScale": 0}, {"type": "BoxCollider2D", "size": [0.5, 0.5]}]}
    ]})"));
    auto* wire = f.Obj("Wire").GetComponent<BoxCollider2D>();
    f.h.Step(5);
    EXPECT_EQ(f.Rec("Wire").events, (std::vector<std::string>{"enter Cat Untagged"}));
    wire->setOffset({0.2f, 0});  // still over the cat: the contact goes on
    f.h.Step(5);
    EXPECT_EQ(f.Rec("Wire").events, (std::vector<std::string>{"enter Cat Untagged"}));
    wire->setOffset({10, 0});  // ahead of the cat
    f.h.Step(60);
    ASSERT_TRUE(f.Body("Cat").IsSleeping());
    wire->setOffset({0, 0});  // and back over the sleeping cat
    f.h.Step(5);
    EXPECT_EQ(f.Rec("Wire").events,
              (std::vector<std::string>{"enter Cat Untagged", "exit Cat Untagged",
                                        "enter Cat Untagged"}));
    EXPECT_NEAR(wire->bounds().center.x, 0.0f, 1e-6f);
}

namespace {

// Moves its object's trigger one room on each time something enters it, as the room manager
// does with its trip wire.
class WireMover : public Component {
public:
    void OnTriggerEnter2D(Collider2D&) override {
        auto* wire = GetComponent<BoxCollider2D>();
        wire->setOffset(wire->offset() + Vec2{50, 0});
    }
};

}  // namespace

TEST(PhysicsContacts, AStaticTriggerMovedOnByItsOffsetIsEnteredAtEachNewPlace) {
    PhysicsFixture f;
    ComponentRegistry::Register<WireMover>("WireMover");
    ASSERT_TRUE(f.h.LoadSceneJson(R"({"scene": "T", "objects": [
        {"name": "Wire", "components": [
            {"type": "BoxCollider2D", "size": [1, 20], "isTrigger": true},
            {"type": "ContactRecorder"}, {"type": "WireMover"}]},
        {"name": "Cat", "tag": "Player", "position": [26, 6], "components": [
            {"type": "Rigidbody2D", "gravityScale": 0, "velocity": [25, 0]},
            {"type": "BoxCollider2D", "size": [0.8, 1]}]}
    ]})"));
    auto* wire = f.Obj("Wire").GetComponent<BoxCollider2D>();
    // Set twice in the frame the chain starts, far from where the scene put it.
    wire->setOffset({10, 0});
    wire->setOffset(wire->offset() + Vec2{25, 5});
    f.Run(10);  // past 35, 85, 135, 185 and 235
    // One entry per place; moving on, the wire leaves the cat behind.
    std::vector<std::string> expected;
    for (int i = 0; i < 5; ++i) {
        expected.push_back("enter Cat Player");
        expected.push_back("exit Cat Player");
    }
    EXPECT_EQ(f.Rec("Wire").events, expected);
    EXPECT_NEAR(wire->bounds().center.x, 285.0f, 1e-4f);
    EXPECT_GT(f.Obj("Cat").transform().position().x, 270.0f);
}

TEST(PhysicsContacts, AStaticColliderMovedAwayEndsTheContactsOfSleepingBodies) {
    struct Case {
        const char* what;
        bool trigger;
        bool byOffset;  // else its object is moved
        std::vector<std::string> events;
    };
    const Case cases[] = {
        {"a trigger's offset, from a body floating in it",
         true,
         true,
         {"enter Shelf Untagged", "exit Shelf Untagged"}},
        {"a shelf's offset, from under a body resting on it",
         false,
         true,
         {"begin Shelf Untagged", "end Shelf Untagged"}},
        {"a shelf's object, from under a body resting on it",
         false,
         false,
         {"begin Shelf Untagged", "end Shelf Untagged"}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        PhysicsFixture f;
        GameObject& shelf = f.h.Create("Shelf");
        auto& box = shelf.AddComponent<BoxCollider2D>();
        box.setSize({2, 1});
        box.setIsTrigger(c.trigger);
        GameObject& cat = f.h.Create("Cat");
        cat.transform().setPosition({0, c.trigger ? 0.0f : 0.75f, 0});
        auto& body = cat.AddComponent<Rigidbody2D>();
        body.setGravityScale(c.trigger ? 0.0f : 1.0f);
        cat.AddComponent<BoxCollider2D>().setSize({0.5f, 0.5f});
        auto& recorder = cat.AddComponent<ContactRecorder>();
        f.Run(2);
        ASSERT_TRUE(body.IsSleeping());
        const float restingY = body.position().y;
        if (c.byOffset) {
            box.setOffset({50, 0});
        } else {
            shelf.transform().setPosition({50, 0, 0});
        }
        f.Run(1);
        EXPECT_EQ(recorder.events, c.events);
        // Nothing holds the resting body up any more.
        if (!c.trigger) {
            EXPECT_LT(body.position().y, restingY - 1);
        }
    }
}

// A static collider that follows the cat every step (the rooms' floor and ceiling) must wake only
// the sleeping bodies whose contact with it changes: a woken body waits for sleep again.
TEST(PhysicsContacts, AStaticColliderMovedWakesOnlyTheSleepingBodiesItTouchesDifferently) {
    struct Case {
        const char* what;
        bool trigger;
        Vec2 start;  // the collider's place while the body falls asleep
        Vec2 step;   // moved by this every frame for a second
        bool wakes;
        std::vector<std::string> events;
    };
    const Case cases[] = {
        {"a floor sliding along under a resting body",
         false,
         {0, 0},
         {0.05f, 0},
         false,
         {"begin Shelf Untagged"}},
        {"a trigger sliding along around a floating body",
         true,
         {0, 0},
         {0.05f, 0},
         false,
         {"enter Shelf Untagged"}},
        {"a floor rising under a resting body",
         false,
         {0, 0},
         {0, 0.002f},
         true,
         {"begin Shelf Untagged"}},
        {"a floor arriving under a floating body",
         false,
         {-20, 0},
         {0.3f, 0},
         true,
         {"begin Shelf Untagged"}},
        {"a trigger arriving around a floating body",
         true,
         {-20, 0},
         {0.3f, 0},
         true,
         {"enter Shelf Untagged"}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        PhysicsFixture f;
        GameObject& shelf = f.h.Create("Shelf");
        shelf.transform().setPosition({c.start, 0});
        auto& box = shelf.AddComponent<BoxCollider2D>();
        box.setSize({10, 1});
        box.setIsTrigger(c.trigger);
        GameObject& cat = f.h.Create("Cat");
        const bool floats = c.trigger || c.start.x != 0;
        cat.transform().setPosition({0, c.trigger ? 0.0f : 0.75f, 0});
        auto& body = cat.AddComponent<Rigidbody2D>();
        body.setGravityScale(floats ? 0.0f : 1.0f);
        cat.AddComponent<BoxCollider2D>().setSize({0.5f, 0.5f});
        auto& recorder = cat.AddComponent<ContactRecorder>();
        f.Run(2);
        ASSERT_TRUE(body.IsSleeping());
        bool woke = false;
        for (int frame = 0; frame < 60; ++frame) {
            const Vec3 at = shelf.transform().position();
            shelf.transform().setPosition(at + Vec3{c.step, 0});
            f.h.Step(1);
            woke = woke || !body.IsSleeping();
        }
        EXPECT_EQ(woke, c.wakes);
        EXPECT_EQ(recorder.events, c.events);
    }
}
