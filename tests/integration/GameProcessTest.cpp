// The real program at its edges: killed right after a death, quit by a signal, given a bad
// command line; where its log goes.

#include <gtest/gtest.h>

#include <cstdio>
#include <regex>

#include "GameProcess.h"
#include "platform/backend/Outbox.h"

using namespace game_process;
using namespace std::chrono_literals;

namespace {

// What a log says happened to the player's progress.
struct Said {
    // The defaults describe a new player, so a log without a matching line reads as no runs, nine
    // lives and zero distances.
    int runs = 0, lives = 9, total = 0, best = 0;
};
// Rebuilds the player's progress from the log alone, so the tests can compare it with what the
// backend stored. A log with "Life taken, 8 left", "Run ended at distance 12", "Life taken, 7
// left" and "Run ended at distance 30" gives 2 runs, 7 lives and a total of 42.
Said FromTheLog(const std::string& log) {
    Said said;
    // Group 1 is the whole alternative. Of groups 2, 3 and 4 exactly one takes part in a match,
    // which is how the loop tells the three lines apart.
    static const std::regex line(
        "(Life taken, (-?[0-9]+) left|Run ended at distance (-?[0-9]+)|New record: (-?[0-9]+))");
    for (auto it = std::sregex_iterator(log.begin(), log.end(), line); it != std::sregex_iterator();
         ++it) {
        const std::smatch& m = *it;
        if (m[2].matched) {
            ++said.runs;
            // Overwritten at each death, so the last line wins, while the distances below add up.
            said.lives = std::stoi(m[2]);
        } else if (m[3].matched) {
            said.total += std::stoi(m[3]);
        } else {
            said.best = std::max(said.best, std::stoi(m[4]));
        }
    }
    return said;
}

int Statistic(const nlohmann::json& stored, const std::string& name) {
    // A statistic never written is missing from the stored object and counts as 0.
    return stored["statistics"].value(name, 0);
}

struct Output {
    int status = -1;
    std::string text;  // standard output and error
};
Output RunProgram(const std::string& args) {
    // The command goes through a shell: the caller must quote paths, and standard error joins
    // standard output in the pipe.
    const std::string command = std::string(BRAMBURY_BIN_DIR) + "/brambury " + args + " 2>&1";
    Output out;
    FILE* pipe = ::popen(command.c_str(), "r");
    char buffer[4096];
    // Reads until the program closes its output. Reading before the pclose matters: a program with
    // much to say would otherwise block on a full pipe.
    for (size_t n; (n = std::fread(buffer, 1, sizeof buffer, pipe)) > 0;)
        out.text.append(buffer, n);
    const int raw = ::pclose(pipe);
    // Anything but a normal exit becomes -1, which no expected status equals.
    out.status = WIFEXITED(raw) ? WEXITSTATUS(raw) : -1;
    return out;
}

class GameProcess : public ::testing::Test {
protected:
    void SetUp() override {
        // The process id and the test's name keep tests that run side by side out of each other's
        // folders.
        root = fs::temp_directory_path() /
               ("brambury-process-" + std::to_string(::getpid()) + "-" +
                ::testing::UnitTest::GetInstance()->current_test_info()->name());
        fs::remove_all(root);
        fs::create_directories(root);
    }
    void TearDown() override { fs::remove_all(root); }
    fs::path root;
};

}  // namespace

