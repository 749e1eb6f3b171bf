// The obstacle-stream stage, in its own scene: obstacles in chunks with whole gaps, the deadly
// floor that restarts after a second, the collector behind the player.

#include <gtest/gtest.h>

#include <regex>

#include "engine/anim/Animator.h"
#include "engine/core/Log.h"
#include "engine/core/Random.h"
#include "engine/physics/BoxCollider2D.h"
#include "engine/physics/Rigidbody2D.h"
#include "engine/render/Drawable.h"
#include "engine/scene/Transform.h"
#include "engine/testing/TestHarness.h"
#include "game/GameComponents.h"
#include "player/PlayerControllerPerspective.h"
#include "stage/ObstacleManager.h"
#include "stage/Restarter.h"

using engine::GameObject;

namespace {

class ObstacleStream : public ::testing::Test {
protected:
    void SetUp() override {
        Brambury::RegisterGameComponents();
        engine::Random::InitState(42);
    }
    engine::testing::TestHarness h;
    void Load() {
        std::string error;
        ASSERT_TRUE(h.LoadSceneFile("ObstacleStream", &error)) << error;
        h.Step();
    }
    GameObject& Obj(const std::string& name) { return *h.scene().Find(name, true); }
    std::vector<GameObject*> Obstacles() {
        std::vector<GameObject*> out;
        for (engine::Transform* t : Obj("ObstacleManager").transform().children())
            if (t->gameObject().name() != "SpawnPoint" && !t->gameObject().isDestroying())
                out.push_back(&t->gameObject());
        return out;
    }
    void Run(float seconds) { h.Step(static_cast<int>(seconds * 60 + 0.5f)); }
};

std::vector<int> Spacings() {
    std::vector<int> out;
    static const std::regex line("spacing: (-?[0-9]+)");
    for (const engine::LogEntry& l : engine::Log::Ring()) {
        std::smatch m;
        if (std::regex_search(l.message, m, line)) out.push_back(std::stoi(m[1].str()));
    }
    return out;
}

float Width(GameObject& go) {
    return go.GetComponent<engine::Drawable>()->bounds().size().x;
}

}  // namespace

TEST_F(ObstacleStream, ObstaclesComeInChunksOfFiveWithGapsOfOneOrTwoAndTheCatStartsOnTheFirst) {
    Load();
    auto obstacles = Obstacles();
    ASSERT_EQ(obstacles.size(), 6u) << "the first and a chunk";
    EXPECT_FLOAT_EQ(obstacles[0]->transform().localPosition().x, Width(*obstacles[0]) / 2);
    for (size_t i = 1; i < obstacles.size(); ++i) {
        const float gap =
            obstacles[i]->transform().localPosition().x - Width(*obstacles[i]) / 2 -
            (obstacles[i - 1]->transform().localPosition().x + Width(*obstacles[i - 1]) / 2);
        EXPECT_NEAR(gap, std::round(gap), 1e-4f);
        EXPECT_GE(gap, 1 - 1e-4f);
        EXPECT_LE(gap, 2 + 1e-4f);
    }
    EXPECT_EQ(Spacings().size(), 5u);
    // The spawn point on top of the first, the cat on it with input on from the first frame.
    GameObject& first = *obstacles[0];
    const engine::Vec3 spawn = Obj("SpawnPoint").transform().position();
    EXPECT_FLOAT_EQ(spawn.x, first.transform().position().x);
    const float top = first.GetComponent<engine::Drawable>()->bounds().max().y;
    EXPECT_NEAR(spawn.y, top + 0.45f, 1e-3f);
    EXPECT_EQ(Obj("Player").transform().position().x, spawn.x);
    auto* controller = Obj("PlayerManager").GetComponent<Brambury::PlayerControllerPerspective>();
    EXPECT_TRUE(controller->inputEnabled);
    // The trip wire at the chunk's middle (its third); the player there lays the next chunk.
    auto* wire = Obj("ObstacleManager").GetComponent<engine::BoxCollider2D>();
    ASSERT_NE(wire, nullptr);
    EXPECT_TRUE(wire->isTrigger());
    EXPECT_FLOAT_EQ(wire->offset().x, obstacles[3]->transform().localPosition().x);
    auto* body = Obj("Player").GetComponent<engine::Rigidbody2D>();
    body->setGravityScale(0);  // held there, as in flight
    Obj("Player").transform().setPosition({wire->offset().x, 4, 0});
    body->setVelocity({0, 0.01f});
    h.Step(2);
    EXPECT_EQ(Obstacles().size(), 11u);
    for (int s : Spacings())
        EXPECT_TRUE(s == 1 || s == 2) << s;
}

TEST_F(ObstacleStream, AFatalEntryFreezesTheCatAndPutsItBackOnTheSpawnPointASecondLater) {
    Load();
    GameObject& cat = Obj("Player");
    auto* body = cat.GetComponent<engine::Rigidbody2D>();
    auto* animator = cat.GetComponentInChildren<engine::Animator>();
    auto* controller = Obj("PlayerManager").GetComponent<Brambury::PlayerControllerPerspective>();
    Run(0.5f);
    const size_t before = Obstacles().size();
    // Into a gap, down to the floor.
    cat.transform().setPosition({-3, -0.5f, 0});
    body->setVelocity({0, -1});
    h.Step(2);
    EXPECT_TRUE(body->isKinematic());
    EXPECT_EQ(body->velocity(), (engine::Vec2{0, 0}));
    EXPECT_TRUE(animator->GetBool("death"));
    EXPECT_FALSE(controller->inputEnabled);
    auto* restarter = Obj("Floor").GetComponent<StageGenerator::Restarter>();
    EXPECT_TRUE(restarter->respawning());
    // A second entry while it waits decides nothing more.
    cat.transform().setPosition({-3, -0.6f, 0});
    Run(0.9f);
    EXPECT_NE(cat.transform().position().x, Obj("SpawnPoint").transform().position().x);
    EXPECT_FALSE(controller->inputEnabled);
    Run(0.15f);
    EXPECT_FALSE(body->isKinematic());
    EXPECT_FALSE(animator->GetBool("death"));
    EXPECT_TRUE(controller->inputEnabled);
    const engine::Vec3 spawn = Obj("SpawnPoint").transform().position();
    EXPECT_NEAR(cat.transform().position().x, spawn.x, 1e-3f);
    EXPECT_NEAR(cat.transform().position().y, spawn.y, 0.05f);
    // The stream starts again: the old obstacles go, a first one and a chunk come.
    h.Step();
    EXPECT_EQ(Obstacles().size(), 6u);
    EXPECT_GE(before, 6u);
}

TEST_F(ObstacleStream, TheCollectorRemovesWhateverItMeetsAndSaysSo) {
    Load();
    GameObject& first = *Obstacles()[0];
    const std::string name = first.name();
    const engine::Ref<GameObject> gone = &first;
    // Far behind the player it trails; put the player ahead so it sweeps the first obstacle.
    Obj("Player").GetComponent<engine::Rigidbody2D>()->setIsKinematic(true);
    Obj("Player").transform().setPosition({first.transform().position().x + 30, 8, 0});
    h.Step(3);
    EXPECT_TRUE(engine::Log::RingContains("Destruir: " + name));
    EXPECT_FALSE(gone);
}
