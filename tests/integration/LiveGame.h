#pragma once
// The whole game in-process, in virtual time: the main scene with the game's systems, against a
// real backend on loopback in a fresh folder. Replies of the services can come late
// (ServiceQueue's reply delay) and the backend's requests can fail (FlakyTransport). The
// backend client keeps its writes in an outbox in the test's folder, as the game does.

#include <gtest/gtest.h>

#include <httplib.h>

#include <algorithm>
#include <cctype>
#include <filesystem>
#include <functional>
#include <memory>
#include <mutex>
#include <nlohmann/json.hpp>
#include <optional>
#include <ostream>
#include <string>
#include <vector>

#include "engine/core/Log.h"
#include "engine/core/Random.h"
#include "engine/core/Time.h"
#include "engine/input/InputSystem.h"
#include "engine/input/TestPointer.h"
#include "engine/physics/BoxCollider2D.h"
#include "engine/physics/Rigidbody2D.h"
#include "engine/prefs/Preferences.h"
#include "engine/render/Camera.h"
#include "engine/testing/TestHarness.h"
#include "engine/ui/Button.h"
#include "flow/ConfirmationDialog.h"
#include "flow/GameManager.h"
#include "game/GameComponents.h"
#include "game/GameSystems.h"
#include "online/DataManager.h"
#include "online/OnlineSettings.h"
#include "platform/backend/BackendClient.h"
#include "platform/backend/HttpTransport.h"
#include "platform/services/ServiceQueue.h"
#include "player/PlayerControllerPerspective.h"
#include "server/Server.h"
#include "stage/RestarterRoom.h"
#include "support/TempFolder.h"

namespace testing_support {

/// The game's transport to the backend, with failures on demand: a request whose method and
/// path match a rule gets the rule's answer instead of the backend's, as often as the rule says.
class FlakyTransport : public platform::HttpTransport {
public:
    explicit FlakyTransport(std::unique_ptr<platform::HttpTransport> real)
        : real_(std::move(real)) {}

    struct Rule {
        std::string method;
        std::string pathPart;  ///< a part of the path, query included
        int times = 1;         ///< -1: always
        platform::HttpResponse answer;
        bool forward = false;  ///< the backend gets the request; its answer is lost
    };
    /// The backend's own error body for an HTTP status (0: no connection at all).
    static platform::HttpResponse Failure(int status) {
        if (status == 0) return {0, "", "Connection refused"};
        return {status,
                nlohmann::json{{"error",
                                {{"code", "Internal"},
                                 {"message", "the test backend failed on purpose"},
                                 {"httpStatus", status}}}}
                    .dump(),
                ""};
    }
    void Fail(std::string method, std::string pathPart, int times = 1, int status = 500) {
        std::lock_guard lock(mutex_);
        rules_.push_back({std::move(method), std::move(pathPart), times, Failure(status)});
    }
    /// The backend applies the request, and the link is cut before its answer comes back.
    void LoseReplies(std::string method, std::string pathPart, int times = 1) {
        std::lock_guard lock(mutex_);
        rules_.push_back({std::move(method),
                          std::move(pathPart),
                          times,
                          {0, "", "Connection reset by peer"},
                          true});
    }
    void Heal() {
        std::lock_guard lock(mutex_);
        rules_.clear();
    }
    /// Every request the game sent, in order.
    std::vector<platform::HttpRequest> sent() const {
        std::lock_guard lock(mutex_);
        return sent_;
    }
    /// Requests answered by a rule so far.
    int failed() const {
        std::lock_guard lock(mutex_);
        return failed_;
    }
    /// Requests sent so far (failed ones included) whose method and path match.
    int Sent(const std::string& method, const std::string& pathPart) const {
        std::lock_guard lock(mutex_);
        return static_cast<int>(std::count_if(sent_.begin(), sent_.end(), [&](const auto& r) {
            return r.method == method && r.path.find(pathPart) != std::string::npos;
        }));
    }

