// The game's HTTP transport against a server that drops every kept-alive connection once it has
// answered, as a server with a short keep-alive does when the link is slow.

#include "platform/backend/HttpTransport.h"

#include <gtest/gtest.h>
#include <netinet/in.h>
#include <sys/socket.h>
#include <unistd.h>

#include <atomic>
#include <mutex>
#include <string>
#include <thread>

namespace {

// Answers each connection's first request with 200 "{}" (keep-alive, as far as the client can
// tell), then closes it.
class DroppingServer {
public:
    DroppingServer() {
        listener_ = ::socket(AF_INET, SOCK_STREAM, 0);
        sockaddr_in addr{};
        addr.sin_family = AF_INET;
        addr.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
        ::bind(listener_, reinterpret_cast<sockaddr*>(&addr), sizeof addr);
        ::listen(listener_, 8);
        socklen_t len = sizeof addr;
        ::getsockname(listener_, reinterpret_cast<sockaddr*>(&addr), &len);
        port_ = ntohs(addr.sin_port);
        thread_ = std::thread([this] { Serve(); });
    }
    ~DroppingServer() {
        stopping_ = true;
        ::shutdown(listener_, SHUT_RDWR);
        ::close(listener_);
        thread_.join();
    }
    int port() const { return port_; }
    int requests() const { return requests_; }
    /// The head of the last request.
    std::string last() const {
        std::lock_guard lock(mutex_);
        return last_;
    }

private:
    void Serve() {
        while (!stopping_) {
            const int c = ::accept(listener_, nullptr, nullptr);
            if (c < 0) return;
            std::string got;
            char buf[4096];
            while (got.find("\r\n\r\n") == std::string::npos) {
                const ssize_t n = ::recv(c, buf, sizeof buf, 0);
                if (n <= 0) break;
                got.append(buf, static_cast<size_t>(n));
            }
            {
                std::lock_guard lock(mutex_);
                last_ = got;
            }
            ++requests_;
            const std::string reply =
                "HTTP/1.1 200 OK\r\nContent-Type: application/json\r\nContent-Length: "
                "2\r\nKeep-Alive: timeout=5\r\n\r\n{}";
            ::send(c, reply.data(), reply.size(), MSG_NOSIGNAL);
            ::usleep(20000);  // the reply is read before the close, as on a real link
            ::close(c);
        }
    }
    int listener_ = -1;
    int port_ = 0;
    std::atomic<bool> stopping_{false};
    std::atomic<int> requests_{0};
    mutable std::mutex mutex_;
    std::string last_;
    std::thread thread_;
};

}  // namespace

TEST(HttpTransport, AReadOrAKeyedWriteOnAConnectionTheServerDroppedIsSentAgainOnAFreshOne) {
    DroppingServer server;
    auto transport = platform::MakeHttpTransport(
        "http://127.0.0.1:" + std::to_string(server.port()), std::chrono::milliseconds(2000),
        std::chrono::milliseconds(2000));
    struct Case {
        platform::HttpRequest request;
        bool sentAgain;  // else a write that may have been applied is sent once
    };
    const Case cases[] = {
        {{"GET", "/health", "", "", ""}, true},
        {{"GET", "/health", "", "", ""}, true},
        {{"POST", "/w", "{}", "", "k1"}, true},  // the server applies a key once
        {{"POST", "/w", "{}", "", ""}, false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.request.method + " key '" + c.request.idempotencyKey + "'");
        const int before = server.requests();
        const platform::HttpResponse r = transport->Send(c.request);
        if (c.sentAgain) {
            EXPECT_EQ(r.status, 200) << r.transportError;
        } else {
            EXPECT_LE(server.requests() - before, 1) << "a write is sent once";
            if (r.status != 200) {
                EXPECT_FALSE(r.transportError.empty());
            }
        }
        if (server.requests() > before) {
            EXPECT_EQ(server.last().find("Idempotency-Key: k1") != std::string::npos,
                      c.request.idempotencyKey == "k1");
        }
    }
}
