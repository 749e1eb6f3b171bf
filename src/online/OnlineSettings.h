#pragma once

#include <map>
#include <string>

#include "online/DataManager.h"
#include "platform/backend/Outbox.h"

namespace Brambury {

/// The game's settings for its online services.
struct OnlineSettings {
    /// The game's title identifier at the backend (the backend's default title).
    static inline std::string titleId = "BRAMBURY";
    /// The custom identifier every desktop build signs in with.
    static inline std::string customId = "TestAccount";
    /// The game's identifier at the advertising service (seven digits).
    static inline std::string adsGameId = "3617581";
    /// How the backend combines the game's statistics (as its configuration says): the backend
    /// client folds waiting writes by it and shows them in what is loaded.
    static inline const std::map<std::string, platform::StatisticAggregation>
        statisticAggregations = {
            {GameData::DataManager::GameStatisticNames::MAX_DISTANCE,
             platform::StatisticAggregation::Max},
            {GameData::DataManager::GameStatisticNames::TOTAL_DISTANCE,
             platform::StatisticAggregation::Sum},
            {GameData::DataManager::GameStatisticNames::TOTAL_RUNS,
             platform::StatisticAggregation::Sum},
    };
};

}  // namespace Brambury