    platform::HttpResponse Send(const platform::HttpRequest& request) override {
        std::optional<platform::HttpResponse> answer;
        bool forward = false;
        {
            std::lock_guard lock(mutex_);
            sent_.push_back(request);
            for (Rule& r : rules_) {
                if (r.times == 0 || r.method != request.method ||
                    request.path.find(r.pathPart) == std::string::npos)
                    continue;
                if (r.times > 0) --r.times;
                ++failed_;
                answer = r.answer;
                forward = r.forward;
                break;
            }
        }
        if (!answer) return real_->Send(request);
        if (forward) real_->Send(request);
        return *answer;
    }

private:
    std::unique_ptr<platform::HttpTransport> real_;
    mutable std::mutex mutex_;
    std::vector<Rule> rules_;
    std::vector<platform::HttpRequest> sent_;
    int failed_ = 0;
};

class LiveGame : public ::testing::Test {
protected:
    void SetUp() override {
        engine::Preferences::Open(dir / "preferences.json");
        Brambury::RegisterGameComponents();
        Brambury::GameManager::gameStarted = false;
        GameData::DataManager::Destroy();
        auto& client = platform::BackendClient::Instance();
        client.ForgetLogin();
        client.setTitleId("");
        platform::OutboxOptions outbox;
        outbox.file = dir / platform::Outbox::kFileName;
        outbox.aggregations = Brambury::OnlineSettings::statisticAggregations;
        client.UseOutbox(outbox);
        StartBackend();
        h = std::make_unique<engine::testing::TestHarness>();
        Brambury::InstallGameSystems(h->engine(), std::move(systems));
    }
    void TearDown() override {
        h.reset();
        platform::ServiceQueue::ClearReplyDelays();
        auto& client = platform::BackendClient::Instance();
        client.Flush(std::chrono::seconds(2));
        client.Disconnect();
        client.UseOutbox({});
        client.ForgetLogin();
        client.setTitleId("");
        GameData::DataManager::Destroy();
        Brambury::GameManager::gameStarted = false;
        if (backend) backend->Stop();
        engine::Preferences::Close();
    }

    /// Starts the backend (again on the same port after a stop) and points the game at it.
    void StartBackend() {
        server::ServerConfig config;
        config.port = port;
        config.threads = 4;
        config.databaseUrl = "sqlite:" + (dir / "backend.sqlite3").string();
        backend = std::make_unique<server::Server>(config);
        ASSERT_TRUE(backend->Start());
        port = backend->Port();
        platform::BackendSettings settings;
        settings.url = url();
        auto& client = platform::BackendClient::Instance();
        settings.titleId = client.titleId();  // the one the sign-in set, if it did
        ASSERT_TRUE(client.Configure(settings));
        auto real = platform::MakeHttpTransport(settings.url, settings.connectTimeout,
                                                settings.requestTimeout);
        auto flakyOne = std::make_unique<FlakyTransport>(std::move(real));
        flaky = flakyOne.get();
        client.SetTransport(std::move(flakyOne));
    }
    void StopBackend() {
        backend->Stop();
        backend.reset();
    }
    std::string url() const { return "http://127.0.0.1:" + std::to_string(port); }

