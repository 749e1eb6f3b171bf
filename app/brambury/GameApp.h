#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <utility>
#include <vector>

namespace Brambury {

struct GameOptions {
    std::optional<std::string> dataDir;
    bool headless = false;
    /// 0: run until quit.
    int64_t frames = 0;
    std::optional<uint32_t> seed;
    /// The log's file (empty: brambury.log in the data folder).
    std::string logFile;
    /// Write a PNG of the last frame here when quitting (empty: none).
    std::string screenshot;
    /// Write what the mixer produced to this WAV file (empty: none).
    std::string audioOut;
    /// Window size in points (and the headless frame size in pixels).
    int windowWidth = 1280, windowHeight = 720;
    bool fullscreen = false;
    /// Replay this input script (empty: none).
    std::string scriptFile;
    std::string scene = "BramburyMain";
    /// A hosted backend (empty: start the embedded one).
    std::string backendUrl;
    std::optional<std::string> titleId;
    bool allowInsecureHttp = false;
    /// The built-in player plays.
    bool autoplay = false;
    /// Replies of outside services held back, in seconds of the engine clock, by service name
    /// ("" for every service).
    std::vector<std::pair<std::string, double>> serviceDelays;
    /// The desktop advertising service: "finish", "skip", "fail" or "never".
    std::string adsMode = "finish";
    /// Seconds of the engine clock until an advertisement is ready once asked for (unset: the
    /// service's own default).
    std::optional<double> adsReadyAfter;
};

/// Runs the game; returns the process exit status (0 normal quit, also on SIGINT or SIGTERM;
/// 1 could not start; 2 bad input script).
int RunGame(const GameOptions& options);

}  // namespace Brambury
