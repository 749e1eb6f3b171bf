#include <gtest/gtest.h>

#include "engine/physics/Collision2D.h"
#include "flow/EndOfRunFixture.h"

namespace {

// The cat falls across the seam of two hot plates, so both report a contact in one step.
const char* kScene = R"({"scene": "TwoPlates", "objects": [
    {"name": "EventManager", "components": [{"type": "EventManager"}]},
    {"name": "PlayerManager",
     "components": [{"type": "PlayerControllerPerspective", "player": "Player", "inputEnabled": true}]},
    {"name": "SpawnPoint", "position": [-10, 3, 0]},
    {"name": "Player", "tag": "Player", "position": [0, 3],
     "components": [{"type": "Rigidbody2D", "gravityScale": 0, "velocity": [0, -5]},
                    {"type": "BoxCollider2D", "size": [0.8, 1]},
                    {"type": "Animator", "controller": "Animators/cat"}]},
    {"name": "PlateA", "position": [-1, 0],
     "components": [{"type": "BoxCollider2D", "size": [2, 1]}, {"type": "RestarterRoom"}]},
    {"name": "PlateB", "position": [1, 0],
     "components": [{"type": "BoxCollider2D", "size": [2, 1]}, {"type": "RestarterRoom"}]},
    {"name": "VictoryScreen", "active": false, "components": [{"type": "SetScore"}]},
    {"name": "DefeatScreen", "active": false, "components": [{"type": "SetScore"}]},
    {"name": "ReviveScreen", "active": false},
    {"name": "GameManagerFull", "components": [{"type": "GameManager", "player": "Player",
        "playerController": "PlayerManager", "victoryScreen": "VictoryScreen",
        "defeatScreen": "DefeatScreen", "reviveScreen": "ReviveScreen"}]}
]})";

// Counts the cat's contacts on a plate.
class Touches : public engine::Component {
public:
    int count = 0;
    void OnCollisionEnter2D(const engine::Collision2D& c) override {
        if (c.gameObject && c.gameObject->CompareTag("Player")) ++count;
    }
};

class DeadlyContacts : public testing_support::EndOfRunFixture {
protected:
    void SetUp() override {
        EndOfRunFixture::SetUp();
        Brambury::GameManager::gameStarted = true;  // deadly only once the run has started
    }
    void TearDown() override {
        Brambury::GameManager::gameStarted = false;
        EndOfRunFixture::TearDown();
    }
};

}  // namespace

TEST_F(DeadlyContacts, TwoHazardsTouchedInOneStepTakeOneLife) {
    Brambury::GameManager& gm = LoadRun(kScene, 2, 500);
    ASSERT_EQ(Lives(), 2);
    auto& a = h.scene().Find("PlateA")->AddComponent<Touches>();
    auto& b = h.scene().Find("PlateB")->AddComponent<Touches>();
    for (int i = 0; i < 20 && a.count + b.count == 0; ++i)
        h.Step();
    EXPECT_EQ(a.count, 1);  // both in the same frame
    EXPECT_EQ(b.count, 1);
    EXPECT_TRUE(gm.isDying());
    h.Step(70);  // past the routine's second
    // Two lives: one is taken and the run restarts silently (a second death would end it).
    EXPECT_EQ(Lives(), 1);
    EXPECT_FALSE(h.scene().Find("DefeatScreen", true)->activeSelf());
}
