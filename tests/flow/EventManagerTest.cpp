/*
 * Pins down the event bus: callbacks registered under a text name run at once, in registration
 * order, when exactly that name is raised. The fixture loads a scene holding one EventManager, and
 * listeners append a line to a shared list that the tests compare as a whole, so order, repeats
 * and omissions all show. Other tests replace or remove the scene, to check what the static calls
 * do when the bus they used is gone.
 */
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

// A global shared by all tests here; SetUp empties it so that lines from an earlier test do not
// count.
std::vector<std::string> g_heard;

class Listener : public Component {
public:
    // The object's name goes in front, which tells apart two listeners that heard the same event.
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
    // The same object registers twice under one name, so removal has to match the method as well
    // as the listener.
    EventManager::StartListening(Events::GAME_OVER, &l, &Listener::OnPlayerStarted);
    EventManager::StopListening(Events::GAME_OVER, &l, &Listener::OnGameOver);
    EventManager::StopListening("NEVER_REGISTERED", &l, &Listener::OnGameOver);
    EventManager::TriggerEvent(Events::GAME_OVER);
    EXPECT_EQ(g_heard, std::vector<std::string>{"GM:PLAYER_STARTED"});
}

TEST_F(EventBus, AfterAReloadTheNewBusStartsEmpty) {
    Listener& old = MakeListener("Old");
    EventManager::StartListening(Events::GAME_OVER, &old, &Listener::OnGameOver);
    // Destroys old together with its bus. Had the entries been carried over, the raise below would
    // call a listener that no longer exists.
    ASSERT_TRUE(h.LoadSceneJson(kSceneWithBus));
    Listener& fresh = MakeListener("New");
    EventManager::StartListening(Events::GAME_OVER, &fresh, &Listener::OnGameOver);
    EXPECT_NE(EventManager::instance(), nullptr);
    EventManager::TriggerEvent(Events::GAME_OVER);
    EXPECT_EQ(g_heard, std::vector<std::string>{"New:GAME_OVER"});
}

namespace {
// Listeners stop listening as they are destroyed, as RoomManager does; when the scene is torn
// down its bus may already be gone by then.
class StopsOnDestroy : public Listener {
public:
    void OnDestroy() override {
        // Callback() binds a new value on every call, so removal depends on comparing the bound
        // object and method, not on passing the same Callback back.
        EventManager::StopListening(Events::GAME_OVER, Callback());
        g_heard.push_back(name() + ":stopped");
    }
    Brambury::Callback Callback() {
        // Listener is named explicitly because this points to a StopsOnDestroy while the method
        // belongs to its base.
        return Brambury::Callback::Bind<Listener>(this, &Listener::OnGameOver);
    }
};
}  // namespace

TEST_F(EventBus, StopListeningAfterTheBusIsGoneNeitherLogsNorSearches) {
    auto& tornDown = h.Create("GM").AddComponent<StopsOnDestroy>();
    EventManager::StartListening(Events::GAME_OVER, tornDown.Callback());
    Listener& stats = MakeListener("Stats");
    // Bound while the listener lives, used after it is gone (as PlayerStats keeps its callback).
    const Brambury::Callback stale = Brambury::Callback::Bind(&stats, &Listener::OnGameOver);
    // The listener dies with the scene while this callback remains. It may still be handed to
    // StopListening for comparison, but must not be invoked.
    EventManager::StartListening(Events::GAME_OVER, stale);
    Log::ClearRing();
    ASSERT_TRUE(h.LoadSceneJson(kSceneWithBus));  // the new scene has a bus of its own
    EXPECT_EQ(g_heard, std::vector<std::string>{"GM:stopped"});
    EventManager::StopListening(Events::GAME_OVER, stale);
    // Checked after StopListening on purpose: the new scene does have a bus, so a cached instance
    // here would mean that the call had gone looking for it.
    EXPECT_FALSE(EventManager::HasCachedInstance());
    EXPECT_EQ(Log::CountInRing("EventManager"), 0u);
}

TEST_F(EventBus, ASceneWithoutABusLogsAnErrorAndRaisesNothing) {
    h.engine().LoadEmptyScene();
    Log::ClearRing();
    EventManager::TriggerEvent(Events::GAME_OVER);
    EXPECT_EQ(EventManager::instance(), nullptr);
    // One error for each of the two calls above: the failed lookup is not remembered, and asking
    // again logs again.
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
    // The constant's name and its text differ: GAME_MANAGER_STARTED is heard under
    // "GAME_PLAY_STARTED", the string raised below.
    EventManager::StartListening(Events::GAME_MANAGER_STARTED, &c, &Chain::OnPlay);
    EventManager::StartListening(Events::PLAYER_STARTED, &c, &Chain::OnPlayer);
    EventManager::TriggerEvent("GAME_PLAY_STARTED");
    // "player" falls between begin and end because the inner raise runs inside the outer callback
    // and is not queued until it returns.
    EXPECT_EQ(g_heard, (std::vector<std::string>{"play:begin", "player", "play:end"}));
}