    /// Loads the game's scene, the way the program starts it.
    void LoadGame(uint32_t seed = 5) {
        engine::Random::InitState(seed);
        std::string error;
        ASSERT_TRUE(h->engine().LoadScene("BramburyMain", &error)) << error;
    }
    void Step(int frames = 1) { h->Step(frames); }
    void Seconds(double seconds) { Step(static_cast<int>(seconds * 60 + 0.5)); }
    /// Steps until `done` holds, at most `seconds` of the engine clock; true when it held.
    bool Until(const std::function<bool()>& done, double seconds) {
        for (int i = 0; i < seconds * 60; ++i) {
            if (done()) return true;
            Step();
        }
        return done();
    }
    /// Presses and releases the named interface element, as a player's tap would.
    void Click(const std::string& name) {
        const auto at = engine::InputSystem::ResolveClick(name);
        ASSERT_TRUE(at) << name << " is not on screen";
        engine::TestPointer::Click(*at);
        Step();
    }
    /// A press on the cat, then the pointer `pull` units back and down from it, still held.
    void PressAndPull(engine::Vec2 pull) {
        engine::Camera* camera = engine::Camera::main();
        const engine::Vec3 cat = Cat().transform().position();
        auto screen = [&](engine::Vec2 world) {
            return camera->WorldToScreenPoint({world.x, world.y, 0}).xy();
        };
        engine::TestPointer::Down(screen({cat.x, cat.y}));
        Step();
        engine::TestPointer::Move(screen({cat.x - pull.x, cat.y - pull.y}));
    }
    /// A drag from the cat `pull` units back and down, released.
    void Launch(engine::Vec2 pull = {1.5f, 0.8f}) {
        PressAndPull(pull);
        Step(5);
        engine::TestPointer::Up();
        Step();
    }

    engine::Scene& scene() { return h->scene(); }
    Brambury::GameManager& Game() {
        return *scene().Find("GameManagerFull")->GetComponent<Brambury::GameManager>();
    }
    engine::GameObject& Cat() { return *scene().Find("Player"); }
    engine::Rigidbody2D& CatBody() { return *Cat().GetComponent<engine::Rigidbody2D>(); }
    Brambury::PlayerControllerPerspective& Controller() {
        return *scene()
                    .Find("PlayerManager")
                    ->GetComponent<Brambury::PlayerControllerPerspective>();
    }
    bool Shown(const std::string& path) {
        engine::GameObject* go = scene().Find(path, true);
        return go && go->activeInHierarchy();
    }
    bool AtMenu() { return Game().playerDataLoaded() && !Shown("UI/LoadingScreen/Screen"); }

    /// What the backend holds for the desktop player: "statistics" (name to value) and
    /// "lives" (the stored text, "" when none).
    nlohmann::json Stored() {
        httplib::Client http("127.0.0.1", port);
        const std::string prefix = "/v1/titles/BRAMBURY";
        auto login =
            http.Post(prefix + "/login/custom",
                      R"({"customId":"TestAccount","createAccount":false})", "application/json");
        if (!login || login->status != 200) return {{"statistics", {}}, {"lives", ""}};
        const std::string ticket = nlohmann::json::parse(login->body)["sessionTicket"];
        httplib::Headers auth{{"Authorization", "Bearer " + ticket}};
        nlohmann::json out{{"statistics", nlohmann::json::object()}, {"lives", ""}};
        if (auto r = http.Get(prefix + "/players/me/statistics", auth); r && r->status == 200) {
            const auto reply = nlohmann::json::parse(r->body);
            for (const auto& s : reply["statistics"])
                out["statistics"][s["name"].get<std::string>()] = s["value"];
        }
        if (auto r = http.Get(prefix + "/players/me/data?keys=lives", auth);
            r && r->status == 200) {
            const auto data = nlohmann::json::parse(r->body)["data"];
            if (data.contains("lives")) out["lives"] = data["lives"]["value"];
        }
        return out;
    }
    int StoredStatistic(const std::string& name) {
        const auto s = Stored()["statistics"];
        return s.contains(name) ? s[name].get<int>() : 0;
    }

