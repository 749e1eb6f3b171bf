// The menus driven by input scripts through the real program, as a player would use them: the
// settings left and found again at the next start, the leaderboard of a crowded backend, and the
// pause menu's way home.

#include <gtest/gtest.h>

#include <sys/wait.h>

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <regex>
#include <sstream>
#include <string>

#include "BoardSeed.h"
#include "support/TempFolder.h"

namespace fs = std::filesystem;

namespace {

// Outcome of one run of the program. The status is -1 unless the command ended with a normal exit,
// so the tests' check for 0 fails then as well.
struct GameRun {
    int status = -1;
    std::string log;
};

// Each test gets a fixture, and so a root, of its own, while the Play calls within one test share
// the data folder. That sharing is how a later start finds what an earlier one stored.
class MenuScript : public ::testing::Test {
protected:
    /// Runs the game headless on the data folder with `script` (none when empty).
    GameRun Play(const std::string& script, int frames) {
        const fs::path scriptFile = root / "script.txt";
        // The temporary stream closes at the end of this statement, so the script is on disk
        // before the game starts.
        std::ofstream(scriptFile) << script;
        const fs::path log = root / "game.log";
        // Without this, a run that wrote no log would be judged by the lines of the Play before
        // it.
        fs::remove(log);
        const std::string command =
            std::string(BRAMBURY_BIN_DIR) + "/brambury --headless --seed 3 --frames " +
            std::to_string(frames) + " --data-dir '" + data.string() + "' --log '" + log.string() +
            "'" + (script.empty() ? "" : " --script '" + scriptFile.string() + "'") +
            " 2>/dev/null";
        GameRun run;
        const int raw = std::system(command.c_str());
        // std::system returns a wait status, not the exit code: on Linux an exit with 1 arrives as
        // 256.
        run.status = WIFEXITED(raw) ? WEXITSTATUS(raw) : -1;
        std::stringstream text;
        // A missing log adds nothing to the stream, so run.log is then empty.
        text << std::ifstream(log).rdbuf();
        run.log = text.str();
        return run;
    }
    static size_t Count(const std::string& text, const std::string& what) {
        size_t n = 0;
        // The search goes on one character after each match, so overlapping matches count too:
        // "aa" is found twice in "aaa".
        for (size_t at = text.find(what); at != std::string::npos; at = text.find(what, at + 1))
            ++n;
        return n;
    }
    static void ExpectEveryClickLanded(const GameRun& run) {
        EXPECT_EQ(Count(run.log, "nothing to click"), 0u) << run.log;
    }

    testing_support::TempFolder root;
    // Built from root, so it must stay declared after it.
    fs::path data = root / "data";
};

}  // namespace

TEST_F(MenuScript, TheSliderAndLanguageLeftInTheSettingsAreThereAtTheNextStart) {
    const GameRun first = Play(
        "at 4 click BtnSettings\n"
        "at 6 click MusicVolumeSlider\n"
        "at 6.5 click Toggle_DE\n"
        "at 7 click BtnSettingsBack\n"
        "at 9 quit\n",
        700);
    ASSERT_EQ(first.status, 0) << first.log;
    ExpectEveryClickLanded(first);
    EXPECT_NE(first.log.find("Settings: music 1, effects 1, language \"\""), std::string::npos)
        << "a first start: everything at full, no language stored\n"
        << first.log;

    const GameRun second = Play("", 60);
    ASSERT_EQ(second.status, 0) << second.log;
    std::smatch m;
    // The language may be empty here, so a lost setting fails at the comparison below, which shows
    // the value. The matches point into second.log, which must outlive them.
    const std::regex line("Settings: music ([0-9.]+), effects ([0-9.]+), language \"(\\w*)\"");
    ASSERT_TRUE(std::regex_search(second.log, m, line)) << second.log;
    EXPECT_NEAR(std::stof(m[1].str()), 0.5f, 0.02f) << "the slider where it was left";
    EXPECT_EQ(m[2].str(), "1");
    EXPECT_EQ(m[3].str(), "German");
}

TEST_F(MenuScript, TheLeaderboardOfAHundredAndFiftyPinsThePlayerAtTheHundredAndTwentieth) {
    // This run also supplies the player id, read from its log, that the seeding needs to put this
    // player at rank 120.
    const GameRun first = Play("", 120);  // the desktop player signs in once
    ASSERT_EQ(first.status, 0) << first.log;
    std::smatch m;
    ASSERT_TRUE(std::regex_search(first.log, m, std::regex("Signed In as ([^\\n]+)"))) << first.log;
    testing_support::SeedBoard("sqlite:" + (data / "backend.sqlite3").string(), 150, m[1].str(),
                               120);

    const GameRun board = Play(
        "at 4 click BtnRanking\n"
        "at 8 click BtnRankingBack\n"
        "at 10 quit\n",
        700);
    ASSERT_EQ(board.status, 0) << board.log;
    ExpectEveryClickLanded(board);
    // Of the 150 players 100 are listed, so rank 120 lies outside the rows and must be reported
    // separately.
    EXPECT_EQ(Count(board.log, "Leaderboard: 100 rows"), 1u) << board.log;
    EXPECT_NE(board.log.find("Leaderboard: the player's row: 120 | Unknown | " +
                             std::to_string(testing_support::SeededDistance(120))),
              std::string::npos)
        << board.log;
}

TEST_F(MenuScript, PauseResumeAndHomeThroughTheConfirmation) {
    const GameRun run = Play(
        "at 4 click BtnStart\n"
        "at 8 click BtnPause\n"
        "at 9 click BtnResume\n"
        "at 10 click BtnPause\n"
        "at 11 click BtnHome\n"
        "at 12 click BtnOK\n"
        "at 16 quit\n",
        1000);
    ASSERT_EQ(run.status, 0) << run.log;
    ExpectEveryClickLanded(run);
    EXPECT_EQ(Count(run.log, "FUNCIONA"), 2u) << "the menu, and again after the reload\n"
                                              << run.log;
    // Only the way home costs a life, 9 to 8; the pause that was resumed takes none.
    EXPECT_EQ(Count(run.log, "Life taken, 8 left"), 1u) << run.log;
}
