#include "server/Server.h"

#include <sys/socket.h>

#include <algorithm>
#include <atomic>
#include <mutex>
#include <thread>

#include <httplib.h>
#include <spdlog/spdlog.h>

#include "server/Api.h"
#include "server/Store.h"

namespace server {
namespace {

constexpr int kListenBacklog = 1024;

int DefaultThreads() {
    // Requests mostly wait on the database and keep-alive connections hold a thread, so a few
    // more threads than cores.
    const int cores = static_cast<int>(std::max(1u, std::thread::hardware_concurrency()));
    return std::max(8, cores * 2);
}

bool Fail(std::string* error, const std::string& message) {
    if (error) *error = message;
    return false;
}

}  // namespace

struct Server::Impl {
    explicit Impl(ServerConfig c) : config(std::move(c)), platform(config.platform) {}

    ServerConfig config;
    PlatformAuth platform;
    std::unique_ptr<Store> store;
    std::unique_ptr<Api> api;
    std::unique_ptr<httplib::Server> http;
    std::thread listener;
    int port = 0;
    std::mutex stopping;
};

Server::Server(ServerConfig config) : impl_(std::make_unique<Impl>(std::move(config))) {}

Server::~Server() {
    Stop();
}

bool Server::Start(std::string* error) {
    Impl& s = *impl_;
    if (s.http) return Fail(error, "the server is already started");
    if (!s.config.clock) s.config.clock = SystemClock();
    std::string problem;
    if (!s.platform.Validate(problem)) return Fail(error, problem);
    if (s.config.tlsCertFile.empty() != s.config.tlsKeyFile.empty()) {
        return Fail(error, "HTTPS needs both a certificate and a key");
    }
    const int threads = s.config.threads > 0 ? s.config.threads : DefaultThreads();

    try {
        s.store = OpenStore(s.config.databaseUrl, threads);
        s.store->Migrate();
    } catch (const std::exception& e) {
        s.store.reset();
        return Fail(error, e.what());
    }

    std::unique_ptr<httplib::Server> http;
    if (!s.config.tlsCertFile.empty()) {
        auto tls = std::make_unique<httplib::SSLServer>(s.config.tlsCertFile.c_str(),
                                                        s.config.tlsKeyFile.c_str());
        if (!tls->is_valid()) {
            s.store.reset();
            return Fail(error, "cannot load the TLS certificate " + s.config.tlsCertFile +
                                   " and key " + s.config.tlsKeyFile);
        }
        http = std::move(tls);
    } else {
        http = std::make_unique<httplib::Server>();
    }
    http->new_task_queue = [threads] { return new httplib::ThreadPool(threads); };
    http->set_payload_max_length(s.config.game.limits.maxBodyBytes);
    // Keep-alive connections hold a thread each; a short idle limit keeps threads free for new
    // clients and /health.
    http->set_keep_alive_timeout(2);
    http->set_keep_alive_max_count(1000);
    // Replies go out as headers then body; without this Nagle holds the body for the client's
    // delayed ACK, some 40 ms per request.
    http->set_tcp_nodelay(true);
    http->set_read_timeout(10);
    http->set_write_timeout(10);
    http->set_logger([](const httplib::Request& req, const httplib::Response& res) {
        // Method and path only: tickets travel in a header and never reach the log.
        spdlog::debug("{} {} {}", req.method, req.path, res.status);
    });

    s.api = std::make_unique<Api>(*s.store, s.config.game, s.config.titleId, s.config.customLogin,
                                  s.platform, s.config.clock);
    s.api->Register(*http);

    // httplib listens with a backlog of 5, which drops connections when many clients arrive
    // together; keep the socket to widen it once bound.
    auto listening = std::make_shared<std::atomic<int>>(-1);
    http->set_socket_options([listening](socket_t sock) {
        httplib::default_socket_options(sock);
        listening->store(sock);
    });
    if (s.config.port == 0) {
        s.port = http->bind_to_any_port(s.config.host);
    } else if (http->bind_to_port(s.config.host, s.config.port)) {
        s.port = s.config.port;
    } else {
        s.port = -1;
    }
    if (s.port <= 0) {
        s.api.reset();
        s.store.reset();
        return Fail(error,
                    "cannot listen on " + s.config.host + ":" + std::to_string(s.config.port));
    }
    ::listen(listening->load(), kListenBacklog);
    s.http = std::move(http);
    s.listener = std::thread([http = s.http.get()] { http->listen_after_bind(); });
    // stop() is a no-op until the listener runs; wait for it so an early Stop() is not lost.
    while (!s.http->is_running())
        std::this_thread::yield();
    return true;
}

int Server::Port() const {
    return impl_->port;
}

void Server::Stop() {
    Impl& s = *impl_;
    std::lock_guard lock(s.stopping);
    if (!s.http) return;
    // stop() closes the listening socket; listen_after_bind() then drains the thread pool,
    // so the join below returns once every request in flight has its reply.
    s.http->stop();
    if (s.listener.joinable()) s.listener.join();
    s.http.reset();
    s.api.reset();
    s.store.reset();
}

bool MigrateDatabase(const std::string& databaseUrl, std::string* error) {
    try {
        OpenStore(databaseUrl, 1)->Migrate();
        return true;
    } catch (const std::exception& e) {
        return Fail(error, e.what());
    }
}

}  // namespace server
