/*
 * Settles which key a database's custom identifiers are hashed with, and computes the hashes.
 * PrepareCustomIdHashing takes the given key or the key file's and compares its KeyCheck with the
 * one the store recorded. Only a store without a record may get a new key, and a key file is saved
 * before HashCustomIds uses it. The CustomIdHasher returned holds the key for later Hash calls.
 */
#include "server/CustomIdKey.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <stdexcept>

#include <openssl/evp.h>
#include <openssl/hmac.h>
#include <spdlog/spdlog.h>

#include "server/Secrets.h"
#include "server/Store.h"

namespace server {
namespace {

constexpr const char* kKeyVariable = "BRAMBURY_CUSTOM_ID_KEY";
constexpr std::string_view kHashPrefix = "hmac-sha256:";

// Two lower-case digits a byte, high half first: 0xA3 becomes "a3", so 32 bytes give 64
// characters.
std::string Hex(const unsigned char* bytes, std::size_t size) {
    static constexpr char kDigits[] = "0123456789abcdef";
    std::string out;
    for (std::size_t i = 0; i < size; ++i) {
        out += kDigits[bytes[i] >> 4];
        out += kDigits[bytes[i] & 0x0F];
    }
    return out;
}

std::string HmacSha256(std::string_view key, std::string_view data) {
    unsigned char digest[EVP_MAX_MD_SIZE];
    unsigned int size = 0;
    // The key's characters are used as they stand: a generated key goes in as its 64 hex digits,
    // not as the 32 bytes behind them.
    if (!HMAC(EVP_sha256(), key.data(), static_cast<int>(key.size()),
              reinterpret_cast<const unsigned char*>(data.data()), data.size(), digest, &size)) {
        throw std::runtime_error("HMAC-SHA256 failed");
    }
    return Hex(digest, size);
}

std::string Trimmed(std::string text) {
    while (!text.empty() && std::isspace(static_cast<unsigned char>(text.back())))
        text.pop_back();
    std::size_t start = 0;
    while (start < text.size() && std::isspace(static_cast<unsigned char>(text[start])))
        ++start;
    return text.substr(start);
}

void RequireLength(const std::string& key, const std::string& where) {
    if (key.size() < kMinCustomIdKeyChars) {
        throw std::runtime_error("the custom-id key in " + where + " is shorter than " +
                                 std::to_string(kMinCustomIdKeyChars) + " characters");
    }
}

std::optional<std::string> ReadKeyFile(const std::string& path) {
    std::error_code ignored;
    if (!std::filesystem::exists(path, ignored)) return std::nullopt;
    std::ifstream in(path);
    // A file that exists but cannot be opened must not count as missing, or the caller would go on
    // as if there were no key.
    if (!in) throw std::runtime_error("cannot read the custom-id key file " + path);
    std::ostringstream text;
    text << in.rdbuf();
    std::string key = Trimmed(text.str());
    RequireLength(key, path);
    return key;
}

// Written and synced, the folder too, before any identifier is hashed with it: a database
// hashed with a key that a crash lost would lock every custom player out.
std::string CreateKeyFile(const std::string& path) {
    unsigned char bytes[32];
    OsRandomBytes(bytes, sizeof bytes);
    const std::string key = Hex(bytes, sizeof bytes);
    // O_EXCL lets one of several instances starting together create the file; the others get
    // EEXIST and use its key. Mode 0600 keeps it to the owner.
    const int fd = ::open(path.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC, 0600);
    if (fd < 0) {
        if (errno == EEXIST) return *ReadKeyFile(path);  // another instance was first
        throw std::runtime_error("cannot create the custom-id key file " + path + ": " +
                                 std::strerror(errno));
    }
    const std::string line = key + "\n";
    const bool written =
        ::write(fd, line.data(), line.size()) == static_cast<ssize_t>(line.size()) &&
        ::fsync(fd) == 0;
    ::close(fd);
    // A partial file left behind would be read as the key at the next start.
    if (!written) {
        ::unlink(path.c_str());
        throw std::runtime_error("cannot write the custom-id key file " + path);
    }
    // The fsync of a file does not cover its directory entry. For "data/game.db.key" the folder is
    // "data"; a bare "game.db.key" has no parent, so "." is synced.
    const std::string folder = std::filesystem::path(path).parent_path().string();
    const int dir = ::open(folder.empty() ? "." : folder.c_str(), O_RDONLY | O_DIRECTORY);
    if (dir >= 0) {
        ::fsync(dir);
        ::close(dir);
    }
    spdlog::info("created the custom-id key file {}", path);
    return key;
}

}  // namespace

std::string CustomIdHasher::Hash(std::string_view customId) const {
    return std::string(kHashPrefix) + HmacSha256(key_, customId);
}

std::string CustomIdHasher::KeyCheck() const {
    // Later starts compare the recorded check with this value, so changing the text would make the
    // right key look wrong.
    return HmacSha256(key_, "brambury custom-id key check");
}

std::optional<CustomIdHasher> PrepareCustomIdHashing(Store& store, const std::string& databaseUrl,
                                                     const std::string& givenKey,
                                                     bool customLogin) {
    // For "sqlite:game.db" the path is "game.db" and the key file "game.db.key". An in-memory
    // database, or one that is not SQLite, leaves keyFile empty.
    constexpr std::string_view kSqlite = "sqlite:";
    const bool sqlite = databaseUrl.starts_with(kSqlite);
    const std::string path = sqlite ? databaseUrl.substr(kSqlite.size()) : "";
    const bool inMemory = path == ":memory:";
    const std::string keyFile = sqlite && !inMemory ? path + ".key" : "";

    std::optional<std::string> key;
    if (!givenKey.empty()) {
        RequireLength(givenKey, kKeyVariable);
        key = givenKey;
    } else if (!keyFile.empty()) {
        key = ReadKeyFile(keyFile);
    }

    const auto check = store.CustomIdKeyCheck();
    if (check) {
        // A new key could not match the hashes already stored, so none is created here.
        if (!key) {
            throw std::runtime_error(
                "the database keeps custom identifiers hashed with a key that is missing: " +
                (keyFile.empty() ? std::string() : "restore " + keyFile + " or ") + "set " +
                kKeyVariable);
        }
        if (CustomIdHasher(*key).KeyCheck() != *check) {
            throw std::runtime_error(
                "the custom-id key is not the one the database's custom identifiers are "
                "hashed with");
        }
        return CustomIdHasher(*key);
    }

    // The store has recorded no check yet. A key file left by a start that ended before the
    // hashing was read above and is used again.
    if (!key) {
        if (!keyFile.empty()) {
            key = CreateKeyFile(keyFile);
        } else if (inMemory) {
            unsigned char bytes[32];
            OsRandomBytes(bytes, sizeof bytes);
            key = Hex(bytes, sizeof bytes);
        } else if (customLogin) {
            throw std::runtime_error(std::string("custom logins on this database need a key to "
                                                 "hash custom identifiers with: set ") +
                                     kKeyVariable + " (" + std::to_string(kMinCustomIdKeyChars) +
                                     " characters or more)");
        } else {
            return std::nullopt;
        }
    }
    CustomIdHasher hasher(*key);
    // The store answers with the check it holds afterwards; a value other than ours means another
    // instance got there first.
    if (store.HashCustomIds(hasher.KeyCheck(), [&](const std::string& id) {
            return hasher.Hash(id);
        }) != hasher.KeyCheck()) {
        throw std::runtime_error(
            "another instance hashed the database's custom identifiers with a different key");
    }
    return hasher;
}

}  // namespace server
