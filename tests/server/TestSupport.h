#pragma once

// Helpers shared by the server tests: temporary folders, child processes, a PostgreSQL server
// of the tests' own, a settable clock, and a small JSON client for the API.

#include <sys/types.h>

#include <atomic>
#include <chrono>
#include <filesystem>
#include <map>
#include <memory>
#include <optional>
#include <sstream>
#include <string>
#include <string_view>
#include <thread>
#include <vector>

#include <gtest/gtest.h>
#include <httplib.h>
#include <nlohmann/json.hpp>

#include "server/Clock.h"
#include "server/Server.h"

namespace servertest {

using nlohmann::json;

/// Waits up to 10 s for a condition the threads under test bring about (never a fixed sleep).
template <typename Condition>
bool Eventually(Condition condition) {
    const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(10);
    while (!condition()) {
        if (std::chrono::steady_clock::now() > deadline) return false;
        std::this_thread::yield();
    }
    return true;
}

/// A fresh folder, removed with everything in it at the end of the scope.
class TempDir {
public:
    TempDir();
    ~TempDir();
    const std::filesystem::path& Path() const { return path_; }
    std::string File(const std::string& name) const { return (path_ / name).string(); }

private:
    std::filesystem::path path_;
};

/// Runs a program to completion with its output in `logFile`; returns its exit status.
int RunProgram(const std::vector<std::string>& argv, const std::string& logFile);

/// A program running in the background, with stdout and stderr in a file.
class ChildProcess {
public:
    ChildProcess(const std::vector<std::string>& argv, const std::string& logFile,
                 const std::vector<std::string>& extraEnv = {});
    ~ChildProcess();  ///< kills it if still running
    pid_t Pid() const { return pid_; }
    void Signal(int signal);
    /// Waits for the exit status (the negated signal if killed).
    int Wait();
    /// The same, giving up (and leaving it running) after `timeout`.
    std::optional<int> WaitFor(std::chrono::milliseconds timeout);

private:
    pid_t pid_ = -1;
};

std::string ReadFile(const std::string& path);

/// Polls a log file until a line contains `needle`; the text of that line, or nothing after
/// `timeout`.
std::optional<std::string> WaitForLogLine(const std::string& path, const std::string& needle,
                                          std::chrono::milliseconds timeout);

std::string BackendBinary();

/// Whether the program exists; a failure message says to build it when not.
::testing::AssertionResult BackendBinaryBuilt();

/// A clock that stands still until a test moves it.
class TestClock {
public:
    TestClock();
    server::Clock AsClock() const;
    void Advance(std::chrono::microseconds by) { micros_->fetch_add(by.count()); }
    std::chrono::system_clock::time_point Now() const;

private:
    std::shared_ptr<std::atomic<std::int64_t>> micros_;
};

/// A PostgreSQL server started for this test program in a temporary folder on loopback.
class PostgresCluster {
public:
    static PostgresCluster& Instance();
    /// Why there is no server (binaries missing, it failed to start); empty when it runs.
    const std::string& Unavailable() const { return unavailable_; }
    /// A URL to a database of its own for one test.
    std::string NewDatabaseUrl();
    ~PostgresCluster();

private:
    PostgresCluster();
    void Start();
    void StopAbandonedClusters() const;

    std::string unavailable_;
    std::string binDir_;
    std::filesystem::path dir_;
    std::string password_;
    int port_ = 0;
    bool running_ = false;
    bool asPostgresUser_ = false;
    int databases_ = 0;
};

enum class StoreKind { Sqlite, Postgres };
std::string StoreName(StoreKind kind);

/// A key for custom identifiers, as an operator puts in BRAMBURY_CUSTOM_ID_KEY.
inline constexpr const char* kTestCustomIdKey = "test-custom-id-key-0123456789abcdef";

/// A database URL of the given kind for one test, or a reason to skip.
struct TestDatabase {
    std::string url;
    std::string skipReason;
    /// What the server is given as its custom-id key: PostgreSQL needs one, a SQLite database
    /// keeps it in a file beside itself.
    std::string customIdKey;
};
TestDatabase MakeTestDatabase(StoreKind kind, const TempDir& dir);

struct Reply {
    int status = 0;  ///< 0 when the connection failed
    json body;
    httplib::Headers headers;
};

/// A JSON client of the API as the game uses it.
class ApiClient {
public:
    explicit ApiClient(int port, std::string titleId = server::kDefaultTitleId);
    Reply Get(const std::string& path, const std::string& ticket = "");
    Reply Post(const std::string& path, const json& body, const std::string& ticket = "");
    Reply PostRaw(const std::string& path, const std::string& body, const std::string& ticket = "",
                  const httplib::Headers& extra = {});
    /// A write with an Idempotency-Key header.
    Reply PostOnce(const std::string& path, const json& body, const std::string& ticket,
                   const std::string& key);
    /// Path under /v1/titles/{titleId}.
    std::string Title(const std::string& rest) const;

    struct Login {
        std::string playerId;
        std::string ticket;
        bool newlyCreated = false;
    };
    Login LoginCustom(const std::string& customId, bool create = true);

private:
    httplib::Client client_;
    std::string titleId_;
};

/// Finds a free loopback TCP port (for servers that cannot be told port 0).
int FreeLoopbackPort();

/// A reply as read off the wire.
struct RawResponse {
    int status = 0;
    std::map<std::string, std::string> headers;  ///< names in lower case
    std::string body;
};

/// A TCP connection that sends exactly the bytes it is given: for requests no HTTP client
/// library would send. Every wait has a deadline.
class RawConnection {
public:
    /// Connects to 127.0.0.1:port, from `source` (another loopback address) when given.
    explicit RawConnection(int port, const std::string& source = "");
    ~RawConnection();
    RawConnection(const RawConnection&) = delete;
    RawConnection& operator=(const RawConnection&) = delete;

    bool Connected() const { return fd_ >= 0; }
    /// False once the peer has closed or reset the connection.
    bool Send(std::string_view bytes);
    /// One response (head, and a body of its Content-Length unless it answers a HEAD);
    /// nothing when the connection closed or `timeout` passed first.
    std::optional<RawResponse> ReadResponse(std::chrono::milliseconds timeout, bool toHead = false);
    /// Whether the peer closes (or resets) the connection within `timeout`; what it sent until
    /// then is dropped.
    bool ClosedWithin(std::chrono::milliseconds timeout);
    /// A bare HTTP/1.1 request head with a Host header; `extra` lines end in \r\n.
    static std::string Request(const std::string& method, const std::string& target,
                               const std::string& extra = "", const std::string& body = "");

private:
    // Reads more into pending_; false on close, error or deadline.
    bool Fill(std::chrono::steady_clock::time_point deadline);

    int fd_ = -1;
    std::string pending_;
};

/// Rows of a query, each cell as text (empty for NULL), on either kind of database.
std::vector<std::vector<std::string>> QueryDatabase(const std::string& url, const std::string& sql);

/// Runs statements (no rows back) on either kind of database.
void ExecuteOnDatabase(const std::string& url, const std::string& sql);

/// Collects what the server logs (as "level message" lines) while it lives, from the debug
/// level up; the previous logger comes back after.
class LogCapture {
public:
    LogCapture();
    ~LogCapture();
    std::string Text() const;

private:
    std::shared_ptr<std::ostringstream> out_;
    std::shared_ptr<void> previous_;
};

std::string UrlEncode(const std::string& text);

}  // namespace servertest
