#pragma once

#include <chrono>
#include <cstddef>
#include <memory>
#include <string>

namespace server {

class Api;

/// Where the front listens and what it allows each connection.
struct HttpFrontConfig {
    std::string host = "127.0.0.1";
    int port = 0;       ///< 0 lets the system pick
    int ioThreads = 1;  ///< accept, and answer the connections past the caps
    /// Lanes: each a thread that serves its share of the connections, store calls included;
    /// one per store connection.
    int workerThreads = 8;
    std::string tlsCertFile;  ///< with tlsKeyFile: serve HTTPS
    std::string tlsKeyFile;
    std::size_t maxConnections = 2048;           ///< past it, new connections get a 503
    std::size_t maxConnectionsPerAddress = 256;  ///< the same for one client address
    std::size_t maxHeaderBytes = 16 * 1024;      ///< request line and headers (past it: 431)
    std::size_t maxHeaderFields = 64;
    std::size_t maxBodyBytes = 64 * 1024;             ///< past it: 413, before the body is read
    std::chrono::milliseconds requestTimeout{10000};  ///< a whole request, from its first byte
    std::chrono::milliseconds idleTimeout{5000};      ///< a keep-alive connection between requests
    std::chrono::milliseconds stopGrace{5000};        ///< for the requests in flight at a stop
};

/// The HTTP/1.1 front of the API, on Boost.Beast over Asio with coroutines. Each admitted
/// connection belongs to one lane, a thread that reads its requests, answers them (waiting on
/// the store) and writes the replies, so a request never moves between threads; reads and
/// writes wait without holding the thread, so slow clients hold no lane. A few threads of their
/// own accept and answer the connections past the caps at once. It refuses what it cannot bound
/// before reading it: request bodies without a Content-Length (411, chunked ones included) or past
/// the limit (413), content codings (415), ambiguous framing (Content-Length with
/// Transfer-Encoding, a body on a GET: 400). `Range` is ignored. Each whole request has a deadline,
/// and so has an idle keep-alive connection.
class HttpFront {
public:
    HttpFront(HttpFrontConfig config, const Api& api);
    ~HttpFront();  ///< stops, as Stop() does
    HttpFront(const HttpFront&) = delete;
    HttpFront& operator=(const HttpFront&) = delete;

    /// Loads the TLS certificate, binds (failing when the port is taken) and starts serving.
    bool Start(std::string* error);

    /// The bound port; valid after a successful Start().
    int Port() const;

    /// Stops accepting and closes idle connections at once; requests in flight get their reply
    /// (with `Connection: close`) if they complete within the grace period, and are cut after
    /// it. Returns when every thread is done. Safe to call more than once.
    void Stop();

private:
    struct Impl;
    std::unique_ptr<Impl> impl_;
};

}  // namespace server