// Two starts share one data folder: the first is killed after a death, the second has to bring the
// backend to what the first one's log says.
TEST_F(GameProcess, KilledRightAfterADeathTheRunIsCountedOnceAtTheNextStart) {
    struct Case {
        const char* name;
        bool writesFail;  // else the embedded backend, answering at once
    };
    for (const Case c : {Case{"embedded backend", false}, Case{"writes failing", true}}) {
        SCOPED_TRACE(c.name);
        // The backend's database has a folder apart from the game's data, so the game can carry
        // progress over only through its own files or the backend.
        const fs::path data = root / c.name / "data";
        const fs::path backendData = root / c.name / "backend";
        fs::create_directories(data);
        fs::create_directories(backendData);
        std::unique_ptr<Backend> hosted;
        std::unique_ptr<WritesFailingProxy> proxy;
        std::vector<std::string> first{"--autoplay", "--seed", "5"};
        if (c.writesFail) {
            hosted = std::make_unique<Backend>(backendData);
            proxy = std::make_unique<WritesFailingProxy>(hosted->url(), false);
            first.insert(first.end(), {"--backend", proxy->url()});
        }
        // Declared outside the block because the text is still compared after the first game is
        // gone.
        std::string log;
        {
            Game game(data, root / c.name / "first.log", first);
            // Right after the death's writes were made (and, failing, told as failed).
            ASSERT_TRUE(c.writesFail
                            ? game.WaitForLine("Got error setting user data", 120s, "Life taken")
                            : game.WaitForLine("Life taken", 120s))
                << game.log();
            // SIGKILL cannot be caught, so no shutdown code runs: what the second start finds was
            // already written before this.
            game.Signal(SIGKILL);
            // Wait also records how the process ended, and killedBy answers false until that has
            // happened.
            game.Wait(10s);
            ASSERT_TRUE(game.killedBy(SIGKILL));
            // Read after the exit, so lines logged between the awaited one and the kill count too.
            log = game.log();
        }
        const Said said = FromTheLog(log);
        ASSERT_GE(said.runs, 1);
        if (proxy) {
            EXPECT_GT(proxy->writes(), 0);
            EXPECT_EQ(Statistic(hosted->Stored(), "Total Runs"), 0) << "nothing got through";
        }

        std::vector<std::string> second{"--frames", "600"};
        // The second start talks to the backend itself, past the proxy, so the writes kept from
        // the first can now arrive.
        if (c.writesFail) second.insert(second.end(), {"--backend", hosted->url()});
        Game again(data, root / c.name / "second.log", second);
        // Wait gives -1 for a signal or a missed deadline, so 0 means the game ended by itself
        // after its 600 frames.
        ASSERT_EQ(again.Wait(60s), 0) << again.log();
        const std::string next = again.log();
        EXPECT_NE(next.find("FUNCIONA"), std::string::npos) << next;
        if (c.writesFail) {
            EXPECT_NE(next.find("from an earlier run wait to be sent"), std::string::npos) << next;
            EXPECT_NE(next.find("queued backend write(s) late"), std::string::npos) << next;
        }
        // In the embedded case the database lies in the game's own data folder. A temporary
        // backend opens it, which has to wait until the game using it has exited.
        const nlohmann::json stored = hosted ? hosted->Stored() : Backend(data).Stored();
        SCOPED_TRACE(stored.dump());
        // A headless game plays on between the line and the kill, which may land inside a
        // second death: its writes (the run counted, then the life) kept, its line not yet
        // logged. So at most one death more than the log says, and the lives as the log says
        // or one fewer then.
        const int inFlight = Statistic(stored, "Total Runs") - said.runs;
        EXPECT_TRUE(inFlight == 0 || inFlight == 1) << log;
        const std::string lives = stored["lives"];
        // With 1 run and 8 lives in the log, a stored 1 run needs 8 lives, while 2 runs allow 8
        // (killed between the two writes) or 7 (after both).
        EXPECT_TRUE(lives == std::to_string(said.lives) ||
                    (inFlight == 1 && lives == std::to_string(said.lives - 1)))
            << lives << " lives, " << said.lives << " in the log";
        EXPECT_EQ(Statistic(stored, "Total Distance"), said.total);
        EXPECT_EQ(Statistic(stored, "Max Distance"), said.best);
        EXPECT_EQ(next.find("Successfully updated user data"), std::string::npos)
            << "the loaded lives were the player's: no new player's nine";
        // The proxy forwards to the hosted backend, so it goes first.
        proxy.reset();
        hosted.reset();
    }
}

TEST_F(GameProcess, SigintAndSigtermQuitCleanlyKeepingWhatCouldNotBeSent) {
    struct Case {
        const char* name;
        int signal;
        int backend;  // 0 embedded, 1 writes failing, 2 writes never answered
    };
    const Case cases[] = {
        {"SIGTERM", SIGTERM, 0},
        {"SIGINT", SIGINT, 0},
        {"SIGTERM, writes failing", SIGTERM, 1},
        {"SIGTERM, writes never answered", SIGTERM, 2},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        // The index names the folder, 0 to 3. It is pointer arithmetic, so c has to stay a
        // reference into the array; a copy would give nonsense.
        const fs::path dir = root / std::to_string(&c - cases);
        const fs::path data = dir / "data";
        fs::create_directories(dir / "backend");
        const fs::path shot = dir / "last.png";
        std::unique_ptr<Backend> hosted;
        std::unique_ptr<WritesFailingProxy> proxy;
        // With 0 frames the game has no end of its own, so only the signal can finish it.
        std::vector<std::string> args{"--frames", "0", "--screenshot", shot.string()};
        if (c.backend > 0) {
            hosted = std::make_unique<Backend>(dir / "backend");
            proxy = std::make_unique<WritesFailingProxy>(hosted->url(), c.backend == 2);
            args.insert(args.end(), {"--backend", proxy->url()});
        }
        Game game(data, dir / "game.log", args);
        // Loaded, and the new player's lives written (or on their way).
        ASSERT_TRUE(game.WaitForLine("FUNCIONA", 60s)) << game.log();
        // Only a failing write leaves a line to wait for; one that is never answered is simply
        // still open when the signal comes.
        if (c.backend == 1) {
            ASSERT_TRUE(game.WaitForLine("Got error setting user data", 30s));
        }
        game.Signal(c.signal);
        EXPECT_EQ(game.Wait(30s), 0) << game.log();
        const std::string log = game.log();
        EXPECT_NE(
            log.find(std::string("Quitting on ") + (c.signal == SIGINT ? "SIGINT" : "SIGTERM")),
            std::string::npos)
            << log;
        // A missing screenshot reads as empty text, so it fails the comparison instead of
        // throwing.
        EXPECT_EQ(ReadText(shot).substr(0, 4), "\x89PNG") << "the last frame";
        EXPECT_TRUE(fs::exists(data / "preferences.json"));
        platform::OutboxOptions options;
        options.file = data / platform::Outbox::kFileName;
        // Opens the file the game left behind, after its exit, so this checks what is on disk and
        // not what the log claims.
        platform::Outbox outbox(options);
        if (c.backend == 0) {
            EXPECT_EQ(outbox.size(), 0u);
        } else {
            EXPECT_NE(log.find("1 backend write(s) wait in the outbox for the next start"),
                      std::string::npos)
                << log;
            // The outbox is asked by title and player, and the player's id is known only from the
            // log. The match points into that string, so log must outlive m.
            std::smatch m;
            ASSERT_TRUE(std::regex_search(log, m, std::regex("Signed In as ([0-9A-F]+)")));
            const auto waiting = outbox.Pending("BRAMBURY", m[1]);
            // Asserted, not expected, because the next line reads the first element.
            ASSERT_EQ(waiting.size(), 1u);
            EXPECT_EQ(waiting[0].data.at("lives"), "9") << "the new player's lives";
        }
        // Where writes hang, the proxy's destructor wakes the handler still holding one, which
        // could otherwise sleep out its 30 seconds.
        proxy.reset();
        hosted.reset();
    }
}

