#pragma once
// The game's client of its backend (the HTTP API of brambury-backend).
//
// - Requests leave in the order they were made and are answered in that order (one service
//   thread): the last "lives" write holds the latest value, a read sees the write before it.
// - Every reply, success or error, is delivered on the main thread at the start of a frame;
//   headless, in lockstep (platform/services/ServiceQueue.h). Every request names the owner of
//   its reply; a reply whose owner is gone, or that was asked in a scene since unloaded, is
//   dropped (the request still completed).
// - A refused, failed or timed-out request is an error reply, never a hang.
// - The signed-in state lasts the whole process, across scene reloads; an
//   InvalidSessionTicket answer clears it, so the next login signs in afresh.

#include <chrono>
#include <functional>
#include <map>
#include <memory>
#include <mutex>
#include <string>
#include <vector>

#include "engine/scene/Object.h"
#include "platform/backend/BackendTypes.h"
#include "platform/backend/HttpTransport.h"

namespace platform {

class ServiceQueue;

struct BackendSettings {
    /// http://host:port or https://host:port.
    std::string url;
    /// The title at the backend; empty until configured (the desktop sign-in then sets the
    /// game's own).
    std::string titleId;
    bool allowInsecureHttp = false;
    std::chrono::milliseconds connectTimeout{3000};
    std::chrono::milliseconds requestTimeout{10000};
};

class BackendClient {
public:
    using ErrorCallback = std::function<void(const BackendError&)>;
    template <class T>
    using Callback = std::function<void(const T&)>;

    /// The process's client.
    static BackendClient& Instance();
    ~BackendClient();

    /// Points the client at a backend. Refuses an insecure address (CheckBackendUrl).
    bool Configure(const BackendSettings& settings, std::string* error = nullptr);
    /// Tests replace the network.
    void SetTransport(std::unique_ptr<HttpTransport> transport);

    /// The address Configure() was given ("" before).
    std::string baseUrl() const;
    /// The configured title identifier ("" when none).
    std::string titleId() const;
    void setTitleId(std::string id);

    /// True once a login succeeded and no request has been refused for its ticket since.
    bool IsClientLoggedIn() const;
    std::string playerId() const;
    /// Forgets the session (tests, sign-out).
    void ForgetLogin();

    // Each call takes the object its reply belongs to (a component, or a store's Lifetime).
    void LoginWithCustomId(const std::string& customId, bool createAccount,
                           const engine::Object& owner, Callback<LoginResult> onSuccess,
                           ErrorCallback onError);
    void LoginWithServerAuthCode(const std::string& serverAuthCode, bool createAccount,
                                 const engine::Object& owner, Callback<LoginResult> onSuccess,
                                 ErrorCallback onError);
    /// Only statistics the player has come back.
    void GetPlayerStatistics(const std::vector<std::string>& names, const engine::Object& owner,
                             Callback<std::vector<StatisticValue>> onSuccess,
                             ErrorCallback onError);
    void UpdatePlayerStatistics(const std::vector<StatisticValue>& statistics,
                                const engine::Object& owner, std::function<void()> onSuccess,
                                ErrorCallback onError);
    void GetUserData(const std::vector<std::string>& keys, const engine::Object& owner,
                     Callback<std::map<std::string, UserDataRecord>> onSuccess,
                     ErrorCallback onError);
    void UpdateUserData(const std::map<std::string, std::string>& data, const engine::Object& owner,
                        std::function<void()> onSuccess, ErrorCallback onError);
    void GetLeaderboard(const std::string& statisticName, int start, int max,
                        const engine::Object& owner,
                        Callback<std::vector<LeaderboardEntry>> onSuccess, ErrorCallback onError);
    void GetLeaderboardAroundPlayer(const std::string& statisticName, int max,
                                    const engine::Object& owner,
                                    Callback<std::vector<LeaderboardEntry>> onSuccess,
                                    ErrorCallback onError);

    /// Closes the connection (kept alive between requests) until the next Configure(); a
    /// server being stopped then has no idle connection to wait for.
    void Disconnect();
    /// Gives requests still in flight up to `budget` to finish (before quitting).
    bool Flush(std::chrono::milliseconds budget);
    size_t Pending() const;

private:
    BackendClient();
    void Send(HttpRequest request, const engine::Object& owner,
              std::function<void(const std::string& body)> onOk, ErrorCallback onError,
              bool isLogin);
    std::string Prefix() const;
    void Login(const std::string& route, const std::string& body, const engine::Object& owner,
               Callback<LoginResult> onSuccess, ErrorCallback onError);

    mutable std::mutex mutex_;
    std::shared_ptr<HttpTransport> transport_;
    BackendSettings settings_;
    std::string ticket_;
    std::string playerId_;
    std::unique_ptr<ServiceQueue> queue_;
};

}  // namespace platform
