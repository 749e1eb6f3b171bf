/*
 * Drives the shared BackendClient through login, player data, statistics and leaderboard calls,
 * against either a real server run inside the test process or a transport that gives one fixed
 * reply. Replies arrive during h.Step(), not inside the call, so a test makes its calls, steps a
 * frame and then checks what the callbacks stored. The client is a single instance that outlives
 * each test, so the fixture forgets the login before a test and flushes after it, and each fixture
 * test sets its own connection or transport first. The URL rule is checked apart, without the
 * fixture.
 */
#include "platform/backend/BackendClient.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <memory>

#include "engine/scene/OwnedCall.h"
#include "engine/testing/TestHarness.h"
#include "platform/services/ServiceQueue.h"
#include "server/Server.h"
#include "support/TempFolder.h"

using namespace platform;
using engine::testing::TestHarness;

namespace {

// A real backend on a loopback port the system picks, with its own database file.
class LiveBackend {
public:
    LiveBackend() {
        server::ServerConfig config;
        // Port 0 lets the system choose a free port, so the real number is known only after Start;
        // url() asks the server for it.
        config.port = 0;
        config.databaseUrl = "sqlite:" + (dir_ / "backend.sqlite3").string();
        server_ = std::make_unique<server::Server>(config);
        std::string error;
        // A throw here makes the test fail at once with the server's own message, instead of later
        // with connection errors.
        if (!server_->Start(&error)) throw std::runtime_error(error);
    }
    // The order matters: waiting requests get up to two seconds while there is still a server to
    // answer them, then the client lets go of it, and the server stops last.
    ~LiveBackend() {
        BackendClient::Instance().Flush(std::chrono::seconds(2));
        BackendClient::Instance().Disconnect();
        server_->Stop();
    }
    std::string url() const { return "http://127.0.0.1:" + std::to_string(server_->Port()); }
    void Stop() { server_->Stop(); }

private:
    // Declared before server_, so it is destroyed after it and the database's folder object
    // outlives the server using it.
    testing_support::TempFolder dir_;
    std::unique_ptr<server::Server> server_;
};

// Answers every request with one canned response, and remembers what it was asked.
class CannedTransport : public HttpTransport {
public:
    explicit CannedTransport(HttpResponse r) : response_(std::move(r)) {}
    HttpResponse Send(const HttpRequest& request) override {
        // Each request overwrites the one before, so a test sees just the latest.
        last = request;
        return response_;
    }
    HttpRequest last;

private:
    HttpResponse response_;
};

class BackendClientTest : public ::testing::Test {
protected:
    // Each test has a new engine in h, so reply delivery must be installed on it again. The login
    // is dropped because the client still holds whatever the previous test left.
    void SetUp() override {
        ServiceReplies::Install(h.engine());
        client().ForgetLogin();
    }
    void TearDown() override { client().Flush(std::chrono::seconds(2)); }
    static BackendClient& client() { return BackendClient::Instance(); }
    void Connect(const LiveBackend& backend) {
        BackendSettings s;
        s.url = backend.url();
        s.titleId = "BRAMBURY";
        std::string error;
        // ASSERT_TRUE returns from this helper alone, which is also why the helper has to return
        // void.
        ASSERT_TRUE(client().Configure(s, &error)) << error;
    }
    // Logs in and steps one frame, so the reply has come before this returns. The callbacks may
    // hold done by reference for that reason, and the last check catches a login that got no reply
    // at all.
    void LoginAs(const std::string& id) {
        bool done = false;
        client().LoginWithCustomId(
            id, true, owner, [&](const LoginResult&) { done = true; },
            [&](const BackendError& e) { FAIL() << e.GenerateErrorReport(); });
        h.Step();
        ASSERT_TRUE(done);
    }
    TestHarness h;
    /// Owns the replies the tests wait for; it outlives scene loads.
    engine::Lifetime owner;
};

}  // namespace

