/*
 * Assembles the server from its configuration, runs it and takes it down again. Start checks the
 * settings, opens and migrates the store, builds the API on the store and the HTTP front on the
 * API, then starts a thread that sweeps expired rows. Stop undoes this from the front backwards,
 * so that nothing is destroyed while a layer above still uses it. A set front is what marks the
 * server as started.
 */
#include "server/Server.h"

#include <algorithm>
#include <condition_variable>
#include <mutex>
#include <optional>
#include <thread>

#include <sched.h>

#include <spdlog/spdlog.h>

#include "server/Api.h"
#include "server/CpuGate.h"
#include "server/CustomIdKey.h"
#include "server/HttpFront.h"
#include "server/LogText.h"
#include "server/Store.h"

namespace server {
namespace {

int DefaultThreads() {
    // Requests mostly wait on the database, so a few more workers than cores.
    return std::max(8, UsableCores() * 2);
}

// One core gives 1 thread, six give 3, and eight or more give 4.
int DefaultIoThreads() {
    // The I/O threads only parse and copy; a few serve thousands of connections.
    return std::clamp(UsableCores() / 2, 1, 4);
}

bool Fail(std::string* error, const std::string& message) {
    if (error) *error = message;
    return false;
}

bool IsLoopback(const std::string& host) {
    return host == "localhost" || host.starts_with("127.") || host == "::1";
}

}  // namespace

struct Server::Impl {
    // platform is built from the member config, not from the moved-from parameter, so config must
    // stay declared before it.
    explicit Impl(ServerConfig c) : config(std::move(c)), platform(config.platform) {}

    void Sweep();
    void SweepPeriodically();

    ServerConfig config;
    PlatformAuth platform;
    std::unique_ptr<Store> store;
    std::unique_ptr<Api> api;
    std::unique_ptr<HttpFront> front;
    int port = 0;
    // Held by Stop and by Server::Sweep, so that a sweep on request cannot lose the store halfway.
    std::mutex stopping;

