// The whole game in-process for a benchmark: a fresh data folder, the seed every game benchmark
// plays, and the embedded backend the program itself would start.
#pragma once

#include <filesystem>
#include <string>

#include "brambury/Services.h"
#include "engine/core/DataDir.h"
#include "engine/core/Random.h"
#include "engine/prefs/Preferences.h"
#include "game/GameComponents.h"

namespace bench {

/// Empties `data`, makes it the game's data folder and starts `services` on it; false with
/// `error` set when the folder or the backend cannot be had.
inline bool PrepareGame(const std::filesystem::path& data, Brambury::Services& services,
                        std::string* error) {
    std::filesystem::remove_all(data);
    if (!engine::DataDir::Ensure(data, error)) return false;
    engine::DataDir::Set(data);
    engine::Preferences::Open(data / "preferences.json");
    engine::Random::InitState(7);
    Brambury::ServiceOptions options;
    options.dataDir = data;
    if (!services.Start(options, error)) return false;
    Brambury::RegisterGameComponents();
    return true;
}

}  // namespace bench
