#pragma once
// The signed-in player's progress at the backend, mirrored in memory for the run controller:
// best distance, total distance, runs and lives. Every write goes to the backend at once,
// fire-and-forget; requests are answered in the order they were made, so the last "lives" write
// holds the latest value. The backend client keeps each write until the backend has it, also
// across a lost link or a crash (platform/backend/Outbox.h).

#include <cstdint>
#include <functional>
#include <map>
#include <memory>
#include <string>
#include <vector>

#include "engine/scene/OwnedCall.h"
#include "platform/backend/BackendTypes.h"

namespace GameData {

/// Called once, when loading has finished (unless its owner is gone by then).
using PostLoadCallback = engine::OwnedCall<>;
/// Called when loading failed (the store has then cleared itself, so the next GetInstance
/// loads afresh), with a text saying what failed, for the player.
using LoadFailedCallback = engine::OwnedCall<const std::string&>;

/// The in-memory player record.
struct UserData {
    static constexpr int LATEST_VERSION = 2;
    float maxDistance = 0;
    int32_t totalDistance = 0;
    int32_t totalRuns = 0;
    int32_t lives = 0;
    UserData() : maxDistance(0), totalDistance(0) {}
    void InitNewParameters() {}
};

class DataManager {
public:
    struct GameStatisticNames {
        static constexpr const char* MAX_DISTANCE = "Max Distance";
        static constexpr const char* TOTAL_DISTANCE = "Total Distance";
        static constexpr const char* TOTAL_RUNS = "Total Runs";
    };
    struct UserDataKeys {
        static constexpr const char* LIVES = "lives";
    };
    static constexpr int NUM_LIVES = 9;

    UserData userData;

    /// The single store; made (and loading begun) when there is none. A second call returns
    /// the same store and never calls its callbacks.
    static DataManager* GetInstance(PostLoadCallback postLoadCallback,
                                    LoadFailedCallback loadFailed = {});
    /// The store if there is one (no loading).
    static DataManager* Current();
    /// Clears the static instance; replies still on their way to it are dropped.
    static void Destroy();

    void LoadPlayerStatistics();
    void OnResultPlayerStatistics(const std::vector<platform::StatisticValue>& statistics);
    void GetUserData(
        const std::string& key,
        std::function<void(const std::map<std::string, platform::UserDataRecord>&)> callback);
    void GetUserLivesCallback(const std::map<std::string, platform::UserDataRecord>& data);
    void PostLoadUserData(const PostLoadCallback& callback);

    void UpdatePlayerStatistic(const std::string& key, int value);
    void UpdateUserData(const std::string& key, const std::string& value);

    /// One life less (no lower bound), one run more.
    void SubtractUserLife();
    /// Back to NUM_LIVES.
    void ResetLives();
    /// Stores and posts a new best; the caller decides that it is one.
    void SetRecord(float distance);
    /// Posts one run's distance (the backend adds it to the total).
    void UpdateTotalDistance(float distance);
    float GetMaxDistance() const { return userData.maxDistance; }
    int GetLives() const { return userData.lives; }

    /// Parses a stored lives value: decimal digits with an optional leading minus, within
    /// 32 bits; false for anything else.
    static bool ParseLives(const std::string& text, int32_t& out);

private:
    DataManager() = default;
    void LoadFailed(const std::string& message);

    PostLoadCallback postLoadCallback;
    LoadFailedCallback loadFailedCallback;
    /// Owns the store's backend replies: they go with the store.
    engine::Lifetime lifetime_;
    static inline std::unique_ptr<DataManager> dataManager;
};

}  // namespace GameData
