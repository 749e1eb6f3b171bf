// What a headless frame of play costs (logic and physics, no drawing), and what the built-in
// player's own work adds to it.
//
// BM_FrameInstructions: with valgrind at hand, the game program runs under callgrind with the
// built-in player (--headless --autoplay --seed 7, a fresh data folder each) for 1,200 and for
// 2,400 frames; the difference over 1,200 frames is a frame's cost, start-up cancelling out. The
// built-in player's inclusive cost (AutoPlayer::EndOfFrame) is taken off the frame and reported
// on a line of its own. Without valgrind it is skipped and says so.
//
// BM_FrameTime: the same game in process, timed frame by frame; the built-in player is not
// installed but called after each frame, so that its time is taken apart from the frame's.

#include <benchmark/benchmark.h>

#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <future>
#include <optional>
#include <string>

#include "BenchGame.h"
#include "BenchGoal.h"
#include "brambury/Services.h"
#include "engine/core/DataDir.h"
#include "engine/core/Log.h"
#include "engine/core/Random.h"
#include "engine/prefs/Preferences.h"
#include "engine/scene/Engine.h"
#include "game/GameComponents.h"
#include "game/GameSystems.h"
#include "player/AutoPlayer.h"

namespace fs = std::filesystem;
using namespace Brambury;

