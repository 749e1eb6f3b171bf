#pragma once

#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "server/Clock.h"
#include "server/CustomIdKey.h"
#include "server/GameConfig.h"
#include "server/LeaderboardCache.h"
#include "server/PlatformAuth.h"
#include "server/RateLimiter.h"
#include "server/Store.h"

namespace server {

/// One request as the API sees it, whatever carried it.
struct ApiRequest {
    std::string method;  ///< "GET", "POST", …
    std::string target;  ///< path and query as sent: "/v1/titles/BRAMBURY/players/me/data?keys=a"
    std::vector<std::pair<std::string, std::string>> headers;  ///< names as sent
    std::string body;
    std::string peer;  ///< the client's address, for the per-address limits

    /// The values of a header, whatever the case of its name.
    std::vector<std::string_view> Header(std::string_view name) const;
};

/// The API's answer: a status and a JSON body, with any headers beyond the content type.
struct ApiResponse {
    int status = 200;
    std::string body;
    std::vector<std::pair<std::string, std::string>> headers;
};

/// `{"error":{"code":…,"message":…,"httpStatus":…}}`, the body of every refusal.
ApiResponse ErrorResponse(int status, const std::string& code, const std::string& message);

/// How the API behaves beyond the title's statistics and limits.
struct ApiSettings {
    std::string titleId;
    bool customLogin = true;
    int maxSessionsPerPlayer = 0;       ///< 0: no cap
    int loginsPerMinutePerAddress = 0;  ///< 0: no limit
};

/// The API: routes, validation of every request, and the replies. It keeps nothing about
/// players between requests; all of that is in the store. Safe to call from many threads.
class Api {
public:
    /// `hasher` hashes custom identifiers before the store sees them; without one custom
    /// logins are refused.
    Api(Store& store, const GameConfig& game, ApiSettings settings, const PlatformAuth& platform,
        Clock clock, std::optional<CustomIdHasher> hasher);

    /// Answers one request; never throws.
    ApiResponse Handle(const ApiRequest& request) const;

private:
    Store& store_;
    const GameConfig& game_;
    ApiSettings settings_;
    const PlatformAuth& platform_;
    Clock clock_;
    std::optional<CustomIdHasher> hasher_;
    std::unique_ptr<RateLimiter> logins_;
    std::unique_ptr<LeaderboardCache> boards_;
};

}  // namespace server
