// The start-up chain against a real backend on loopback: verified network, login, player data,
// main menu.

#include <gtest/gtest.h>

#include <filesystem>

#include "engine/core/Time.h"
#include "engine/testing/TestHarness.h"
#include "flow/ConfirmationDialog.h"
#include "flow/GameManager.h"
#include "game/GameComponents.h"
#include "online/DataManager.h"
#include "platform/backend/BackendClient.h"
#include "platform/services/ServiceQueue.h"
#include "platform/signin/PlatformSignIn.h"
#include "server/Server.h"
#include "support/TempFolder.h"

using namespace Brambury;
using engine::Log;

namespace {

// Starts a server inside the test process, points the client at it and loads a scene whose
// start-up signs the player in. Progress is followed mostly through messages in the log ring, so a
// test clears the ring before a second phase whose messages it wants to judge alone. The client,
// the data manager and the platform sign-in are process-wide; they outlive a scene, which is why
// SetUp, TearDown and single tests put them back. StartBackend() comes before the scene is loaded,
// except where the game has to wait for the server.
const char* kScene = R"({"scene": "SignIn", "objects": [
    {"name": "EventManager", "components": [{"type": "EventManager"}]},
    {"name": "Reachability", "components": [{"type": "ReachabilityChecker"}]},
    {"name": "LoadingScreen", "components": [{"type": "LoadingScreenController",
                                              "loadingScreen": "LoadingScreen/Panel"}],
     "children": [{"name": "Panel", "active": false}]},
    {"name": "InformationDialog", "components": [{"type": "ConfirmationDialog",
         "btnOK": "InformationDialog/Panel/BtnOK", "messageText": "InformationDialog/Panel/Message",
         "dialog": "InformationDialog/Panel"}],
     "children": [{"name": "Panel", "active": false, "children": [
         {"name": "BtnOK", "components": [{"type": "Image"}, {"type": "Button"}]},
         {"name": "Message", "components": [{"type": "Text"}]}]}]},
    {"name": "WaitingInternet", "components": [{"type": "WaitingInternetDialog",
                                                "dialog": "WaitingInternet/Panel"}],
     "children": [{"name": "Panel", "active": false}]},
    {"name": "Player"},
    {"name": "GameManagerFull", "components": [{"type": "GameManager", "player": "Player",
                                               "informationDialog": "InformationDialog"}]}
]})";

class SignIn : public ::testing::Test {
protected:
    // Drops the login, title and player data that an earlier test may have left, so each test
    // begins as an unknown player. Tests that need a title set it after this.
    void SetUp() override {
        RegisterGameComponents();
        platform::BackendClient::Instance().ForgetLogin();
        platform::BackendClient::Instance().setTitleId("");
        GameData::DataManager::Destroy();
        platform::ServiceReplies::Install(h.engine());
    }
    // The order matters: requests under way get up to two seconds to finish, then the client lets
    // go, and the server stops last. A test may have reset the backend itself, hence the check.
    void TearDown() override {
        platform::BackendClient::Instance().Flush(std::chrono::seconds(2));
        platform::BackendClient::Instance().Disconnect();
        if (backend) backend->Stop();
    }
    // Port 0 lets the system choose a free port, which is known once Start() has succeeded. The
    // database lies in the test's own folder: a new test starts with an empty one, while a second
    // start within a test opens the same file.
    void StartBackend(int port = 0) {
        server::ServerConfig config;
        config.port = port;
        config.databaseUrl = "sqlite:" + (dir / "backend.sqlite3").string();
        backend = std::make_unique<server::Server>(config);
        ASSERT_TRUE(backend->Start());
        Point("http://127.0.0.1:" + std::to_string(backend->Port()));
    }
    void Point(const std::string& url) {
        platform::BackendSettings s;
        s.url = url;
        ASSERT_TRUE(platform::BackendClient::Instance().Configure(s));
    }
    GameManager& Game() { return *h.scene().Find("GameManagerFull")->GetComponent<GameManager>(); }
    engine::testing::TestHarness h;
    testing_support::TempFolder dir;
    // Declared last and so destroyed first: the server is gone before the folder with its database
    // file is removed.
    std::unique_ptr<server::Server> backend;
};

}  // namespace