namespace {

constexpr int kShortRun = 1200, kLongRun = 2400;
constexpr double kPlayGoal = 300000;   // instructions a frame, the built-in player's work aside
constexpr double kPlayerGoal = 50000;  // the built-in player's own, on average

fs::path Scratch(const std::string& what) {
    return fs::temp_directory_path() /
           ("brambury-frame-bench-" + std::to_string(::getpid()) + "-" + what);
}

// The game program built beside this one (build/bench/.. /bin/brambury).
fs::path GameProgram() {
    if (const char* game = std::getenv("BRAMBURY_GAME")) return game;
    std::error_code ec;
    const fs::path self = fs::canonical("/proc/self/exe", ec);
    return self.parent_path().parent_path() / "bin" / "brambury";
}

bool HaveCallgrind() {
    return std::system(
               "command -v valgrind >/dev/null 2>&1 && "
               "command -v callgrind_annotate >/dev/null 2>&1") == 0;
}

// "1,234,567 (...)" at the start of a line of callgrind_annotate.
std::optional<double> LeadingCount(const std::string& line) {
    std::string digits;
    for (char c : line) {
        if (c == ',' || c == ' ') {
            if (!digits.empty() && c == ' ') break;
            continue;
        }
        if (c < '0' || c > '9') break;
        digits += c;
    }
    if (digits.empty()) return std::nullopt;
    return std::stod(digits);
}

struct Counts {
    double total = 0;
    double player = 0;
    std::string error;
};

// Runs the game under callgrind for `frames` frames; the program's total and the built-in
// player's inclusive instructions.
Counts Callgrind(const fs::path& game, int frames) {
    Counts counts;
    const fs::path dir = Scratch(std::to_string(frames));
    fs::remove_all(dir);
    fs::create_directories(dir);
    const fs::path out = dir / "callgrind.out", log = dir / "run.log", text = dir / "annotate.txt";
    const std::string run = "valgrind --tool=callgrind --callgrind-out-file='" + out.string() +
                            "' '" + game.string() + "' --headless --autoplay --frames " +
                            std::to_string(frames) + " --seed 7 --data-dir '" +
                            (dir / "data").string() + "' >'" + log.string() + "' 2>&1";
    if (std::system(run.c_str()) != 0) {
        counts.error = "the game under callgrind failed; see " + log.string();
        return counts;
    }
    const std::string annotate = "callgrind_annotate --inclusive=yes --threshold=100 '" +
                                 out.string() + "' >'" + text.string() + "' 2>/dev/null";
    if (std::system(annotate.c_str()) != 0) {
        counts.error = "callgrind_annotate failed on " + out.string();
        return counts;
    }
    std::ifstream in(text);
    std::string line;
    while (std::getline(in, line)) {
        if (line.find("PROGRAM TOTALS") != std::string::npos) {
            if (auto n = LeadingCount(line)) counts.total = *n;
        } else if (line.find("AutoPlayer::EndOfFrame()") != std::string::npos &&
                   counts.player == 0) {
            if (auto n = LeadingCount(line)) counts.player = *n;
        }
    }
    if (counts.total == 0) counts.error = "no program totals in " + text.string();
    if (counts.error.empty()) fs::remove_all(dir);
    return counts;
}

void BM_FrameInstructions(benchmark::State& state) {
    const fs::path game = GameProgram();
    if (!fs::exists(game)) {
        state.SkipWithError(("no game program at " + game.string()).c_str());
        return;
    }
    if (!HaveCallgrind()) {
        std::printf("valgrind (callgrind) is not installed: instructions per frame not measured\n");
        state.SkipWithError("valgrind is not installed");
        return;
    }
    Counts shortRun, longRun;
    for (auto _ : state) {
        // The two runs side by side.
        auto longer = std::async(std::launch::async, [&] { return Callgrind(game, kLongRun); });
        shortRun = Callgrind(game, kShortRun);
        longRun = longer.get();
    }
    for (const Counts* c : {&shortRun, &longRun})
        if (!c->error.empty()) {
            state.SkipWithError(c->error.c_str());
            return;
        }
    const double frames = kLongRun - kShortRun;
    const double all = (longRun.total - shortRun.total) / frames;
    const double player = (longRun.player - shortRun.player) / frames;
    bench::ReportGoal("headless frame of play, instructions per frame", all - player, "instr",
                      bench::GoalIs::AtMost, kPlayGoal);
    bench::ReportGoal("built-in player's own work, instructions per frame", player, "instr",
                      bench::GoalIs::AtMost, kPlayerGoal);
    state.counters["instructions_per_frame_all"] = all;
    state.counters["instructions_per_frame_player"] = player;
}
BENCHMARK(BM_FrameInstructions)->Iterations(1)->Unit(benchmark::kSecond);

void BM_FrameTime(benchmark::State& state) {
    engine::Log::SetConsole(false);
    const fs::path data = Scratch("time");
    std::string error;
    Services services;
    if (!bench::PrepareGame(data, services, &error)) {
        state.SkipWithError(error.c_str());
        return;
    }
    engine::EngineConfig config;
    config.headless = true;
    double frameMs = 0, playerMs = 0, worstPlayerMs = 0;
    int mostCasts = 0;
    {
        engine::Engine engine(config);
        InstallGameSystems(engine, GameSystemsOptions{});
        if (!engine.LoadScene("BramburyMain", &error)) {
            state.SkipWithError(error.c_str());
            services.Stop();
            return;
        }
        AutoPlayer player;
        using Clock = std::chrono::steady_clock;
        auto ms = [](Clock::time_point from) {
            return std::chrono::duration<double, std::milli>(Clock::now() - from).count();
        };
        for (auto _ : state) {
            for (int frame = 0; frame < kLongRun; ++frame) {
                const auto before = Clock::now();
                engine.RunFrame(engine::Engine::kHeadlessFrameTime);
                const double frameTook = ms(before);
                const auto beforePlayer = Clock::now();
                player.EndOfFrame();
                const double playerTook = ms(beforePlayer);
                // Signed in and the run under way by the second half.
                if (frame < kShortRun) continue;
                frameMs += frameTook / (kLongRun - kShortRun);
                playerMs += playerTook / (kLongRun - kShortRun);
                worstPlayerMs = std::max(worstPlayerMs, playerTook);
                mostCasts = std::max(mostCasts, player.lastFrameCasts());
            }
        }
        state.counters["launches"] = player.launches();
    }
    services.Stop();
    fs::remove_all(data);
    bench::ReportGoal("headless frame of play, time per frame", frameMs, "ms",
                      bench::GoalIs::AtMost, 0.02);
    state.counters["frame_ms"] = frameMs;
    state.counters["player_ms"] = playerMs;
    state.counters["player_worst_frame_ms"] = worstPlayerMs;
    // The bound on a frame's planning: its prediction casts.
    state.counters["player_most_casts_in_a_frame"] = mostCasts;
}
BENCHMARK(BM_FrameTime)->Iterations(1)->Unit(benchmark::kSecond);

}  // namespace

BENCHMARK_MAIN();
