// The backend client's writes against a backend in memory that keeps idempotency keys as the
// real one does: sent again with the same key after growing waits, a new sign-in on an invalid
// ticket, final refusals dropped, each player's writes in order and with that player's ticket,
// reads that include the writes still waiting.

#include <gtest/gtest.h>
#include <unistd.h>

#include <atomic>
#include <filesystem>
#include <map>
#include <mutex>
#include <nlohmann/json.hpp>
#include <set>
#include <string>
#include <vector>

#include "engine/core/Log.h"
#include "engine/scene/OwnedCall.h"
#include "engine/testing/TestHarness.h"
#include "platform/backend/BackendClient.h"
#include "platform/services/ServiceQueue.h"

using namespace platform;
using engine::Log;
using nlohmann::json;
namespace fs = std::filesystem;

namespace {

// A backend in memory: custom logins, statistics (sums and a maximum) and data per player,
// idempotency keys per player, and failures on demand.
class KeyedBackend : public HttpTransport {
public:
    // One entry for each request that arrived, including those refused or failed on purpose. The
    // player is empty for a login and for a ticket that is not known.
    struct Seen {
        std::string method, path, player, key, body;  // player: whose ticket came with it
    };
    // A failure to play for requests whose method is equal and whose path contains the given part.
    // The count goes down with each use, and at 0 the rule is passed over.
    struct Rule {
        std::string method, pathPart;
        int times;     ///< -1: always
        int status;    ///< 0: no connection
        bool applied;  ///< the request is applied, then its answer is lost
    };

    // Rules are tried in the order they were added. Two with the same method and path therefore
    // act one after the other: a 503 once, then a 400 once, gives a first try that may be repeated
    // and a second that is refused.
    void Fail(std::string method, std::string pathPart, int times, int status,
              bool applied = false) {
        std::lock_guard lock(mutex_);
        rules_.push_back({std::move(method), std::move(pathPart), times, status, applied});
    }
    void Heal() {
        std::lock_guard lock(mutex_);
        rules_.clear();
    }
    /// Every ticket handed out so far is refused from now on.
    void ExpireTickets() {
        // Only the tickets go; the players' values and keys stay, so a player who signs in again
        // finds everything as it was.
        std::lock_guard lock(mutex_);
        tickets_.clear();
    }
    // Returns a copy made under the lock, so a caller can loop over it while further requests are
    // being recorded.
    std::vector<Seen> seen() const {
        std::lock_guard lock(mutex_);
        return seen_;
    }
    // The path part matches anywhere, so "/players/me/" counts statistics and data writes
    // together. Tries that a rule made fail count too.
    size_t Count(const std::string& method, const std::string& pathPart) const {
        std::lock_guard lock(mutex_);
        size_t n = 0;
        for (const auto& s : seen_)
            n += s.method == method && s.path.find(pathPart) != std::string::npos;
        return n;
    }
    // Looks up without creating: a player the backend has never stored anything for gives an empty
    // map.
    std::map<std::string, int> Statistics(const std::string& player) const {
        std::lock_guard lock(mutex_);
        auto it = statistics_.find(player);
        return it == statistics_.end() ? std::map<std::string, int>{} : it->second;
    }
    std::map<std::string, std::string> Data(const std::string& player) const {
        std::lock_guard lock(mutex_);
        auto it = data_.find(player);
        return it == data_.end() ? std::map<std::string, std::string>{} : it->second;
    }
    /// The order in which a player's "lives" values were applied.
    std::vector<std::string> LivesApplied(const std::string& player) const {
        std::lock_guard lock(mutex_);
        auto it = livesApplied_.find(player);
        return it == livesApplied_.end() ? std::vector<std::string>{} : it->second;
    }
    // Puts the value in place directly, with no request, key or aggregation, so it does not show
    // up in what was seen.
    void Set(const std::string& player, const std::string& statistic, int value) {
        std::lock_guard lock(mutex_);
        statistics_[player][statistic] = value;
    }

