/*
 * Serves the Api over HTTP/1.x or HTTPS, running each connection it takes as one coroutine.
 * AcceptLoop accepts sockets on `io`; Admit counts them under `mutex` and starts an HttpConnection
 * on a single-threaded lane or, past the caps, one on `io` that answers 503. Serve then reads,
 * checks, handles and answers one request after another. Stop marks the front as stopping, closes
 * the acceptor, asks the connections to finish, aborts those left after the grace period, and
 * joins the threads only when the last connection has called Release.
 */
#include "server/HttpFront.h"

#include <algorithm>
#include <atomic>
#include <condition_variable>
#include <mutex>
#include <optional>
#include <thread>
#include <unordered_map>
#include <vector>

#include <openssl/ssl.h>
#include <spdlog/spdlog.h>
#include <boost/asio.hpp>
#include <boost/asio/ssl.hpp>
#include <boost/beast/core.hpp>
#include <boost/beast/http.hpp>
#include <boost/beast/ssl.hpp>

#include "server/Api.h"
#include "server/LogText.h"

namespace server {
namespace {

namespace asio = boost::asio;
namespace beast = boost::beast;
namespace http = beast::http;
namespace ssl = asio::ssl;
using tcp = asio::ip::tcp;
using namespace std::chrono_literals;

constexpr int kListenBacklog = 1024;
constexpr std::size_t kReadChunk = 4096;
// Connections refused with a 503 at once; past these, further ones are closed unanswered.
constexpr std::size_t kMaxRefusing = 64;
// After a refusal, what the client still sends is read and dropped for a moment, so that the
// close does not reset the connection before the client has read the refusal.
constexpr auto kLingerTime = 1s;
constexpr std::size_t kMaxLingerBytes = 1024 * 1024;
constexpr auto kRetryAcceptAfter = 50ms;

// TLS 1.2 suites with forward secrecy (ECDHE) and an AEAD cipher; TLS 1.3 has only such.
constexpr const char* kTls12Ciphers =
    "ECDHE-ECDSA-AES128-GCM-SHA256:ECDHE-RSA-AES128-GCM-SHA256:"
    "ECDHE-ECDSA-AES256-GCM-SHA384:ECDHE-RSA-AES256-GCM-SHA384:"
    "ECDHE-ECDSA-CHACHA20-POLY1305:ECDHE-RSA-CHACHA20-POLY1305";

// Completion into `ec` rather than an exception: a refused or dropped connection is routine.
auto Into(beast::error_code& ec) {
    // The returned token holds a reference, so `ec` must outlive the co_await; the callers keep it
    // in their coroutine frame.
    return asio::redirect_error(asio::use_awaitable, ec);
}

std::string AddressText(const asio::ip::address& address) {
    // An IPv4 client accepted on an IPv6 socket appears as a mapped address. Its plain IPv4 form
    // makes it count under one key in perAddress and read normally in the log.
    if (address.is_v6() && address.to_v6().is_v4_mapped()) {
        return asio::ip::make_address_v4(asio::ip::v4_mapped, address.to_v6()).to_string();
    }
    return address.to_string();
}

bool Fail(std::string* error, const std::string& message) {
    if (error) *error = message;
    return false;
}

// What the parser's errors are answered with; nothing for a client that went away or was slow.
std::optional<ApiResponse> RefusalForParseError(const beast::error_code& ec) {
    // These two are tested first: they belong to the same category as the malformed-request errors
    // and would otherwise get a 400.
    if (ec == http::error::header_limit) {
        return ErrorResponse(431, "InvalidRequest", "the request headers are too large");
    }
    if (ec == http::error::body_limit) {
        return ErrorResponse(413, "PayloadTooLarge", "the request body is too large");
    }
    // The category is borrowed from one HTTP error to recognise them all. The two exceptions mean
    // that the client closed before or inside a request; timeouts and socket errors are of other
    // categories, so none of these gets an answer.
    if (ec.category() == beast::http::make_error_code(http::error::bad_target).category() &&
        ec != http::error::end_of_stream && ec != http::error::partial_message) {
        return ErrorResponse(400, "InvalidRequest", "the request is not well-formed HTTP/1.1");
    }
    return std::nullopt;
}

// The checks on a request's head before its body is read. Framing that two parsers could read
// differently is refused outright, so that no request can hide inside another.
std::optional<ApiResponse> RefusalForHeader(const http::request_parser<http::string_body>& parser,
                                            const HttpFrontConfig& config) {
    const auto& req = parser.get();
    if (req.version() != 10 && req.version() != 11) {
        return ErrorResponse(505, "InvalidRequest", "only HTTP/1.0 and HTTP/1.1 are served");
    }
    // HTTP/1.0 may come without a Host; two are refused in either version.
    const auto hosts = req.count(http::field::host);
    if (hosts > 1 || (req.version() == 11 && hosts == 0)) {
        return ErrorResponse(400, "InvalidRequest", "an HTTP/1.1 request needs one Host header");
    }
    if (static_cast<std::size_t>(std::distance(req.begin(), req.end())) > config.maxHeaderFields) {
        return ErrorResponse(431, "InvalidRequest", "the request has too many headers");
    }
    const auto lengths = req.count(http::field::content_length);
    // A list such as "5, 7" in one field is as ambiguous as two fields.
    if (lengths > 1 ||
        (lengths == 1 && req[http::field::content_length].find(',') != beast::string_view::npos)) {
        return ErrorResponse(400, "InvalidRequest", "the request has more than one length");
    }
    // Refused for every method, so that Content-Length alone decides where a request ends.
    if (req.count(http::field::transfer_encoding) > 0) {
        return ErrorResponse(411, "LengthRequired",
                             "a request body needs a Content-Length (no Transfer-Encoding)");
    }
    if (req.count(http::field::content_encoding) > 0) {
        return ErrorResponse(415, "UnsupportedMediaType",
                             "request bodies are taken without a content coding");
    }
    const auto length = parser.content_length();
    const bool takesBody = req.method() == http::verb::post;
    // A GET with `Content-Length: 0` passes; it has nothing to read.
    if (!takesBody && length && *length > 0) {
        return ErrorResponse(400, "InvalidRequest",
                             "a " + std::string(req.method_string()) + " request carries no body");
    }
    if (takesBody && !length) {
        return ErrorResponse(411, "LengthRequired", "a request body needs a Content-Length");
    }
    // Refused from the declared length, before any of the body is waited for. parser.body_limit
    // sets the same bound in the parser.
    if (length && *length > config.maxBodyBytes) {
        return ErrorResponse(413, "PayloadTooLarge", "the request body is too large");
    }
    // ServeOneRequest relies on this: the Expect it finds later is taken as a 100-continue without
    // another look.
    if (req.count(http::field::expect) > 0 &&
        !beast::iequals(req[http::field::expect], "100-continue")) {
        return ErrorResponse(417, "InvalidRequest", "only Expect: 100-continue is understood");
    }
    return std::nullopt;
}

ApiRequest ToApiRequest(http::request<http::string_body>& req, const std::string& peer) {
    ApiRequest out;
    out.method = std::string(req.method_string());
    out.target = std::string(req.target());
    for (const auto& field : req) {
        out.headers.emplace_back(std::string(field.name_string()), std::string(field.value()));
    }
    out.body = std::move(req.body());
    out.peer = peer;
    return out;
}

class Connection;

// Everything the front shares between its threads.
struct Front {
    Front(HttpFrontConfig c, const Api& a) : config(std::move(c)), api(a) {}