    std::thread sweeper;
    // Guards sweepStop alone; it is not held while a sweep runs.
    std::mutex sweepMutex;
    std::condition_variable sweepWake;
    bool sweepStop = false;
};

// Sessions are measured against now, idempotency keys against now less their retention. Errors end
// here in the log: one that escaped the sweeper thread would terminate the process, and the next
// round tries again anyway.
void Server::Impl::Sweep() {
    try {
        const auto now = config.clock();
        const std::size_t removed =
            store->Sweep(ToMicros(now), ToMicros(now - kIdempotencyKeyRetention));
        if (removed > 0) spdlog::debug("swept {} expired sessions and idempotency keys", removed);
    } catch (const std::exception& e) {
        spdlog::warn("the sweep of expired sessions failed: {}", EscapeForLog(e.what()));
    }
}

// The first sweep runs at once, before any waiting. The lock is released around it so that Stop
// can set the flag without waiting for the database. The wait checks the flag under the lock, so a
// stop requested during the sweep is noticed right away.
void Server::Impl::SweepPeriodically() {
    std::unique_lock lock(sweepMutex);
    while (!sweepStop) {
        lock.unlock();
        Sweep();
        lock.lock();
        sweepWake.wait_for(lock, config.sweepInterval, [&] { return sweepStop; });
    }
}

Server::Server(ServerConfig config) : impl_(std::make_unique<Impl>(std::move(config))) {}

Server::~Server() {
    Stop();
}

bool Server::Start(std::string* error) {
    Impl& s = *impl_;
    if (s.front) return Fail(error, "the server is already started");
    if (!s.config.clock) s.config.clock = SystemClock();
    std::string problem;
    if (!s.platform.Validate(problem)) return Fail(error, problem);
    if (s.config.tlsCertFile.empty() != s.config.tlsKeyFile.empty()) {
        return Fail(error, "HTTPS needs both a certificate and a key");
    }
    // One number sizes both the store and the HTTP workers.
    const int threads = s.config.threads > 0 ? s.config.threads : DefaultThreads();

    std::optional<CustomIdHasher> hasher;
    try {
        s.store = OpenStore(s.config.databaseUrl, threads, s.config.storeCpuSlots);
        // The schema has to be in place before the custom-id hashing is prepared, which works on
        // this same store.
        s.store->Migrate();
        hasher = PrepareCustomIdHashing(*s.store, s.config.databaseUrl, s.config.customIdKey,
                                        s.config.customLogin);
    } catch (const std::exception& e) {
        s.store.reset();
        return Fail(error, e.what());
    }

    ApiSettings settings;
    settings.titleId = s.config.titleId;
    settings.customLogin = s.config.customLogin;
    settings.maxSessionsPerPlayer = s.config.maxSessionsPerPlayer;
    settings.loginsPerMinutePerAddress = s.config.loginsPerMinutePerAddress;
    s.api = std::make_unique<Api>(*s.store, s.config.game, settings, s.platform, s.config.clock,
                                  std::move(hasher));

    HttpFrontConfig http;
    http.host = s.config.host;
    http.port = s.config.port;
    http.ioThreads = s.config.ioThreads > 0 ? s.config.ioThreads : DefaultIoThreads();
    http.workerThreads = threads;
    http.tlsCertFile = s.config.tlsCertFile;
    http.tlsKeyFile = s.config.tlsKeyFile;
    http.maxConnections = s.config.maxConnections;
    http.maxConnectionsPerAddress = s.config.maxConnectionsPerAddress;
    http.maxBodyBytes = s.config.game.limits.maxBodyBytes;
    http.requestTimeout = s.config.requestTimeout;
    http.idleTimeout = s.config.idleTimeout;
    http.stopGrace = s.config.stopGrace;
    auto front = std::make_unique<HttpFront>(http, *s.api);
    // The front moves into the Impl only once it runs. After a failure the API goes before the
    // store it was built on, and Start may be called again.
    if (!front->Start(error)) {
        s.api.reset();
        s.store.reset();
        return false;
    }
    s.front = std::move(front);
    s.port = s.front->Port();

    if (s.config.customLogin && !IsLoopback(s.config.host)) {
        spdlog::warn(
            "custom-identifier logins are on while listening on {}, beyond this machine: anyone "
            "who can reach it can claim any custom identifier (turn them off with "
            "--custom-login off)",
            EscapeForLog(s.config.host));
    }
    // Cleared for a start that follows a Stop, which leaves it set.
    s.sweepStop = false;
    s.sweeper = std::thread([&s] { s.SweepPeriodically(); });
    return true;
}

int Server::Port() const {
    return impl_->port;
}

// Does nothing if the server never started or has already stopped. The sweeper is joined while
// stopping is held, so its thread must keep to Impl::Sweep; calling Server::Sweep from there would
// deadlock.
void Server::Stop() {
    Impl& s = *impl_;
    std::lock_guard lock(s.stopping);
    if (!s.front) return;
    s.front->Stop();
    {
        // Without this lock the flag and the wake-up could both fall between the sweeper's check
        // and its wait, and the join would last up to a whole sweep interval.
        std::lock_guard wake(s.sweepMutex);
        s.sweepStop = true;
    }
    s.sweepWake.notify_all();
    if (s.sweeper.joinable()) s.sweeper.join();
    s.front.reset();
    s.api.reset();
    s.store.reset();
}

// Sweeps on the caller's thread, possibly alongside the periodic sweep, and does nothing while no
// store is open.
void Server::Sweep() {
    Impl& s = *impl_;
    std::lock_guard lock(s.stopping);
    if (s.store) s.Sweep();
}

bool MigrateDatabase(const std::string& databaseUrl, std::string* error) {
    try {
        // The store is a temporary, closed again at the end of this statement.
        OpenStore(databaseUrl, 1)->Migrate();
        return true;
    } catch (const std::exception& e) {
        return Fail(error, e.what());
    }
}

}  // namespace server
