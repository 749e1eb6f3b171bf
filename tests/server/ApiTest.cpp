// The HTTP API against a running server over loopback, on each store.

#include <thread>

#include "BackendFixture.h"

namespace servertest {
namespace {

using namespace std::chrono_literals;

// The whole body is compared, so an added field fails the test as much as a wrong value does.
TEST_P(BackendTest, HealthNamesTheServiceAndTitle) {
    const Reply reply = api_->Get("/health");
    ASSERT_EQ(reply.status, 200);
    EXPECT_EQ(reply.body, json({{"service", "brambury-backend"},
                                {"status", "ok"},
                                {"titleId", server::kDefaultTitleId}}));
}

TEST_P(BackendTest, NewPlayerHasNoStatisticsNorData) {
    const auto login = api_->LoginCustom("TestAccount");
    EXPECT_TRUE(login.newlyCreated);
    EXPECT_EQ(login.ticket.size(), 43u);  // 256 bits in base64url
    EXPECT_TRUE(Statistics(login.ticket).empty());
    EXPECT_TRUE(Data(login.ticket).empty());
    // A player without a value on this board gets an empty list, even for the page centred on that
    // player.
    EXPECT_TRUE(Leaderboard(login.ticket, "Max Distance", "/around-me?max=5").empty());

    // A second login with the same custom id finds the same player but hands out a new ticket.
    const auto again = api_->LoginCustom("TestAccount");
    EXPECT_FALSE(again.newlyCreated);
    EXPECT_EQ(again.playerId, login.playerId);
    EXPECT_NE(again.ticket, login.ticket);
}

// The values are posted one at a time in the given order, and expected is what the server must
// hold after the last one.
struct AggregationCase {
    std::string statistic;
    std::vector<std::int64_t> posted;
    std::int64_t expected;
};

TEST_P(BackendTest, EachStatisticAggregatesAsConfigured) {
    // Max Distance keeps the largest value, and the first post counts as it is: -5 then -9 leaves
    // -5, not 0. Total Runs adds up. Total Distance adds up within the signed 32-bit range and is
    // limited after each post, not at the end: 2147483647 + 5 stays at 2147483647, and -7 then
    // gives 2147483640, where a late limit would give 2147483645. Last Level takes the latest
    // value, even a lower one.
    const std::vector<AggregationCase> cases = {
        {"Max Distance", {300, 250, 320}, 320},
        {"Max Distance", {-5, -9}, -5},
        {"Total Runs", {1, 2, 3}, 6},
        {"Total Distance", {2147483000, 600, 1000}, 2147483647},
        {"Total Distance", {-2147483648, -1, -2147483648}, -2147483648},
        {"Total Distance", {2147483647, 5, -7}, 2147483640},
        {"Last Level", {4, 9, 2}, 2},
    };
    int player = 0;
    for (const auto& c : cases) {
        SCOPED_TRACE(c.statistic + " case " + std::to_string(player));
        // A new account for each case keeps the values of one case out of the next, even where
        // both use the same statistic.
        const auto login = api_->LoginCustom("aggregation-" + std::to_string(player++));
        for (const auto value : c.posted)
            PostStatistic(login.ticket, c.statistic, value);
        // Comparing the whole map also shows that the posts created no other statistic.
        EXPECT_EQ(Statistics(login.ticket),
                  (std::map<std::string, std::int64_t>{{c.statistic, c.expected}}));
    }
}

TEST_P(BackendTest, StatisticsFilterByNameAndStayWithTheirPlayer) {
    const auto ana = api_->LoginCustom("ana");
    const auto bo = api_->LoginCustom("bo");
    PostStatistic(ana.ticket, "Max Distance", 10);
    PostStatistic(ana.ticket, "Total Runs", 2);
    PostStatistic(bo.ticket, "Max Distance", 99);

    // Last Level is a known statistic that ana has never posted, so it is left out of the reply
    // instead of being reported as 0. The list is encoded because it holds spaces and a comma.
    const Reply filtered =
        api_->Get(api_->Title("/players/me/statistics?names=" + UrlEncode("Total Runs,Last Level")),
                  ana.ticket);
    ASSERT_EQ(filtered.status, 200);
    EXPECT_EQ(filtered.body, json::parse(R"({"statistics":[{"name":"Total Runs","value":2}]})"));
    EXPECT_EQ(Statistics(ana.ticket),
              (std::map<std::string, std::int64_t>{{"Max Distance", 10}, {"Total Runs", 2}}));
    EXPECT_EQ(Statistics(bo.ticket), (std::map<std::string, std::int64_t>{{"Max Distance", 99}}));
}

// All clients add 1 to the same statistic of the same player. If the server read the value and
// wrote it back in separate steps, two posts could start from the same number and one would
// vanish, leaving less than 20 * 50 = 1000.
TEST_P(BackendTest, ConcurrentPostsLoseNoUpdate) {
    const auto login = api_->LoginCustom("runner");
    constexpr int kClients = 20;
    constexpr int kPosts = 50;
    std::atomic<int> failures{0};
    std::vector<std::thread> clients;
    for (int c = 0; c < kClients; ++c) {
        clients.emplace_back([&] {
            // Each thread has its own client, so the posts can overlap instead of queueing behind
            // one shared client.
            ApiClient client(server_->Port());
            const json body = {
                {"statistics", json::array({{{"name", "Total Runs"}, {"value", 1}}})}};
            for (int i = 0; i < kPosts; ++i) {
                const Reply r =
                    client.Post(client.Title("/players/me/statistics"), body, login.ticket);
                if (r.status != 200) {
                    ++failures;
                    ADD_FAILURE() << r.status << " " << r.body.dump();
                }
            }
        });
    }
    for (auto& t : clients)
        t.join();
    EXPECT_EQ(failures.load(), 0);
    EXPECT_EQ(Statistics(login.ticket)["Total Runs"], kClients * kPosts);
}

TEST_P(BackendTest, DataRoundTripsWithItsTime) {
    const auto login = api_->LoginCustom("keeper");
    // The text made by iso() below stops at whole seconds, so the clock first goes back by its
    // fraction: 12.345678 s becomes 12 s. This must happen before the write whose time is checked.
    clock_.Advance(-std::chrono::duration_cast<std::chrono::microseconds>(
        clock_.Now().time_since_epoch() % 1s));  // a whole second, for the check
    const auto written = clock_.Now();
    ASSERT_EQ(api_->Post(api_->Title("/players/me/data"),
                         {{"data", {{"lives", "9"}, {"skin", "ginger"}, {"note", "ção ✓"}}}},
                         login.ticket)
                  .status,
              200);
    // The second write names just one key. That key gets the new value and a time 90 s later,
    // while skin must keep both its value and its first time.
    clock_.Advance(90s);
    ASSERT_EQ(
        api_->Post(api_->Title("/players/me/data"), {{"data", {{"lives", "8"}}}}, login.ticket)
            .status,
        200);

    auto iso = [](std::chrono::system_clock::time_point t) {
        const std::time_t s = std::chrono::system_clock::to_time_t(t);
        std::tm utc{};
        gmtime_r(&s, &utc);
        char text[32];
        std::strftime(text, sizeof text, "%Y-%m-%dT%H:%M:%SZ", &utc);
        return std::string(text);
    };
    // The note holds characters outside ASCII, so its check shows that UTF-8 text survives storage
    // and the JSON on both ways.
    const json all = Data(login.ticket);
    EXPECT_EQ(all.at("lives"), json({{"value", "8"}, {"lastUpdated", iso(written + 90s)}}));
    EXPECT_EQ(all.at("skin"), json({{"value", "ginger"}, {"lastUpdated", iso(written)}}));
    EXPECT_EQ(all.at("note").at("value"), "ção ✓");

    // A key that was never written is left out of the reply and is not an error.
    const Reply some = api_->Get(api_->Title("/players/me/data?keys=lives,unknown"), login.ticket);
    ASSERT_EQ(some.status, 200);
    EXPECT_EQ(some.body.at("data").size(), 1u);
    EXPECT_EQ(some.body.at("data").at("lives").at("value"), "8");
    // A key asked for twice is answered once: skin, lives and skin again give two entries.
    const Reply repeated =
        api_->Get(api_->Title("/players/me/data?keys=skin,lives,skin"), login.ticket);
    ASSERT_EQ(repeated.status, 200);
    EXPECT_EQ(repeated.body.at("data").size(), 2u);
    EXPECT_EQ(repeated.body.at("data").at("skin").at("value"), "ginger");

    const auto other = api_->LoginCustom("stranger");
    EXPECT_TRUE(Data(other.ticket).empty());
}

TEST_P(BackendTest, LeaderboardOrdersByValueThenWhoReachedItFirst) {
    // name, value, in the order they post, a second apart
    const std::vector<std::pair<std::string, int>> posts = {
        {"p-late-tie", 500}, {"p-low", 100}, {"p-top", 900}, {"p-mid", 500}, {"p-neg", -3}};
    std::map<std::string, ApiClient::Login> players;
    for (const auto& [name, value] : posts) {
        players[name] = api_->LoginCustom(name);
        PostStatistic(players[name].ticket, "Max Distance", value);
        // Moves the clock between posts, so that equal values have different times and the tie has
        // a defined order.
        clock_.Advance(1s);
    }
    // p-mid raises to 500 again: an equal value does not move it ahead of p-late-tie's first
    // 500, nor behind; p-low climbs to 500 last and so ranks after both.
    PostStatistic(players["p-mid"].ticket, "Max Distance", 500);
    // The four scores were first reached at second 0 for p-late-tie, second 2 for p-top, second 3
    // for p-mid and second 4 for p-neg. Both posts here happen at second 5. p-mid still ranks by
    // second 3 because its value did not change, while p-low reaches 500 only now and comes third
    // among the ties.
    PostStatistic(players["p-low"].ticket, "Max Distance", 500);

    const std::vector<std::string> expected = {"p-top", "p-late-tie", "p-mid", "p-low", "p-neg"};
    const json top = Leaderboard(players["p-top"].ticket, "Max Distance", "?start=0&max=100");
    ASSERT_EQ(top.size(), expected.size());
    for (std::size_t i = 0; i < expected.size(); ++i) {
        // Positions count from 0, so the leader is at 0.
        EXPECT_EQ(top[i].at("position"), i);
        EXPECT_EQ(top[i].at("playerId"), players[expected[i]].playerId) << "at " << i;
        EXPECT_EQ(top[i].at("linkedAccounts"), json::parse(R"([{"platform":"custom"}])"));
    }
    EXPECT_EQ(top[0].at("value"), 900);
    EXPECT_EQ(top[4].at("value"), -3);

    // start skips entries, and the positions in the reply stay those of the whole board: this page
    // begins at 2, not at 0.
    const json page = Leaderboard(players["p-top"].ticket, "Max Distance", "?start=2&max=2");
    ASSERT_EQ(page.size(), 2u);
    EXPECT_EQ(page[0].at("position"), 2);
    EXPECT_EQ(page[0].at("playerId"), players["p-mid"].playerId);
    EXPECT_EQ(page[1].at("playerId"), players["p-low"].playerId);
}

TEST_P(BackendTest, ABoardShowsOtherInstancesWritesWithinASecondAndOwnWritesAtOnce) {
    const auto ana = api_->LoginCustom("ana");
    const auto bo = api_->LoginCustom("bo");
    PostStatistic(ana.ticket, "Max Distance", 100);
    PostStatistic(bo.ticket, "Max Distance", 50);
    // Reads the board's first value with bo's ticket. An empty board gives -1, so a missing entry
    // shows up as a failed comparison instead of an access past the end.
    auto topValue = [&] {
        const json top = Leaderboard(bo.ticket, "Max Distance", "?max=1");
        return top.empty() ? -1 : top[0].at("value").get<int>();
    };
    // This read also makes the server keep the page. The steps below measure the age of that page,
    // so nothing may read the board's first entry earlier or move the clock in between.
    ASSERT_EQ(topValue(), 100);

    // Another instance over the same database raises bo past ana.
    ExecuteOnDatabase(db_.url, "UPDATE statistics SET value = 900 WHERE player_id = '" +
                                   bo.playerId + "' AND name = 'Max Distance'");
    // The limit is checked from both sides: at 999 ms the kept page still shows 100, and at
    // exactly 1000 ms it is read again and shows 900.
    clock_.Advance(999ms);
    EXPECT_EQ(topValue(), 100) << "the page read a moment ago";
    clock_.Advance(1ms);
    EXPECT_EQ(topValue(), 900) << "a second later the page is read again";

    // The page was read again at this same moment on the clock, so age alone would keep 900 on
    // show. The post itself has to make the server drop or renew the page.
    PostStatistic(ana.ticket, "Max Distance", 1000);
    EXPECT_EQ(topValue(), 1000) << "a post through this instance shows at once";
    // bo now has 900 against ana's 1000 and so stands second, at position 1.
    EXPECT_EQ(Leaderboard(bo.ticket, "Max Distance", "/around-me?max=1")[0].at("position"), 1)
        << "around-me is never kept";
}

TEST_P(BackendTest, AroundMeAgreesWithTheLeaderboard) {
    constexpr int kPlayers = 130;  // past the top 100
    std::vector<ApiClient::Login> players;
    for (int i = 0; i < kPlayers; ++i) {
        players.push_back(api_->LoginCustom("ranked-" + std::to_string(i)));
        // Players 0 and 1 share 1000, players 2 and 3 share 999, and so on down to 936 for player
        // 129. With the clock moving 1 ms after each post, the earlier of a pair ranks first, so
        // player i must stand at position i. The checks below rely on this.
        PostStatistic(players.back().ticket, "Total Distance", 1000 - (i / 2));  // pairs tie
        clock_.Advance(1ms);
    }
    const auto& viewer = players[0].ticket;
    // One page holds at most 100 entries here, so the board is read as 100 and then the remaining
    // 30, and joined into the reference list.
    const json first = Leaderboard(viewer, "Total Distance", "?start=0&max=100");
    const json rest = Leaderboard(viewer, "Total Distance", "?start=100&max=100");
    ASSERT_EQ(first.size(), 100u);
    ASSERT_EQ(rest.size(), static_cast<std::size_t>(kPlayers - 100));
    json all = first;
    all.insert(all.end(), rest.begin(), rest.end());
    for (int i = 0; i < kPlayers; ++i) {
        // Assertions that stop the test are used because every later comparison treats this list
        // as correct.
        ASSERT_EQ(all[i].at("playerId"), players[i].playerId) << i;
        ASSERT_EQ(all[i].at("position"), i);
    }

    // The chosen players are the first two, one from the middle, one past the first hundred and
    // the last, which covers both ends of the board and the second page.
    for (const int who : {0, 1, 57, 111, kPlayers - 1}) {
        for (const int max : {1, 5, 10}) {
            SCOPED_TRACE("player " + std::to_string(who) + " max " + std::to_string(max));
            const json around = Leaderboard(players[who].ticket, "Total Distance",
                                            "/around-me?max=" + std::to_string(max));
            ASSERT_FALSE(around.empty());
            ASSERT_LE(around.size(), static_cast<std::size_t>(max));
            bool found = false;
            for (const auto& entry : around) {
                const int position = entry.at("position");
                // Compares the entire entry, so value and linked accounts must agree with the
                // leaderboard as well as the player.
                EXPECT_EQ(entry, all[position]);
                found = found || entry.at("playerId") == players[who].playerId;
            }
            EXPECT_TRUE(found);
            // Centred, and still full at either end of the board.
            const int first = std::clamp(who - (max - 1) / 2, 0, kPlayers - max);
            // For player 57 and max 10 the page starts at 57 - 4 = 53, which puts the extra entry
            // of an even size after the player. Player 1 with max 5 would start at -1 and starts
            // at 0. Player 129 with max 5 would start at 127 and starts at 125, so the page still
            // holds five.
            ASSERT_EQ(around.size(), static_cast<std::size_t>(max));
            EXPECT_EQ(around[0].at("position"), first);
            if (max == 1) {
                EXPECT_EQ(around[0].at("position"), who);
            }
        }
    }
}

// Many first logins for one custom id arrive together. Exactly one may create the player, and the
// others must end up with that same player instead of failing or making a second one.
TEST_P(BackendTest, RacingFirstLoginsMakeOnePlayer) {
    constexpr int kRacers = 20;
    // Sized before the threads start: each racer writes its own element, so no lock is needed and
    // nothing moves the elements meanwhile.
    std::vector<ApiClient::Login> logins(kRacers);
    std::vector<std::thread> racers;
    std::atomic<int> ready{0};
    for (int i = 0; i < kRacers; ++i) {
        racers.emplace_back([&, i] {
            ApiClient client(server_->Port());
            // Racers wait for each other here, with their clients already built, so that the login
            // requests leave as close together as possible.
            ++ready;
            while (ready.load() < kRacers)
                std::this_thread::yield();
            logins[i] = client.LoginCustom("first-timer");
        });
    }
    for (auto& t : racers)
        t.join();
    int created = 0;
    for (const auto& login : logins) {
        EXPECT_EQ(login.playerId, logins[0].playerId);
        created += login.newlyCreated ? 1 : 0;
    }
    EXPECT_EQ(created, 1);
    // The score is posted with one racer's ticket and read with another's. A single entry with a
    // single linked account shows that the race left neither a second ranked player nor a doubled
    // account link.
    const json board = [&] {
        PostStatistic(logins[3].ticket, "Max Distance", 1);
        return Leaderboard(logins[0].ticket, "Max Distance", "");
    }();
    ASSERT_EQ(board.size(), 1u);
    EXPECT_EQ(board[0].at("linkedAccounts").size(), 1u);
}

TEST_P(BackendTest, LoginWithoutCreateNeedsAnExistingAccount) {
    // With createAccount false an unknown id is refused, while the same kind of login for a known
    // id returns the existing player.
    const Reply missing = api_->Post(api_->Title("/login/custom"),
                                     {{"customId", "nobody"}, {"createAccount", false}});
    EXPECT_EQ(missing.status, 404);
    EXPECT_EQ(missing.body["error"]["code"], "AccountNotFound");
    const auto created = api_->LoginCustom("somebody");
    const auto found = api_->LoginCustom("somebody", false);
    EXPECT_EQ(found.playerId, created.playerId);
    EXPECT_FALSE(found.newlyCreated);
}

TEST_P(BackendTest, TicketsThatAreMissingForgedOrExpiredAre401) {
    const auto login = api_->LoginCustom("ticket-holder");
    std::string forged = login.ticket;
    // The last character becomes A, or B if it already was A, so the forged ticket always differs
    // from the real one but keeps its length and alphabet.
    forged.back() = forged.back() == 'A' ? 'B' : 'A';
    // An absent header and a header with an empty ticket are separate cases, which is why the
    // value is optional.
    struct Case {
        std::string name;
        std::optional<std::string> header;
    };
    const std::vector<Case> refused = {
        {"missing", std::nullopt},
        {"empty", "Bearer "},
        {"other scheme", "Basic " + login.ticket},
        {"bare ticket", login.ticket},
        {"forged", "Bearer " + forged},
        {"a player id", "Bearer " + login.playerId},
    };
    const std::string path = api_->Title("/players/me/statistics");
    // A plain HTTP client is used because these cases need full control over the Authorization
    // header, including leaving it out.
    httplib::Client raw("127.0.0.1", server_->Port());
    for (const auto& c : refused) {
        SCOPED_TRACE(c.name);
        httplib::Headers headers;
        if (c.header) headers.emplace("Authorization", *c.header);
        const auto reply = raw.Get(path, headers);
        // The result is empty when no response arrived, and reading its status would then be
        // invalid.
        ASSERT_TRUE(reply);
        EXPECT_EQ(reply->status, 401);
        EXPECT_EQ(json::parse(reply->body)["error"]["code"], "InvalidSessionTicket");
    }

    // A ticket works one second before 24 hours and is refused at exactly 24 hours. The successful
    // read in between does not extend it, and a new login for the same account gives a working
    // ticket again.
    clock_.Advance(24h - 1s);
    EXPECT_EQ(api_->Get(path, login.ticket).status, 200);
    clock_.Advance(1s);
    const Reply expired = api_->Get(path, login.ticket);
    EXPECT_EQ(expired.status, 401);
    EXPECT_EQ(expired.body["error"]["code"], "InvalidSessionTicket");
    EXPECT_EQ(api_->Get(path, api_->LoginCustom("ticket-holder").ticket).status, 200);
}

// Posts, reads of a player's own statistics and data, and around-me find the session in the
// same statement as their work: a bad session still comes first, before any refusal of the
// content, and nothing is written.
TEST_P(BackendTest, WritesReadsAndAroundMeRefuseABadSessionBeforeTheirContent) {
    const auto login = api_->LoginCustom("session-first");
    ASSERT_EQ(
        api_->Post(api_->Title("/players/me/statistics"),
                   {{"statistics", {{{"name", "Max Distance"}, {"value", 10}}}}}, login.ticket)
            .status,
        200);
    std::string forged = login.ticket;
    forged.back() = forged.back() == 'A' ? 'B' : 'A';
    // A second ticket for the same player, issued at the same clock time as the first, so both
    // reach their 24 hours together. The login for the live ticket has to follow the clock change,
    // or it would expire with them.
    const auto stale = api_->LoginCustom("session-first");
    clock_.Advance(24h);  // the first ticket has expired, the second too
    const auto live = api_->LoginCustom("session-first");
    const json good = {{"statistics", {{{"name", "Max Distance"}, {"value", 99}}}}};
    // The player's full statistics as text, read with the live ticket, to compare the state before
    // and after the refused calls.
    auto stored = [&] {
        return api_->Get(api_->Title("/players/me/statistics"), live.ticket).body.dump();
    };
    const json unknown = {{"statistics", {{{"name", "No Such Statistic"}, {"value", 99}}}}};
    // Each call takes the ticket as a parameter, so the same request is sent with bad and good
    // sessions. The expected status with a live session shows what the request would get on its
    // own: where that is 400, a 401 proves that the session was judged first.
    struct Case {
        std::string name;
        std::function<Reply(const std::string& ticket)> call;
        int statusWithLiveSession;
    };
    const std::vector<Case> cases = {
        {"post",
         [&](auto& t) { return api_->Post(api_->Title("/players/me/statistics"), good, t); }, 200},
        {"post with a key",
         [&](auto& t) {
             // The key is built from the ticket, so the call with the live session does not reuse
             // a key that a refused call has sent.
             return api_->PostOnce(api_->Title("/players/me/statistics"), good, t, "key-" + t);
         },
         200},
        {"post of an unknown statistic",
         [&](auto& t) { return api_->Post(api_->Title("/players/me/statistics"), unknown, t); },
         400},
        {"post that is not JSON",
         [&](auto& t) { return api_->PostRaw(api_->Title("/players/me/statistics"), "{", t); },
         400},
        {"around-me",
         [&](auto& t) {
             return api_->Get(api_->Title("/leaderboards/Max%20Distance/around-me?max=3"), t);
         },
         200},
        {"around-me of an unknown statistic",
         [&](auto& t) { return api_->Get(api_->Title("/leaderboards/Nothing/around-me"), t); },
         400},
        {"around-me with a bad max",
         [&](auto& t) {
             return api_->Get(api_->Title("/leaderboards/Max%20Distance/around-me?max=0"), t);
         },
         400},
        {"statistics read",
         [&](auto& t) { return api_->Get(api_->Title("/players/me/statistics"), t); }, 200},
        {"statistics read of an unknown name",
         [&](auto& t) {
             return api_->Get(api_->Title("/players/me/statistics?names=Max%20Distance,Nope"), t);
         },
         400},
        {"data read", [&](auto& t) { return api_->Get(api_->Title("/players/me/data"), t); }, 200},
        {"data read by keys",
         [&](auto& t) {
             return api_->Get(api_->Title("/players/me/data?keys=lives,lives,coins"), t);
         },
         200},
        {"data read of too many keys",
         [&](auto& t) {
             // Builds k0 to k25, which makes 26 different keys and is refused, while the three
             // keys with a repeat in the case above are accepted.
             std::string keys = "k0";
             for (int i = 1; i <= 25; ++i)
                 keys += ",k" + std::to_string(i);
             return api_->Get(api_->Title("/players/me/data?keys=" + keys), t);
         },
         400},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        // Read again for every case, because the call with the live session at the end of a case
        // may write. In the first case the stored value is still 10, so a refused post that wrote
        // its 99 would show here.
        const std::string before = stored();
        for (const std::string& ticket : {forged, login.ticket, stale.ticket}) {
            const Reply refused = c.call(ticket);
            EXPECT_EQ(refused.status, 401);
            EXPECT_EQ(refused.body["error"]["code"], "InvalidSessionTicket");
        }
        EXPECT_EQ(stored(), before) << "a refused call wrote nothing";
        EXPECT_EQ(c.call(live.ticket).status, c.statusWithLiveSession);
    }
    // The posts with the live session did take effect: 99 has replaced the 10 from the start,
    // since this statistic keeps its maximum.
    const Reply mine = api_->Get(api_->Title("/players/me/statistics"), live.ticket);
    ASSERT_EQ(mine.status, 200);
    EXPECT_EQ(mine.body["statistics"][0]["value"], 99);
    const Reply around =
        api_->Get(api_->Title("/leaderboards/Max%20Distance/around-me?max=1"), live.ticket);
    ASSERT_EQ(around.body["entries"].size(), 1u);
    EXPECT_EQ(around.body["entries"][0]["playerId"], live.playerId);
}

TEST_P(BackendTest, AnotherTitleIsNotFoundOnEveryCall) {
    const auto login = api_->LoginCustom("title-check");
    ApiClient other(server_->Port(), "SOME-OTHER-GAME");
    // The title is judged before the rest of the request. The platform login would otherwise get
    // the 503 this server gives when no endpoint is set, and the empty statistics and data never
    // come to be judged.
    const std::vector<Reply> replies = {
        other.Post(other.Title("/login/custom"), {{"customId", "x"}, {"createAccount", true}}),
        other.Post(other.Title("/login/platform"), {{"serverAuthCode", "x"}}),
        other.Get(other.Title("/players/me/statistics"), login.ticket),
        other.Post(other.Title("/players/me/statistics"), {{"statistics", json::array()}},
                   login.ticket),
        other.Get(other.Title("/players/me/data"), login.ticket),
        other.Post(other.Title("/players/me/data"), {{"data", json::object()}}, login.ticket),
        other.Get(other.Title("/leaderboards/Max%20Distance"), login.ticket),
        other.Get(other.Title("/leaderboards/Max%20Distance/around-me"), login.ticket),
    };
    for (const auto& reply : replies) {
        EXPECT_EQ(reply.status, 404);
        EXPECT_EQ(reply.body["error"], json({{"code", "TitleNotFound"},
                                             {"message", "this server does not serve that title"},
                                             {"httpStatus", 404}}));
    }
}

TEST_P(BackendTest, CustomLoginCanBeTurnedOff) {
    // Starts the server again with a changed configuration, which has to happen before the request
    // that depends on it.
    StartServer([](server::ServerConfig& c) { c.customLogin = false; });
    const Reply reply = api_->Post(api_->Title("/login/custom"),
                                   {{"customId", "TestAccount"}, {"createAccount", true}});
    EXPECT_EQ(reply.status, 403);
    EXPECT_EQ(reply.body["error"]["code"], "CustomLoginDisabled");
}

TEST_P(BackendTest, PlatformLoginWithoutAnEndpointIsRefused) {
    // The configuration used here sets no platform endpoint, so the code cannot be checked with
    // anyone. The answer is 503, a state of the server, and not a 401 that would blame the
    // player's code.
    const Reply reply = api_->Post(api_->Title("/login/platform"),
                                   {{"serverAuthCode", "4/abc"}, {"createAccount", true}});
    EXPECT_EQ(reply.status, 503);
    EXPECT_EQ(reply.body["error"]["code"], "PlatformLoginNotConfigured");
}

TEST_P(BackendTest, RestartKeepsEverything) {
    const auto login = api_->LoginCustom("durable");
    PostStatistic(login.ticket, "Max Distance", 42);
    // The ticket from before the restart is used afterwards, so the session has to survive in the
    // database together with the statistic.
    StartServer();
    EXPECT_EQ(Statistics(login.ticket)["Max Distance"], 42);
}

TEST_P(BackendTest, HealthAnswersUnderAWriteLoad) {
    const auto login = api_->LoginCustom("busy");
    std::atomic<bool> done{false};
    std::vector<std::thread> writers;
    // The writers post without pause until done is set, and their replies are ignored: the test
    // judges just the health answers given meanwhile.
    for (int w = 0; w < 6; ++w) {
        writers.emplace_back([&] {
            ApiClient client(server_->Port());
            const json body = {
                {"statistics", json::array({{{"name", "Total Runs"}, {"value", 1}}})}};
            while (!done)
                client.Post(client.Title("/players/me/statistics"), body, login.ticket);
        });
    }
    for (int i = 0; i < 20; ++i) {
        ApiClient fresh(server_->Port());  // a new connection each time, as a prober makes
        const Reply health = fresh.Get("/health");
        // A failed check must not leave the test early, because destroying threads that are still
        // joinable ends the whole process. EXPECT lets the loop go on to the joins.
        EXPECT_EQ(health.status, 200) << health.body.dump();
    }
    done = true;
    for (auto& t : writers)
        t.join();
}

TEST_P(BackendTest, StopFinishesTheRequestsInFlight) {
    const auto login = api_->LoginCustom("stopper");
    constexpr int kClients = 8;
    std::atomic<int> acknowledged{0};
    std::atomic<int> serverErrors{0};
    std::vector<std::thread> clients;
    for (int c = 0; c < kClients; ++c) {
        clients.emplace_back([&] {
            ApiClient client(server_->Port());
            const json body = {
                {"statistics", json::array({{{"name", "Total Runs"}, {"value", 1}}})}};
            // Each client sends its next post after the reply to the last one, so it has at most
            // one request open. Status 0 means that no reply came and is the only way out of the
            // loop.
            while (true) {
                const Reply r =
                    client.Post(client.Title("/players/me/statistics"), body, login.ticket);
                if (r.status == 0) return;  // the server has stopped
                if (r.status == 200) {
                    ++acknowledged;
                } else {
                    ++serverErrors;
                }
            }
        });
    }
    // Waits until 200 posts are acknowledged, so that the stop arrives while all this traffic is
    // running and not before it has begun.
    while (acknowledged.load() < 200)
        std::this_thread::yield();
    // Stop comes before the joins, since the clients end only once the server no longer answers.
    server_->Stop();
    for (auto& t : clients)
        t.join();
    // Up to the end a request gets either a 200 or no reply at all. An error status during the
    // stop would be counted here.
    EXPECT_EQ(serverErrors.load(), 0);

    StartServer();
    const auto runs = Statistics(login.ticket)["Total Runs"];
    // An acknowledged post must be stored. With 205 acknowledged and 8 clients, the total after
    // the restart may lie between 205 and 213, because a post can be stored while its reply is
    // lost.
    EXPECT_GE(runs, acknowledged.load());
    EXPECT_LE(runs, acknowledged.load() + kClients);  // at most one reply lost per connection
}

// Runs each test above once on SQLite and once on PostgreSQL, so a change to one store's queries
// is held to the same behaviour as the other.
INSTANTIATE_TEST_SUITE_P(Stores, BackendTest,
                         ::testing::Values(StoreKind::Sqlite, StoreKind::Postgres), StoreParamName);

}  // namespace
}  // namespace servertest
