// The whole game, headless, as a player would start it: the real program with a fresh data
// folder and the embedded backend.

#include <gtest/gtest.h>

#include <sys/wait.h>

#include <httplib.h>
#include <algorithm>
#include <chrono>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <nlohmann/json.hpp>
#include <regex>
#include <sstream>
#include <string>
#include <vector>

#include "server/Server.h"
#include "support/TempFolder.h"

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

// The numbers of the log lines matching `pattern` (one group), in order.
std::vector<int> Numbers(const std::string& log, const std::regex& line) {
    std::vector<int> out;
    for (auto it = std::sregex_iterator(log.begin(), log.end(), line); it != std::sregex_iterator();
         ++it)
        out.push_back(std::stoi((*it)[1].str()));
    return out;
}

std::string SignedInAs(const std::string& log) {
    std::smatch m;
    static const std::regex line("Signed In as ([^\\n]+)");
    return std::regex_search(log, m, line) ? m[1].str() : "";
}

// What the backend in a data folder holds for the desktop player: "playerId", "data" (the
// stored lives) and "statistics" (name to value).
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
    auto statistics = client.Get("/v1/titles/BRAMBURY/players/me/statistics",
                                 {{"Authorization", "Bearer " + ticket}});
    out["statistics"] = nlohmann::json::object();
    if (statistics && statistics->status == 200) {
        const nlohmann::json reply = nlohmann::json::parse(statistics->body);
        for (const auto& s : reply["statistics"])
            out["statistics"][s["name"].get<std::string>()] = s["value"];
    }
    return out;
}

class GameRun : public ::testing::Test {
protected:
    testing_support::TempFolder root;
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

// The message itself: GameProcessTest's bad command lines.
TEST_F(GameRun, AnInsecureRemoteBackendIsRefusedAsABadArgument) {
    const GameResult run =
        RunGame(root / "data", "--frames 10 --backend http://games.example.org:8420");
    EXPECT_EQ(run.status, 2);
    EXPECT_FALSE(fs::exists(root / "data" / "backend.sqlite3")) << "nothing started";
}

TEST_F(GameRun, TheBuiltInPlayerStartsTheRunAndLaunchesTheCatAgainAndAgain) {
    const GameResult run = RunGame(root / "data", "--autoplay --frames 1800 --seed 7");
    ASSERT_EQ(run.status, 0) << run.log;
    EXPECT_GE(Count(run.log, "Launch: velocity"), 2u) << run.log;
}

// The obstacle stream in a scene of its own: played from the first frame, without sign-in or
// menus; its gaps are whole numbers of 1 or 2, and falling into one starts it again.
TEST_F(GameRun, TheBuiltInPlayerPlaysTheObstacleStreamAndItsGapsAreOneOrTwo) {
    const GameResult run =
        RunGame(root / "data", "--autoplay --scene ObstacleStream --frames 2400 --seed 3");
    ASSERT_EQ(run.status, 0) << run.log;
    EXPECT_GE(Count(run.log, "Launch: velocity"), 3u) << run.log;
    const std::vector<int> gaps = Numbers(run.log, std::regex("spacing: (-?[0-9]+)"));
    EXPECT_GE(gaps.size(), 10u) << run.log;
    for (int g : gaps)
        EXPECT_TRUE(g == 1 || g == 2) << g;
    EXPECT_EQ(Count(run.log, "spacing: "), gaps.size()) << "every spacing line is a whole gap";
    EXPECT_EQ(Count(run.log, "Signed In"), 0u) << "no sign-in in this stage";
    EXPECT_EQ(Count(run.log, "ERROR"), 0u) << run.log;

    // A scene is a name, never a path.
    const GameResult path = RunGame(root / "data", "--frames 2 --scene ../scenes/BramburyMain");
    EXPECT_EQ(path.status, 2);
}

TEST_F(GameRun, EveryRunLifeAndRecordOfTheBuiltInPlayerIsWrittenToTheBackend) {
    // The built-in player leaves a run it is trapped in through the pause menu, which takes lives
    // without ending a run; the first of these seeds on which it ends three runs is checked.
    fs::path data;
    GameResult run;
    std::vector<int> ended;
    for (int seed : {5, 16, 12, 6, 7}) {
        data = root / ("data-" + std::to_string(seed));
        run = RunGame(data, "--autoplay --frames 7200 --seed " + std::to_string(seed));
        ASSERT_EQ(run.status, 0) << run.log;
        ended = Numbers(run.log, std::regex("Run ended at distance (-?[0-9]+)"));
        if (ended.size() >= 3) break;
    }
    ASSERT_GE(ended.size(), 3u) << "no seed ended three runs; the last log:\n" << run.log;
    // A record is the distance when the end is decided, a second after the death.
    const std::vector<int> records = Numbers(run.log, std::regex("New record: (-?[0-9]+)"));
    const int livesTaken = static_cast<int>(Count(run.log, "Life taken"));
    EXPECT_GE(livesTaken, 1) << run.log;
    // Follow the lives through the log: one less per life taken, each written to the backend; a
    // player who comes back to the game (home reloads it) with none left gets one; the defeat
    // screen's video gives nine.
    int lives = 9, written = 9;
    std::istringstream lines(run.log);
    for (std::string line; std::getline(lines, line);) {
        if (line.find("Advertisement video ended") != std::string::npos) {
            lives = written = 9;
        } else if (line.find("Life taken") != std::string::npos) {
            --lives;
            EXPECT_NE(line.find("Life taken, " + std::to_string(lives) + " left"),
                      std::string::npos)
                << line;
            written = lives;
        } else if (line.find("FUNCIONA") != std::string::npos && lives == 0) {
            lives = 1;
        }
    }

    const nlohmann::json stored = StoredData(data);
    const nlohmann::json& statistics = stored["statistics"];
    EXPECT_EQ(statistics.value("Total Runs", 0), livesTaken) << statistics.dump();
    EXPECT_EQ(stored["data"]["lives"]["value"], std::to_string(written));
    int total = 0;
    for (int d : ended)
        total += d;
    EXPECT_EQ(statistics.value("Total Distance", 0), total) << statistics.dump();
    ASSERT_FALSE(records.empty()) << run.log;
    EXPECT_EQ(statistics.value("Max Distance", 0),
              *std::max_element(records.begin(), records.end()))
        << statistics.dump();
}