    void Admit(tcp::socket socket);
    void Release(const Connection* connection, const std::string& peer, bool admitted);
    asio::awaitable<void> AcceptLoop();
    bool WaitForConnections(std::optional<std::chrono::steady_clock::time_point> until);
    void WarnAtLimit();

    HttpFrontConfig config;
    const Api& api;

    // Book-keeping first, so that it outlives the connections the io_context may still hold.
    std::mutex mutex;
    std::condition_variable released;
    // Weak, so the registry does not keep a finished connection alive; the connection's destructor
    // removes the entry through Release.
    std::unordered_map<const Connection*, std::weak_ptr<Connection>> connections;
    // Admitted connections by peer address. An entry goes when its count falls to zero, so the map
    // holds only addresses connected now.
    std::unordered_map<std::string, std::size_t> perAddress;
    std::size_t admitted = 0;
    std::size_t refusing = 0;
    bool stopping = false;
    std::atomic<std::int64_t> lastLimitWarning{0};

    // Accepts, and holds the connections refused at the caps, which never wait on the store.
    asio::io_context io;
    // The admitted connections, spread over lanes of one thread each that reads, answers
    // (store calls included) and writes their requests: a keep-alive request never moves
    // between threads, which on a busy core costs more than the request.
    std::vector<std::unique_ptr<asio::io_context>> lanes;
    // Round robin: with four lanes, the fifth socket is made on lane 0 again.
    std::atomic<std::size_t> nextLane{0};
    // Keeps run() from returning while a context has nothing to do, until Stop clears the guards.
    std::vector<asio::executor_work_guard<asio::io_context::executor_type>> work;
    std::optional<ssl::context> tls;
    std::optional<tcp::acceptor> acceptor;
    // The accept loop and the close at a stop run one at a time: several threads run `io`,
    // and an acceptor closed while another thread starts an accept on it crashed the server.
    asio::strand<asio::io_context::executor_type> acceptStrand = asio::make_strand(io);
    std::vector<std::thread> threads;
    int port = 0;
    bool running = false;
    std::mutex stopMutex;
};

/// One client connection, whatever the stream under it.
class Connection : public std::enable_shared_from_this<Connection> {
public:
    virtual ~Connection() = default;
    /// The server stops: close if between requests, else after the reply in progress.
    virtual void BeginStop() = 0;
    /// The grace period is over: close now.
    virtual void Abort() = 0;
};

template <typename Stream>
class HttpConnection : public Connection {
public:
    // Selects the handshake and the TLS shutdown at compile time; a plain tcp_stream has neither
    // member.
    static constexpr bool kTls = !std::is_same_v<Stream, beast::tcp_stream>;