    // Records the request first, then lets the first matching rule decide, and answers normally if
    // none does. The lock is held to the end, so requests are handled one at a time and Answer
    // must not lock again.
    HttpResponse Send(const HttpRequest& r) override {
        std::lock_guard lock(mutex_);
        const auto ticket = tickets_.find(r.bearer);
        const std::string player = ticket == tickets_.end() ? "" : ticket->second;
        seen_.push_back({r.method, r.path, player, r.idempotencyKey, r.body});
        for (Rule& rule : rules_) {
            if (rule.times == 0 || rule.method != r.method ||
                r.path.find(rule.pathPart) == std::string::npos)
                continue;
            if (rule.times > 0) --rule.times;
            // The answer is thrown away but its effects stay, the remembered key among them. When
            // the client sends the write again with that key, nothing is applied a second time.
            if (rule.applied) Answer(r, player);
            if (rule.status == 0) return {0, "", "Connection refused"};
            return Error(rule.status, "Internal", "failed on purpose");
        }
        return Answer(r, player);
    }

private:
    static HttpResponse Error(int status, const std::string& code, const std::string& message) {
        return {
            status,
            json{{"error", {{"code", code}, {"message", message}, {"httpStatus", status}}}}.dump(),
            ""};
    }
    // Reads a comma-separated query parameter: "names=Max%20Distance,Total%20Distance" gives the
    // two names with their spaces. The list is taken to run to the end of the path, so this must
    // be the last parameter, and only %20 is decoded. Without the parameter the result is empty,
    // which Answer takes as a request for everything.
    static std::vector<std::string> Names(const std::string& path, const std::string& param) {
        std::vector<std::string> out;
        const auto at = path.find(param + "=");
        if (at == std::string::npos) return out;
        std::string list = path.substr(at + param.size() + 1);
        for (size_t p; (p = list.find("%20")) != std::string::npos;)
            list.replace(p, 3, " ");
        for (size_t start = 0, end; start <= list.size(); start = end + 1) {
            end = list.find(',', start);
            if (end == std::string::npos) end = list.size();
            out.push_back(list.substr(start, end - start));
        }
        return out;
    }
    // The normal behaviour: logins first, then the ticket check, then writes and reads. The caller
    // must hold the mutex.
    HttpResponse Answer(const HttpRequest& r, const std::string& player) {
        // Logins come before the ticket check because a client that signs in has no valid ticket
        // yet.
        if (r.path.ends_with("/login/custom") || r.path.ends_with("/login/platform")) {
            const json body = json::parse(r.body);
            // The player's id is made from the login itself, so "TestAccount" is "P-TestAccount"
            // at every sign-in and "Ana" is "P-Ana".
            const std::string id =
                "P-" + body.value("customId", body.value("serverAuthCode", std::string()));
            const std::string ticket = "t" + std::to_string(++tickets);
            // Earlier tickets of the same player stay valid until ExpireTickets, so several can
            // lead to one player.
            tickets_[ticket] = id;
            return {200, json{{"playerId", id}, {"sessionTicket", ticket}}.dump(), ""};
        }
        if (player.empty()) return Error(401, "InvalidSessionTicket", "expired");
        if (r.method == "POST") {
            // The insertion fails when this player has already used the key. Keys are kept per
            // player, so the same key from another player counts as new.
            if (!r.idempotencyKey.empty() && !keys_[player].insert(r.idempotencyKey).second)
                return {200, "{}", ""};  // seen: the first outcome, nothing applied
            const json body = json::parse(r.body);
            if (body.contains("statistics")) {
                for (const auto& s : body["statistics"]) {
                    const std::string name = s["name"];
                    // A statistic not seen before starts at 0. "Max Distance" keeps the larger
                    // value, so 80 then 50 stays 80, while the others add up, so 100 then 1 gives
                    // 101.
                    int& stored = statistics_[player][name];
                    stored = name == "Max Distance" ? std::max(stored, s["value"].get<int>())
                                                    : stored + s["value"].get<int>();
                }
            } else {
                for (const auto& [k, v] : body["data"].items()) {
                    data_[player][k] = v;
                    // The data map keeps only the latest value; this list also keeps the order,
                    // and would show a value applied twice.
                    if (k == "lives") livesApplied_[player].push_back(v);
                }
            }
            return {200, "{}", ""};
        }
        if (r.path.find("/statistics") != std::string::npos) {
            const auto names = Names(r.path, "names");
            json list = json::array();
            for (const auto& [k, v] : statistics_[player])
                if (names.empty() || std::find(names.begin(), names.end(), k) != names.end())
                    list.push_back({{"name", k}, {"value", v}});
            return {200, json{{"statistics", list}}.dump(), ""};
        }
        // Returns all of the player's data whichever keys were asked for; picking out the wanted
        // ones is left to the reader.
        json d = json::object();
        for (const auto& [k, v] : data_[player])
            d[k] = {{"value", v}, {"lastUpdated", "2026-12-23T08:00:00Z"}};
        return {200, json{{"data", d}}.dump(), ""};
    }

