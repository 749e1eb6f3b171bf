#pragma once

#include <chrono>
#include <cstddef>
#include <memory>
#include <string>

#include "server/Clock.h"
#include "server/GameConfig.h"
#include "server/PlatformAuth.h"
#include "server/TitleId.h"

namespace server {

/// Everything a server instance is started with. The defaults are the hosted server's; the game
/// starts its embedded one with port 0 and a SQLite file in its data folder.
struct ServerConfig {
    std::string host = "127.0.0.1";
    int port = 8420;  ///< 0 lets the system pick; Server::Port() tells which
    std::string databaseUrl = "sqlite:./brambury-backend.sqlite3";
    std::string titleId = kDefaultTitleId;
    GameConfig game;
    bool customLogin = true;  ///< off for a server facing the internet: anyone can claim an id
    /// Workers that run requests against the store, and as many store connections; 0 = a
    /// default from the number of cores.
    int threads = 0;
    int ioThreads = 0;  ///< threads holding the connections; 0 = from the cores (1 to 4)
    /// Store calls running on the CPU at once, the others queued in turn; 0 = the cores.
    int storeCpuSlots = 0;
    std::string tlsCertFile;  ///< with tlsKeyFile: serve HTTPS
    std::string tlsKeyFile;
    PlatformAuthConfig platform;
    Clock clock = SystemClock();

    std::size_t maxConnections = 2048;           ///< open connections; past it new ones get 503
    std::size_t maxConnectionsPerAddress = 256;  ///< the same for one client address
    std::chrono::milliseconds requestTimeout{10000};  ///< to send a whole request
    std::chrono::milliseconds idleTimeout{5000};      ///< a keep-alive connection between requests
    std::chrono::milliseconds stopGrace{5000};        ///< for the requests in flight at a stop
    int maxSessionsPerPlayer = 0;  ///< live sessions per player, oldest closed first; 0: no cap
    int loginsPerMinutePerAddress = 0;  ///< past it: 429 with Retry-After; 0: no limit
    /// The key custom identifiers are hashed with (32 characters or more); empty: the file
    /// `PATH.key` beside a SQLite database, made when needed. PostgreSQL needs it for custom
    /// logins.
    std::string customIdKey;
    std::chrono::milliseconds sweepInterval{std::chrono::minutes(10)};  ///< of expired sessions
};

/// The backend: the HTTP API over a store, serving on its own threads once started.
class Server {
public:
    explicit Server(ServerConfig config);
    ~Server();  ///< stops, as Stop() does
    Server(const Server&) = delete;
    Server& operator=(const Server&) = delete;

    /// Opens and migrates the store, binds the address and starts serving. On failure returns
    /// false with the reason in `error` and serves nothing.
    bool Start(std::string* error = nullptr);

    /// The bound port; valid after a successful Start().
    int Port() const;

    /// Stops accepting, lets requests in flight finish (within the grace period), and returns
    /// when all threads are done. Safe to call more than once and from any thread but the
    /// server's own.
    void Stop();

    /// Removes expired sessions and idempotency keys older than their retention now; a started
    /// server also does it every `sweepInterval`.
    void Sweep();

private:
    struct Impl;
    std::unique_ptr<Impl> impl_;
};

/// Idempotency keys are kept at least this long.
inline constexpr std::chrono::hours kIdempotencyKeyRetention{7 * 24};

/// Applies the schema migrations to the database a URL names, without serving.
bool MigrateDatabase(const std::string& databaseUrl, std::string* error = nullptr);

}  // namespace server
