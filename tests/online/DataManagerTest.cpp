/*
 * Runs the player data store against a fake backend held in memory. A test fills the fake's data
 * and statistics, asks for the store, steps frames so that the replies arrive, then compares the
 * store's values and the exact list of writes the fake recorded. The store is one shared instance,
 * so it is destroyed around each test and wherever a fresh load is wanted.
 */
#include "online/DataManager.h"

#include <gtest/gtest.h>

#include <deque>
#include <mutex>
#include <nlohmann/json.hpp>

#include "engine/testing/TestHarness.h"
#include "online/FakeBackend.h"
#include "platform/backend/BackendClient.h"
#include "platform/services/ServiceQueue.h"

using namespace GameData;
using platform::HttpRequest;
using platform::HttpResponse;

namespace {

using testing_support::FakeBackend;

// Tests change the backend's contents before the load, since the store reads them then and not
// again until it is destroyed.
class DataManagerTest : public ::testing::Test {
protected:
    void SetUp() override {
        platform::ServiceReplies::Install(h.engine());
        auto fake = std::make_unique<FakeBackend>();
        // The plain pointer is taken before the move below, which hands the fake to the client and
        // leaves `fake` empty.
        backend = fake.get();
        platform::BackendClient::Instance().SetTransport(std::move(fake));
        // No writes left waiting by an earlier test reach this backend.
        platform::BackendClient::Instance().UseOutbox({});
        // A store left from an earlier test would be returned by GetInstance as it is, without
        // loading from this backend.
        DataManager::Destroy();
    }
    void TearDown() override {
        DataManager::Destroy();
        // Waits up to a second for requests under way, so that a refusal of a late write is still
        // seen by the check after it. The message's front() is evaluated only when that check
        // fails, when the list has an entry.
        platform::BackendClient::Instance().Flush(std::chrono::seconds(1));
        EXPECT_TRUE(backend->refused.empty()) << backend->refused.front();
    }
    // Both pointers may be null. They are captured by value and written to when the callbacks run,
    // so what they point to must live until then. After a failed load the store is gone, and the
    // returned pointer must not be used.
    DataManager* Load(int* loads = nullptr, std::string* failure = nullptr) {
        DataManager* store = DataManager::GetInstance({owner,
                                                       [loads] {
                                                           if (loads) ++*loads;
                                                       }},
                                                      {owner, [failure](const std::string& m) {
                                                           if (failure) *failure = m;
                                                       }});
        // GetInstance returns before the data is there; the replies come in during these frames.
        h.Step(3);
        return store;
    }
    engine::testing::TestHarness h;
    // Owned by the client after SetUp; the tests only look through it.
    FakeBackend* backend = nullptr;
    /// Owns the load callbacks (the run controller does in the game).
    engine::Lifetime owner;
};

}  // namespace

TEST_F(DataManagerTest, ANewPlayerGetsNineLivesWrittenOnce) {
    int loads = 0;
    DataManager* store = DataManager::GetInstance({owner, [&] { ++loads; }});
    EXPECT_EQ(store->userData.lives, 0);  // zeros until the load completes
    h.Step(3);
    EXPECT_EQ(loads, 1);
    EXPECT_EQ(store->userData.maxDistance, 0);
    EXPECT_EQ(store->userData.totalDistance, 0);
    EXPECT_EQ(store->userData.totalRuns, 0);
    EXPECT_EQ(store->GetLives(), 9);
    // Comparing the whole list shows both that the lives went out once and that no zero statistics
    // were written with them.
    EXPECT_EQ(backend->writes, std::vector<std::string>{"data lives=9"});
}

TEST_F(DataManagerTest, StoredLivesAreReadAsTheRulesSay) {
    struct Case {
        const char* stored;
        int lives;
        std::vector<std::string> writes;
    };
    // " 7" is damage because of its leading blank, which many number parsers would skip, and the
    // last value is too large for a 32-bit int.
    const Case cases[] = {
        {"5", 5, {}},
        {"0", 1, {}},                  // zero plays one more life, nothing written
        {"-1", -1, {}},                // negative stays
        {"abc", 9, {"data lives=9"}},  // damage: reset and repaired
        {" 7", 9, {"data lives=9"}},
        {"99999999999", 9, {"data lives=9"}},
    };
    for (const Case& c : cases) {
        // Destroyed before the data changes, so each case loads anew; the writes are cleared
        // because the case before may have made a repair.
        DataManager::Destroy();
        backend->data = {{"lives", c.stored}};
        backend->writes.clear();
        DataManager* store = Load();
        EXPECT_EQ(store->GetLives(), c.lives) << c.stored;
        EXPECT_EQ(backend->writes, c.writes) << c.stored;
    }
}

