#include <gtest/gtest.h>

#include <memory>
#include <string>

#include "engine/physics/Collision2D.h"
#include "engine/physics/Rigidbody2D.h"
#include "engine/testing/TestHarness.h"
#include "flow/GameComponents.h"
#include "flow/GameManager.h"
#include "online/DataManager.h"
#include "online/FakeBackend.h"
#include "platform/backend/BackendClient.h"
#include "platform/services/ServiceQueue.h"

using testing_support::FakeBackend;

namespace {

// The cat falls across the seam of two hot plates, so both report a contact in one step.
const char* kScene = R"({"scene": "TwoPlates", "objects": [
    {"name": "EventManager", "components": [{"type": "EventManager"}]},
    {"name": "PlayerManager",
     "components": [{"type": "PlayerControllerPerspective", "inputEnabled": true}]},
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

class DeadlyContacts : public ::testing::Test {
protected:
    void SetUp() override {
        Brambury::RegisterGameComponents();
        GameData::DataManager::Destroy();
        platform::ServiceReplies::Install(h.engine());
        auto fake = std::make_unique<FakeBackend>();
        backend = fake.get();
        platform::BackendClient::Instance().SetTransport(std::move(fake));
    }
    void TearDown() override {
        GameData::DataManager::Destroy();
        platform::BackendClient::Instance().Flush(std::chrono::seconds(1));
    }
    engine::testing::TestHarness h;
    FakeBackend* backend = nullptr;
};

}  // namespace

TEST_F(DeadlyContacts, TwoHazardsTouchedInOneStepTakeOneLife) {
    backend->data = {{"lives", "2"}};
    backend->statistics = {{"Max Distance", 500}};
    ASSERT_TRUE(h.LoadSceneJson(kScene));
    auto& gm = *h.scene().Find("GameManagerFull")->GetComponent<Brambury::GameManager>();
    gm.LoadDataManager();
    h.Step(4);
    ASSERT_EQ(GameData::DataManager::Current()->GetLives(), 2);
    auto& a = h.scene().Find("PlateA")->AddComponent<Touches>();
    auto& b = h.scene().Find("PlateB")->AddComponent<Touches>();
    for (int i = 0; i < 20 && a.count + b.count == 0; ++i)
        h.Step();
    EXPECT_EQ(a.count, 1);  // both in the same frame
    EXPECT_EQ(b.count, 1);
    EXPECT_TRUE(gm.isDying());
    h.Step(70);  // past the routine's second
    // Two lives: one is taken and the run restarts silently (a second death would end it).
    EXPECT_EQ(GameData::DataManager::Current()->GetLives(), 1);
    EXPECT_FALSE(h.scene().Find("DefeatScreen", true)->activeSelf());
}
