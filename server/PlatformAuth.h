#pragma once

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
};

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
    /// it, PlatformUnavailable when the platform cannot be reached or answers nonsense.
    PlatformAccount Exchange(const std::string& code) const;

private:
    PlatformAuthConfig config_;
    std::string origin_;  ///< https://host:port
    std::string path_;
};

}  // namespace server