// The first load must run the whole chain and the second must reuse the login, which is kept
// outside the scene.
TEST_F(SignIn, ANewPlayerSignsInGetsNineLivesAndReachesTheMenu) {
    StartBackend();
    ASSERT_TRUE(h.LoadSceneJson(kScene));
    h.Step(10);
    EXPECT_TRUE(Log::RingContains("Signed In as " + GameManager::backendPlayerId));
    // With an empty id the check above would accept any sign-in message, so the id is tested as
    // well.
    EXPECT_FALSE(GameManager::backendPlayerId.empty());
    EXPECT_TRUE(Log::RingContains("FUNCIONA"));
    EXPECT_TRUE(Game().playerDataLoaded());
    EXPECT_EQ(Game().GetLives(), 9);
    EXPECT_EQ(Log::CountInRing("Successfully updated user data"), 1u);  // "lives" written once
    EXPECT_EQ(platform::BackendClient::Instance().titleId(), "BRAMBURY");

    // A reload signs in no more and loads the same lives afresh.
    const std::string id = GameManager::backendPlayerId;
    // The messages of the first load would otherwise satisfy the check for the player data and
    // break the one for a repeated sign-in.
    Log::ClearRing();
    ASSERT_TRUE(h.LoadSceneJson(kScene));
    h.Step(10);
    EXPECT_FALSE(Log::RingContains("Signed In as"));
    EXPECT_TRUE(Log::RingContains("FUNCIONA"));
    EXPECT_EQ(GameManager::backendPlayerId, id);
    EXPECT_EQ(Game().GetLives(), 9);
}

// The title is set before the scene loads, because start-up fills in BRAMBURY when it finds none,
// as the first test shows.
TEST_F(SignIn, AConfiguredTitleIsNeverOverwritten) {
    StartBackend();
    platform::BackendClient::Instance().setTitleId("OTHER");
    ASSERT_TRUE(h.LoadSceneJson(kScene));
    h.Step(10);
    EXPECT_EQ(platform::BackendClient::Instance().titleId(), "OTHER");
    // The backend serves another title: the checker calls it a mismatch and nobody signs in.
    EXPECT_FALSE(Log::RingContains("Signed In as"));
}

TEST_F(SignIn, AVerifiedStatusDuringPlayKeepsTheStore) {
    StartBackend();
    ASSERT_TRUE(h.LoadSceneJson(kScene));
    h.Step(10);
    ASSERT_TRUE(Game().playerDataLoaded());
    // Clears the messages of the normal start, so those found below come from the repeated
    // verification.
    Log::ClearRing();
    h.scene()
        .Find("Reachability")
        ->GetComponent<platform::ReachabilityChecker>()
        ->ForceReverification();
    h.Step(10);
    EXPECT_FALSE(Log::RingContains("FUNCIONA"));  // the same store came back, no restart
    EXPECT_TRUE(Log::RingContains("STATUS MUDOU ------------------> Verified"));
}

TEST_F(SignIn, WithoutABackendTheGameWaitsPausedAndGoesOnWhenItComes) {
    // A free port: bind one, let it go, and point at it while nothing listens.
    StartBackend();
    // The number has to be read while the server object exists; the lines below destroy it.
    const int port = backend->Port();
    platform::BackendClient::Instance().Disconnect();
    backend->Stop();
    backend.reset();
    Point("http://127.0.0.1:" + std::to_string(port));
    ASSERT_TRUE(h.LoadSceneJson(kScene));
    h.Step(10);
    EXPECT_FLOAT_EQ(engine::Time::timeScale, 0.0f);
    EXPECT_TRUE(h.scene().Find("WaitingInternet/Panel", true)->activeSelf());
    EXPECT_FALSE(Game().playerDataLoaded());
    // Uses the same port again, so the address the waiting game has been trying is the one that
    // begins to answer.
    StartBackend(port);
    // 480 frames are eight seconds of game steps, enough for at least one new look and the whole
    // sign-in after it.
    h.Step(8 * 60);  // the checker looks again every few seconds while not verified
    EXPECT_FLOAT_EQ(engine::Time::timeScale, 1.0f);
    EXPECT_TRUE(Game().playerDataLoaded());
    EXPECT_TRUE(Log::RingContains("Signed In as"));
}

