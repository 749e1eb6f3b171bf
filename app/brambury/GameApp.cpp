#include "GameApp.h"

#include <chrono>
#include <csignal>
#include <cstdio>
#include <memory>
#include <thread>
#include <vector>

#include "Services.h"
#include "engine/core/DataDir.h"
#include "engine/core/Log.h"
#include "engine/core/Random.h"
#include "engine/core/Time.h"
#include "engine/input/InputScript.h"
#include "engine/input/InputSystem.h"
#include "engine/prefs/Preferences.h"
#include "engine/render/NullRenderer.h"
#include "engine/render/RenderSystem.h"
#include "engine/render/SdlRenderer.h"
#include "engine/scene/Engine.h"
#include "engine/ui/EventSystem.h"
#include "game/GameComponents.h"
#include "game/GameSystems.h"
#include "platform/ads/DesktopAdvertising.h"
#include "platform/services/ServiceQueue.h"
#include "player/AutoPlayer.h"

namespace Brambury {

namespace {
constexpr float kMaxFrameTime = 0.1f;  // a stalled frame counts as 0.1 s of game time
constexpr const char* kLogFileName = "brambury.log";

volatile std::sig_atomic_t g_quitSignal = 0;

void OnQuitSignal(int signal) {
    g_quitSignal = signal;
}

// SIGINT and SIGTERM quit the game as its own quit does: the last frame drawn (and kept for
// --screenshot), preferences saved, backend writes given their time, exit 0. A second one ends
// the process at once, as it would have without us.
class QuitSignals {
public:
    QuitSignals() {
        struct sigaction action {};
        action.sa_handler = OnQuitSignal;
        sigemptyset(&action.sa_mask);
        action.sa_flags = SA_RESETHAND;
        sigaction(SIGINT, &action, &oldInt_);
        sigaction(SIGTERM, &action, &oldTerm_);
    }
    ~QuitSignals() {
        sigaction(SIGINT, &oldInt_, nullptr);
        sigaction(SIGTERM, &oldTerm_, nullptr);
    }
    QuitSignals(const QuitSignals&) = delete;
    QuitSignals& operator=(const QuitSignals&) = delete;
    /// The signal received, 0 for none.
    static int Received() { return g_quitSignal; }

private:
    struct sigaction oldInt_ {};
    struct sigaction oldTerm_ {};
};

// The log already goes to standard error.
int Fail(const std::string& message) {
    engine::Log::Error(message);
    return 1;
}

// Headless runs draw only when a screenshot is asked for, with SDL's software renderer into
// memory (no display needed); otherwise nothing is drawn at all.
std::unique_ptr<engine::Renderer> MakeRenderer(const GameOptions& options, std::string& error) {
    if (options.headless) {
        if (options.screenshot.empty())
            return std::make_unique<engine::NullRenderer>(engine::Vec2{
                static_cast<float>(options.windowWidth), static_cast<float>(options.windowHeight)});
        return engine::SdlRenderer::CreateOffscreen(options.windowWidth, options.windowHeight,
                                                    &error);
    }
    auto window = engine::SdlRenderer::CreateWindowed(
        "Brambury", options.windowWidth, options.windowHeight, options.fullscreen, &error);
    if (!window)
        error += ". To run without a window: brambury --headless [--frames N] [--screenshot FILE]";
    return window;
}
}  // namespace

int RunGame(const GameOptions& options) {
    g_quitSignal = 0;
    QuitSignals signals;
    if (!options.logFile.empty() && !engine::Log::SetFile(options.logFile)) return 1;

    const auto dataDir = engine::DataDir::Resolve(options.dataDir);
    std::string error;
    if (!engine::DataDir::Ensure(dataDir, &error)) return Fail(error);
    engine::DataDir::Set(dataDir);
    // The last run's log, in the data folder, unless another file was asked for.
    if (options.logFile.empty() && !engine::Log::SetFile((dataDir / kLogFileName).string()))
        return 1;
    engine::Preferences::Open(dataDir / "preferences.json");

    engine::Random::InitState(
        options.seed
            ? *options.seed
            : static_cast<uint32_t>(std::chrono::steady_clock::now().time_since_epoch().count()));

    engine::InputScript script;
    if (!options.scriptFile.empty()) {
        std::vector<std::string> errors;
        if (!engine::InputScript::Load(options.scriptFile, script, errors)) {
            for (const auto& e : errors)
                std::fprintf(stderr, "brambury: %s\n", e.c_str());
            return 2;
        }
    }

    for (const auto& [service, seconds] : options.serviceDelays)
        platform::ServiceQueue::SetReplyDelay(service, seconds);

    platform::DesktopAdsOptions ads;
    if (const auto mode = platform::DesktopAdsOptions::ParseMode(options.adsMode)) {
        ads.mode = *mode;
    } else {
        std::fprintf(stderr, "brambury: unknown advertising mode \"%s\"\n",
                     options.adsMode.c_str());
        return 2;
    }
    if (options.adsReadyAfter) ads.readyAfter = *options.adsReadyAfter;
    platform::Advertising::Set(std::make_unique<platform::DesktopAdvertising>(ads));

    // The backend first: the scene's start-up signs in right away.
    Services services;
    ServiceOptions serviceOptions;
    serviceOptions.backendUrl = options.backendUrl;
    serviceOptions.titleId = options.titleId;
    serviceOptions.allowInsecureHttp = options.allowInsecureHttp;
    serviceOptions.dataDir = dataDir;
    if (!services.Start(serviceOptions, &error)) return Fail("cannot start: " + error);

    RegisterGameComponents();
    engine::EngineConfig config;
    config.headless = options.headless;
    engine::Engine engine(config);
    auto renderer = MakeRenderer(options, error);
    if (!renderer) return Fail("cannot start: " + error);
    const bool presentPaced = renderer->presentWaitsForDisplay();
    GameSystemsOptions systemsOptions;
    systemsOptions.renderer = std::move(renderer);
    systemsOptions.pollSdlEvents = !options.headless;
    systemsOptions.autoplay = options.autoplay;
    systemsOptions.audioOut = options.audioOut;
    systemsOptions.loadSounds = true;
    const GameSystems systems = InstallGameSystems(engine, std::move(systemsOptions));
    if (!systems.audioOutOk)
        return Fail("cannot start: cannot write the sound to " + options.audioOut);
    engine::RenderSystem& render = systems.render;
    if (!options.scriptFile.empty())
        engine.GetSystem<engine::InputSystem>()->SetScript(std::move(script));
    render.CaptureOnQuit(!options.screenshot.empty());
    render.DrawOnlyCaptures(options.headless);
    if (!engine.LoadScene(options.scene, &error)) return Fail("cannot start: " + error);

    using Clock = std::chrono::steady_clock;
    auto last = Clock::now();
    for (int64_t frame = 0; options.frames == 0 || frame < options.frames; ++frame) {
        if (engine.quitRequested()) break;
        if (const int signal = QuitSignals::Received(); signal != 0) {
            engine::Log::Info("Quitting on {}", signal == SIGINT ? "SIGINT" : "SIGTERM");
            engine.Quit();  // this frame is the last one: drawn, and kept for --screenshot
        }
        float dt = engine::Engine::kHeadlessFrameTime;
        if (!options.headless) {
            // Pace to the target frame rate, measure what the frame really took. With no
            // target the display's vertical sync paces us; without one, 60 a second.
            const int rate = engine::Time::targetFrameRate > 0 ? engine::Time::targetFrameRate
                             : presentPaced                    ? 0
                                                               : 60;
            if (rate > 0) {
                const auto frameLength = std::chrono::duration<double>(1.0 / rate);
                std::this_thread::sleep_until(
                    last + std::chrono::duration_cast<Clock::duration>(frameLength));
            }
            const auto now = Clock::now();
            dt = std::min(kMaxFrameTime, std::chrono::duration<float>(now - last).count());
            last = now;
        }
        if (!options.screenshot.empty() && options.frames > 0 && frame + 1 == options.frames)
            render.CaptureNextFrame();
        engine.RunFrame(dt);
    }
    if (!options.screenshot.empty()) {
        if (!render.SaveCapture(options.screenshot, &error))
            return Fail("cannot write the screenshot: " + error);
        engine::Log::Info("screenshot written to {}", options.screenshot);
    }
    engine::Preferences::Save();
    services.Stop();  // writes in flight get their moment before the embedded backend stops
    return 0;
}

}  // namespace Brambury