    /// Steps until the main menu is up, checking every frame before it that the cat waits
    /// where it is, out of physics, and nothing ends a run.
    ::testing::AssertionResult UntilMenuWithTheCatHeld(double seconds = 30) {
        const engine::Vec3 start = Cat().transform().position();
        for (int i = 0; i < seconds * 60 && !AtMenu(); ++i) {
            if (!Game().playerDataLoaded()) {
                if (CatBody().simulated())
                    return ::testing::AssertionFailure()
                           << "the cat falls while the data loads, frame " << i;
                if ((Cat().transform().position() - start).magnitude() > 1e-4f)
                    return ::testing::AssertionFailure() << "the cat moved while the data loads";
            }
            if (engine::Log::RingContains("Run ended") || engine::Log::RingContains("Life taken"))
                return ::testing::AssertionFailure() << "a run ended before it began";
            Step();
        }
        if (!AtMenu())
            return ::testing::AssertionFailure() << "no main menu in " << seconds << " s";
        return ::testing::AssertionSuccess();
    }
    /// The menu is up and the cat stands on the spawn point, in physics.
    void ExpectMenuWithTheCatOnTheSpawnPoint() {
        EXPECT_TRUE(AtMenu());
        EXPECT_FALSE(Brambury::GameManager::gameStarted);
        EXPECT_TRUE(CatBody().simulated());
        const engine::Vec3 spawn = scene().Find("SpawnPoint")->transform().position();
        EXPECT_LT((Cat().transform().position() - spawn).magnitude(), 0.05f);
        const engine::Vec3 camera = engine::Camera::main()->transform().position();
        EXPECT_LT((camera - Brambury::GameManager::cameraPositions[0]).magnitude(), 1e-3f);
    }
    /// Start, the 3 s move, input on.
    void StartRun() {
        Click("BtnStart");
        Seconds(2.9);
        ASSERT_FALSE(Controller().inputEnabled) << "input waits for the end of the move";
        Seconds(0.2);
        ASSERT_TRUE(Controller().inputEnabled);
    }
    void ExpectALaunchFlies() {
        const size_t launches = engine::Log::CountInRing("Launch: velocity");
        Launch();
        EXPECT_EQ(engine::Log::CountInRing("Launch: velocity"), launches + 1);
        EXPECT_GT(CatBody().velocity().x, 1) << "the cat flies off to the right";
        Seconds(2);  // and lands
    }
    void KillTheCat() {
        auto* floor = scene().Find("RoomManager/BottomLimit");
        floor->GetComponent<StageGenerator::RestarterRoom>()->Kill(
            *Cat().GetComponent<engine::BoxCollider2D>());
    }
    Brambury::ConfirmationDialog& Dialog() {
        return *scene().Find("UI/InformationDialog")->GetComponent<Brambury::ConfirmationDialog>();
    }
    std::string DialogMessage() { return Dialog().message; }
    /// The information dialog is up for a new showing (not one closing from OK).
    bool DialogShown() { return Dialog().isShown() && Shown("UI/InformationDialog/Panel"); }

    testing_support::TempFolder dir;
    int port = 0;
    std::unique_ptr<server::Server> backend;
    FlakyTransport* flaky = nullptr;
    std::unique_ptr<engine::testing::TestHarness> h;
    /// What SetUp installs the game's systems with (a fixture may change it before).
    Brambury::GameSystemsOptions systems;
};

/// The cases every flow that waits for the backend is run with: replies at once, late, very
/// late, and a failure.
struct LinkCase {
    const char* name;
    double delay;  ///< seconds every reply is held back
    bool failure;  ///< the flow's request fails (how, each test says)
};
inline void PrintTo(const LinkCase& c, std::ostream* os) {
    *os << c.name;
}
inline const LinkCase kLinkCases[] = {
    {"replies at once", 0, false},
    {"replies 0.4 s late", 0.4, false},
    {"replies 2 s late", 2, false},
    {"a failure", 0.4, true},
};

/// A readable test name from a case's `name`: its letters and digits ("replies 0.4 s late" is
/// "replies04slate").
template <class Case>
std::string CaseName(const ::testing::TestParamInfo<Case>& info) {
    std::string name;
    for (const char* c = info.param.name; *c; ++c)
        if (std::isalnum(static_cast<unsigned char>(*c))) name += *c;
    return name;
}

}  // namespace testing_support
