#pragma once

#include <cstdint>
#include <optional>
#include <string>

namespace Brambury {

struct GameOptions {
    std::optional<std::string> dataDir;
    bool headless = false;
    /// 0: run until quit.
    int64_t frames = 0;
    std::optional<uint32_t> seed;
    std::string logFile;
    std::string scene = "BramburyMain";
};

/// Runs the game; returns the process exit status (0 normal quit, 1 could not start).
int RunGame(const GameOptions& options);

}  // namespace Brambury
