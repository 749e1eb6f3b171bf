#pragma once

#include <string>

namespace Brambury {

/// The game's settings for its online services.
struct OnlineSettings {
    /// The game's title identifier at the backend (the backend's default title).
    static inline std::string titleId = "BRAMBURY";
    /// The custom identifier every desktop build signs in with.
    static inline std::string customId = "TestAccount";
    /// The game's identifier at the advertising service (seven digits).
    static inline std::string adsGameId = "3617581";
};

}  // namespace Brambury
