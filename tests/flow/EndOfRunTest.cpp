/*
 * Follows a run from the cat's death to its outcome: a revive offer, the record screen, the defeat
 * screen or a silent restart, and the lives and statistics that go with it. A test typically loads
 * a scene with chosen lives and record, calls Die to start GameManager::GameOver as a coroutine,
 * and steps virtual time past its one-second wait. It then checks which screen is active, what the
 * player data store holds and which writes reached the in-memory backend. Sixty steps make up that
 * second, so 59 stop just short of it and 62 are past it.
 */
#include <gtest/gtest.h>

#include <algorithm>
#include <string>
#include <vector>

#include "EndOfRunFixture.h"
#include "engine/anim/Animator.h"
#include "player/PlayerStats.h"

using namespace Brambury;

namespace {

// The player starts at x = 10 and the spawn point is at x = 2, so the position alone tells whether
// a restart moved the cat.
const char* kScene = R"({"scene": "End", "objects": [
    {"name": "EventManager", "components": [{"type": "EventManager"}]},
    {"name": "Player", "position": [10, 1, 0],
     "children": [{"name": "cat_dummy", "components": [{"type": "Animator", "controller": "Animators/cat"}]}]},
    {"name": "SpawnPoint", "position": [2, 1, 0]},
    {"name": "VictoryScreen", "active": false, "components": [{"type": "SetScore"}]},
    {"name": "DefeatScreen", "active": false, "components": [{"type": "SetScore"}]},
    {"name": "ReviveScreen", "active": false},
    {"name": "GameManagerFull", "components": [{"type": "GameManager", "player": "Player",
        "victoryScreen": "VictoryScreen", "defeatScreen": "DefeatScreen", "reviveScreen": "ReviveScreen"}]}
]})";

// Runs the death routine the way a hazard does: it owns it.
class Hazard : public engine::Component {};

class EndOfRun : public testing_support::EndOfRunFixture {
protected:
    // A scene whose player has `lives` and the record `record`.
    GameManager& Load(int lives, int record) { return LoadRun(kScene, lives, record); }
    // Order matters: the routine looks at the "death" flag after its wait and does nothing when it
    // is clear, so the flag and the distance are set before it starts.
    void Die(GameManager& gm, float distance) {
        gm.distance = distance;
        Animator().SetBool("death", true);
        hazard().StartCoroutine(gm.GameOver());
    }
    engine::Animator& Animator() {
        return *h.scene().Find("Player/cat_dummy")->GetComponent<engine::Animator>();
    }
    Hazard& hazard() {
        // Looked up anew on each call instead of being kept, because a test that loads several
        // scenes would otherwise hold a component of a scene that is gone.
        if (engine::GameObject* go = h.scene().Find("Hazard")) return *go->GetComponent<Hazard>();
        return h.Create("Hazard").AddComponent<Hazard>();
    }
    bool Active(const char* name) { return h.scene().Find(name, true)->activeSelf(); }
};

}  // namespace

TEST_F(EndOfRun, TheReviveOfferNeedsMoreThan100AndSeventyPercentOfTheRecord) {
    struct Case {
        float distance;
        int record;
        bool offer;
    };
    // 70 percent of 120 is 84, so at that record only the 100 limit decides: 100 fails and 101
    // passes. 70 percent of 200 is 140, where 130 fails and 140 itself passes. The last case
    // equals the record and still gets the offer.
    for (const Case& c : {Case{100, 120, false}, Case{101, 120, true}, Case{130, 200, false},
                          Case{140, 200, true}, Case{120, 120, true}}) {
        GameManager& gm = Load(5, c.record);
        Die(gm, c.distance);
        h.Step(59);
        EXPECT_FALSE(Active("ReviveScreen"));  // the routine waits one second first
        h.Step(2);
        EXPECT_EQ(Active("ReviveScreen"), c.offer) << c.distance << "/" << c.record;
        EXPECT_FALSE(Active("VictoryScreen")) << "a distance equal to the record is no record";
    }
}

TEST_F(EndOfRun, LivesDecideBetweenASilentRestartAndTheDefeatScreen) {
    GameManager& gm = Load(2, 500);
    // 50 is neither a record nor far enough for a revive offer, which leaves the life count to
    // decide: 2 becomes 1 and the run restarts, then 1 becomes 0 and the defeat screen opens.
    Die(gm, 50);
    h.Step(62);
    EXPECT_EQ(Lives(), 1);
    EXPECT_FALSE(Active("DefeatScreen"));
    EXPECT_FALSE(Animator().GetBool("death"));  // back to life at the spawn point
    EXPECT_FLOAT_EQ(h.scene().Find("Player")->transform().position().x, 2);

    Die(gm, 60);
    h.Step(62);
    EXPECT_EQ(Lives(), 0);
    EXPECT_TRUE(Active("DefeatScreen"));
    h.Step(2);
    const auto& w = backend->writes;
    // Runs are sent as increments of 1, so two deaths leave two equal entries and not one with the
    // value 2.
    EXPECT_EQ(std::count(w.begin(), w.end(), "stat Total Runs=1"), 2);
    EXPECT_EQ(std::count(w.begin(), w.end(), "stat Total Distance=50"), 1);
    EXPECT_EQ(std::count(w.begin(), w.end(), "stat Total Distance=60"), 1);
}

