// A player's progress at the backend is what the log says happened, also when the link drops
// during play or a write's answer is lost; and a player who never loses the link sees the
// same requests and log lines as ever. The whole game against the real backend, with replies
// at once, late and very late.

#include <gtest/gtest.h>

#include <algorithm>
#include <fstream>
#include <regex>
#include <set>
#include <sstream>
#include <string>

#include "LiveGame.h"
#include "engine/core/Time.h"
#include "platform/reachability/ReachabilityChecker.h"

using namespace testing_support;
using engine::Log;

namespace {

// What the log says happened to the player's progress.
struct Said {
    int runs = 0;     // lives taken
    int lives = 9;    // the last count
    int total = 0;    // the distances of the runs ended
    int best = 0;     // the last record
    int records = 0;  // records set
    int ended = 0;    // runs ended
};
Said FromTheLog(const std::vector<engine::LogEntry>& lines = Log::Ring()) {
    Said said;
    static const std::regex life("^Life taken, (-?[0-9]+) left$");
    static const std::regex ended("^Run ended at distance (-?[0-9]+)$");
    static const std::regex record("^New record: (-?[0-9]+)$");
    for (const auto& line : lines) {
        std::smatch m;
        if (std::regex_match(line.message, m, life)) {
            ++said.runs;
            said.lives = std::stoi(m[1]);
        } else if (std::regex_match(line.message, m, ended)) {
            ++said.ended;
            said.total += std::stoi(m[1]);
        } else if (std::regex_match(line.message, m, record)) {
            ++said.records;
            said.best = std::max(said.best, std::stoi(m[1]));
        }
    }
    return said;
}

struct LateCase {
    const char* name;
    double delay;  // seconds every reply is held back
};
void PrintTo(const LateCase& c, std::ostream* os) {
    *os << c.name;
}
const LateCase kLateCases[] = {
    {"RepliesAtOnce", 0},
    {"Replies04sLate", 0.4},
    {"Replies2sLate", 2},
};

class ProgressOnALink : public LiveGame, public ::testing::WithParamInterface<LateCase> {
protected:
    void SetUp() override {
        LiveGame::SetUp();
        platform::ServiceQueue::SetReplyDelay("", GetParam().delay);
    }
    /// Ends the run in play: a launch (when asked), the cat killed, and the record screen's
    /// "play again" when a record came of it. True once the run's end was decided.
    bool EndTheRun(bool launch) {
        if (launch) {
            Launch();
            Seconds(0.5);
        }
        const size_t ended = Log::CountInRing("Run ended at distance");
        KillTheCat();
        if (!Until([&] { return Log::CountInRing("Run ended at distance") > ended; }, 3))
            return false;
        Step();
        if (engine::InputSystem::ResolveClick("BtnPlayAgain")) Click("BtnPlayAgain");
        return Until([&] { return Controller().inputEnabled; }, 2);
    }
    /// The log's lines, those of the scene before a reload first.
    std::vector<engine::LogEntry> Lines() const {
        std::vector<engine::LogEntry> lines = earlier;
        for (auto& l : Log::Ring())
            lines.push_back(std::move(l));
        return lines;
    }
    size_t Count(const std::string& what) const {
        size_t n = 0;
        for (const auto& l : Lines())
            n += l.message.find(what) != std::string::npos;
        return n;
    }
    /// The backend holds exactly what the log says.
    void ExpectTheBackendHoldsWhatTheLogSays() {
        const Said said = FromTheLog(Lines());
        const auto stored = Stored();
        SCOPED_TRACE(stored.dump());
        EXPECT_EQ(StoredStatistic("Total Runs"), said.runs);
        EXPECT_EQ(stored["lives"], std::to_string(said.lives));
        EXPECT_EQ(StoredStatistic("Total Distance"), said.total);
        EXPECT_EQ(StoredStatistic("Max Distance"), said.best);
        EXPECT_EQ(platform::BackendClient::Instance().QueuedWrites(), 0u);
    }
    std::vector<engine::LogEntry> earlier;
    platform::ReachabilityChecker& Checker() {
        return *scene().Find("Reachability")->GetComponent<platform::ReachabilityChecker>();
    }
};

}  // namespace

INSTANTIATE_TEST_SUITE_P(Link, ProgressOnALink, ::testing::ValuesIn(kLateCases),
                         CaseName<LateCase>);

