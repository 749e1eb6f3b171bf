#pragma once

#include <chrono>
#include <cstddef>
#include <optional>
#include <string>

namespace server {

/// Where and as whom the server exchanges a platform's server auth codes.
struct PlatformAuthConfig {
    std::string tokenUrl;  ///< https://…; empty turns platform logins off
    std::string clientId;
    std::string clientSecret;       ///< from the environment only; never logged
    std::string caFile;             ///< extra trusted certificates (PEM); empty = the system's
    std::string platform = "play";  ///< the name linked accounts carry
    std::string issuer;             ///< the `iss` its ID tokens carry; required with a token URL
};

/// The token endpoint's reply is read up to this size; a longer one is refused.
inline constexpr std::size_t kMaxTokenReplyBytes = 64 * 1024;

/// A `sub` longer than this, or with control characters, is refused.
inline constexpr std::size_t kMaxAccountIdChars = 255;

/// Names the platform reports are cut to this many characters.
inline constexpr std::size_t kMaxUserNameChars = 64;

/// The account a platform vouched for.
struct PlatformAccount {
    std::string accountId;  ///< the platform's stable id (`sub`)
    std::optional<std::string> userName;
};

/// Exchanges a server auth code at the platform's token endpoint: the OAuth 2.0
/// authorization-code grant over verified TLS, reading the ID token it returns.
class PlatformAuth {
public:
    explicit PlatformAuth(PlatformAuthConfig config);

    bool Configured() const { return !config_.tokenUrl.empty(); }
    const std::string& Platform() const { return config_.platform; }

    /// Checks the settings; says what is wrong in `error`.
    bool Validate(std::string& error) const;

    /// The account behind `code`. Throws ApiError InvalidAuthCode when the platform refuses
    /// it or its ID token is not for us (audience, issuer, expiry at `now`, account id),
    /// PlatformUnavailable when the platform cannot be reached or answers nonsense.
    PlatformAccount Exchange(const std::string& code,
                             std::chrono::system_clock::time_point now) const;

private:
    PlatformAuthConfig config_;
    std::string origin_;  ///< https://host:port
    std::string path_;
};

}  // namespace server