TEST_F(EndOfRun, ARecordShowsTheRecordScreenAndTakesNoLife) {
    GameManager& gm = Load(3, 100);
    // 150 would also meet both limits for a revive offer, but it beats the record of 100, and the
    // record screen is what has to open.
    Die(gm, 150);
    h.Step(62);
    EXPECT_TRUE(Active("VictoryScreen"));
    EXPECT_EQ(Lives(), 3);
    h.Step(2);
    EXPECT_NE(std::find(backend->writes.begin(), backend->writes.end(), "stat Max Distance=150"),
              backend->writes.end());
}

TEST_F(EndOfRun, ARestartDuringTheWaitSendsNoTotalDistance) {
    GameManager& gm = Load(5, 500);
    Die(gm, 42);
    h.Step(30);
    gm.RestartGame();  // clears "death": the routine finds nothing to do
    // Brings the total to 70 steps, past the point where the waiting routine wakes up and finds
    // the flag cleared.
    h.Step(40);
    for (const auto& w : backend->writes)
        EXPECT_EQ(w.find("Total Distance"), std::string::npos) << w;
    EXPECT_EQ(Lives(), 3);  // the pause menu's restart costs two lives
}

TEST_F(EndOfRun, ASecondDeathAfterAReviveGetsNoOffer) {
    GameManager& gm = Load(5, 200);
    Die(gm, 150);
    h.Step(62);
    ASSERT_TRUE(Active("ReviveScreen"));
    // Hidden by hand, so that an active screen at the end of the test could only mean a second
    // offer.
    h.scene().Find("ReviveScreen", true)->SetActive(false);
    gm.StartCoroutine(gm.SetPlayerLastPosition());  // nothing stood on: the spawn point
    h.Step(62);
    // 160 is over 100 and 80 percent of the record, so the distance alone would earn an offer.
    // Only the revive already used in this run rules it out.
    Die(gm, 160);
    h.Step(62);
    EXPECT_FALSE(Active("ReviveScreen"));
    EXPECT_EQ(Lives(), 4);  // the silent restart
}

TEST_F(EndOfRun, PlayAgainAfterARecordNeedsMoreThanOneLife) {
    // One life is refused: the screen stays, nothing is counted and the cat remains at x = 10.
    // Three lives pay the price of two and leave one.
    for (int lives : {1, 3}) {
        GameManager& gm = Load(lives, 100);
        Die(gm, 150);
        h.Step(62);
        ASSERT_TRUE(Active("VictoryScreen"));
        // Drops the writes of the death itself, so the run counts below belong to the button
        // alone.
        backend->writes.clear();
        gm.PlayAgainButton();
        h.Step(2);
        const bool restarted = lives > 1;
        EXPECT_EQ(Active("VictoryScreen"), !restarted) << lives;
        EXPECT_EQ(Lives(), restarted ? lives - 2 : lives) << "a restart costs two lives";
        const auto& w = backend->writes;
        EXPECT_EQ(std::count(w.begin(), w.end(), "stat Total Runs=1"), restarted ? 2 : 0);
        EXPECT_EQ(h.scene().Find("Player")->transform().position().x, restarted ? 2 : 10)
            << "back on the spawn point, or left where it died";
    }
}

TEST_F(EndOfRun, TheRefillGivesNineLivesAndANewRunFromTheSpawnPoint) {
    GameManager& gm = Load(1, 500);
    Die(gm, 60);
    h.Step(62);
    ASSERT_TRUE(Active("DefeatScreen"));
    ASSERT_EQ(Lives(), 0);
    // The death has already counted its run; clearing here lets the whole list be compared with
    // the single lives write of the refill.
    backend->writes.clear();
    gm.ResetPlayer(true);  // the defeat screen's video
    h.Step(2);
    EXPECT_EQ(Lives(), 9);
    EXPECT_EQ(backend->writes, std::vector<std::string>{"data lives=9"}) << "no run counted";
    EXPECT_FALSE(Active("DefeatScreen"));
    EXPECT_FALSE(Animator().GetBool("death"));
    EXPECT_FLOAT_EQ(h.scene().Find("Player")->transform().position().x, 2);
}

