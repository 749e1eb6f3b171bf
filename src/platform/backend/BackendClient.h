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
// - The signed-in state lasts the whole process, across scene reloads. An InvalidSessionTicket
//   answer signs in again with the same custom identifier and sends the request once more;
//   when that cannot be done (a platform login's code is good once) it clears the state, so the
//   next login signs in afresh.
//
// Writes of a signed-in player are never lost (platform/backend/Outbox.h):
// - Each is kept in the outbox before it is sent, with its own Idempotency-Key, and leaves it
//   only when the backend confirmed it (2xx) or refused it for good (a 4xx other than 401, 408
//   and 429: logged once at error level and dropped).
// - Its owner hears once, as before: success, or the error of its first try. A write that could
//   not go is sent again, with its key, after growing waits of the engine's unscaled clock (1 s,
//   doubling, at most 30 s; at once when a request has just succeeded) while the game plays on.
//   A line in the log says how many queued writes were then delivered late.
// - Each player's writes go in the order they were made; a read of a player first sends that
//   player's waiting writes, and its reply shows those it could not send yet, so data loaded
//   always includes everything the player did. A write goes only with its own player's ticket:
//   another player's wait until that player signs in again.
// - A player's first write is the only one that may be on its way; only that one can have
//   reached the backend without the client knowing.

#include <chrono>
#include <functional>
#include <map>
#include <memory>
#include <mutex>
#include <nlohmann/json_fwd.hpp>
#include <optional>
#include <string>
#include <vector>

#include "engine/scene/OwnedCall.h"
#include "platform/backend/BackendTypes.h"
#include "platform/backend/HttpTransport.h"
#include "platform/backend/Outbox.h"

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

    /// Keeps writes in this outbox from now on (the data folder's; without a file, in memory),
    /// in place of the one in use, whose waiting writes are then forgotten here (its file keeps
    /// them). The process starts with one in memory.
    void UseOutbox(Outbox::Options options);
    /// Writes waiting in the outbox, for every player.
    size_t QueuedWrites() const;

    /// Closes the connection (kept alive between requests) until the next Configure(), ending a
    /// request in flight; a server being stopped then has no idle connection to wait for.
    void Disconnect();
    /// Sends the signed-in player's waiting writes once more and gives every request up to
    /// `budget` to finish (before quitting); what is left stays in the outbox.
    bool Flush(std::chrono::milliseconds budget);
    size_t Pending() const;

private:
    enum class RequestKind { Login, Read, Unsigned };
    /// How a login is repeated when its ticket is refused (custom identifiers only).
    struct SignInAgainWith {
        std::string route, body;
    };
    struct Session {
        std::string ticket, playerId, titleId;
    };
    struct Delivery {
        bool ok = false;
        BackendError error;
    };
    enum class Sent { Delivered, Refused, Retry, NoSession };
    using Overlay = std::function<void(nlohmann::json& reply, const Outbox& outbox,
                                       const std::vector<OutboxWrite>& waiting)>;

    BackendClient();
    void Send(HttpRequest request, const engine::Object& owner,
              std::function<void(const std::string& body)> onOk, ErrorCallback onError,
              RequestKind kind, Overlay overlay = {},
              std::optional<SignInAgainWith> signInAgain = std::nullopt);
    std::string Prefix() const;
    void Login(const std::string& route, const std::string& body, const engine::Object& owner,
               Callback<LoginResult> onSuccess, ErrorCallback onError,
               std::optional<SignInAgainWith> signInAgain);
    void Write(OutboxWrite write, const engine::Object& owner, std::function<void()> onSuccess,
               ErrorCallback onError);

    // Service thread.
    Session CurrentSession() const;
    /// Sends the current player's waiting writes in order, up to the write `limit`, stopping at
    /// the first that fails; the outcome is `target`'s (a write of the current player), or
    /// without one whether all went. A write before `target` is sent again only with `mayResend`
    /// and when no send failed since `failuresAtAsk`.
    Delivery DeliverUpTo(const std::shared_ptr<Outbox>& outbox, std::optional<uint64_t> target,
                         uint64_t limit, bool mayResend, uint64_t failuresAtAsk);
    Sent SendWaiting(const OutboxWrite& write, BackendError& error);
    /// With the current ticket; on an InvalidSessionTicket answer, signs in again once and
    /// repeats the request.
    HttpResponse SendAuthorized(HttpRequest request);
    bool SignInAgain(const std::string& playerId);
    std::shared_ptr<HttpTransport> Transport() const;

    // Main thread.
    void OnFrame();
    /// May a write that failed be sent again now (its wait is over)?
    bool RetryDue();
    void SubmitRetry();
    void NoteTimeout();

    mutable std::mutex mutex_;
    std::shared_ptr<HttpTransport> transport_;
    BackendSettings settings_;
    std::string ticket_;
    std::string playerId_;
    std::optional<SignInAgainWith> signInAgain_;
    std::shared_ptr<Outbox> outbox_;
    // Told by the service thread, read by the main thread.
    uint64_t failures_ = 0;
    int failuresInARow_ = 0;
    size_t deliveredLate_ = 0;
    std::vector<std::string> refusals_;
    // Main thread only.
    uint64_t failuresSeen_ = 0;
    double retryAt_ = 0;
    /// Owns the replies of the client's own sends.
    engine::Lifetime lifetime_;
    std::unique_ptr<ServiceQueue> queue_;
};

}  // namespace platform