    // Mutable so that the const readers can lock it too.
    mutable std::mutex mutex_;
    std::vector<Rule> rules_;
    std::vector<Seen> seen_;
    std::map<std::string, std::string> tickets_;
    // Numbers the tickets and is never reset, so a new ticket cannot equal one that was expired.
    int tickets = 0;
    std::map<std::string, std::map<std::string, int>> statistics_;
    std::map<std::string, std::map<std::string, std::string>> data_;
    std::map<std::string, std::vector<std::string>> livesApplied_;
    std::map<std::string, std::set<std::string>> keys_;
};

class ClientOutbox : public ::testing::Test {
protected:
    void SetUp() override {
        // The process id and the test's name keep runs side by side out of each other's files. The
        // folder is emptied first because some tests call SetUp again for each case, and no write
        // may be left over from the one before.
        dir = fs::temp_directory_path() /
              ("brambury-client-outbox-" + std::to_string(::getpid()) + "-" +
               ::testing::UnitTest::GetInstance()->current_test_info()->name());
        fs::remove_all(dir);
        fs::create_directories(dir);
        ServiceReplies::Install(h.engine());
        // The client is a single instance shared by all tests, so a login from an earlier one has
        // to be forgotten before this one starts.
        client().ForgetLogin();
        client().setTitleId("BRAMBURY");
        OutboxOptions options;
        options.file = dir / Outbox::kFileName;
        // Tells the outbox how to combine waiting values with those a read brings back: the larger
        // one, or the sum.
        options.aggregations = {{"Max Distance", StatisticAggregation::Max},
                                {"Total Distance", StatisticAggregation::Sum},
                                {"Total Runs", StatisticAggregation::Sum}};
        client().UseOutbox(options);
        auto fake = std::make_unique<KeyedBackend>();
        // The client takes ownership of the transport. This plain pointer is kept for the tests
        // and is good only as long as the client holds on to that transport.
        backend = fake.get();
        client().SetTransport(std::move(fake));
    }
    // The order matters: the failures are lifted first so that the flush can deliver what still
    // waits, and the outbox is let go before its folder is deleted.
    void TearDown() override {
        backend->Heal();
        client().Flush(std::chrono::seconds(2));
        client().UseOutbox({});
        client().ForgetLogin();
        client().setTitleId("");
        fs::remove_all(dir);
    }
    static BackendClient& client() { return BackendClient::Instance(); }
    // The reply is delivered during the step, so the login is complete when this returns. Its flag
    // is a local taken by reference, which works because the callback is expected within that one
    // frame.
    void SignIn(const std::string& customId) {
        bool done = false;
        client().LoginWithCustomId(
            customId, true, owner, [&](const LoginResult&) { done = true; },
            [&](const BackendError& e) { ADD_FAILURE() << e.GenerateErrorReport(); });
        h.Step();
        ASSERT_TRUE(done);
    }
    // A write and what its owner heard.
    struct Heard {
        int successes = 0, errors = 0;
        std::string error;
    };
    // The callbacks keep a reference to the counters, so these must live until the write has been
    // answered. Several writes may share one set, and the counts then add up.
    void Lives(const std::string& value, Heard& heard) {
        client().UpdateUserData(
            {{"lives", value}}, owner, [&heard] { ++heard.successes; },
            [&heard](const BackendError& e) {
                ++heard.errors;
                heard.error = e.GenerateErrorReport();
            });
    }
    void Statistic(const std::string& name, int value, Heard& heard) {
        client().UpdatePlayerStatistics(
            {{name, value}}, owner, [&heard] { ++heard.successes; },
            [&heard](const BackendError& e) {
                ++heard.errors;
                heard.error = e.GenerateErrorReport();
            });
    }
    /// The frames, counted from now, at which the backend's writes came (all of them, also
    /// those sent before the first frame), until `posts` did or `seconds` went by.
    std::vector<int> PostFrames(size_t posts, double seconds) {
        // A frame's number is entered once for each write that came in it: two writes seen after
        // the first step give 0, 0. The differences between entries are the waits in frames.
        std::vector<int> frames;
        size_t seen = 0;
        for (int f = 0; f < seconds * 60 && seen < posts; ++f) {
            h.Step();
            const size_t now = backend->Count("POST", "/players/me/");
            for (; seen < now; ++seen)
                frames.push_back(f);
        }
        return frames;
    }

