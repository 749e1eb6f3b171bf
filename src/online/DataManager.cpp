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
// Replies reach the store only while it is still the current one.
template <class F>
auto Guarded(const std::weak_ptr<DataManager>& weak, F f) {
    return [weak, f](auto&&... args) {
        if (auto self = weak.lock()) f(*self, std::forward<decltype(args)>(args)...);
    };
}

int32_t Truncate(float distance) {
    // Toward zero, kept inside the 32-bit range the backend stores.
    const double t = std::trunc(static_cast<double>(distance));
    if (!(t == t)) return 0;
    if (t >= 2147483647.0) return INT32_MAX;
    if (t <= -2147483648.0) return INT32_MIN;
    return static_cast<int32_t>(t);
}
}  // namespace

DataManager* DataManager::GetInstance(PostLoadCallback postLoadCallback,
                                      LoadFailedCallback loadFailed) {
    if (dataManager) return dataManager.get();
    dataManager = std::shared_ptr<DataManager>(new DataManager());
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
    std::weak_ptr<DataManager> weak = dataManager;
    BackendClient::Instance().GetPlayerStatistics(
        {GameStatisticNames::MAX_DISTANCE, GameStatisticNames::TOTAL_DISTANCE},
        Guarded(weak,
                [](DataManager& self, const std::vector<platform::StatisticValue>& s) {
                    self.OnResultPlayerStatistics(s);
                }),
        Guarded(weak, [](DataManager& self, const BackendError& e) {
            Log::Error("Got error retrieving player statistics: " + e.GenerateErrorReport());
            self.LoadFailed("Your progress could not be loaded.");
        }));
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
    GetUserData(UserDataKeys::LIVES,
                [this](const std::map<std::string, platform::UserDataRecord>& data) {
                    GetUserLivesCallback(data);
                });
}

void DataManager::GetUserData(
    const std::string& key,
    std::function<void(const std::map<std::string, platform::UserDataRecord>&)> callback) {
    std::weak_ptr<DataManager> weak = dataManager;
    BackendClient::Instance().GetUserData(
        {key},
        [weak, callback](const std::map<std::string, platform::UserDataRecord>& data) {
            if (weak.lock()) callback(data);
        },
        Guarded(weak, [](DataManager& self, const BackendError& e) {
            Log::Info("Got error retrieving user data:");
            Log::Info(e.GenerateErrorReport());
            self.LoadFailed("Your lives could not be loaded.");
        }));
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
        userData.lives = NUM_LIVES;
        UpdateUserData(UserDataKeys::LIVES, std::to_string(NUM_LIVES));
    }
    if (userData.lives == 0) userData.lives = 1;
    PostLoadUserData(postLoadCallback);
}

void DataManager::PostLoadUserData(const PostLoadCallback& callback) {
    if (callback) callback();
}

void DataManager::LoadFailed(const std::string& message) {
    // Cleared first, so that whatever the callback does next loads everything again.
    auto keep = dataManager;
    LoadFailedCallback callback = loadFailedCallback;
    Destroy();
    if (callback) callback(message);
}

void DataManager::UpdatePlayerStatistic(const std::string& key, int value) {
    BackendClient::Instance().UpdatePlayerStatistics(
        {{key, value}}, [] { Log::Info("User statistics updated"); },
        [](const BackendError& e) { Log::Error(e.GenerateErrorReport()); });
}

void DataManager::UpdateUserData(const std::string& key, const std::string& value) {
    BackendClient::Instance().UpdateUserData(
        {{key, value}}, [] { Log::Info("Successfully updated user data"); },
        [](const BackendError& e) {
            Log::Info("Got error setting user data");
            Log::Info(e.GenerateErrorReport());
        });
}

void DataManager::SubtractUserLife() {
    userData.lives = userData.lives - 1;
    UpdatePlayerStatistic(GameStatisticNames::TOTAL_RUNS, 1);
    UpdateUserData(UserDataKeys::LIVES, std::to_string(userData.lives));
}

void DataManager::ResetLives() {
    userData.lives = NUM_LIVES;
    UpdateUserData(UserDataKeys::LIVES, std::to_string(NUM_LIVES));
}

void DataManager::SetRecord(float distance) {
    userData.maxDistance = distance;
    UpdatePlayerStatistic(GameStatisticNames::MAX_DISTANCE, Truncate(distance));
}

void DataManager::UpdateTotalDistance(float distance) {
    UpdatePlayerStatistic(GameStatisticNames::TOTAL_DISTANCE, Truncate(distance));
}

bool DataManager::ParseLives(const std::string& text, int32_t& out) {
    if (text.empty()) return false;
    const char* begin = text.data();
    const char* end = text.data() + text.size();
    if (*begin == '+') return false;
    int32_t value = 0;
    auto [ptr, ec] = std::from_chars(begin, end, value);
    if (ec != std::errc() || ptr != end) return false;
    out = value;
    return true;
}

}  // namespace GameData
