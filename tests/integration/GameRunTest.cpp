// The whole game, headless, as a player would start it: the real program with a fresh data
// folder and the embedded backend.

#include <gtest/gtest.h>

#include <sys/wait.h>

#include <httplib.h>
#include <chrono>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <nlohmann/json.hpp>
#include <regex>
#include <sstream>
#include <string>

#include "server/Server.h"

namespace fs = std::filesystem;

namespace {

struct GameResult {
    int status = -1;
    std::string log;
};

// Runs brambury with the arguments; the log file is read back.
GameResult RunGame(const fs::path& dataDir, const std::string& args) {
    const fs::path log = dataDir.parent_path() / (dataDir.filename().string() + ".log");
    fs::remove(log);
    const std::string command = std::string(BRAMBURY_BIN_DIR) +
                                "/brambury --headless --data-dir '" + dataDir.string() +
                                "' --log '" + log.string() + "' " + args + " 2>/dev/null";
    GameResult run;
    const int raw = std::system(command.c_str());
    run.status = WIFEXITED(raw) ? WEXITSTATUS(raw) : -1;
    std::ifstream in(log);
    std::stringstream text;
    text << in.rdbuf();
    run.log = text.str();
    return run;
}

size_t Count(const std::string& text, const std::string& what) {
    size_t n = 0;
    for (size_t at = text.find(what); at != std::string::npos; at = text.find(what, at + 1))
        ++n;
    return n;
}

std::string SignedInAs(const std::string& log) {
    std::smatch m;
    static const std::regex line("Signed In as ([^\\n]+)");
    return std::regex_search(log, m, line) ? m[1].str() : "";
}

// What the backend in a data folder holds for the desktop player.
nlohmann::json StoredData(const fs::path& dataDir) {
    server::ServerConfig config;
    config.port = 0;
    config.databaseUrl = "sqlite:" + (dataDir / "backend.sqlite3").string();
    server::Server backend(config);
    if (!backend.Start()) return {};
    httplib::Client client("127.0.0.1", backend.Port());
    auto login =
        client.Post("/v1/titles/BRAMBURY/login/custom",
                    R"({"customId":"TestAccount","createAccount":false})", "application/json");
    if (!login || login->status != 200) return {};
    const auto ticket = nlohmann::json::parse(login->body)["sessionTicket"].get<std::string>();
    auto data = client.Get("/v1/titles/BRAMBURY/players/me/data?keys=lives",
                           {{"Authorization", "Bearer " + ticket}});
    nlohmann::json out =
        data && data->status == 200 ? nlohmann::json::parse(data->body) : nlohmann::json{};
    out["playerId"] = nlohmann::json::parse(login->body)["playerId"];
    return out;
}

class GameRun : public ::testing::Test {
protected:
    void SetUp() override {
        root = fs::temp_directory_path() /
               ("brambury-game-" + std::to_string(::getpid()) + "-" +
                ::testing::UnitTest::GetInstance()->current_test_info()->name());
        fs::remove_all(root);
        fs::create_directories(root);
    }
    void TearDown() override { fs::remove_all(root); }
    fs::path root;
};

}  // namespace

TEST_F(GameRun, ANewPlayerSignsInOnceAndASecondStartIsTheSamePlayer) {
    const fs::path data = root / "data";
    const GameResult first = RunGame(data, "--frames 300 --seed 1");
    ASSERT_EQ(first.status, 0) << first.log;
    const std::string id = SignedInAs(first.log);
    ASSERT_FALSE(id.empty()) << first.log;
    EXPECT_NE(first.log.find("FUNCIONA"), std::string::npos) << first.log;
    EXPECT_EQ(Count(first.log, "Successfully updated user data"), 1u) << first.log;

    const nlohmann::json stored = StoredData(data);
    EXPECT_EQ(stored["playerId"], id);
    EXPECT_EQ(stored["data"]["lives"]["value"], "9");

    const GameResult second = RunGame(data, "--frames 300 --seed 1");
    ASSERT_EQ(second.status, 0) << second.log;
    EXPECT_EQ(SignedInAs(second.log), id);
    EXPECT_EQ(Count(second.log, "Successfully updated user data"), 0u) << second.log;
    EXPECT_NE(second.log.find("FUNCIONA"), std::string::npos);
}

TEST_F(GameRun, AnInsecureRemoteBackendIsRefusedWithAClearMessage) {
    const GameResult run =
        RunGame(root / "data", "--frames 10 --backend http://games.example.org:8420");
    EXPECT_EQ(run.status, 1);
    EXPECT_NE(run.log.find("--allow-insecure-http"), std::string::npos) << run.log;
}

TEST_F(GameRun, TheBuiltInPlayerStartsTheRunAndLaunchesTheCatAgainAndAgain) {
    const GameResult run = RunGame(root / "data", "--autoplay --frames 1800 --seed 7");
    ASSERT_EQ(run.status, 0) << run.log;
    EXPECT_GE(Count(run.log, "Launch: velocity"), 2u) << run.log;
}