    engine::testing::TestHarness h;
    engine::Lifetime owner;
    KeyedBackend* backend = nullptr;
    fs::path dir;
};

}  // namespace

TEST_F(ClientOutbox, AWriteThatFailedIsSentAgainWithItsKeyAfterGrowingWaitsWhileTheGameGoesOn) {
    struct Case {
        int status;    // 0: no connection
        bool applied;  // the backend applied it and the answer was lost
    };
    for (const Case c : {Case{0, false}, Case{500, false}, Case{503, false}, Case{408, false},
                         Case{429, false}, Case{0, true}, Case{503, true}}) {
        SCOPED_TRACE("status " + std::to_string(c.status) + (c.applied ? ", applied" : ""));
        // Each case gets a fresh backend, outbox and folder. The framework's own SetUp and
        // TearDown still run around the loop, so both must bear being called twice in a row.
        SetUp();
        SignIn("TestAccount");
        Log::ClearRing();
        // Four failures, so the fifth try is the one that gets through.
        backend->Fail("POST", "/statistics", 4, c.status, c.applied);
        Heard heard;
        Statistic("Total Runs", 1, heard);
        // The waits add up to 15 s, well inside the 60 s allowed, and the loop stops as soon as
        // the fifth write is seen.
        const std::vector<int> frames = PostFrames(5, 60);
        ASSERT_EQ(frames.size(), 5u);
        // One try at once, then after 1, 2, 4 and 8 s of the engine's clock.
        const int waits[] = {60, 120, 240, 480};
        // The waits are in frames at 60 a second, so 60 is 1 s and 480 is 8 s; each may be off by
        // two frames.
        for (int i = 0; i < 4; ++i)
            EXPECT_NEAR(frames[i + 1] - frames[i], waits[i], 2) << "wait " << i;
        // The fifth try has only been sent so far; its answer needs a moment to reach the client
        // before the log and the queue are checked.
        h.Step(2);
        std::set<std::string> keys;
        // Equal keys collapse in the set, so a size of 1 means that all five tries carried the
        // same one.
        for (const auto& s : backend->seen())
            if (s.path.ends_with("/players/me/statistics")) keys.insert(s.key);
        EXPECT_EQ(keys.size(), 1u) << "one key, every time";
        EXPECT_FALSE(keys.begin()->empty());
        // Where the answers were lost, the first try already counted the run and the next four met
        // a known key. Without the key the total would be 5.
        EXPECT_EQ(backend->Statistics("P-TestAccount")["Total Runs"], 1) << "applied once";
        EXPECT_EQ(heard.errors, 1) << "its owner heard of the first failure, once";
        // Having been told of the failure, the owner is not told of the late success; that goes to
        // the log instead.
        EXPECT_EQ(heard.successes, 0);
        EXPECT_EQ(Log::CountInRing("Delivered 1 queued backend write(s) late"), 1u);
        EXPECT_EQ(client().QueuedWrites(), 0u);
        TearDown();
    }
}