TEST_P(ProgressOnALink, TheLinkGoneFor30sInPlayLosesNothingAndTheBackendHoldsWhatTheLogSays) {
    LoadGame();
    ASSERT_TRUE(UntilMenuWithTheCatHeld());
    StartRun();
    ASSERT_TRUE(EndTheRun(true));  // with the link
    Seconds(3);

    // Just verified: the next check comes 30 s on, and the runs until then go on as ever.
    Checker().ForceReverification();
    ASSERT_TRUE(Until(
        [&] { return Checker().status() == platform::ReachabilityChecker::Status::Verified; }, 5));
    StopBackend();
    const double stopped = engine::Time::unscaledTime;
    ASSERT_TRUE(EndTheRun(true));
    ASSERT_TRUE(EndTheRun(false));
    ASSERT_TRUE(EndTheRun(true));
    EXPECT_TRUE(Log::RingContains("Got error setting user data")) << "the failure is told as ever";
    EXPECT_GE(FromTheLog().runs, 4);

    // Noticed: the game waits, paused, behind the dialog.
    ASSERT_TRUE(Until([&] { return Shown("UI/WaitingInternetDialog/Panel"); }, 35));
    Step(2);
    EXPECT_FLOAT_EQ(engine::Time::timeScale, 0);
    while (engine::Time::unscaledTime < stopped + 30)
        Step();
    StartBackend();
    ASSERT_TRUE(Until(
        [&] { return engine::Time::timeScale == 1 && !Shown("UI/WaitingInternetDialog/Panel"); },
        15));
    EXPECT_TRUE(Until([] { return Log::RingContains("queued backend write(s) late"); }, 35));
    Seconds(1);
    ASSERT_TRUE(EndTheRun(true));  // with the link again
    Seconds(3 + GetParam().delay);
    ExpectTheBackendHoldsWhatTheLogSays();
    EXPECT_GE(FromTheLog().records, 1) << "a record too";
}

TEST_P(ProgressOnALink, AWriteTheBackendAppliedWhoseAnswerWasLostIsSentAgainAndCountedOnce) {
    LoadGame();
    ASSERT_TRUE(UntilMenuWithTheCatHeld());
    StartRun();
    flaky->LoseReplies("POST", "/players/me/statistics");
    ASSERT_TRUE(EndTheRun(false));
    Seconds(3 + GetParam().delay);
    EXPECT_EQ(FromTheLog().runs, 1);
    EXPECT_GE(Log::CountInRing(engine::LogLevel::Error, "ConnectionFailed"), 1u)
        << "the failed post is told as ever";
    EXPECT_TRUE(Log::RingContains("queued backend write(s) late"));
    ExpectTheBackendHoldsWhatTheLogSays();
    // The same key twice.
    std::vector<std::string> keys;
    for (const auto& r : flaky->sent())
        if (r.method == "POST" && r.path.ends_with("/players/me/statistics") &&
            r.body.find("Total Runs") != std::string::npos)
            keys.push_back(r.idempotencyKey);
    ASSERT_EQ(keys.size(), 2u);
    EXPECT_EQ(keys[0], keys[1]);
}

TEST_P(ProgressOnALink, APlayerWhoNeverLosesTheLinkMakesOneRequestPerWriteAndSeesTheSameLines) {
    LoadGame();
    ASSERT_TRUE(UntilMenuWithTheCatHeld());
    StartRun();
    for (bool launch : {true, false, true, true})
        ASSERT_TRUE(EndTheRun(launch));
    Seconds(1 + GetParam().delay);  // the answers come (a reload drops those still coming)
    Game().ReloadScene();           // Home: a life, and the data loads again
    Step();
    earlier = Log::Ring();
    Log::ClearRing();
    ASSERT_TRUE(UntilMenuWithTheCatHeld());
    StartRun();
    ASSERT_TRUE(EndTheRun(true));
    Seconds(3 + GetParam().delay);

    const Said said = FromTheLog(Lines());
    size_t logins = 0, statisticsReads = 0, dataReads = 0, statisticsPosts = 0, dataPosts = 0;
    std::set<std::string> keys;
    for (const auto& r : flaky->sent()) {
        logins += r.path.ends_with("/login/custom");
        statisticsReads += r.method == "GET" && r.path.find("/statistics?") != std::string::npos;
        dataReads += r.method == "GET" && r.path.find("/data?") != std::string::npos;
        const bool statistics = r.method == "POST" && r.path.ends_with("/players/me/statistics");
        const bool data = r.method == "POST" && r.path.ends_with("/players/me/data");
        statisticsPosts += statistics;
        dataPosts += data;
        if (statistics || data) keys.insert(r.idempotencyKey);
    }
    EXPECT_EQ(logins, 1u);
    EXPECT_EQ(statisticsReads, 2u);
    EXPECT_EQ(dataReads, 2u);
    // Every life taken posts a run and writes the lives; every run ended posts its distance;
    // every record posts the best; a new player's lives are written once.
    EXPECT_EQ(statisticsPosts, static_cast<size_t>(said.runs + said.ended + said.records));
    EXPECT_EQ(dataPosts, static_cast<size_t>(said.runs + 1));
    // Home takes a life before it reloads; late answers to those two writes come to a store
    // that is gone, and are dropped, as ever.
    const size_t dropped = GetParam().delay > 0 ? 1 : 0;
    EXPECT_EQ(Count("User statistics updated"), statisticsPosts - dropped);
    EXPECT_EQ(Count("Successfully updated user data"), dataPosts - dropped);
    EXPECT_EQ(keys.size(), statisticsPosts + dataPosts) << "a key of its own for each write";
    EXPECT_FALSE(keys.count(""));
    for (const char* never : {"queued", "outbox", "refused", "Got error"})
        EXPECT_EQ(Count(never), 0u) << never;
    ExpectTheBackendHoldsWhatTheLogSays();
    std::ifstream outbox(dir / platform::Outbox::kFileName);
    std::stringstream text;
    text << outbox.rdbuf();
    EXPECT_EQ(text.str(), "brambury-outbox 1\n") << "nothing waits";
}
