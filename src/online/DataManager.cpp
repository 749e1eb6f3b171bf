/*
 * Loads the player's progress in two steps and then mirrors changes to the backend. GetInstance
 * asks for the statistics, their reply asks for the lives, and the reply to that runs the
 * post-load callback; an error in either step goes to LoadFailed, which discards the store. After
 * loading, the run methods change userData where they keep a value and post the matching write
 * without waiting for it. Replies are tied to lifetime_, so none reaches a store that is gone.
 */
#include "online/DataManager.h"

#include <charconv>
#include <cmath>

#include "engine/core/Log.h"
#include "platform/backend/BackendClient.h"

namespace GameData {

using engine::Log;
using platform::BackendClient;
using platform::BackendError;

namespace {
int32_t Truncate(float distance) {
    // Toward zero, kept inside the 32-bit range the backend stores.
    const double t = std::trunc(static_cast<double>(distance));
    // Only NaN differs from itself; it must be caught here because it would pass both range tests
    // and the cast would be undefined.
    if (!(t == t)) return 0;
    // Compared as double, which holds both limits exactly; float would round 2147483647 up to
    // 2147483648.
    if (t >= 2147483647.0) return INT32_MAX;
    if (t <= -2147483648.0) return INT32_MIN;
    return static_cast<int32_t>(t);
}
}  // namespace

DataManager* DataManager::GetInstance(PostLoadCallback postLoadCallback,
                                      LoadFailedCallback loadFailed) {
    if (dataManager) return dataManager.get();
    dataManager.reset(new DataManager());
    // Both callbacks must be in place before loading starts, since the replies call them.
    dataManager->postLoadCallback = std::move(postLoadCallback);
    dataManager->loadFailedCallback = std::move(loadFailed);
    DataManager* store = dataManager.get();
    store->LoadPlayerStatistics();
    return store;
}

DataManager* DataManager::Current() {
    return dataManager.get();
}

void DataManager::Destroy() {
    dataManager.reset();
}

void DataManager::LoadPlayerStatistics() {
    BackendClient::Instance().GetPlayerStatistics(
        {GameStatisticNames::MAX_DISTANCE, GameStatisticNames::TOTAL_DISTANCE}, lifetime_,
        [this](const std::vector<platform::StatisticValue>& s) { OnResultPlayerStatistics(s); },
        [this](const BackendError& e) {
            Log::Error("Got error retrieving player statistics: " + e.GenerateErrorReport());
            LoadFailed("Your progress could not be loaded.");
        });
}

void DataManager::OnResultPlayerStatistics(
    const std::vector<platform::StatisticValue>& statistics) {
    for (const auto& s : statistics) {
        if (s.name == GameStatisticNames::MAX_DISTANCE) {
            userData.maxDistance = static_cast<float>(s.value);
        } else if (s.name == GameStatisticNames::TOTAL_DISTANCE) {
            userData.totalDistance = s.value;
        } else if (s.name == GameStatisticNames::TOTAL_RUNS) {
            userData.totalRuns = s.value;
        }
    }
    // Asked for only once the statistics are in, so the post-load callback finds both parts
    // filled.
    GetUserData(UserDataKeys::LIVES,
                [this](const std::map<std::string, platform::UserDataRecord>& data) {
                    GetUserLivesCallback(data);
                });
}

void DataManager::GetUserData(
    const std::string& key,
    std::function<void(const std::map<std::string, platform::UserDataRecord>&)> callback) {
    BackendClient::Instance().GetUserData({key}, lifetime_, std::move(callback),
                                          [this](const BackendError& e) {
                                              Log::Info("Got error retrieving user data:");
                                              Log::Info(e.GenerateErrorReport());
                                              LoadFailed("Your lives could not be loaded.");
                                          });
}

void DataManager::GetUserLivesCallback(
    const std::map<std::string, platform::UserDataRecord>& data) {
    auto it = data.find(UserDataKeys::LIVES);
    if (it != data.end()) {
        int32_t lives = 0;
        if (ParseLives(it->second.value, lives)) {
            userData.lives = lives;
        } else {
            // Only a decimal integer is ever written; anything else is damage: start afresh.
            Log::Warning("The stored lives value \"" + it->second.value +
                         "\" is not a number; lives are reset to " + std::to_string(NUM_LIVES));
            userData.lives = NUM_LIVES;
            UpdateUserData(UserDataKeys::LIVES, std::to_string(NUM_LIVES));
        }
    } else {
        // No entry yet, as for a new player: the full 9 lives are set and also written, so the
        // next load finds them.
        userData.lives = NUM_LIVES;
        UpdateUserData(UserDataKeys::LIVES, std::to_string(NUM_LIVES));
    }
    // Raised in memory only. The backend keeps its 0, and a SubtractUserLife after this takes 1
    // back to 0 and writes that.
    if (userData.lives == 0) userData.lives = 1;
    PostLoadUserData(postLoadCallback);
}

void DataManager::PostLoadUserData(const PostLoadCallback& callback) {
    callback();
}

void DataManager::LoadFailed(const std::string& message) {
    // Cleared first, so that whatever the callback does next loads everything again; the
    // store itself lives to the end of this call.
    std::unique_ptr<DataManager> keep = std::move(dataManager);
    // A copy local to this call, so running it does not depend on a member of the store being
    // discarded.
    const LoadFailedCallback callback = loadFailedCallback;
    callback(message);
}

void DataManager::UpdatePlayerStatistic(const std::string& key, int value) {
    BackendClient::Instance().UpdatePlayerStatistics(
        {{key, value}}, lifetime_, [] { Log::Info("User statistics updated"); },
        [](const BackendError& e) { Log::Error(e.GenerateErrorReport()); });
}

void DataManager::UpdateUserData(const std::string& key, const std::string& value) {
    BackendClient::Instance().UpdateUserData(
        {{key, value}}, lifetime_, [] { Log::Info("Successfully updated user data"); },
        [](const BackendError& e) {
            Log::Info("Got error setting user data");
            Log::Info(e.GenerateErrorReport());
        });
}

void DataManager::SubtractUserLife() {
    userData.lives = userData.lives - 1;
    // Posts an increment of 1, not a total, while the lives below are posted as the new absolute
    // value.
    UpdatePlayerStatistic(GameStatisticNames::TOTAL_RUNS, 1);
    UpdateUserData(UserDataKeys::LIVES, std::to_string(userData.lives));
}

void DataManager::ResetLives() {
    userData.lives = NUM_LIVES;
    UpdateUserData(UserDataKeys::LIVES, std::to_string(NUM_LIVES));
}

void DataManager::SetRecord(float distance) {
    userData.maxDistance = distance;
    // Memory keeps the fraction and the backend gets whole units: 123.9 stays 123.9 here and is
    // posted as 123.
    UpdatePlayerStatistic(GameStatisticNames::MAX_DISTANCE, Truncate(distance));
}

void DataManager::UpdateTotalDistance(float distance) {
    // Posts this run alone; userData.totalDistance keeps the value from loading.
    UpdatePlayerStatistic(GameStatisticNames::TOTAL_DISTANCE, Truncate(distance));
}

bool DataManager::ParseLives(const std::string& text, int32_t& out) {
    if (text.empty()) return false;
    const char* begin = text.data();
    const char* end = text.data() + text.size();
    if (*begin == '+') return false;
    int32_t value = 0;
    auto [ptr, ec] = std::from_chars(begin, end, value);
    // Both tests are needed: "3000000000" overflows and sets the error code, while "12x" parses as
    // 12 but stops before the end. On failure `out` is left untouched.
    if (ec != std::errc() || ptr != end) return false;
    out = value;
    return true;
}

}  // namespace GameData
