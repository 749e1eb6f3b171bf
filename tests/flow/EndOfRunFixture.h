#pragma once
// Shared set-up of the end-of-run tests: the game's components, an engine in virtual time, and a
// player data store that talks to a backend in memory.

#include <gtest/gtest.h>

#include <chrono>
#include <memory>
#include <string>

#include "engine/testing/TestHarness.h"
#include "flow/GameManager.h"
#include "game/GameComponents.h"
#include "online/DataManager.h"
#include "online/FakeBackend.h"
#include "platform/backend/BackendClient.h"
#include "platform/services/ServiceQueue.h"

namespace testing_support {

class EndOfRunFixture : public ::testing::Test {
protected:
    void SetUp() override {
        Brambury::RegisterGameComponents();
        GameData::DataManager::Destroy();
        platform::ServiceReplies::Install(h.engine());
        auto fake = std::make_unique<FakeBackend>();
        backend = fake.get();
        platform::BackendClient::Instance().SetTransport(std::move(fake));
        // No writes left waiting by an earlier test reach this backend.
        platform::BackendClient::Instance().UseOutbox({});
    }
    void TearDown() override {
        GameData::DataManager::Destroy();
        platform::BackendClient::Instance().Flush(std::chrono::seconds(1));
        EXPECT_TRUE(backend->refused.empty()) << backend->refused.front();
    }
    /// Loads `scene` (JSON text with a "GameManagerFull") for a player with `lives` and the
    /// record `record`, and lets the player data arrive; the writes so far are forgotten.
    Brambury::GameManager& LoadRun(const std::string& scene, int lives, int record) {
        backend->data = {{"lives", std::to_string(lives)}};
        backend->statistics = {{"Max Distance", record}};
        EXPECT_TRUE(h.LoadSceneJson(scene));
        auto& gm = *h.scene().Find("GameManagerFull")->GetComponent<Brambury::GameManager>();
        gm.LoadDataManager();
        h.Step(4);
        backend->writes.clear();
        return gm;
    }
    /// The lives the player data store holds.
    int Lives() {
        GameData::DataManager* store = GameData::DataManager::Current();
        EXPECT_NE(store, nullptr) << "the player data did not load";
        return store ? store->GetLives() : -1;
    }

    engine::testing::TestHarness h;
    FakeBackend* backend = nullptr;
};

}  // namespace testing_support
