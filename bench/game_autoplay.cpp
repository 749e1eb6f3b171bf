// The whole game, headless, on the embedded backend, played by the built-in player for 100,000
// frames (about 28 minutes of play), once without drawing and once drawn on SDL's software
// renderer. When the defeat screen shows, the lives are refilled and the run restarts through
// the run controller's ResetPlayer(true), as the defeat screen's video will; when the cat is
// trapped against a piece it cannot climb, the run restarts as from the pause menu. Frame time,
// live objects and memory at the start and the end must match: rooms and pooled pieces are
// recycled however long the game goes on. Memory is averaged over 2,000 frames after a warm-up
// and over the last 2,000: the heap in use and the resident set must each grow by less than a
// mebibyte between the two. The warm-up lasts
// 5,000 frames and until the end of a run has been through its screens once (the revive offer,
// an advertisement, the defeat screen): what those draw on first sight (pictures of their texts,
// fonts at their sizes, their pieces' bakes) is kept for the process, as much in a long run as
// in a short one. The heap at frame 5,000 is reported beside it.
// BRAMBURY_BENCH_FRAMES sets another number of frames (at least twice the warm-up).

#include <benchmark/benchmark.h>

#include <malloc.h>
#include <sys/resource.h>
#include <unistd.h>

#include <chrono>
#include <cmath>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <string>

#include "BenchGame.h"
#include "BenchGoal.h"

#include "brambury/Services.h"
#include "engine/core/DataDir.h"
#include "engine/core/Random.h"
#include "engine/input/InputSystem.h"
#include "engine/physics/PhysicsSystem.h"
#include "engine/prefs/Preferences.h"
#include "engine/render/NullRenderer.h"
#include "engine/render/RenderSystem.h"
#include "engine/render/SdlRenderer.h"
#include "engine/scene/ComponentRegistry.h"
#include "engine/scene/Engine.h"
#include "engine/scene/GameObject.h"
#include "engine/ui/EventSystem.h"
#include "flow/GameManager.h"
#include "game/GameComponents.h"
#include "game/GameSystems.h"
#include "platform/services/ServiceQueue.h"
#include "player/AutoPlayer.h"

namespace fs = std::filesystem;
using namespace Brambury;