TEST_F(ClientOutbox, AnInvalidTicketSignsInAgainWithTheSameAccountAndSendsTheWriteOnce) {
    SignIn("TestAccount");
    backend->ExpireTickets();
    Heard heard;
    Lives("8", heard);
    h.Step();
    EXPECT_EQ(heard.successes, 1) << heard.error;
    EXPECT_EQ(heard.errors, 0);
    // One login is the test's own, the other the client's after the refusal.
    EXPECT_EQ(backend->Count("POST", "/login/custom"), 2u);
    EXPECT_TRUE(client().IsClientLoggedIn());
    std::set<std::string> keys;
    for (const auto& s : backend->seen())
        if (s.path.ends_with("/players/me/data")) keys.insert(s.key);
    // The first try was refused for its ticket, the second went through with the new one. The
    // owner hears only of the success.
    EXPECT_EQ(backend->Count("POST", "/players/me/data"), 2u);
    EXPECT_EQ(keys.size(), 1u);
    EXPECT_EQ(backend->LivesApplied("P-TestAccount"), std::vector<std::string>{"8"});
    // A read too.
    backend->ExpireTickets();
    std::string lives;
    client().GetUserData(
        {"lives"}, owner, [&](const auto& d) { lives = d.at("lives").value; }, nullptr);
    h.Step();
    EXPECT_EQ(lives, "8");

    // A platform login's code is good once: its writes wait for the player's next login.
    client().ForgetLogin();
    bool signedIn = false;
    client().LoginWithServerAuthCode(
        "Ana", true, owner, [&](const LoginResult&) { signedIn = true; }, nullptr);
    h.Step();
    ASSERT_TRUE(signedIn);
    backend->ExpireTickets();
    Heard kept;
    Lives("3", kept);
    // Two seconds, longer than the first wait of 1 s, so a client that kept trying by itself would
    // have had its chance.
    h.Step(120);
    EXPECT_EQ(kept.errors, 1);
    EXPECT_NE(kept.error.find("InvalidSessionTicket"), std::string::npos) << kept.error;
    EXPECT_FALSE(client().IsClientLoggedIn());
    EXPECT_EQ(client().QueuedWrites(), 1u);
    EXPECT_TRUE(backend->LivesApplied("P-Ana").empty());
    client().LoginWithServerAuthCode("Ana", true, owner, nullptr, nullptr);
    // The write can follow only once the login's answer has brought a new ticket, so more than one
    // frame is allowed.
    h.Step(3);
    EXPECT_EQ(backend->LivesApplied("P-Ana"), std::vector<std::string>{"3"});
    EXPECT_EQ(client().QueuedWrites(), 0u);
}