TEST_F(BackendClientTest, LoginThenDataAndStatisticsRoundTripInRequestOrder) {
    LiveBackend backend;
    Connect(backend);
    std::string playerId;
    client().LoginWithCustomId(
        "TestAccount", true, owner, [&](const LoginResult& r) { playerId = r.playerId; }, nullptr);
    EXPECT_TRUE(playerId.empty());  // replies come at the start of a frame, never at once
    h.Step();                       // headless: answered before the next frame goes on
    ASSERT_FALSE(playerId.empty());
    EXPECT_TRUE(client().IsClientLoggedIn());
    EXPECT_EQ(client().playerId(), playerId);

    // Starts with a made-up entry, so the later check for an empty list passes only if the
    // callback ran and replaced it.
    std::vector<StatisticValue> stats{{"x", 1}};
    client().GetPlayerStatistics(
        {"Max Distance", "Total Distance"}, owner,
        [&](const std::vector<StatisticValue>& s) { stats = s; }, nullptr);
    // Two writes back to back, then a read: they reach the backend in this order.
    std::vector<std::string> order;
    client().UpdateUserData(
        {{"lives", "8"}}, owner, [&] { order.push_back("write 8"); }, nullptr);
    client().UpdateUserData(
        {{"lives", "7"}}, owner, [&] { order.push_back("write 7"); }, nullptr);
    std::string lives;
    client().GetUserData(
        {"lives"}, owner,
        [&](const std::map<std::string, UserDataRecord>& d) {
            order.push_back("read");
            lives = d.at("lives").value;
            EXPECT_FALSE(d.at("lives").lastUpdated.empty());
        },
        nullptr);
    client().UpdatePlayerStatistics(
        {{"Max Distance", 300}}, owner, [&] { order.push_back("stat"); }, nullptr);
    // One step delivers all five replies, in the order of the calls. The read was asked after both
    // writes, so it sees 7 and not 8.
    h.Step();
    EXPECT_TRUE(stats.empty());  // a new player has no statistics
    EXPECT_EQ(order, (std::vector<std::string>{"write 8", "write 7", "read", "stat"}));
    EXPECT_EQ(lives, "7");

    std::vector<LeaderboardEntry> top;
    client().GetLeaderboard(
        "Max Distance", 0, 10, owner, [&](const auto& e) { top = e; }, nullptr);
    h.Step();
    // The database is new and has one player, so one entry is expected; stopping here otherwise
    // keeps top[0] from reading an empty list.
    ASSERT_EQ(top.size(), 1u);
    EXPECT_EQ(top[0].value, 300);
    EXPECT_EQ(top[0].playerId, playerId);
}

TEST_F(BackendClientTest, AnInvalidTicketClearsTheSignedInStateSoTheNextLoginStartsAfresh) {
    LiveBackend backend;
    Connect(backend);
    LoginAs("TestAccount");
    ASSERT_TRUE(client().IsClientLoggedIn());
    // Swaps the network under a client that is already signed in, so the 401 reply is what ends
    // the login.
    client().SetTransport(std::make_unique<CannedTransport>(HttpResponse{
        401,
        R"({"error":{"code":"InvalidSessionTicket","message":"expired","httpStatus":401}})",
        {}}));
    BackendError error;
    client().GetUserData({"lives"}, owner, nullptr, [&](const BackendError& e) { error = e; });
    h.Step();
    EXPECT_EQ(error.code, "InvalidSessionTicket");
    EXPECT_EQ(error.httpStatus, 401);
    EXPECT_FALSE(client().IsClientLoggedIn());
    Connect(backend);  // the real network again
    LoginAs("TestAccount");
    EXPECT_TRUE(client().IsClientLoggedIn());
}

TEST_F(BackendClientTest, ErrorsAreReadableWhateverCameBack) {
    struct Case {
        HttpResponse response;
        const char* code;
        const char* inReport;
    };
    // A JSON error body supplies its own code, as with the 400. Without one, an HTTP failure
    // becomes HttpError, status 0 with a transport error becomes ConnectionFailed, and a 200 whose
    // body does not parse is still an error, BadReply.
    const Case cases[] = {
        {{413, "", {}}, "HttpError", "HTTP 413 with an empty body"},
        {{502, "<html><body>Bad gateway</body></html>", {}}, "HttpError", "Bad gateway"},
        {{0, "", "Connection"}, "ConnectionFailed", "could not be reached"},
        {{400, R"({"error":{"code":"InvalidRequest","message":"bad name","httpStatus":400}})", {}},
         "InvalidRequest",
         "bad name"},
        {{200, "not json", {}}, "BadReply", "unexpected reply"},
    };
    for (const Case& c : cases) {
        client().SetTransport(std::make_unique<CannedTransport>(c.response));
        // New for each case, so an error left by the case before cannot satisfy the checks.
        BackendError error;
        client().GetPlayerStatistics(
            {"Max Distance"}, owner, [](const auto&) {}, [&](const BackendError& e) { error = e; });
        h.Step();
        EXPECT_EQ(error.code, c.code);
        EXPECT_NE(error.GenerateErrorReport().find(c.inReport), std::string::npos)
            << error.GenerateErrorReport();
    }
}

