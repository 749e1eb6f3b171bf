#pragma once
// What the game sends to and reads from its backend (the HTTP API of the backend server).

#include <cstdint>
#include <map>
#include <optional>
#include <string>
#include <vector>

namespace platform {

/// A failed request: the API's error, or one made up here when no API answer came back.
struct BackendError {
    /// HTTP status, 0 when no answer came back.
    int httpStatus = 0;
    /// The API's code ("InvalidSessionTicket"), or "ConnectionFailed", "Timeout", "HttpError",
    /// "BadReply" for failures below the API.
    std::string code;
    std::string message;
    /// One readable line for the log: code, status and message.
    std::string GenerateErrorReport() const;
};

struct LoginResult {
    std::string playerId;
    bool newlyCreated = false;
};

struct StatisticValue {
    std::string name;
    int32_t value = 0;
};

struct UserDataRecord {
    std::string value;
    std::string lastUpdated;  ///< ISO 8601, UTC
};

struct LinkedAccount {
    std::string platform;
    std::optional<std::string> userName;
};

struct LeaderboardEntry {
    int position = 0;  ///< 0-based
    std::string playerId;
    int32_t value = 0;
    std::vector<LinkedAccount> linkedAccounts;
};

}  // namespace platform