TEST_F(ClientOutbox, AFinalRefusalIsLoggedOnceAtErrorLevelAndDropped) {
    for (int status : {400, 403, 404, 413}) {
        SCOPED_TRACE(status);
        SetUp();
        SignIn("TestAccount");
        Log::ClearRing();
        // The rule works once, so a second try would succeed. That the backend saw a single
        // request therefore shows that the client gave up.
        backend->Fail("POST", "/data", 1, status);
        Heard heard;
        Lives("8", heard);
        // A whole minute, far longer than the early waits of 1, 2, 4 and 8 s.
        h.Step(60 * 60);
        EXPECT_EQ(heard.errors, 1);
        EXPECT_EQ(backend->Count("POST", "/data"), 1u) << "never sent again";
        EXPECT_EQ(Log::CountInRing(engine::LogLevel::Error, "refused a queued write"), 1u);
        EXPECT_EQ(client().QueuedWrites(), 0u);
        TearDown();
    }
    // An earlier write refused on its second try: the one behind it goes on.
    SetUp();
    SignIn("TestAccount");
    Log::ClearRing();
    // Two rules for the same path are used up in turn: the first try gets 503 and is kept, the
    // second gets 400 and is dropped.
    backend->Fail("POST", "/statistics", 1, 503);
    backend->Fail("POST", "/statistics", 1, 400);
    Heard runs, lives;
    Statistic("Total Runs", 1, runs);
    Lives("7", lives);
    h.Step();
    EXPECT_EQ(runs.errors, 1);
    EXPECT_EQ(lives.errors, 1) << "queued behind the failed one";
    // The later write was never sent, yet its owner is told the error of the write that holds it
    // up.
    EXPECT_NE(lives.error.find("HTTP 503"), std::string::npos) << lives.error;
    EXPECT_EQ(backend->Count("POST", "/data"), 0u) << "not before the write made earlier";
    // A second and a half, enough for the try due after 1 s: the statistic is refused for good,
    // and the data write behind it goes out.
    h.Step(90);
    EXPECT_EQ(backend->LivesApplied("P-TestAccount"), std::vector<std::string>{"7"});
    EXPECT_TRUE(backend->Statistics("P-TestAccount").empty());
    EXPECT_EQ(Log::CountInRing(engine::LogLevel::Error, "refused a queued write"), 1u);
    // Only the data write counts as delivered; the refused statistic does not.
    EXPECT_EQ(Log::CountInRing("Delivered 1 queued backend write(s) late"), 1u);
}

TEST_F(ClientOutbox, EachPlayersWritesGoInOrderAndOnlyWithThatPlayersTicket) {
    SignIn("A");
    // No write gets through until Heal, so all three of A's stay in the queue.
    backend->Fail("POST", "/players/me/", -1, 0);
    Heard heard;
    Lives("8", heard);
    Statistic("Total Runs", 1, heard);
    Lives("7", heard);
    h.Step(120);
    EXPECT_EQ(heard.errors, 3);
    backend->Heal();
    SignIn("B");  // another account on this device
    Heard b;
    Lives("5", b);
    // Forty seconds with the link back and B signed in: long enough for A's writes to be tried, if
    // they were not waiting for their own player.
    h.Step(60 * 40);
    EXPECT_EQ(b.successes, 1);
    EXPECT_EQ(backend->LivesApplied("P-B"), std::vector<std::string>{"5"});
    EXPECT_TRUE(backend->LivesApplied("P-A").empty()) << "A's writes wait for A";
    EXPECT_EQ(client().QueuedWrites(), 3u);
    SignIn("A");
    h.Step(3);
    // Both values arrive, the older first, so the newer one is what remains stored.
    EXPECT_EQ(backend->LivesApplied("P-A"), (std::vector<std::string>{"8", "7"}));
    EXPECT_EQ(backend->Statistics("P-A")["Total Runs"], 1);
    EXPECT_EQ(client().QueuedWrites(), 0u);
    // This also covers the tries that failed, since a request is recorded with its ticket's player
    // before any rule applies. The value tells whose write it was: only B wrote 5.
    for (const auto& s : backend->seen()) {
        if (s.method != "POST" || !s.path.ends_with("/players/me/data")) continue;
        const std::string value = json::parse(s.body)["data"]["lives"];
        EXPECT_EQ(s.player, value == "5" ? "P-B" : "P-A") << "lives " << value;
    }
}

