#pragma once
// The whole game (LiveGame) with the desktop advertising service set for each test, and the
// steps of the end of a run: a record at the backend, a death at a chosen distance, the revive
// offer and the defeat screen.

#include <httplib.h>

#include <memory>
#include <nlohmann/json.hpp>
#include <string>

#include "LiveGame.h"
#include "engine/anim/Animator.h"
#include "engine/core/Log.h"
#include "engine/ui/Button.h"
#include "platform/ads/DesktopAdvertising.h"

namespace testing_support {

class AdsGame : public LiveGame {
protected:
    void TearDown() override {
        LiveGame::TearDown();
        platform::Advertising::Set(nullptr);
    }
    /// The desktop service the game will use, as the command line's --ads and
    /// --ads-ready-after would set it.
    void UseAds(platform::DesktopAdsOptions::Mode mode, double readyAfter) {
        platform::DesktopAdsOptions options;
        options.mode = mode;
        options.readyAfter = readyAfter;
        platform::Advertising::Set(std::make_unique<platform::DesktopAdvertising>(options));
    }
    /// The desktop player's record and lives at the backend, before the game loads them.
    void StorePlayer(int record, int lives) {
        httplib::Client http("127.0.0.1", port);
        const std::string prefix = "/v1/titles/BRAMBURY";
        auto login =
            http.Post(prefix + "/login/custom",
                      R"({"customId":"TestAccount","createAccount":true})", "application/json");
        ASSERT_TRUE(login && login->status == 200);
        const std::string ticket = nlohmann::json::parse(login->body)["sessionTicket"];
        httplib::Headers auth{{"Authorization", "Bearer " + ticket}};
        const nlohmann::json stats{{"statistics", {{{"name", "Max Distance"}, {"value", record}}}}};
        auto s =
            http.Post(prefix + "/players/me/statistics", auth, stats.dump(), "application/json");
        ASSERT_TRUE(s && s->status == 200);
        const nlohmann::json data{{"data", {{"lives", std::to_string(lives)}}}};
        auto l = http.Post(prefix + "/players/me/data", auth, data.dump(), "application/json");
        ASSERT_TRUE(l && l->status == 200);
    }
    /// To the start of a run with `record` and `lives`.
    void StartARun(int record, int lives, uint32_t seed = 5) {
        StorePlayer(record, lives);
        LoadGame(seed);
        ASSERT_TRUE(UntilMenuWithTheCatHeld());
        ASSERT_EQ(Game().GetLives(), lives);
        StartRun();
        Seconds(1);  // stands on its first piece of furniture
    }
    /// The cat ends the run `distance` units from where it started: moved on there, then
    /// touching the deadly floor.
    void DieAt(float distance) {
        const engine::Vec3 spawn = scene().Find("SpawnPoint")->transform().position();
        DieAtX(spawn.x + distance / Brambury::GameManager::DIST_MULTIPLIER);
    }
    /// The same at world x, high in the air (a few frames of falling first, so the cat sees
    /// what is below it; it stands on nothing there).
    void DieAtX(float x) {
        const engine::Vec3 spawn = scene().Find("SpawnPoint")->transform().position();
        Cat().transform().setPosition({x, spawn.y + 6, 0});
        Step(3);
        KillTheCat();
        Step();
    }
    /// The pause button takes no taps.
    bool PauseLocked() {
        return !scene().Find("UI/BtnPause")->GetComponent<engine::Button>()->interactable();
    }
    /// The cat's "death" flag is up.
    bool Dying() { return Cat().GetComponentInChildren<engine::Animator>()->GetBool("death"); }
};

}  // namespace testing_support