TEST_F(BackendClientTest, ARefusedConnectionIsAnErrorReplyNotAHang) {
    LiveBackend backend;
    // Taken while the server runs; after Stop nothing listens on that port, so the connection is
    // refused.
    const std::string url = backend.url();
    backend.Stop();
    BackendSettings s;
    s.url = url;
    s.titleId = "BRAMBURY";
    ASSERT_TRUE(client().Configure(s));
    BackendError error;
    client().LoginWithCustomId("TestAccount", true, owner, nullptr,
                               [&](const BackendError& e) { error = e; });
    h.Step();
    EXPECT_EQ(error.code, "ConnectionFailed");
    EXPECT_FALSE(client().IsClientLoggedIn());
}

TEST_F(BackendClientTest, RepliesForAGoneOwnerOrAnUnloadedSceneAreDropped) {
    // Asks in its Update and is destroyed at the end of that frame; the reply comes next frame.
    struct Asker : engine::Component {
        int* delivered = nullptr;
        void Update() override {
            // The callback copies the pointer rather than using the component, which is gone by
            // the time a reply could come.
            BackendClient::Instance().UpdateUserData(
                {{"lives", "1"}}, *this, [d = delivered] { ++*d; }, nullptr);
            engine::Destroy(gameObject());
        }
    };
    client().SetTransport(std::make_unique<CannedTransport>(HttpResponse{200, R"({})", {}}));
    int delivered = 0;
    h.Create("Asker").AddComponent<Asker>().delivered = &delivered;
    // The first frame asks and destroys the object, the second is when the reply would come, and
    // the third leaves room for a late one.
    h.Step(3);
    EXPECT_EQ(delivered, 0);
    client().UpdateUserData(
        {{"lives", "2"}}, owner, [&] { ++delivered; }, nullptr);
    // Here the owner is still alive; loading a scene between the call and the step is enough to
    // drop the reply.
    h.engine().LoadEmptyScene();
    h.Step();
    EXPECT_EQ(delivered, 0);
    client().UpdateUserData(
        {{"lives", "3"}}, owner, [&] { ++delivered; }, nullptr);
    // The same call with no scene load does arrive, which shows that the zeros above come from
    // dropping and not from a dead transport.
    h.Step();
    EXPECT_EQ(delivered, 1);
}

TEST_F(BackendClientTest, RequestsCarryTheTitleTicketAndEncodedNames) {
    auto transport = std::make_unique<CannedTransport>(
        HttpResponse{200, R"({"statistics":[{"name":"Max Distance","value":12}]})", {}});
    // Taken before the move: the client owns the transport from then on, and this pointer holds
    // only until another transport replaces it.
    CannedTransport* t = transport.get();
    client().SetTransport(std::move(transport));
    client().setTitleId("BRAMBURY");
    std::vector<StatisticValue> got;
    client().GetPlayerStatistics(
        {"Max Distance", "Total Distance"}, owner, [&](const auto& s) { got = s; }, nullptr);
    h.Step();
    // The space inside a name is encoded as %20, while the comma that separates two names stays as
    // it is.
    EXPECT_EQ(t->last.path,
              "/v1/titles/BRAMBURY/players/me/statistics?names=Max%20Distance,Total%20Distance");
    // Two names were asked for and the reply holds one, so the result lists what came back with no
    // filler for the other.
    ASSERT_EQ(got.size(), 1u);
    EXPECT_EQ(got[0].value, 12);
}

TEST(BackendUrls, InsecureHttpIsRefusedOffThisMachine) {
    struct Case {
        const char* url;
        bool allowInsecure;
        bool ok;
    };
    for (const Case& c :
         {Case{"http://127.0.0.1:8420", false, true}, Case{"http://localhost:8420", false, true},
          Case{"http://[::1]:8420", false, true}, Case{"https://games.example.org", false, true},
          Case{"http://games.example.org:8420", false, false},
          Case{"http://10.0.0.5:8420", false, false},
          Case{"http://games.example.org:8420", true, true},
          Case{"ftp://games.example.org", true, false}, Case{"http://host/path?x", false, false}}) {
        std::string error;
        EXPECT_EQ(CheckBackendUrl(c.url, c.allowInsecure, &error), c.ok) << c.url << ": " << error;
    }
}