// "max distance" with 999 differs only in case, and the expected 300 shows it is not taken for the
// record.
TEST_F(DataManagerTest, StatisticsAreMatchedByExactName) {
    backend->statistics = {
        {"Max Distance", 300}, {"Total Distance", 1200}, {"Total Runs", 4}, {"max distance", 999}};
    DataManager* store = Load();
    EXPECT_FLOAT_EQ(store->GetMaxDistance(), 300);
    EXPECT_EQ(store->userData.totalDistance, 1200);
    EXPECT_EQ(store->userData.totalRuns, 4);  // set although not asked for
}

TEST_F(DataManagerTest, WritesOfLivesRunsAndDistances) {
    backend->data = {{"lives", "1"}};
    DataManager* store = Load();
    // Leaves only the writes of the calls that follow.
    backend->writes.clear();
    store->SubtractUserLife();
    // Memory keeps 123.9 while the backend gets the whole number 123, the fraction cut off and not
    // rounded.
    store->SetRecord(123.9f);
    store->UpdateTotalDistance(57.0f);
    store->SubtractUserLife();
    store->ResetLives();
    h.Step();
    EXPECT_EQ(store->GetLives(), 9);
    EXPECT_FLOAT_EQ(store->GetMaxDistance(), 123.9f);
    EXPECT_EQ(store->userData.totalDistance, 0);  // memory untouched by the increments
    // The writes keep the order of the calls, each lost life sending its run first and then the
    // lives: 1 to 0, then 0 to -1, then the reset to 9. Total Runs is 1 both times because the
    // increment is sent, not the sum.
    EXPECT_EQ(backend->writes,
              (std::vector<std::string>{"stat Total Runs=1", "data lives=0",
                                        "stat Max Distance=123", "stat Total Distance=57",
                                        "stat Total Runs=1", "data lives=-1", "data lives=9"}));
    EXPECT_EQ(backend->data["lives"], "9");  // the last write holds the latest value
}

TEST_F(DataManagerTest, ASecondGetInstanceReturnsTheSameStoreAndDestroyLoadsAfresh) {
    int first = 0, second = 0;
    DataManager* a = DataManager::GetInstance({owner, [&] { ++first; }});
    DataManager* b = DataManager::GetInstance({owner, [&] { ++second; }});
    h.Step(3);
    EXPECT_EQ(a, b);
    EXPECT_EQ(first, 1);
    // The second caller's callback is not kept, even though the load was still under way when it
    // asked.
    EXPECT_EQ(second, 0);
    backend->data["lives"] = "4";
    DataManager::Destroy();
    int third = 0;
    // Judged by the loaded value and not by comparing with `a`, as a new store may get the old
    // one's address.
    DataManager* c = DataManager::GetInstance({owner, [&] { ++third; }});
    h.Step(3);
    EXPECT_EQ(third, 1);
    EXPECT_EQ(c->GetLives(), 4);
}

// A load needs both replies, so each is made to fail in turn while the other succeeds.
TEST_F(DataManagerTest, AFailedLoadTellsTheCallerAndClearsTheStoreForARetry) {
    for (bool statisticsFail : {true, false}) {
        DataManager::Destroy();
        backend->failStatistics = statisticsFail;
        backend->failData = !statisticsFail;
        int loads = 0;
        std::string failure;
        Load(&loads, &failure);
        EXPECT_EQ(loads, 0);
        EXPECT_FALSE(failure.empty());
        EXPECT_EQ(DataManager::Current(), nullptr);
    }
    // No Destroy before this retry: the failed load has already cleared the store, so the next
    // request starts a new one.
    backend->failStatistics = backend->failData = false;
    int loads = 0;
    Load(&loads);
    EXPECT_EQ(loads, 1);
}

// `owner` is still alive here, so it is the store's end that silences the callback. The empty list
// shows that the nine lives of a new player are not written either.
TEST_F(DataManagerTest, RepliesToADestroyedStoreAreDropped) {
    int loads = 0;
    DataManager::GetInstance({owner, [&] { ++loads; }});
    DataManager::Destroy();
    h.Step(3);
    EXPECT_EQ(loads, 0);
    EXPECT_TRUE(backend->writes.empty());
}