    // The buffer's cap covers the largest header and body plus one read, so prepare() in the idle
    // read cannot throw for lack of room.
    HttpConnection(Front& front, Stream stream, std::string peer, bool admitted)
        : front_(front),
          config_(front.config),
          stream_(std::move(stream)),
          peer_(std::move(peer)),
          admitted_(admitted),
          buffer_(config_.maxHeaderBytes + config_.maxBodyBytes + kReadChunk) {}

    // The place under the caps is given back here and not when Serve ends, so it stays taken until
    // the final shared_ptr is gone.
    ~HttpConnection() override { front_.Release(this, peer_, admitted_); }

    asio::awaitable<void> Run(std::shared_ptr<HttpConnection> self) {
        (void)self;  // holds the connection for as long as it runs
        try {
            co_await Serve();
        } catch (const std::exception& e) {
            spdlog::debug("connection from {} ended: {}", peer_, EscapeForLog(e.what()));
        }
        // Reached whether Serve returned or threw. Errors do not matter here: the socket may
        // already be closed.
        beast::error_code ignored;
        Lowest().socket().shutdown(tcp::socket::shutdown_both, ignored);
        Lowest().close();
    }

    void BeginStop() override {
        // Stop calls this from its own thread. The post moves the work to the connection's
        // executor, which runs one handler at a time, so phase_ and stopping_ need no lock; `self`
        // keeps the object until the handler has run.
        asio::post(stream_.get_executor(), [self = shared_from_this(), this] {
            stopping_ = true;
            // Only an idle read is cut short. In any other phase the request goes on, and
            // stopping_ is looked at later.
            if (phase_ == Phase::Idle) Lowest().cancel();
        });
    }

    void Abort() override {
        asio::post(stream_.get_executor(), [self = shared_from_this(), this] { Lowest().close(); });
    }

private:
    enum class Phase { Starting, Idle, Reading, Handling, Writing };

    beast::tcp_stream& Lowest() { return beast::get_lowest_layer(stream_); }

    asio::awaitable<void> Serve() {
        if constexpr (kTls) {
            // A client that connects and sends nothing is dropped here too: the handshake gets a
            // requestTimeout of its own.
            Lowest().expires_after(config_.requestTimeout);
            beast::error_code ec;
            co_await stream_.async_handshake(ssl::stream_base::server, Into(ec));
            if (ec) co_return;
        }
        // Tested after the handshake, since a TLS client could not read a 503 sent in clear.
        if (!admitted_) {
            co_await RefuseAndClose(
                ErrorResponse(503, "ServerBusy", "the server is at its connection limit"));
            co_return;
        }
        while (true) {
            // Bytes left over from the last read are the start of a pipelined request, so the idle
            // wait is skipped; waiting for more could stall on a client that has already sent
            // everything.
            if (buffer_.size() == 0) {
                phase_ = Phase::Idle;
                // BeginStop cannot run between this test and the start of the read below, as both
                // are on one executor: it comes either before the test or while the read can be
                // cancelled.
                if (stopping_) co_return;
                Lowest().expires_after(config_.idleTimeout);
                beast::error_code ec;
                const std::size_t n =
                    co_await stream_.async_read_some(buffer_.prepare(kReadChunk), Into(ec));
                if (ec) co_return;  // closed, idle too long, or the server stops
                buffer_.commit(n);
            }
            phase_ = Phase::Reading;
            // One deadline for header, 100-continue and body together: it is not renewed per read,
            // so sending a few bytes at a time gains nothing.
            Lowest().expires_after(config_.requestTimeout);
            const bool more = co_await ServeOneRequest();
            if (!more) co_return;
        }
    }

