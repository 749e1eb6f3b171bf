#pragma once

#include <optional>
#include <string>
#include <string_view>

namespace server {

class Store;

/// The keyed hash custom identifiers are stored under. They work as passwords, so a copy of the
/// database must not give them away: the store keeps only HMAC-SHA256(key, id).
class CustomIdHasher {
public:
    explicit CustomIdHasher(std::string key) : key_(std::move(key)) {}

    /// What the store keeps for a custom identifier.
    std::string Hash(std::string_view customId) const;

    /// Tells keys apart without giving one away; the store records it to refuse a wrong key.
    std::string KeyCheck() const;

private:
    std::string key_;
};

/// Keys shorter than this are refused.
inline constexpr std::size_t kMinCustomIdKeyChars = 32;

/// Finds the key of a store's custom identifiers and has the store keep them hashed with it.
/// The key is `givenKey` (from the environment) when set, else the file `PATH.key` beside a
/// SQLite database, created (mode 0600) for a store not hashed yet. A store from before hashing
/// is migrated. Nothing when there is no key to be had and custom logins are off. Throws
/// std::runtime_error with a readable reason: a hashed store whose key is missing or different,
/// or custom logins on a PostgreSQL store without a key.
std::optional<CustomIdHasher> PrepareCustomIdHashing(Store& store, const std::string& databaseUrl,
                                                     const std::string& givenKey, bool customLogin);

}  // namespace server
