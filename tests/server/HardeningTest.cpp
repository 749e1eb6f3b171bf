// What the backend refuses or bounds beyond one request's shape, on each store: control
// characters, repeated writes, sessions, login floods, statistic ranges, data quotas, and how
// custom identifiers are kept.

#include <fstream>
#include <functional>
#include <thread>

#include "BackendFixture.h"
#include "server/Schema.h"

namespace servertest {
namespace {

using namespace std::chrono_literals;

// Drives a running backend over HTTP, then checks the outcome through further calls or by querying
// the database directly, as this helper does. The TEST_P cases run once per store on the
// BackendTest fixture, whose server_, api_, clock_ and db_ they share; a test that needs other
// settings calls StartServer again with a function that adjusts the config. A login yields the
// ticket that the player's later calls carry. Expiry and rates are tested by moving clock_ forward
// instead of waiting. The plain TEST cases at the end build their own server and database.
std::int64_t Count(const std::string& url, const std::string& table) {
    return std::stoll(QueryDatabase(url, "SELECT COUNT(*) FROM " + table).at(0).at(0));
}

TEST_P(BackendTest, ControlCharactersAreRefusedInIdsKeysNamesAndValues) {
    const auto victim = api_->LoginCustom("victim");
    // One statistic and one data item are stored first, so the checks after the loop can prove
    // that no refused request changed or added anything.
    PostStatistic(victim.ticket, "Max Distance", 5);
    ASSERT_EQ(
        api_->Post(api_->Title("/players/me/data"), {{"data", {{"k", "v"}}}}, victim.ticket).status,
        200);
    const std::string login = api_->Title("/login/custom");
    const std::string stats = api_->Title("/players/me/statistics");
    const std::string data = api_->Title("/players/me/data");
    struct Case {
        std::string name;
        std::string path;
        std::string body;  // JSON text; empty for a GET
    };
    const std::vector<Case> cases = {
        {"U+0000 in a custom id", login,
         R"({"customId":"victim\u0000attacker","createAccount":false})"},
        {"U+0000 in a new custom id", login,
         R"({"customId":"victim\u0000x","createAccount":true})"},
        {"a line feed in a custom id", login, R"({"customId":"a\nb","createAccount":true})"},
        {"U+0000 in data keys that would merge", data,
         R"({"data":{"k\u0000a":"1","k\u0000b":"2"}})"},
        {"U+0000 in a data value", data, R"({"data":{"k":"v\u0000tail"}})"},
        {"an escape character in a data value", data, R"({"data":{"k":"\u001b[31m"}})"},
        {"DEL in a data key", data, "{\"data\":{\"k\x7F\":\"v\"}}"},
        {"U+0000 in a statistic name", stats,
         R"({"statistics":[{"name":"Max Distance\u0000","value":9}]})"},
        {"names read with U+0000", stats + "?names=Max%20Distance%00", ""},
        {"keys read with a tab", data + "?keys=k%09", ""},
        {"a leaderboard of U+0000", api_->Title("/leaderboards/Max%00Distance"), ""},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        // PostRaw takes the body as text, so the escapes reach the server exactly as written in
        // the table.
        const Reply reply = c.body.empty() ? api_->Get(c.path, victim.ticket)
                                           : api_->PostRaw(c.path, c.body, victim.ticket);
        EXPECT_EQ(reply.status, 400) << reply.body.dump();
        EXPECT_EQ(reply.body["error"]["code"], "InvalidRequest");
    }
    EXPECT_EQ(Statistics(victim.ticket),
              (std::map<std::string, std::int64_t>{{"Max Distance", 5}}));
    EXPECT_EQ(Data(victim.ticket).size(), 1u);
    EXPECT_EQ(Data(victim.ticket).at("k").at("value"), "v");
    EXPECT_EQ(Count(db_.url, "accounts"), 1) << "no account was made of a refused id";
}

TEST_P(BackendTest, AWriteSentAgainWithItsKeyIsAppliedOnce) {
    const auto ana = api_->LoginCustom("ana");
    const auto bo = api_->LoginCustom("bo");
    const std::string stats = api_->Title("/players/me/statistics");
    const std::string data = api_->Title("/players/me/data");
    // "Total Runs" is summed by default, so every time this write is applied the total rises by 1
    // and a double application shows.
    const json run = {{"statistics", json::array({{{"name", "Total Runs"}, {"value", 1}}})}};

    const Reply first = api_->PostOnce(stats, run, ana.ticket, "run-1");
    const Reply copy = api_->PostOnce(stats, run, ana.ticket, "run-1");
    ASSERT_EQ(first.status, 200);
    ASSERT_EQ(copy.status, 200);
    EXPECT_EQ(copy.body, json::object());
    // A replay is told apart only by this header: the status is 200 both times.
    EXPECT_FALSE(first.headers.contains("Idempotent-Replayed"));
    EXPECT_EQ(copy.headers.find("Idempotent-Replayed")->second, "true");
    EXPECT_EQ(api_->PostOnce(stats, run, ana.ticket, "run-2").status, 200);
    EXPECT_EQ(api_->PostOnce(stats, run, bo.ticket, "run-1").status, 200) << "keys are per player";
    // Three posts by this player, two distinct keys: run-1 counts once and run-2 once, giving 2.
    EXPECT_EQ(Statistics(ana.ticket)["Total Runs"], 2);
    EXPECT_EQ(Statistics(bo.ticket)["Total Runs"], 1);

    // A late copy of a data write does not undo a later write.
    ASSERT_EQ(api_->PostOnce(data, {{"data", {{"lives", "8"}}}}, ana.ticket, "lives-8").status,
              200);
    // This write carries no key and lands between the original and its copy. The copy is then
    // answered with 200 but must leave "7" in place.
    ASSERT_EQ(api_->Post(data, {{"data", {{"lives", "7"}}}}, ana.ticket).status, 200);
    EXPECT_EQ(api_->PostOnce(data, {{"data", {{"lives", "8"}}}}, ana.ticket, "lives-8").status,
              200);
    EXPECT_EQ(Data(ana.ticket).at("lives").at("value"), "7");

    // A refused write is not remembered: once mended, its key applies.
    const json bad = {{"statistics", json::array({{{"name", "Gold"}, {"value", 1}}})}};
    // "Gold" is not a configured statistic, so the post is refused. The same key then succeeds
    // with another body, and the total goes from 2 to 3.
    EXPECT_EQ(api_->PostOnce(stats, bad, ana.ticket, "run-3").status, 400);
    EXPECT_EQ(api_->PostOnce(stats, run, ana.ticket, "run-3").status, 200);
    EXPECT_EQ(Statistics(ana.ticket)["Total Runs"], 3);

    // An empty key is refused, not treated as a write without one. 65 characters is one past the
    // limit; the 64-character key further down is the longest accepted.
    for (const std::string& key : {std::string(), std::string(65, 'k'), std::string("with space"),
                                   std::string("caf\xC3\xA9")}) {
        SCOPED_TRACE(key);
        const Reply refused = api_->PostOnce(stats, run, ana.ticket, key);
        EXPECT_EQ(refused.status, 400);
        EXPECT_EQ(refused.body["error"]["code"], "InvalidRequest");
    }
    // Two different keys on one request are refused, as neither can be preferred over the other.
    const Reply twice = api_->PostRaw(stats, run.dump(), ana.ticket,
                                      {{"Idempotency-Key", "a"}, {"Idempotency-Key", "b"}});
    EXPECT_EQ(twice.status, 400);
    EXPECT_EQ(api_->PostOnce(stats, run, ana.ticket, std::string(64, 'k')).status, 200);
    // The total was 3 before the malformed keys. Only the 64-character key added to it, so none of
    // the refused posts was applied.
    EXPECT_EQ(Statistics(ana.ticket)["Total Runs"], 4);
}

// The statistic total exposes a double application, since each one would add 1. The data write
// cannot show it, because storing "3" twice looks like storing it once; for that endpoint the
// count of stored keys at the end is the check.
TEST_P(BackendTest, RacingCopiesOfAKeyedWriteApplyItOnce) {
    const auto login = api_->LoginCustom("racer");
    constexpr int kCopies = 12;
    for (const std::string endpoint : {"statistics", "data"}) {
        SCOPED_TRACE(endpoint);
        const json body =
            endpoint == "statistics"
                ? json{{"statistics", json::array({{{"name", "Total Runs"}, {"value", 1}}})}}
                : json{{"data", {{"lives", "3"}}}};
        // Sized before the threads start and never resized. Each thread writes only its own
        // element and the reads come after the joins, so no lock is needed.
        std::vector<int> statuses(kCopies);
        std::atomic<int> ready{0};
        std::vector<std::thread> copies;
        for (int i = 0; i < kCopies; ++i) {
            // i is captured by value because the loop goes on changing it while the threads run.
            copies.emplace_back([&, i] {
                ApiClient client(server_->Port());
                ++ready;
                // Holds every thread until all 12 have a client, so that the posts overlap as much
                // as possible instead of running one after another.
                while (ready.load() < kCopies)
                    std::this_thread::yield();
                statuses[i] = client
                                  .PostOnce(client.Title("/players/me/" + endpoint), body,
                                            login.ticket, "the-one-" + endpoint)
                                  .status;
            });
        }
        for (auto& t : copies)
            t.join();
        for (const int status : statuses)
            EXPECT_EQ(status, 200);
    }
    EXPECT_EQ(Statistics(login.ticket)["Total Runs"], 1);
    // One row for each endpoint's key: 24 requests leave 2 rows.
    EXPECT_EQ(Count(db_.url, "idempotency_keys"), 2);
}

TEST_P(BackendTest, IdempotencyKeysAreKeptAWeek) {
    const auto login = api_->LoginCustom("patient");
    const std::string stats = api_->Title("/players/me/statistics");
    const json run = {{"statistics", json::array({{{"name", "Total Runs"}, {"value", 1}}})}};
    ASSERT_EQ(api_->PostOnce(stats, run, login.ticket, "old").status, 200);
    // Stops one minute short of the retention time, so the sweep that follows must keep the key.
    clock_.Advance(server::kIdempotencyKeyRetention - 1min);
    const auto ticket = api_->LoginCustom("patient").ticket;  // the first session has expired
    server_->Sweep();
    // The ticket is new but the key is still recognised: it belongs to the player, not to the
    // session that first sent it.
    EXPECT_EQ(api_->PostOnce(stats, run, ticket, "old").status, 200);
    EXPECT_EQ(Statistics(ticket)["Total Runs"], 1) << "still known a minute before the week";
    // The key is now one minute past its retention, counted from the first write. The replay above
    // did not renew it, or the sweep would leave a row.
    clock_.Advance(2min);
    server_->Sweep();
    EXPECT_EQ(Count(db_.url, "idempotency_keys"), 0);
}

TEST_P(BackendTest, ExpiredSessionsAreSweptWithoutWaitingForTheirPlayer) {
    // Two clocks are at work: sessions expire by clock_, which the test moves, while the wait for
    // the sweep below is measured in real time.
    StartServer([](server::ServerConfig& c) { c.sweepInterval = 20ms; });
    for (int i = 0; i < 5; ++i)
        api_->LoginCustom("sleeper-" + std::to_string(i));
    const auto live = api_->LoginCustom("sleeper-0");
    // Five players logged in, and "sleeper-0" did so twice. Without a cap in force the second
    // login leaves the first session open, hence 6.
    EXPECT_EQ(Count(db_.url, "sessions"), 6);
    clock_.Advance(24h + 1s);
    // The periodic sweep, not a login, removes them.
    const auto deadline = std::chrono::steady_clock::now() + 10s;
    // Polls because the sweep runs on its own schedule. The deadline turns a sweep that never
    // comes into a failed check below instead of a hang.
    while (Count(db_.url, "sessions") > 0 && std::chrono::steady_clock::now() < deadline)
        std::this_thread::sleep_for(10ms);
    EXPECT_EQ(Count(db_.url, "sessions"), 0);
    EXPECT_EQ(api_->Get(api_->Title("/players/me/data"), live.ticket).status, 401);
}

TEST_P(BackendTest, ASessionCapClosesAPlayersOldestSessions) {
    // With the default settings, four sessions of one player all stay open, so the closing seen
    // below comes from the cap.
    std::vector<std::string> uncapped;
    for (int i = 0; i < 4; ++i)
        uncapped.push_back(api_->LoginCustom("everywhere").ticket);
    for (const auto& ticket : uncapped)
        EXPECT_EQ(api_->Get(api_->Title("/players/me/data"), ticket).status, 200);

    StartServer([](server::ServerConfig& c) { c.maxSessionsPerPlayer = 3; });
    std::vector<std::string> tickets;
    for (int i = 0; i < 5; ++i) {
        tickets.push_back(api_->LoginCustom("capped").ticket);
        // Gives each session its own login time, which makes it definite which one is the oldest.
        clock_.Advance(1s);
    }
    const auto other = api_->LoginCustom("another");
    for (int i = 0; i < 5; ++i) {
        SCOPED_TRACE(i);
        // With a cap of 3, the fourth login closes session 0 and the fifth closes session 1,
        // leaving 2, 3 and 4 open.
        EXPECT_EQ(api_->Get(api_->Title("/players/me/data"), tickets[i]).status, i < 2 ? 401 : 200);
    }
    EXPECT_EQ(api_->Get(api_->Title("/players/me/data"), other.ticket).status, 200);
}

TEST_P(BackendTest, LoginsPastTheRateAreRefusedWithRetryAfter) {
    // Three a minute means one login regained every 60 / 3 = 20 seconds. The allowance follows
    // clock_, which the test leaves alone until the end, so the first three logins pass and the
    // next must wait the full 20.
    StartServer([](server::ServerConfig& c) { c.loginsPerMinutePerAddress = 3; });
    const json body = {{"customId", "flood"}, {"createAccount", true}};
    for (int i = 0; i < 3; ++i)
        EXPECT_EQ(api_->Post(api_->Title("/login/custom"), body).status, 200);
    const Reply refused = api_->Post(api_->Title("/login/custom"), body);
    EXPECT_EQ(refused.status, 429);
    EXPECT_EQ(refused.body["error"]["code"], "TooManyRequests");
    ASSERT_TRUE(refused.headers.contains("Retry-After"));
    EXPECT_EQ(refused.headers.find("Retry-After")->second, "20");  // one login per 20 s
    EXPECT_EQ(api_->Post(api_->Title("/login/platform"), {{"serverAuthCode", "x"}}).status, 429)
        << "platform logins count too";

    // Another address has its own allowance.
    RawConnection other(server_->Port(), "127.0.0.2");
    // The raw request has no client library to fill in its headers, so Content-Length is computed
    // here from the exact body sent.
    const std::string text = body.dump();
    other.Send(RawConnection::Request("POST", api_->Title("/login/custom"),
                                      "Content-Length: " + std::to_string(text.size()) + "\r\n",
                                      text));
    const auto reply = other.ReadResponse(5s);
    // Must be an ASSERT, because a response that does not arrive in time leaves reply empty and
    // the next line dereferences it.
    ASSERT_TRUE(reply);
    EXPECT_EQ(reply->status, 200);

    // 20 seconds buy back exactly one login. That the first one passes also shows that the two
    // refused attempts above used up nothing.
    clock_.Advance(20s);
    EXPECT_EQ(api_->Post(api_->Title("/login/custom"), body).status, 200);
    EXPECT_EQ(api_->Post(api_->Title("/login/custom"), body).status, 429);
    // Other calls are not limited.
    EXPECT_EQ(api_->Get("/health").status, 200);
}

TEST_P(BackendTest, StatisticsOutsideTheirConfiguredRangeAreRefused) {
    StartServer([](server::ServerConfig& c) {
        // Both bounds are inclusive: 1 and 100000 are accepted further down, while 2 and 100001
        // are refused.
        c.game.ranges["Total Runs"] = {0, 1};
        c.game.ranges["Max Distance"] = {0, 100000};
    });
    const auto login = api_->LoginCustom("ranged");
    const std::string path = api_->Title("/players/me/statistics");
    for (const auto& [name, value] :
         std::vector<std::pair<std::string, std::int64_t>>{{"Total Runs", 2},
                                                           {"Total Runs", -1},
                                                           {"Max Distance", 100001},
                                                           {"Max Distance", -5}}) {
        SCOPED_TRACE(name + " " + std::to_string(value));
        // The valid entry comes first on purpose: a server that applied entries as it read them
        // would leave "Total Distance" at 3 before meeting the bad one.
        const json body = {{"statistics", json::array({{{"name", "Total Distance"}, {"value", 3}},
                                                       {{"name", name}, {"value", value}}})}};
        const Reply reply = api_->Post(path, body, login.ticket);
        EXPECT_EQ(reply.status, 400);
        EXPECT_EQ(reply.body["error"]["code"], "InvalidRequest");
    }
    EXPECT_TRUE(Statistics(login.ticket).empty()) << "nothing of a refused post is applied";
    PostStatistic(login.ticket, "Total Runs", 1);
    PostStatistic(login.ticket, "Max Distance", 100000);
    PostStatistic(login.ticket, "Total Distance", -7);  // no range: every 32-bit value
    EXPECT_EQ(Statistics(login.ticket),
              (std::map<std::string, std::int64_t>{
                  {"Max Distance", 100000}, {"Total Distance", -7}, {"Total Runs", 1}}));
}

TEST_P(BackendTest, APlayersDataIsBoundedInKeysAndBytes) {
    StartServer([](server::ServerConfig& c) {
        c.game.limits.maxKeysPerPlayer = 30;
        c.game.limits.maxDataBytesPerPlayer = 4000;
    });
    const auto login = api_->LoginCustom("hoarder");
    const std::string path = api_->Title("/players/me/data");
    // Builds a body with count consecutive keys, all of one value: keys(25, 5, "v") covers k25 to
    // k29. Overlapping ranges are how the test overwrites existing keys.
    auto keys = [](int from, int count, const std::string& value) {
        json data = json::object();
        for (int i = from; i < from + count; ++i)
            data["k" + std::to_string(i)] = value;
        return json{{"data", data}};
    };
    ASSERT_EQ(api_->Post(path, keys(0, 25, "v"), login.ticket).status, 200);
    // 25 stored plus 10 new would be 35, over the limit of 30. The post is refused whole; the five
    // that would have fitted are not kept.
    const Reply tooMany = api_->Post(path, keys(25, 10, "v"), login.ticket);
    EXPECT_EQ(tooMany.status, 400);
    EXPECT_EQ(tooMany.body["error"]["code"], "InvalidRequest");
    EXPECT_EQ(Data(login.ticket).size(), 25u) << "none of the refused keys is kept";
    // Reaches the limit of 30 exactly, which is allowed.
    EXPECT_EQ(api_->Post(path, keys(25, 5, "v"), login.ticket).status, 200);
    // Rewrites k0 to k9, so the player still has 30 keys. The quota counts the keys that result,
    // not the keys sent.
    EXPECT_EQ(api_->Post(path, keys(0, 10, "w"), login.ticket).status, 200) << "overwrites fit";
    // 4000 bytes stay under the default limit of 4096 for a single value, so it is the player's
    // total that refuses this: the other 29 keys add at least 29 bytes of values.
    const Reply tooLarge = api_->Post(path, keys(0, 1, std::string(4000, 'x')), login.ticket);
    EXPECT_EQ(tooLarge.status, 400);
    EXPECT_EQ(Data(login.ticket).at("k0").at("value"), "w");
    // The player's other writes are untouched by the quota.
    PostStatistic(login.ticket, "Total Runs", 1);

    // A write refused for the quota records nothing of its key: sent again mended it applies,
    // and once applied a copy is answered again even if its body would not fit.
    struct Step {
        const char* what;
        json body;
        int status;
        bool replayed;
        std::string k0;
    };
    // The steps depend on their order, since all three send the same idempotency key: the first
    // must leave no record of it and the second must create one for the third to find.
    const std::vector<Step> steps = {
        {"too large", keys(0, 1, std::string(4000, 'y')), 400, false, "w"},
        {"mended", keys(0, 1, "z"), 200, false, "z"},
        {"a copy too large", keys(0, 1, std::string(4000, 'y')), 200, true, "z"},
    };
    for (const Step& step : steps) {
        SCOPED_TRACE(step.what);
        const Reply reply = api_->PostOnce(path, step.body, login.ticket, "quota-key");
        EXPECT_EQ(reply.status, step.status);
        // In the last step the stored key wins over the quota: the copy is answered as a replay
        // even though its body differs from the one applied and is too large.
        EXPECT_EQ(reply.headers.contains("Idempotent-Replayed"), step.replayed);
        EXPECT_EQ(Data(login.ticket).at("k0").at("value"), step.k0);
    }
}

TEST_P(BackendTest, CustomIdentifiersAreStoredOnlyAsAKeyedHash) {
    const auto login = api_->LoginCustom("TestAccount-Secret");
    PostStatistic(login.ticket, "Max Distance", 3);
    const auto rows = QueryDatabase(db_.url, "SELECT platform, account_id FROM accounts");
    ASSERT_EQ(rows.size(), 1u);
    EXPECT_EQ(rows[0][0], "custom");
    EXPECT_TRUE(rows[0][1].starts_with("hmac-sha256:")) << rows[0][1];
    EXPECT_EQ(rows[0][1].find("TestAccount"), std::string::npos);
    if (GetParam() == StoreKind::Sqlite) {
        server_.reset();  // everything written out
        // Drops the 7 characters of "sqlite:" to get the file's path.
        const std::string path = db_.url.substr(7);
        // The write-ahead log is searched as well, because SQLite puts changes there before they
        // reach the main file.
        for (const std::string& file : {path, path + "-wal"}) {
            EXPECT_EQ(ReadFile(file).find("TestAccount-Secret"), std::string::npos) << file;
        }
    }
}

TEST_P(BackendTest, ADatabaseFromBeforeHashingIsMigratedAndItsPlayersKeepTheirAccounts) {
    // The server and its client go first, so nothing holds the old database while its files are
    // replaced.
    server_.reset();
    api_.reset();
    // A fresh database of schema version 1, as the previous server left it.
    if (GetParam() == StoreKind::Sqlite) {
        // The key file is removed with the database it belongs to, so the start below begins with
        // plain identifiers and no key.
        for (const char* suffix : {"", "-wal", "-shm", ".key"})
            std::filesystem::remove(db_.url.substr(7) + suffix);
    }
    db_ = MakeTestDatabase(GetParam(), dir_);
    // The old schema is taken from the server's own first migration, so this test cannot drift
    // from it.
    const auto first = server::Migrations().front();
    std::string schema;
    for (const auto statement : first.statements)
        schema += std::string(statement) + ";\n";
    // Recording version 1 as applied makes the server run only the later migrations. The custom
    // account holds its identifier in plain text, which is what the migration has to replace.
    ExecuteOnDatabase(db_.url,
                      schema +
                          "CREATE TABLE schema_migrations (version INTEGER PRIMARY KEY,"
                          " applied_at BIGINT NOT NULL);"
                          "INSERT INTO schema_migrations VALUES (1, 0);"
                          "INSERT INTO players VALUES ('00000000000000AA', 0);"
                          "INSERT INTO accounts VALUES ('custom', 'old-timer', "
                          "'00000000000000AA', NULL);"
                          "INSERT INTO accounts VALUES ('play', '1077', '00000000000000BB', 'Ana');"
                          "INSERT INTO statistics VALUES ('00000000000000AA', 'Max Distance', 77,"
                          " 0);");
    StartServer();
    // With createAccount false, the login succeeds only if the hash written by the migration
    // equals the one computed from "old-timer" at login.
    const auto login = api_->LoginCustom("old-timer", false);
    EXPECT_EQ(login.playerId, "00000000000000AA");
    EXPECT_EQ(Statistics(login.ticket)["Max Distance"], 77);
    // Sorting by platform puts "custom" before "play", which fixes what rows 0 and 1 hold.
    const auto rows = QueryDatabase(db_.url, "SELECT account_id FROM accounts ORDER BY platform");
    ASSERT_EQ(rows.size(), 2u);
    EXPECT_TRUE(rows[0][0].starts_with("hmac-sha256:"));
    EXPECT_EQ(rows[1][0], "1077") << "platform accounts keep their platform's id";
    // A second start finds the migration done and hashes nothing twice.
    StartServer();
    // Hashing the stored hash again would change it, and this login would no longer find the
    // player.
    EXPECT_EQ(api_->LoginCustom("old-timer", false).playerId, "00000000000000AA");
}

TEST_P(BackendTest, AHashedDatabaseDoesNotStartWithoutItsKey) {
    api_->LoginCustom("keyed");
    server_.reset();
    const bool sqlite = GetParam() == StoreKind::Sqlite;
    // The key lives in a different place for each store: with SQLite in a file beside the
    // database, with PostgreSQL in the configuration.
    const std::string keyFile = sqlite ? db_.url.substr(7) + ".key" : "";
    const std::string savedKey = sqlite ? ReadFile(keyFile) : db_.customIdKey;
    struct Case {
        std::string name;
        std::function<void(server::ServerConfig&)> adjust;
        std::string expected;
    };
    // The cases run in order on one database, and the first removes the SQLite key file for good.
    // The other two therefore supply their key through the config, and the file is put back only
    // after the loop.
    const std::vector<Case> cases = {
        {"key missing",
         [&](server::ServerConfig& c) {
             // With hashed accounts present, a missing key must stop the start. A newly made key
             // would give other hashes, and existing players would no longer be found.
             if (sqlite) std::filesystem::remove(keyFile);
             c.customIdKey.clear();
         },
         "missing"},
        {"another key",
         [&](server::ServerConfig& c) {
             c.customIdKey = "another-key-that-is-long-enough-0123456789";
         },
         "not the one"},
        {"a short key", [&](server::ServerConfig& c) { c.customIdKey = "short"; }, "shorter"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        server::ServerConfig config;
        // Port 0 lets the system choose a free port, so servers in tests do not collide.
        config.port = 0;
        config.databaseUrl = db_.url;
        config.customIdKey = db_.customIdKey;
        c.adjust(config);
        server::Server backend(config);
        std::string error;
        EXPECT_FALSE(backend.Start(&error));
        EXPECT_NE(error.find(c.expected), std::string::npos) << error;
    }
    // The stream is a temporary, destroyed at the end of this statement, so the key is flushed to
    // disk before the server starts and reads it.
    if (sqlite) std::ofstream(keyFile) << savedKey;
    StartServer();
    EXPECT_FALSE(api_->LoginCustom("keyed").newlyCreated) << "the same key finds the player";
}

// BackendTest is instantiated for both stores in ApiTest.cpp.

TEST(CustomIdKey, PostgreSQLWithCustomLoginsNeedsAKey) {
    TempDir dir;
    const TestDatabase db = MakeTestDatabase(StoreKind::Postgres, dir);
    if (!db.skipReason.empty()) GTEST_SKIP() << db.skipReason;
    server::ServerConfig config;
    config.port = 0;
    // Unlike the test above, the key that db carries is not copied into the config, so the server
    // has none.
    config.databaseUrl = db.url;
    {
        // The block ends this server's life before the second one is built on the same database.
        server::Server backend(config);
        std::string error;
        EXPECT_FALSE(backend.Start(&error));
        EXPECT_NE(error.find("BRAMBURY_CUSTOM_ID_KEY"), std::string::npos) << error;
    }
    // Without custom logins there are no custom identifiers to hash, so the same config now starts
    // without a key.
    config.customLogin = false;
    server::Server withoutCustomLogins(config);
    EXPECT_TRUE(withoutCustomLogins.Start());
}

TEST(DatabaseFiles, AreReadableByTheirOwnerOnly) {
    TempDir dir;
    server::ServerConfig config;
    config.port = 0;
    config.databaseUrl = "sqlite:" + dir.File("private.sqlite3");
    server::Server backend(config);
    ASSERT_TRUE(backend.Start());
    // The files are inspected while backend is still running: SQLite normally removes -wal and
    // -shm when the last connection closes, and the existence check would then fail.
    ApiClient(backend.Port()).LoginCustom("someone");
    for (const std::string suffix : {"", "-wal", "-shm", ".key"}) {
        const auto path = dir.File("private.sqlite3" + suffix);
        ASSERT_TRUE(std::filesystem::exists(path)) << path;
        const auto permissions = std::filesystem::status(path).permissions();
        using std::filesystem::perms;
        // Only the group and others bits are masked in; the owner's own permissions are not
        // checked.
        EXPECT_EQ(permissions & (perms::group_all | perms::others_all), perms::none) << path;
    }
}

TEST(StartWarning, CustomLoginsBeyondLoopbackAreWarnedOf) {
    struct Case {
        std::string host;
        bool customLogin;
        bool warned;
    };
    // The warning needs both conditions: custom logins on and a host beyond loopback. The last two
    // rows each take away one of them.
    for (const auto& c : std::vector<Case>{
             {"0.0.0.0", true, true}, {"0.0.0.0", false, false}, {"127.0.0.1", true, false}}) {
        SCOPED_TRACE(c.host + (c.customLogin ? " with" : " without") + " custom logins");
        TempDir dir;
        // Created before the server so that it captures what is logged during the start.
        LogCapture log;
        server::ServerConfig config;
        config.host = c.host;
        config.port = 0;
        config.customLogin = c.customLogin;
        config.databaseUrl = "sqlite:" + dir.File("db.sqlite3");
        {
            // The server is gone at the end of this block, before the captured text is read, so
            // nothing more can be added to it.
            server::Server backend(config);
            ASSERT_TRUE(backend.Start());
        }
        const std::string text = log.Text();
        // Compares "was it found" with "was it expected", so one check covers both the presence
        // and the absence of the warning, including the host it names.
        EXPECT_EQ(text.find("warning custom-identifier logins are on while listening on " +
                            c.host) != std::string::npos,
                  c.warned)
            << text;
    }
}

}  // namespace
}  // namespace servertest