    // False when the connection is to close.
    asio::awaitable<bool> ServeOneRequest() {
        http::request_parser<http::string_body> parser;
        parser.header_limit(static_cast<std::uint32_t>(config_.maxHeaderBytes));
        parser.body_limit(config_.maxBodyBytes);
        beast::error_code ec;
        co_await http::async_read_header(stream_, buffer_, parser, Into(ec));
        std::optional<ApiResponse> refusal =
            ec ? RefusalForParseError(ec) : RefusalForHeader(parser, config_);
        // is_done() is already true for a request without a body. The 100-continue goes out only
        // once the head has passed, so a client that waits for it does not send a body the head
        // alone rules out.
        if (!ec && !refusal && !parser.is_done()) {
            if (parser.get().count(http::field::expect) > 0) {
                http::response<http::empty_body> proceed{http::status::continue_,
                                                         parser.get().version()};
                co_await http::async_write(stream_, proceed, Into(ec));
            }
            if (!ec) co_await http::async_read(stream_, buffer_, parser, Into(ec));
            if (ec) refusal = RefusalForParseError(ec);
        }
        if (refusal) co_await RefuseAndClose(std::move(*refusal));
        // Moving out of *refusal leaves the optional engaged, so this still sees it. An error
        // without a refusal closes without an answer.
        if (ec || refusal) co_return false;
        http::request<http::string_body> request = parser.release();
        const bool head = request.method() == http::verb::head;
        const unsigned version = request.version();
        const bool clientKeepsAlive = request.keep_alive();
        ApiRequest apiRequest = ToApiRequest(request, peer_);

        phase_ = Phase::Handling;
        // The call's own time is not held against the client; the reply gets a fresh deadline
        // below.
        Lowest().expires_never();
        // Blocks this lane's thread until the answer is ready: the lane's other connections wait,
        // those of other lanes do not.
        ApiResponse answer = front_.api.Handle(apiRequest);

        phase_ = Phase::Writing;
        const bool keepAlive = clientKeepsAlive && !stopping_;
        Lowest().expires_after(config_.requestTimeout);
        const int status = answer.status;
        const bool written = co_await Write(std::move(answer), version, keepAlive, head);
        if (spdlog::should_log(spdlog::level::debug)) {
            // The query is left out of the log: "/a?b=1" shows as "/a". Without a '?' find gives
            // npos, and substr takes the whole target.
            const auto& target = apiRequest.target;
            spdlog::debug("{} {} {}", EscapeForLog(apiRequest.method),
                          EscapeForLog(target.substr(0, target.find('?'))), status);
        }
        if (!written) co_return false;
        if (!keepAlive) {
            co_await CloseGracefully();
            co_return false;
        }
        co_return true;
    }

    asio::awaitable<bool> Write(ApiResponse answer, unsigned version, bool keepAlive, bool head) {
        http::response<http::string_body> res;
        res.version(version);
        res.result(static_cast<unsigned>(answer.status));
        res.set(http::field::content_type, "application/json");
        for (const auto& [name, value] : answer.headers)
            res.set(name, value);
        // Needs the version set above: HTTP/1.1 keeps a connection alive by default, HTTP/1.0 has
        // to say so.
        res.keep_alive(keepAlive);
        res.body() = std::move(answer.body);
        // Derives Content-Length from the body, so the body must be in place by now.
        res.prepare_payload();
        // A HEAD reply carries the length of the body it leaves out; if that body were sent, the
        // client would take it for the start of the next reply.
        if (head) {
            http::response_serializer<http::string_body> serializer{res};
            beast::error_code ec;
            co_await http::async_write_header(stream_, serializer, Into(ec));
            co_return !ec;
        }
        beast::error_code ec;
        co_await http::async_write(stream_, res, Into(ec));
        co_return !ec;
    }