namespace {
// A cat with its state and box, a table 1.2 high whose foot stands at (20, 0.5), a deadly floor
// and a pool the table may go back to.
const char* kReviveScene = R"({"scene": "Revive", "objects": [
    {"name": "EventManager", "components": [{"type": "EventManager"}]},
    {"name": "Player", "position": [30, 4, 0],
     "components": [{"type": "BoxCollider2D", "size": [1, 0.8]}, {"type": "PlayerStats"}],
     "children": [{"name": "cat_dummy", "components": [{"type": "Animator", "controller": "Animators/cat"}]}]},
    {"name": "Table", "tag": "obstacle", "position": [20, 0.5, 0],
     "components": [{"type": "SpriteRenderer", "sprite": {"texture": "art/room/plant", "pivot": [0.5, 0]},
                     "drawMode": "tiled", "size": [2, 1.2]}]},
    {"name": "BottomLimit", "tag": "obstacle", "position": [30, 0, 0],
     "components": [{"type": "SpriteRenderer", "sprite": "art/room/floor"}, {"type": "RestarterRoom"}]},
    {"name": "Pool"},
    {"name": "SpawnPoint", "position": [2, 1, 0]},
    {"name": "VictoryScreen", "active": false},
    {"name": "DefeatScreen", "active": false},
    {"name": "ReviveScreen", "active": false},
    {"name": "GameManagerFull", "components": [{"type": "GameManager", "player": "Player",
        "victoryScreen": "VictoryScreen", "defeatScreen": "DefeatScreen", "reviveScreen": "ReviveScreen"}]}
]})";
}  // namespace

// The revive stands the cat on the last piece it stood on that is safe, whatever it was above
// last (often the deadly floor); with no such piece left standing, on the spawn point.
TEST_F(EndOfRun, AReviveStandsTheCatOnTheLastSafePieceItStoodOnElseOnTheSpawnPoint) {
    struct Case {
        const char* what;
        bool stoodOnTheTable;
        bool tableBackInItsPool;
        engine::Vec2 at;
        const char* log;
    };
    // The table's top plus half the cat's box: 0.5 + 1.2 + 0.4.
    for (const Case& c :
         {Case{"on the table", true, false, {20, 2.1f}, "Revive on: Table"},
          Case{"the table gone back to its pool", true, true, {2, 1}, "Revive on: SpawnPoint"},
          Case{"never stood on anything", false, false, {2, 1}, "Revive on: SpawnPoint"}}) {
        SCOPED_TRACE(c.what);
        GameManager& gm = LoadRun(kReviveScene, 5, 200);
        engine::GameObject& cat = *h.scene().Find("Player");
        auto& stats = *cat.GetComponent<PlayerStats>();
        // Above the deadly floor last, as in most deaths.
        stats.lastObstacle = h.scene().Find("BottomLimit");
        if (c.stoodOnTheTable) stats.lastSafeObstacle = h.scene().Find("Table");
        // The table still exists under the pool, so a live reference in lastSafeObstacle is not
        // enough: the revive also has to notice that the piece was put away.
        if (c.tableBackInItsPool)
            h.scene().Find("Table")->transform().SetParent(&h.scene().Find("Pool")->transform(),
                                                           true);
        // 150 of 200 is 75 percent, enough for the revive screen this test depends on.
        Die(gm, 150);
        h.Step(62);
        ASSERT_TRUE(Active("ReviveScreen"));
        // Earlier cases log the same kind of line; without clearing, the count of exactly one
        // would mix them in.
        engine::Log::ClearRing();
        gm.StartCoroutine(gm.SetPlayerLastPosition());
        h.Step(59);
        EXPECT_FLOAT_EQ(cat.transform().position().x, 30) << "a second first";
        h.Step(2);
        EXPECT_NEAR(cat.transform().position().x, c.at.x, 1e-4f);
        EXPECT_NEAR(cat.transform().position().y, c.at.y, 1e-4f);
        EXPECT_EQ(engine::Log::CountInRing(c.log), 1u);
        EXPECT_FALSE(Animator().GetBool("death"));
        EXPECT_EQ(Lives(), 5) << "a revive costs no life";
        EXPECT_EQ(stats.lastObstacle.get(), h.scene().Find("BottomLimit")) << "left as it was";
    }
}

TEST_F(EndOfRun, NoRunEndsOnPlayerDataStillLoading) {
    // The store exists but has not answered yet: its zeros are not the player's lives.
    backend->data = {{"lives", "5"}};
    // Loads the scene directly, because LoadRun steps four frames for the data to arrive, and here
    // it must not arrive.
    ASSERT_TRUE(h.LoadSceneJson(kScene));
    auto& gm = *h.scene().Find("GameManagerFull")->GetComponent<GameManager>();
    // Set before the load begins, and long enough to outlast the death routine's one-second wait.
    platform::ServiceQueue::SetReplyDelay("", 10);
    gm.LoadDataManager();
    Die(gm, 30);
    h.Step(62);
    // The delay is set through a static call, so it is removed before the checks and does not
    // carry over into later tests.
    platform::ServiceQueue::ClearReplyDelays();
    EXPECT_TRUE(engine::Log::RingContains("A run ended before the player data was loaded"));
    EXPECT_FALSE(engine::Log::RingContains("Life taken"));
    EXPECT_FALSE(Active("DefeatScreen"));
    gm.ShowEndScreen();  // the revive dialog's "GAME_OVER" at the same moment
    gm.SubtractLife();
    h.Step(2);
    // The message is evaluated only when the check fails, and then there is a first entry to
    // print.
    EXPECT_TRUE(backend->writes.empty()) << backend->writes.front();
}
