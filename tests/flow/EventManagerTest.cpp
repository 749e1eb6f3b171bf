#include "flow/EventManager.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "engine/testing/TestHarness.h"
#include "flow/GameManager.h"
#include "game/GameComponents.h"

using namespace engine;
using Brambury::EventManager;
using Events = Brambury::GameManager::GameEvents;

namespace {

std::vector<std::string> g_heard;

class Listener : public Component {
public:
    void OnPlayerStarted() { g_heard.push_back(name() + ":PLAYER_STARTED"); }
    void OnGameOver() { g_heard.push_back(name() + ":GAME_OVER"); }
};

const char* kSceneWithBus = R"({"scene": "T", "objects": [
    {"name": "Bus", "components": [{"type": "EventManager"}]}]})";

class EventBus : public ::testing::Test {
protected:
    void SetUp() override {
        Brambury::RegisterGameComponents();
        g_heard.clear();
        ASSERT_TRUE(h.LoadSceneJson(kSceneWithBus));
    }
    Listener& MakeListener(const std::string& name) {
        return h.Create(name).AddComponent<Listener>();
    }
    engine::testing::TestHarness h;
};

}  // namespace

TEST_F(EventBus, RaisingAnUnregisteredNameDoesNothingAndCreatesNoEntry) {
    EventManager::TriggerEvent(Events::GAME_OVER);
    ASSERT_NE(EventManager::instance(), nullptr);
    EXPECT_FALSE(EventManager::instance()->HasEntry("GAME_OVER"));
    EXPECT_TRUE(g_heard.empty());
}

TEST_F(EventBus, ListenersRunOnceEachInRegistrationOrder) {
    Listener& first = MakeListener("Player");
    Listener& second = MakeListener("Rooms");
    EventManager::StartListening(Events::PLAYER_STARTED, &first, &Listener::OnPlayerStarted);
    EventManager::StartListening(Events::PLAYER_STARTED, &second, &Listener::OnPlayerStarted);
    EventManager::TriggerEvent(Events::PLAYER_STARTED);
    EXPECT_EQ(g_heard, (std::vector<std::string>{"Player:PLAYER_STARTED", "Rooms:PLAYER_STARTED"}));
}

TEST_F(EventBus, NamesAreCaseSensitive) {
    Listener& l = MakeListener("GM");
    EventManager::StartListening(Events::GAME_OVER, &l, &Listener::OnGameOver);
    EventManager::TriggerEvent("game_over");
    EventManager::TriggerEvent("Game_Over");
    EXPECT_TRUE(g_heard.empty());
    EventManager::TriggerEvent("GAME_OVER");
    EXPECT_EQ(g_heard, std::vector<std::string>{"GM:GAME_OVER"});
}

TEST_F(EventBus, StopListeningRemovesOnlyThatCallback) {
    Listener& l = MakeListener("GM");
    EventManager::StartListening(Events::GAME_OVER, &l, &Listener::OnGameOver);
    EventManager::StartListening(Events::GAME_OVER, &l, &Listener::OnPlayerStarted);
    EventManager::StopListening(Events::GAME_OVER, &l, &Listener::OnGameOver);
    EventManager::StopListening("NEVER_REGISTERED", &l, &Listener::OnGameOver);
    EventManager::TriggerEvent(Events::GAME_OVER);
    EXPECT_EQ(g_heard, std::vector<std::string>{"GM:PLAYER_STARTED"});
}

TEST_F(EventBus, AfterAReloadTheNewBusStartsEmpty) {
    Listener& old = MakeListener("Old");
    EventManager::StartListening(Events::GAME_OVER, &old, &Listener::OnGameOver);
    ASSERT_TRUE(h.LoadSceneJson(kSceneWithBus));
    Listener& fresh = MakeListener("New");
    EventManager::StartListening(Events::GAME_OVER, &fresh, &Listener::OnGameOver);
    EXPECT_NE(EventManager::instance(), nullptr);
    EventManager::TriggerEvent(Events::GAME_OVER);
    EXPECT_EQ(g_heard, std::vector<std::string>{"New:GAME_OVER"});
}

TEST_F(EventBus, StopListeningAfterTheBusIsGoneNeitherLogsNorSearches) {
    Listener& l = MakeListener("GM");
    EventManager::StartListening(Events::GAME_OVER, &l, &Listener::OnGameOver);
    ASSERT_TRUE(h.LoadSceneJson(kSceneWithBus));  // the new scene has a bus of its own
    Log::ClearRing();
    EventManager::StopListening(Events::GAME_OVER, &l, &Listener::OnGameOver);
    EXPECT_FALSE(EventManager::HasCachedInstance());
    EXPECT_TRUE(Log::Ring().empty());
}

TEST_F(EventBus, ASceneWithoutABusLogsAnErrorAndRaisesNothing) {
    h.engine().LoadEmptyScene();
    Log::ClearRing();
    EventManager::TriggerEvent(Events::GAME_OVER);
    EXPECT_EQ(EventManager::instance(), nullptr);
    EXPECT_EQ(Log::CountInRing(LogLevel::Error, "EventManager"), 2u);
}

TEST_F(EventBus, NestedRaiseRunsToCompletionFirst) {
    struct Chain : Component {
        void OnPlay() {
            g_heard.push_back("play:begin");
            EventManager::TriggerEvent(Events::PLAYER_STARTED);
            g_heard.push_back("play:end");
        }
        void OnPlayer() { g_heard.push_back("player"); }
    };
    Chain& c = h.Create("C").AddComponent<Chain>();
    EventManager::StartListening(Events::GAME_MANAGER_STARTED, &c, &Chain::OnPlay);
    EventManager::StartListening(Events::PLAYER_STARTED, &c, &Chain::OnPlayer);
    EventManager::TriggerEvent("GAME_PLAY_STARTED");
    EXPECT_EQ(g_heard, (std::vector<std::string>{"play:begin", "player", "play:end"}));
}