    // Answers and closes a connection whose request is not read (further).
    asio::awaitable<void> RefuseAndClose(ApiResponse refusal) {
        phase_ = Phase::Writing;
        // At most two seconds, and less if requestTimeout is shorter: 10 s gives 2 s, 500 ms stays
        // 500 ms.
        Lowest().expires_after(std::min<std::chrono::milliseconds>(config_.requestTimeout, 2s));
        if (spdlog::should_log(spdlog::level::debug)) {
            spdlog::debug("refused a request from {}: {}", peer_, refusal.status);
        }
        // Answered as HTTP/1.1 because the refused request may not have been parsed, and without
        // keep-alive because the rest of it is unread.
        const bool written = co_await Write(std::move(refusal), 11, false, false);
        if (written) co_await Linger();
    }

    asio::awaitable<void> CloseGracefully() {
        if constexpr (kTls) {
            // async_shutdown sends the TLS close_notify and waits for the client's; the timer ends
            // that wait if none comes.
            Lowest().expires_after(kLingerTime);
            beast::error_code ignored;
            co_await stream_.async_shutdown(Into(ignored));
        } else {
            co_await Linger();
        }
    }

    // Half-closes, then drops what the client still sends until it closes too, for a moment.
    asio::awaitable<void> Linger() {
        beast::error_code ignored;
        Lowest().socket().shutdown(tcp::socket::shutdown_send, ignored);
        // Set once for the whole loop, so a client that keeps sending cannot extend it.
        Lowest().expires_after(kLingerTime);
        std::array<char, kReadChunk> sink;
        for (std::size_t drained = 0; drained < kMaxLingerBytes;) {
            beast::error_code ec;
            // Reads below TLS, as the bytes are dropped without being decrypted. The loop ends at
            // the client's close, at the timeout or at 1 MiB.
            drained += co_await Lowest().async_read_some(asio::buffer(sink), Into(ec));
            if (ec) break;
        }
    }