namespace {

constexpr int kDefaultFrames = 100000;
constexpr int kWarmUp = 5000;        // frames before memory is first taken
constexpr int kWindow = 2000;        // frames averaged at the start and at the end
constexpr int kTrappedLaunches = 8;  // launches without a unit of progress
constexpr int kSampleEvery = 50;     // frames between memory readings inside a window

// Sits on the run controller's object, as the defeat screen's video outcome will.
class Refill : public engine::Component {
public:
    void Update() override {
        auto* gm = GetComponent<GameManager>();
        engine::GameObject* defeat = engine::GameObject::Find("DefeatScreen");
        if (gm && defeat && defeat->activeInHierarchy()) {
            ++refills;
            gm->ResetPlayer(true);
            return;
        }
        engine::GameObject* cat = engine::GameObject::FindWithTag("Player");
        auto* player = engine::Engine::Get().GetSystem<AutoPlayer>();
        if (!gm || !cat || !player) return;
        const float x = cat->transform().position().x;
        if (std::fabs(x - lastX_) > 1.0f) {
            lastX_ = x;
            launchesThere_ = player->launches();
        } else if (player->launches() - launchesThere_ >= kTrappedLaunches) {
            // The pause menu's restart costs a life and needs more than one; with fewer, a
            // player goes home, which the refill stands in for here.
            ++restarts;
            launchesThere_ = player->launches();
            gm->ResetPlayer(gm->GetLives() <= 1);
        }
    }
    // Kept across scene reloads (home after a record), which make a new run controller.
    static inline int refills = 0, restarts = 0;

private:
    float lastX_ = 0;
    int launchesThere_ = 0;
};

double ResidentMebibytes() {
    std::ifstream statm("/proc/self/statm");
    long pages = 0, resident = 0;
    statm >> pages >> resident;
    return static_cast<double>(resident) * static_cast<double>(::sysconf(_SC_PAGESIZE)) / (1 << 20);
}

// The resident set split as the kernel counts it: the process's own pages (heap, stacks) and
// pages of mapped files (libraries, the embedded backend's database, which SQLite maps for its
// reads and which grows with every run stored).
struct Resident {
    double anonymous = 0, files = 0;
};

Resident ResidentSplit() {
    std::ifstream status("/proc/self/status");
    Resident r;
    std::string key;
    double kib = 0;
    while (status >> key) {
        if (key == "RssAnon:" && status >> kib)
            r.anonymous = kib / 1024;
        else if (key == "RssFile:" && status >> kib)
            r.files = kib / 1024;
        status.ignore(1 << 12, '\n');
    }
    return r;
}

double HeapMebibytes() {
    const struct mallinfo2 info = ::mallinfo2();
    return static_cast<double>(info.uordblks + info.hblkhd) / (1 << 20);
}

// Memory averaged over a window of frames: caches that make and drop pictures as the view
// changes (the drawn run's stretched copies, a few MiB each) swing a single reading by more
// than the goal, so growth compares the window after the warm-up with the last one.
struct MemoryWindow {
    double heap = 0, resident = 0, anonymous = 0, files = 0;
    int readings = 0;
    void Read() {
        const Resident split = ResidentSplit();
        heap += HeapMebibytes();
        resident += ResidentMebibytes();
        anonymous += split.anonymous;
        files += split.files;
        ++readings;
    }
    double Mean(double sum) const { return readings ? sum / readings : 0; }
};

int Frames() {
    const char* text = std::getenv("BRAMBURY_BENCH_FRAMES");
    const int frames = text ? std::atoi(text) : kDefaultFrames;
    return frames >= 2 * kWarmUp ? frames : kDefaultFrames;
}

double PeakMebibytes() {
    rusage usage{};
    ::getrusage(RUSAGE_SELF, &usage);
    return static_cast<double>(usage.ru_maxrss) / 1024;  // kibibytes on Linux
}

void BM_GamePlayedByTheBuiltInPlayer(benchmark::State& state) {
    const bool drawn = state.range(0) != 0;
    const int frames = Frames();
    const fs::path data =
        fs::temp_directory_path() / ("brambury-bench-" + std::to_string(::getpid()));
    std::string error;
    Services services;
    if (!bench::PrepareGame(data, services, &error)) {
        state.SkipWithError(error.c_str());
        return;
    }
    static const bool registered = (engine::ComponentRegistry::Register<Refill>("Refill"), true);
    (void)registered;
    Refill::refills = Refill::restarts = 0;
    engine::EngineConfig config;
    config.headless = true;
    engine::Engine engine(config);
    GameSystemsOptions systems;
    systems.autoplay = true;
    systems.loadSounds = true;  // as the program does
    if (drawn) {
        systems.renderer = engine::SdlRenderer::CreateOffscreen(1280, 720, &error);
        if (!systems.renderer) {
            state.SkipWithError(error.c_str());
            return;
        }
    }
    AutoPlayer& player = *InstallGameSystems(engine, std::move(systems)).autoPlayer;
    if (!engine.LoadScene("BramburyMain", &error)) {
        state.SkipWithError(error.c_str());
        return;
    }
    // On the run controller's object, again after every reload.
    auto attachRefill = [] {
        engine::GameObject* gm = engine::GameObject::Find("GameManagerFull");
        if (gm && !gm->GetComponent<Refill>()) gm->AddComponent<Refill>();
    };

    using Clock = std::chrono::steady_clock;
    double startMs = 0, endMs = 0, objectsStart = 0, residentStart = 0, residentMiddle = 0;
    double heapAt5000 = 0;
    MemoryWindow warm, end;
    int warmFrame = -1;
    bool sawRevive = false, sawAd = false;
    for (auto _ : state) {
        for (int frame = 0; frame < frames; ++frame) {
            attachRefill();
            const auto before = Clock::now();
            engine.RunFrame(engine::Engine::kHeadlessFrameTime);
            const double ms =
                std::chrono::duration<double, std::milli>(Clock::now() - before).count();
            // The first window starts once the game is under way (signed in, first room built).
            if (frame >= kWindow && frame < 2 * kWindow) startMs += ms / kWindow;
            if (frame == 2 * kWindow) {
                objectsStart = static_cast<double>(engine.scene().objectCount());
                residentStart = ResidentMebibytes();
            }
            if (!sawRevive && engine::GameObject::Find("ReviveScreen")) sawRevive = true;
            if (!sawAd && engine::GameObject::Find("Advertisement")) sawAd = true;
            if (frame == kWarmUp) heapAt5000 = HeapMebibytes();
            if (warmFrame < 0 && frame >= kWarmUp && sawRevive && sawAd && Refill::refills > 0 &&
                frame < frames - 2 * kWindow)
                warmFrame = frame;
            if (warmFrame >= 0 && frame < warmFrame + kWindow &&
                (frame - warmFrame) % kSampleEvery == 0)
                warm.Read();
            if (frame >= frames - kWindow && (frames - 1 - frame) % kSampleEvery == 0) end.Read();
            if (frame == frames / 2) residentMiddle = ResidentMebibytes();
            if (frame >= frames - kWindow) endMs += ms / kWindow;
        }
    }
    const double heapWarm = warm.Mean(warm.heap), heapEnd = end.Mean(end.heap);
    const double residentWarm = warm.Mean(warm.resident), residentEnd = end.Mean(end.resident);
    if (warmFrame < 0) {
        state.SkipWithError("the run never went through the end-of-run screens");
        services.Stop();
        fs::remove_all(data);
        return;
    }
    const std::string run = std::to_string(frames) + "-frame run " + (drawn ? "drawn" : "undrawn");
    bench::ReportGoal(run + ", heap growth after warm-up", heapEnd - heapWarm, "MiB",
                      bench::GoalIs::Below, 1);
    bench::ReportGoal(run + ", resident growth after warm-up", residentEnd - residentWarm, "MiB",
                      bench::GoalIs::Below, 1);
    state.counters["warm_frame"] = warmFrame;
    state.counters["heap_mib_5000"] = heapAt5000;
    state.counters["heap_mib_warm"] = heapWarm;
    state.counters["heap_mib_end"] = heapEnd;
    state.counters["frame_ms_start"] = startMs;
    state.counters["frame_ms_end"] = endMs;
    state.counters["objects_start"] = objectsStart;
    state.counters["objects_end"] = static_cast<double>(engine.scene().objectCount());
    state.counters["bodies_end"] =
        static_cast<double>(engine::PhysicsSystem::Current()->bodyCount());
    state.counters["resident_mib_start"] = residentStart;
    state.counters["resident_mib_middle"] = residentMiddle;
    state.counters["resident_mib_end"] = residentEnd;
    state.counters["resident_anon_growth_mib"] =
        end.Mean(end.anonymous) - warm.Mean(warm.anonymous);
    state.counters["resident_file_growth_mib"] = end.Mean(end.files) - warm.Mean(warm.files);
    state.counters["peak_mib"] = PeakMebibytes();
    state.counters["launches"] = player.launches();
    state.counters["refills"] = Refill::refills;
    state.counters["trapped_restarts"] = Refill::restarts;
    services.Stop();
    fs::remove_all(data);
}
BENCHMARK(BM_GamePlayedByTheBuiltInPlayer)
    ->ArgName("drawn")
    ->Arg(0)
    ->Arg(1)
    ->Iterations(1)
    ->Unit(benchmark::kSecond);

}  // namespace

BENCHMARK_MAIN();