TEST_F(ClientOutbox, AReadIncludesTheWritesMadeBeforeItEvenThoseStillWaiting) {
    SignIn("TestAccount");
    backend->Set("P-TestAccount", "Total Distance", 100);
    backend->Set("P-TestAccount", "Max Distance", 80);
    // A read asked before a write does not see it.
    std::map<std::string, int> read;
    auto readStatistics = [&] {
        client().GetPlayerStatistics(
            {"Max Distance", "Total Distance"}, owner,
            [&](const std::vector<StatisticValue>& s) {
                read.clear();
                for (const auto& v : s)
                    read[v.name] = v.value;
            },
            nullptr);
    };
    // Read and write are both asked for before the same step, so this checks that their order
    // holds: the read must give 100, not 101.
    readStatistics();
    Heard heard;
    Statistic("Total Distance", 1, heard);
    h.Step();
    EXPECT_EQ(read, (std::map<std::string, int>{{"Max Distance", 80}, {"Total Distance", 100}}));

    // The writes cannot reach the backend; the reads can.
    backend->Fail("POST", "/players/me/", -1, 503);
    Statistic("Total Distance", 10, heard);
    Statistic("Total Runs", 1, heard);
    Statistic("Max Distance", 50, heard);
    Statistic("Max Distance", 120, heard);
    Lives("8", heard);
    h.Step();
    readStatistics();
    std::string lives;
    client().GetUserData(
        {"lives"}, owner, [&](const auto& d) { lives = d.at("lives").value; }, nullptr);
    h.Step();
    // The backend holds 80 and 101. With the waiting writes added, the maximum of 80, 50 and 120
    // is 120, and 101 + 10 is 111.
    EXPECT_EQ(read, (std::map<std::string, int>{{"Max Distance", 120}, {"Total Distance", 111}}))
        << "Total Runs was not asked for";
    // The backend has no such value yet; it comes from the waiting write alone.
    EXPECT_EQ(lives, "8");
    EXPECT_EQ(backend->Statistics("P-TestAccount")["Total Distance"], 101);

    // The next start, with the link back: its first read sends them before it reads.
    h.Step();  // the reads' success tried the writes again at once: that try fails too
    EXPECT_EQ(backend->Statistics("P-TestAccount")["Total Distance"], 101);
    backend->Heal();
    // Lets go of the first outbox before another one opens the same file, as a restart of the game
    // would.
    client().UseOutbox({});
    OutboxOptions file;
    file.file = dir / Outbox::kFileName;
    file.aggregations = {{"Max Distance", StatisticAggregation::Max},
                         {"Total Distance", StatisticAggregation::Sum}};
    client().UseOutbox(file);
    // Two for "Max Distance", one each for "Total Distance" and "Total Runs", and one for the
    // lives: writes to the same statistic are kept apart, not merged.
    ASSERT_EQ(client().QueuedWrites(), 5u);
    readStatistics();
    h.Step();
    // The same totals as before the restart. Had a delivered write also been added again as still
    // waiting, the distance would be 121.
    EXPECT_EQ(read, (std::map<std::string, int>{{"Max Distance", 120}, {"Total Distance", 111}}));
    EXPECT_EQ(backend->Statistics("P-TestAccount"),
              (std::map<std::string, int>{
                  {"Max Distance", 120}, {"Total Distance", 111}, {"Total Runs", 1}}));
    EXPECT_EQ(backend->Data("P-TestAccount")["lives"], "8");
}

TEST_F(ClientOutbox, QuittingGivesWaitingWritesOneMoreTryAndKeepsTheRestOnDisk) {
    SignIn("TestAccount");
    backend->Fail("POST", "/data", 1, 503);
    Heard heard;
    Lives("8", heard);
    h.Step();
    ASSERT_EQ(heard.errors, 1);
    // No frame is stepped here, so the engine's clock stands still and the wait of 1 s cannot have
    // run out: Flush tries at once.
    EXPECT_TRUE(client().Flush(std::chrono::seconds(1)));  // before its next try is due
    EXPECT_EQ(backend->LivesApplied("P-TestAccount"), std::vector<std::string>{"8"});

    backend->Fail("POST", "/data", -1, 0);
    Lives("7", heard);
    h.Step();
    // This try fails as well, so the write has to stay in the file.
    client().Flush(std::chrono::seconds(1));
    client().UseOutbox({});  // the game has quit
    OutboxOptions file;
    file.file = dir / Outbox::kFileName;
    // Opens the file without the client, to see what was really written to disk.
    Outbox kept(file);
    const auto waiting = kept.Pending("BRAMBURY", "P-TestAccount");
    // Waiting writes are looked up by title and player. Only the second is left, because the first
    // was delivered by the earlier flush.
    ASSERT_EQ(waiting.size(), 1u);
    EXPECT_EQ(waiting[0].data.at("lives"), "7");
}