namespace {
// Stands in for a phone's game service.
class FakeSignIn : public platform::PlatformSignIn {
public:
    // The argument decides what every Authenticate() call reports.
    explicit FakeSignIn(bool succeed) : succeed_(succeed) {}
    // Keeps what the game asked for, so a test can compare the scopes and the auth code request.
    void Initialize(const platform::SignInConfiguration& c) override { configuration = c; }
    void SetDebugLogging(bool) override {}
    void Activate() override { activated = true; }
    // Answers inside the call and not in a later frame, so a test may look at the result right
    // after PlatformSignIn().
    void Authenticate(engine::OwnedCall<bool> done) override { done(succeed_); }
    std::string GetServerAuthCode() override { return "one-time-code"; }
    platform::SignInConfiguration configuration;
    bool activated = false;

private:
    bool succeed_;
};
}  // namespace

TEST_F(SignIn, APhonesPlatformSignInThatFailsShowsTheDialog) {
    StartBackend();
    ASSERT_TRUE(h.LoadSceneJson(kScene));
    h.Step();
    auto fake = std::make_unique<FakeSignIn>(false);
    // Set() takes over the ownership, so this plain pointer is kept for the checks and must not be
    // used after Set(nullptr).
    FakeSignIn* service = fake.get();
    platform::PlatformSignIn::Set(std::move(fake));
    // No frame is stepped before the checks: the fake reports the refusal at once, and the dialog
    // must be up when the call returns.
    Game().PlatformSignIn();
    EXPECT_TRUE(service->activated);
    EXPECT_EQ(service->configuration.scopes, std::vector<std::string>{"profile"});
    EXPECT_TRUE(service->configuration.requestServerAuthCode);
    auto* dialog = h.scene().Find("InformationDialog")->GetComponent<ConfirmationDialog>();
    EXPECT_EQ(dialog->message, "Google Failed to Authorize your login");
    EXPECT_TRUE(dialog->isShown());
    // The service is global; clearing it keeps the fake out of the tests that follow.
    platform::PlatformSignIn::Set(nullptr);
}

// Here the phone's service agrees and the backend says no, so the auth code is sent and the
// refusal comes back over the network.
TEST_F(SignIn, APlatformLoginTheBackendRefusesIsLoggedAndHidesTheLoadingScreen) {
    StartBackend();  // without a token endpoint: platform logins are refused
    ASSERT_TRUE(h.LoadSceneJson(kScene));
    h.Step();
    platform::PlatformSignIn::Set(std::make_unique<FakeSignIn>(true));
    platform::BackendClient::Instance().setTitleId("BRAMBURY");  // a phone build configures it
    h.Step(70);
    // Shown by hand and then asserted, so that finding it hidden at the end proves the refusal
    // closed it.
    Game().ShowLoadingScreen();  // as the sign-in begins
    ASSERT_TRUE(h.scene().Find("LoadingScreen/Panel", true)->activeSelf());
    Log::ClearRing();
    Game().PlatformSignIn();
    // The answer has to travel to the server and back, so frames are stepped here, unlike in the
    // test where the phone itself refuses.
    h.Step(70);
    EXPECT_TRUE(Log::RingContains("PlatformLoginNotConfigured"));
    EXPECT_FALSE(h.scene().Find("LoadingScreen/Panel", true)->activeSelf());
    // A refusal by the backend goes to the log; the dialog belongs to a failure of the phone's own
    // sign-in.
    EXPECT_FALSE(
        h.scene().Find("InformationDialog")->GetComponent<ConfirmationDialog>()->isShown());
    platform::PlatformSignIn::Set(nullptr);
}