    Front& front_;
    const HttpFrontConfig& config_;
    Stream stream_;
    std::string peer_;
    bool admitted_;
    // Carries bytes over from one request to the next; each parser takes out only what belongs to
    // its own request.
    beast::flat_buffer buffer_;
    Phase phase_ = Phase::Starting;
    bool stopping_ = false;
};

void LogEscaped(std::exception_ptr failure) {
    if (!failure) return;
    try {
        std::rethrow_exception(failure);
    } catch (const std::exception& e) {
        spdlog::error("a connection failed: {}", EscapeForLog(e.what()));
    }
}

}  // namespace

struct HttpFront::Impl : Front {
    using Front::Front;
};

void Front::Admit(tcp::socket socket) {
    beast::error_code ec;
    const auto remote = socket.remote_endpoint(ec);
    if (ec) return;  // already gone
    socket.set_option(tcp::no_delay(true), ec);
    std::string peer = AddressText(remote.address());
    // Held past the lock: should the connection end at once, its release takes the lock.
    std::shared_ptr<Connection> keep;
    // One lock from the count to the registry, so that Stop() sees every connection admitted
    // before it and none after.
    std::lock_guard lock(mutex);
    // Returning destroys `socket`, which closes it; the cap on refusals below drops connections
    // the same way.
    if (stopping) return;
    const auto fromPeer = perAddress.find(peer);
    const bool admit =
        admitted < config.maxConnections &&
        (fromPeer == perAddress.end() || fromPeer->second < config.maxConnectionsPerAddress);
    if (admit) {
        ++admitted;
        ++perAddress[peer];
    } else {
        if (refusing >= kMaxRefusing) return;
        ++refusing;
        WarnAtLimit();
        // Refused on the accepting threads, at once, whatever the lanes wait on.
        const auto protocol = remote.protocol();
        // The accepted socket is tied to a lane, which a store call may be holding up. Its
        // descriptor moves to a socket on `io`, with a strand because several threads may run that
        // context.
        tcp::socket moved(asio::make_strand(io));
        moved.assign(protocol, socket.release(ec), ec);
        // No connection object exists yet whose destructor would take the count back.
        if (ec) {
            --refusing;
            return;
        }
        socket = std::move(moved);
    }
    const auto executor = socket.get_executor();
    // The entry is made before the coroutine is spawned and under the lock, so Release finds it
    // even if the connection ends at once.
    auto start = [&](auto connection) {
        keep = connection;
        connections.emplace(connection.get(), connection);
        asio::co_spawn(executor, connection->Run(connection), LogEscaped);
    };
    if (tls) {
        using Tls = beast::ssl_stream<beast::tcp_stream>;
        start(std::make_shared<HttpConnection<Tls>>(
            *this, Tls(beast::tcp_stream(std::move(socket)), *tls), std::move(peer), admit));
    } else {
        start(std::make_shared<HttpConnection<beast::tcp_stream>>(
            *this, beast::tcp_stream(std::move(socket)), std::move(peer), admit));
    }
}

void Front::Release(const Connection* connection, const std::string& peer, bool wasAdmitted) {
    std::lock_guard lock(mutex);
    connections.erase(connection);
    if (wasAdmitted) {
        --admitted;
        const auto it = perAddress.find(peer);
        if (it != perAddress.end() && --it->second == 0) perAddress.erase(it);
    } else {
        --refusing;
    }
    released.notify_all();
}

void Front::WarnAtLimit() {
    // At most one line every ten seconds, so that a flood does not flood the log too.
    const auto now = std::chrono::duration_cast<std::chrono::seconds>(
                         std::chrono::steady_clock::now().time_since_epoch())
                         .count();
    auto last = lastLimitWarning.load();
    if (now - last < 10 || !lastLimitWarning.compare_exchange_strong(last, now)) return;
    spdlog::warn("at the connection limit ({} in all, {} per address): new connections get 503",
                 config.maxConnections, config.maxConnectionsPerAddress);
}

asio::awaitable<void> Front::AcceptLoop() {
    while (true) {
        // The socket is bound to its lane before the accept, so Admit finds that lane as its
        // executor.
        tcp::socket socket(*lanes[nextLane++ % lanes.size()]);
        beast::error_code ec;
        co_await acceptor->async_accept(socket, Into(ec));
        // The second test covers a close made while the loop was pausing or after its accept had
        // already completed.
        if (ec == asio::error::operation_aborted || !acceptor->is_open()) co_return;
        if (ec) {
            // Out of descriptors or memory: wait a moment rather than spin.
            asio::steady_timer pause(io, kRetryAcceptAfter);
            co_await pause.async_wait(Into(ec));
            continue;
        }
        Admit(std::move(socket));
    }
}

bool Front::WaitForConnections(std::optional<std::chrono::steady_clock::time_point> until) {
    std::unique_lock lock(mutex);
    auto done = [&] { return admitted == 0 && refusing == 0; };
    if (!until) {
        released.wait(lock, done);
        return true;
    }
    return released.wait_until(lock, *until, done);
}

HttpFront::HttpFront(HttpFrontConfig config, const Api& api)
    : impl_(std::make_unique<Impl>(std::move(config), api)) {}

HttpFront::~HttpFront() {
    Stop();
}

bool HttpFront::Start(std::string* error) {
    Impl& f = *impl_;
    if (f.running) return Fail(error, "the HTTP front is already started");
    const HttpFrontConfig& c = f.config;

    if (!c.tlsCertFile.empty()) {
        try {
            ssl::context tls(ssl::context::tls_server);
            tls.set_options(ssl::context::default_workarounds | ssl::context::no_sslv2 |
                            ssl::context::no_sslv3 | ssl::context::no_tlsv1 |
                            ssl::context::no_tlsv1_1 | ssl::context::single_dh_use);
            SSL_CTX* native = tls.native_handle();
            SSL_CTX_set_min_proto_version(native, TLS1_2_VERSION);
            SSL_CTX_set_options(native, SSL_OP_CIPHER_SERVER_PREFERENCE | SSL_OP_NO_COMPRESSION |
                                            SSL_OP_NO_RENEGOTIATION);
            if (SSL_CTX_set_cipher_list(native, kTls12Ciphers) != 1) {
                return Fail(error, "OpenSSL knows none of the TLS 1.2 ciphers we allow");
            }
            tls.use_certificate_chain_file(c.tlsCertFile);
            tls.use_private_key_file(c.tlsKeyFile, ssl::context::pem);
            if (SSL_CTX_check_private_key(native) != 1) throw std::runtime_error("key mismatch");
            f.tls.emplace(std::move(tls));
        } catch (const std::exception&) {
            return Fail(error, "cannot load the TLS certificate " + c.tlsCertFile + " and key " +
                                   c.tlsKeyFile);
        }
    }

    const std::string where = c.host + ":" + std::to_string(c.port);
    beast::error_code ec;
    tcp::resolver resolver(f.io);
    const auto endpoints =
        resolver.resolve(c.host, std::to_string(c.port),
                         tcp::resolver::passive | tcp::resolver::numeric_service, ec);
    if (ec || endpoints.empty()) {
        return Fail(error, "cannot listen on " + where + ": " + ec.message());
    }
    // SO_REUSEADDR only, for a quick restart past TIME_WAIT; never SO_REUSEPORT, which would
    // let a second server share the port (and split the clients between two databases).
    tcp::acceptor acceptor(f.io);
    const tcp::endpoint endpoint = endpoints.begin()->endpoint();
    // Each call returns its error and || stops at the first, so `ec` is the one to report.
    if (acceptor.open(endpoint.protocol(), ec) ||
        acceptor.set_option(tcp::acceptor::reuse_address(true), ec) ||
        acceptor.bind(endpoint, ec) || acceptor.listen(kListenBacklog, ec)) {
        return Fail(error, "cannot listen on " + where + ": " + ec.message());
    }
    // With port 0 in the configuration the system picks a free one; Port() reports this value.
    f.port = acceptor.local_endpoint(ec).port();
    f.acceptor.emplace(std::move(acceptor));

    // run() rethrows what a handler throws and may be called again straight away; without the loop
    // one exception would end the thread and leave its lane unserved.
    auto run = [](asio::io_context& context) {
        while (true) {
            try {
                context.run();
                return;
            } catch (const std::exception& e) {
                spdlog::error("the HTTP front caught: {}", EscapeForLog(e.what()));
            }
        }
    };
    f.work.push_back(asio::make_work_guard(f.io));
    for (int i = 0; i < std::max(1, c.workerThreads); ++i) {
        f.lanes.push_back(std::make_unique<asio::io_context>(1));
        f.work.push_back(asio::make_work_guard(*f.lanes.back()));
    }
    // Comes after the lanes are built, as AcceptLoop indexes them without a lock; it gets to run
    // once the threads below start.
    asio::co_spawn(f.acceptStrand, f.AcceptLoop(), LogEscaped);
    for (int i = 0; i < std::max(1, c.ioThreads); ++i)
        f.threads.emplace_back([&f, run] { run(f.io); });
    for (auto& lane : f.lanes)
        f.threads.emplace_back([&lane = *lane, run] { run(lane); });
    f.running = true;
    return true;
}

int HttpFront::Port() const {
    return impl_->port;
}

void HttpFront::Stop() {
    Impl& f = *impl_;
    std::lock_guard once(f.stopMutex);
    if (!f.running) return;
    // Weak: a connection that ends meanwhile must be free to go.
    std::vector<std::weak_ptr<Connection>> live;
    {
        // The flag and the copy share one lock: a connection is either in `live` or never gets
        // started.
        std::lock_guard lock(f.mutex);
        f.stopping = true;
        for (const auto& [_, weak] : f.connections)
            live.push_back(weak);
    }
    asio::post(f.acceptStrand, [&f] {
        beast::error_code ignored;
        f.acceptor->close(ignored);
    });
    auto each = [&](void (Connection::*action)()) {
        for (const auto& weak : live) {
            // Runs outside f.mutex: this shared_ptr may turn out to be the last one, and the
            // destructor's Release locks that mutex.
            if (const auto connection = weak.lock()) ((*connection).*action)();
        }
    };
    each(&Connection::BeginStop);
    const auto graceEnds = std::chrono::steady_clock::now() + f.config.stopGrace;
    if (!f.WaitForConnections(graceEnds)) {
        spdlog::warn("requests still in flight after the grace period: closing them");
        each(&Connection::Abort);
    }
    // Abort only posts the close, so wait again, now without a deadline; a lane still inside
    // Handle gets to the close when the call returns.
    f.WaitForConnections(std::nullopt);
    // Every connection is gone, so no store call is left running.
    f.work.clear();
    for (auto& thread : f.threads)
        thread.join();
    f.threads.clear();
    // Lanes go after the join: a connection calls Release before its socket is destroyed, and that
    // socket still needs its context.
    f.lanes.clear();
    f.running = false;
}

}  // namespace server