TEST_F(GameProcess, ABadCommandLineSaysWhatIsWrongPlainlyAndExits2) {
    struct Case {
        const char* args;
        int status;
        const char* says;
    };
    // Several values sit just past a limit: 4294967296 is one above the largest seed, and 700 is
    // over the 600 allowed. 5x5 has the right shape and is refused all the same.
    const Case cases[] = {
        {"--frames -1", 2,
         "--frames: expected a number of frames, a whole number from 0 to "
         "9223372036854775807, not -1"},
        {"--frames 99999999999999999999", 2, "from 0 to 9223372036854775807"},
        {"--frames 1e3", 2, "not 1e3"},
        {"--seed 4294967296", 2, "--seed: expected a seed, a whole number from 0 to 4294967295"},
        {"--backend banana", 2, "--backend: the backend address must look like"},
        {"--backend http://games.example.org:8420", 2, "--allow-insecure-http"},
        {"--window 5x5", 2, "--window: expected WxH"},
        {"--service-delay 700", 2, "S from 0 to 600"},
        {"--help", 0, "--screenshot FILE"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.args);
        // The case's text stays unquoted so that the shell splits option and value into two
        // arguments; the folder is quoted to stay one.
        const Output out = RunProgram("--headless " + std::string(c.args) + " --data-dir '" +
                                      (root / "data").string() + "'");
        EXPECT_EQ(out.status, c.status) << out.text;
        EXPECT_NE(out.text.find(c.says), std::string::npos) << out.text;
        EXPECT_EQ(out.text.find("179769313486231570"), std::string::npos) << "no 300-digit bound";
    }
    const std::string help = RunProgram("--help").text;
    for (const char* names :
         {"--data-dir DIR", "--frames N", "--seed N", "--log FILE", "--backend URL",
          "--script FILE", "--screenshot FILE", "--window WxH", "0 (the default) runs until"})
        EXPECT_NE(help.find(names), std::string::npos) << names << "\n" << help;
    // Every case above was given this same folder, so one look after the loop covers them all.
    EXPECT_FALSE(fs::exists(root / "data" / "backend.sqlite3")) << "nothing started";
}

TEST_F(GameProcess, TheLogGoesToTheDataFolderUnlessAnotherFileIsAsked) {
    const Output plain =
        RunProgram("--headless --frames 120 --data-dir '" + (root / "a").string() + "'");
    ASSERT_EQ(plain.status, 0) << plain.text;
    EXPECT_NE(ReadText(root / "a" / "brambury.log").find("INFO Signed In as"), std::string::npos);
    const fs::path elsewhere = root / "elsewhere.log";
    const Output asked = RunProgram("--headless --frames 120 --data-dir '" + (root / "b").string() +
                                    "' --log '" + elsewhere.string() + "'");
    ASSERT_EQ(asked.status, 0) << asked.text;
    EXPECT_NE(ReadText(elsewhere).find("INFO Signed In as"), std::string::npos);
    // The other file replaces the usual one; the log is not written to both.
    EXPECT_FALSE(fs::exists(root / "b" / "brambury.log"));
}
