/*
 * Gives the server tests throwaway surroundings and ways to look at the server from outside.
 * Programs are started by fork and exec with output appended to a log file, which the polling
 * helpers can search while the program runs. A PostgreSQL server is set up once per test process
 * on first use, and MakeTestDatabase then hands out a fresh database on it, a SQLite file in the
 * test's folder, or a reason to skip. Requests go either through the JSON client, which turns
 * transport failures into a Reply with status 0, or through a raw socket that buffers unread bytes
 * between responses. Cleanup rests on destructors, so the order in which objects are destroyed
 * matters.
 */
#include "TestSupport.h"

#include <arpa/inet.h>
#include <fcntl.h>
#include <netinet/in.h>
#include <netinet/tcp.h>
#include <poll.h>
#include <pwd.h>
#include <signal.h>
#include <sys/socket.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cerrno>
#include <cstdlib>
#include <fstream>
#include <sstream>
#include <stdexcept>
#include <thread>

#include <libpq-fe.h>
#include <spdlog/sinks/ostream_sink.h>
#include <spdlog/spdlog.h>
#include <sqlite3.h>

#include "server/Secrets.h"

namespace servertest {
namespace fs = std::filesystem;

TempDir::TempDir() {
    // mkdtemp overwrites the six X characters in place, so the pattern has to be a writable
    // string, and it holds the real folder name afterwards.
    std::string pattern = (fs::temp_directory_path() / "brambury-test-XXXXXX").string();
    if (!mkdtemp(pattern.data())) throw std::runtime_error("mkdtemp failed");
    path_ = pattern;
}

TempDir::~TempDir() {
    // The error_code overload keeps a failed removal from throwing out of the destructor.
    std::error_code ignored;
    fs::remove_all(path_, ignored);
}

namespace {

// Runs in the forked child and never returns: either execvp replaces the process image or the
// child exits with 127.
[[noreturn]] void ExecInChild(const std::vector<std::string>& argv, const std::string& logFile,
                              const std::vector<std::string>& extraEnv) {
    // O_APPEND lets several programs run one after another share a log, as the PostgreSQL setup
    // steps do. If the file can't be opened, the child keeps the output it inherited.
    const int fd = open(logFile.c_str(), O_WRONLY | O_CREAT | O_APPEND, 0644);
    if (fd >= 0) {
        dup2(fd, STDOUT_FILENO);
        dup2(fd, STDERR_FILENO);
        close(fd);
    }
    // putenv keeps the pointer instead of copying the text, so the strings must stay alive until
    // execvp; the caller's vector does, since this function doesn't return.
    for (const auto& assignment : extraEnv)
        putenv(const_cast<char*>(assignment.c_str()));
    std::vector<char*> args;
    for (const auto& a : argv)
        args.push_back(const_cast<char*>(a.c_str()));
    args.push_back(nullptr);
    execvp(args[0], args.data());
    // _exit skips static destructors. With exit, the child's copy of the PostgresCluster singleton
    // would be destroyed too, stopping the server its parent is still using.
    _exit(127);
}

// Folds the ways a child can end into one int: exit code 3 gives 3, death by SIGKILL (9) gives -9,
// and -1000 means the status could not be obtained. The call also reaps the child, so it can
// succeed just once per pid.
int WaitStatus(pid_t pid) {
    int status = 0;
    while (waitpid(pid, &status, 0) < 0) {
        if (errno != EINTR) return -1000;
    }
    if (WIFEXITED(status)) return WEXITSTATUS(status);
    if (WIFSIGNALED(status)) return -WTERMSIG(status);
    return -1000;
}

}  // namespace

int RunProgram(const std::vector<std::string>& argv, const std::string& logFile) {
    const pid_t pid = fork();
    // The child never gets past this line; what follows runs in the parent.
    if (pid == 0) ExecInChild(argv, logFile, {});
    if (pid < 0) return -1000;
    return WaitStatus(pid);
}

ChildProcess::ChildProcess(const std::vector<std::string>& argv, const std::string& logFile,
                           const std::vector<std::string>& extraEnv) {
    pid_ = fork();
    if (pid_ == 0) ExecInChild(argv, logFile, extraEnv);
    if (pid_ < 0) throw std::runtime_error("fork failed");
}

// After Wait or a successful WaitFor pid_ is -1 and nothing is left to do. Otherwise the child is
// killed and then reaped, so that it doesn't stay behind as a zombie.
ChildProcess::~ChildProcess() {
    if (pid_ > 0) {
        kill(pid_, SIGKILL);
        WaitStatus(pid_);
    }
}

void ChildProcess::Signal(int signal) {
    // The guard matters because pid_ is -1 once the child was reaped, and kill(-1, ...) would
    // signal every process the caller is allowed to signal.
    if (pid_ > 0) kill(pid_, signal);
}

int ChildProcess::Wait() {
    const int status = WaitStatus(pid_);
    // The kernel may reuse the pid after reaping, so it is forgotten here before Signal or the
    // destructor could hit an unrelated process.
    pid_ = -1;
    return status;
}

// Polls with WNOHANG every 5 ms. The child is checked before the deadline, so a zero timeout still
// makes one check. On timeout pid_ is kept and the child can be waited for again.
std::optional<int> ChildProcess::WaitFor(std::chrono::milliseconds timeout) {
    const auto deadline = std::chrono::steady_clock::now() + timeout;
    while (true) {
        int status = 0;
        const pid_t done = waitpid(pid_, &status, WNOHANG);
        if (done == pid_) {
            pid_ = -1;
            if (WIFEXITED(status)) return WEXITSTATUS(status);
            if (WIFSIGNALED(status)) return -WTERMSIG(status);
            return -1000;
        }
        // A result of 0 means the child is still running; that and an interrupted call both go on
        // to the deadline check.
        if (done < 0 && errno != EINTR) return -1000;
        if (std::chrono::steady_clock::now() >= deadline) return std::nullopt;
        std::this_thread::sleep_for(std::chrono::milliseconds(5));
    }
}

// A file that can't be opened reads as an empty string, which lets WaitForLogLine start before the
// log exists.
std::string ReadFile(const std::string& path) {
    std::ifstream in(path, std::ios::binary);
    std::ostringstream text;
    text << in.rdbuf();
    return text.str();
}

std::optional<std::string> WaitForLogLine(const std::string& path, const std::string& needle,
                                          std::chrono::milliseconds timeout) {
    const auto deadline = std::chrono::steady_clock::now() + timeout;
    // Each pass reads the file again from the start, so a matching line written before the call
    // counts as well, and the first match in the file wins.
    while (std::chrono::steady_clock::now() < deadline) {
        std::istringstream lines(ReadFile(path));
        for (std::string line; std::getline(lines, line);) {
            if (line.find(needle) != std::string::npos) return line;
        }
        std::this_thread::sleep_for(std::chrono::milliseconds(10));
    }
    return std::nullopt;
}

std::string BackendBinary() {
    return std::string(BRAMBURY_BIN_DIR) + "/brambury-backend";
}

::testing::AssertionResult BackendBinaryBuilt() {
    if (fs::exists(BackendBinary())) return ::testing::AssertionSuccess();
    return ::testing::AssertionFailure()
           << BackendBinary() << " is missing: build the brambury-backend target first";
}

TestClock::TestClock()
    : micros_(std::make_shared<std::atomic<std::int64_t>>(
          server::ToMicros(std::chrono::system_clock::now()))) {}

// The returned function shares ownership of the counter, so clocks already handed to a server
// follow later Advance calls and keep working after the TestClock itself is gone.
server::Clock TestClock::AsClock() const {
    return [micros = micros_] {
        return std::chrono::system_clock::time_point(std::chrono::microseconds(micros->load()));
    };
}

std::chrono::system_clock::time_point TestClock::Now() const {
    return AsClock()();
}

// Binding to port 0 makes the kernel choose a free port, which getsockname then reports. The
// socket is closed before returning, so the port is not reserved and another process may take it
// first. Returns 0 if either call fails.
int FreeLoopbackPort() {
    const int fd = socket(AF_INET, SOCK_STREAM, 0);
    sockaddr_in addr{};
    addr.sin_family = AF_INET;
    addr.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    addr.sin_port = 0;
    socklen_t size = sizeof addr;
    int port = 0;
    if (bind(fd, reinterpret_cast<sockaddr*>(&addr), sizeof addr) == 0 &&
        getsockname(fd, reinterpret_cast<sockaddr*>(&addr), &size) == 0) {
        port = ntohs(addr.sin_port);
    }
    close(fd);
    return port;
}

RawConnection::RawConnection(int port, const std::string& source) {
    // SOCK_CLOEXEC keeps programs started by the tests from inheriting the socket; an inherited
    // copy would hold the connection open after this object closed its own.
    fd_ = socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
    if (fd_ < 0) return;
    if (!source.empty()) {
        sockaddr_in from{};
        // The source port stays 0, so the kernel picks one and only the address is fixed.
        from.sin_family = AF_INET;
        inet_pton(AF_INET, source.c_str(), &from.sin_addr);
        if (bind(fd_, reinterpret_cast<sockaddr*>(&from), sizeof from) != 0) {
            close(fd_);
            fd_ = -1;
            return;
        }
    }
    sockaddr_in to{};
    to.sin_family = AF_INET;
    to.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    to.sin_port = htons(static_cast<std::uint16_t>(port));
    if (connect(fd_, reinterpret_cast<sockaddr*>(&to), sizeof to) != 0) {
        // Failed setup leaves fd_ at -1 instead of throwing; Connected() is how a test finds out.
        close(fd_);
        fd_ = -1;
        return;
    }
    // Without TCP_NODELAY, small consecutive sends could be held back and merged, which would blur
    // tests that send a request in pieces.
    const int one = 1;
    setsockopt(fd_, IPPROTO_TCP, TCP_NODELAY, &one, sizeof one);
}

RawConnection::~RawConnection() {
    if (fd_ >= 0) close(fd_);
}

bool RawConnection::Send(std::string_view bytes) {
    while (!bytes.empty()) {
        // send may accept only part of the data, so the loop drops what was taken and goes on with
        // the rest. MSG_NOSIGNAL turns a write to a closed connection into an error instead of a
        // SIGPIPE that would end the test program.
        const ssize_t sent = send(fd_, bytes.data(), bytes.size(), MSG_NOSIGNAL);
        if (sent < 0 && errno == EINTR) continue;
        if (sent <= 0) return false;
        bytes.remove_prefix(static_cast<std::size_t>(sent));
    }
    return true;
}

// Does at most one poll and one recv of up to 4096 bytes, so callers loop until they have enough.
// The deadline is a fixed point in time, which makes repeated calls share one timeout. The
// remainder is cut to whole milliseconds, so less than 1 ms counts as expired.
bool RawConnection::Fill(std::chrono::steady_clock::time_point deadline) {
    const auto left = std::chrono::duration_cast<std::chrono::milliseconds>(
        deadline - std::chrono::steady_clock::now());
    if (left.count() <= 0) return false;
    pollfd p{fd_, POLLIN, 0};
    if (poll(&p, 1, static_cast<int>(left.count())) <= 0) return false;
    char chunk[4096];
    const ssize_t got = recv(fd_, chunk, sizeof chunk, 0);
    if (got <= 0) return false;
    pending_.append(chunk, static_cast<std::size_t>(got));
    return true;
}

std::optional<RawResponse> RawConnection::ReadResponse(std::chrono::milliseconds timeout,
                                                       bool toHead) {
    const auto deadline = std::chrono::steady_clock::now() + timeout;
    std::size_t headEnd;
    // Bytes may already be waiting from an earlier read, so the buffer is searched before the
    // socket is touched.
    while ((headEnd = pending_.find("\r\n\r\n")) == std::string::npos) {
        if (!Fill(deadline)) return std::nullopt;
    }
    RawResponse response;
    std::istringstream head(pending_.substr(0, headEnd));
    std::string line;
    std::getline(head, line);
    // The shortest accepted status line has 12 characters: in "HTTP/1.1 200" the version and space
    // take indexes 0 to 8 and the code 9 to 11.
    if (line.size() < 12 || !line.starts_with("HTTP/1.")) return std::nullopt;
    response.status = std::stoi(line.substr(9, 3));
    while (std::getline(head, line)) {
        // getline splits at \n, which leaves the \r of each header line to be removed here.
        if (!line.empty() && line.back() == '\r') line.pop_back();
        const auto colon = line.find(':');
        if (colon == std::string::npos) continue;
        std::string name = line.substr(0, colon);
        for (char& c : name)
            c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
        std::string value = line.substr(colon + 1);
        while (!value.empty() && value.front() == ' ')
            value.erase(value.begin());
        // A header sent more than once keeps its last value.
        response.headers[name] = value;
    }
    pending_.erase(0, headEnd + 4);
    // A reply to HEAD may announce a Content-Length although no body follows, so waiting for it
    // would run into the timeout. Without the header the body is taken as empty and further bytes
    // stay in pending_.
    const std::size_t length = !toHead && response.headers.contains("content-length")
                                   ? std::stoul(response.headers["content-length"])
                                   : 0;
    while (pending_.size() < length) {
        if (!Fill(deadline)) return std::nullopt;
    }
    response.body = pending_.substr(0, length);
    // Removes just this response. Anything after it, such as the next reply to pipelined requests,
    // stays for the following ReadResponse.
    pending_.erase(0, length);
    return response;
}

// Reads straight from the socket and leaves pending_ alone. poll also reports a closed connection
// as readable; recv then gives 0 for an orderly close or -1 for a reset, and both count as closed.
bool RawConnection::ClosedWithin(std::chrono::milliseconds timeout) {
    const auto deadline = std::chrono::steady_clock::now() + timeout;
    while (true) {
        const auto left = std::chrono::duration_cast<std::chrono::milliseconds>(
            deadline - std::chrono::steady_clock::now());
        if (left.count() <= 0) return false;
        pollfd p{fd_, POLLIN, 0};
        if (poll(&p, 1, static_cast<int>(left.count())) <= 0) return false;
        char chunk[4096];
        const ssize_t got = recv(fd_, chunk, sizeof chunk, 0);
        if (got <= 0) return true;
    }
}

// The "\r\n" after `extra` is the blank line that ends the head, so `extra` must bring its own
// line endings. No Content-Length is added for `body`; a caller that wants one puts it in `extra`.
std::string RawConnection::Request(const std::string& method, const std::string& target,
                                   const std::string& extra, const std::string& body) {
    return method + " " + target + " HTTP/1.1\r\nHost: 127.0.0.1\r\n" + extra + "\r\n" + body;
}

std::vector<std::vector<std::string>> QueryDatabase(const std::string& url,
                                                    const std::string& sql) {
    std::vector<std::vector<std::string>> rows;
    if (url.starts_with("sqlite:")) {
        sqlite3* db = nullptr;
        // substr(7) drops the "sqlite:" prefix. Opening read-only means a wrong path fails instead
        // of creating an empty database.
        if (sqlite3_open_v2(url.substr(7).c_str(), &db, SQLITE_OPEN_READONLY, nullptr) !=
            SQLITE_OK) {
            // SQLite usually hands back a handle even when opening fails, and it still has to be
            // closed.
            sqlite3_close(db);
            throw std::runtime_error("cannot open " + url);
        }
        sqlite3_stmt* statement = nullptr;
        if (sqlite3_prepare_v2(db, sql.c_str(), -1, &statement, nullptr) != SQLITE_OK) {
            // The message belongs to the connection, so it is copied before the close.
            const std::string why = sqlite3_errmsg(db);
            sqlite3_close(db);
            throw std::runtime_error("SQLite: " + why);
        }
        while (sqlite3_step(statement) == SQLITE_ROW) {
            std::vector<std::string> row;
            for (int c = 0; c < sqlite3_column_count(statement); ++c) {
                // SQLite returns a null pointer for NULL, which a std::string can't be built from.
                const auto* text = sqlite3_column_text(statement, c);
                row.emplace_back(text ? reinterpret_cast<const char*>(text) : "");
            }
            rows.push_back(std::move(row));
        }
        sqlite3_finalize(statement);
        sqlite3_close(db);
        return rows;
    }
    // The connection isn't checked separately: on a failed one PQexec yields no usable result,
    // `ok` becomes false and the connection's message is thrown below.
    PGconn* conn = PQconnectdb(url.c_str());
    PGresult* result = PQexec(conn, sql.c_str());
    // PGRES_TUPLES_OK is required, so on PostgreSQL a statement that returns no result set, such
    // as a plain INSERT, throws here and belongs in ExecuteOnDatabase.
    const bool ok = PQresultStatus(result) == PGRES_TUPLES_OK;
    const std::string why = PQerrorMessage(conn);
    for (int r = 0; ok && r < PQntuples(result); ++r) {
        std::vector<std::string> row;
        for (int c = 0; c < PQnfields(result); ++c)
            row.emplace_back(PQgetvalue(result, r, c));
        rows.push_back(std::move(row));
    }
    PQclear(result);
    PQfinish(conn);
    if (!ok) throw std::runtime_error("PostgreSQL: " + why);
    return rows;
}

void ExecuteOnDatabase(const std::string& url, const std::string& sql) {
    if (url.starts_with("sqlite:")) {
        sqlite3* db = nullptr;
        sqlite3_open(url.substr(7).c_str(), &db);
        char* message = nullptr;
        const int rc = sqlite3_exec(db, sql.c_str(), nullptr, nullptr, &message);
        const std::string why = message ? message : "";
        sqlite3_free(message);
        sqlite3_close(db);
        if (rc != SQLITE_OK) throw std::runtime_error("SQLite: " + why);
        return;
    }
    PGconn* conn = PQconnectdb(url.c_str());
    PGresult* result = PQexec(conn, sql.c_str());
    // The counterpart of the check in QueryDatabase: a SELECT ends in PGRES_TUPLES_OK and would
    // throw. When the text holds several statements, PQexec reports the result of the last one it
    // ran.
    const bool ok = PQresultStatus(result) == PGRES_COMMAND_OK;
    const std::string why = PQerrorMessage(conn);
    PQclear(result);
    PQfinish(conn);
    if (!ok) throw std::runtime_error("PostgreSQL: " + why);
}

// Swaps the process-wide default logger, so captures that overlap must end in reverse order for
// the right logger to come back.
LogCapture::LogCapture() : out_(std::make_shared<std::ostringstream>()) {
    auto previous = spdlog::default_logger();
    previous_ = previous;
    // The sink keeps a reference to the stream, not a share in it, so out_ has to outlive its use
    // by the logger.
    auto sink = std::make_shared<spdlog::sinks::ostream_sink_mt>(*out_);
    auto logger = std::make_shared<spdlog::logger>("capture", sink);
    logger->set_pattern("%l %v");
    // A new spdlog logger starts at info level, which would drop debug messages. Flushing from the
    // same level up puts each line in the stream at once.
    logger->set_level(spdlog::level::debug);
    logger->flush_on(spdlog::level::debug);
    spdlog::set_default_logger(logger);
}

LogCapture::~LogCapture() {
    // This runs before the members are destroyed, so the default logger has stopped writing to
    // out_ by the time the stream can go away. previous_ is stored as shared_ptr<void>, hence the
    // cast back.
    spdlog::set_default_logger(std::static_pointer_cast<spdlog::logger>(previous_));
}

std::string LogCapture::Text() const {
    spdlog::default_logger()->flush();
    return out_->str();
}

// Works on bytes, so a space (0x20) becomes %20 and the UTF-8 pair C3 A9 becomes %C3%A9. Taking
// each byte as unsigned keeps isalnum defined and both table indexes within 0 to 15.
std::string UrlEncode(const std::string& text) {
    static constexpr char kHex[] = "0123456789ABCDEF";
    std::string out;
    for (const unsigned char c : text) {
        if (std::isalnum(c) || c == '-' || c == '_' || c == '.' || c == '~') {
            out += static_cast<char>(c);
        } else {
            out += '%';
            out += kHex[c >> 4];
            out += kHex[c & 0x0F];
        }
    }
    return out;
}

// PostgreSQL ------------------------------------------------------------------------------

PostgresCluster& PostgresCluster::Instance() {
    // Built on the first call, so a run that never asks for PostgreSQL doesn't start a server, and
    // destroyed at normal program exit.
    static PostgresCluster cluster;
    return cluster;
}

PostgresCluster::PostgresCluster() {
    Start();
}

// Failures are recorded in unavailable_ instead of thrown, because MakeTestDatabase turns that
// text into a skip reason. The steps depend on each other: find the binaries, choose the user,
// create the folder, run initdb, then start the server.
void PostgresCluster::Start() {
    for (const char* candidate : {"/usr/lib/postgresql/15/bin", "/usr/lib/postgresql/16/bin",
                                  "/usr/lib/postgresql/17/bin", "/usr/lib/postgresql/14/bin"}) {
        // Both programs must be in the same folder, and the first match in the list wins, so 15 is
        // preferred when several versions are installed.
        if (fs::exists(fs::path(candidate) / "initdb") &&
            fs::exists(fs::path(candidate) / "pg_ctl")) {
            binDir_ = candidate;
            break;
        }
    }
    if (binDir_.empty()) {
        unavailable_ =
            "no PostgreSQL server binaries (initdb, pg_ctl) under /usr/lib/postgresql; "
            "scripts/install-deps installs them";
        return;
    }
    // initdb refuses to run as root; the Debian package's postgres user runs it instead.
    asPostgresUser_ = geteuid() == 0;
    passwd* postgresUser = asPostgresUser_ ? getpwnam("postgres") : nullptr;
    if (asPostgresUser_ && !postgresUser) {
        unavailable_ = "running as root and there is no postgres user to run the test server as";
        return;
    }
    // Needs binDir_ and asPostgresUser_, which is why it comes after both are settled.
    StopAbandonedClusters();
    std::string pattern = (fs::temp_directory_path() / "brambury-pg-XXXXXX").string();
    if (!mkdtemp(pattern.data())) {
        unavailable_ = "cannot create a temporary folder for PostgreSQL";
        return;
    }
    // From here on the destructor removes the folder, even if a later step gives up.
    dir_ = pattern;
    // Marks the folder as belonging to this process; StopAbandonedClusters in a later test run
    // reads the pid to tell whether the owner still lives.
    std::ofstream(dir_ / "owner.pid") << getpid() << "\n";
    // mkdtemp makes the folder accessible to its owner alone, so the postgres user couldn't enter
    // it without this change of ownership.
    if (asPostgresUser_ && chown(dir_.c_str(), postgresUser->pw_uid, postgresUser->pw_gid) != 0) {
        unavailable_ = "cannot hand the temporary folder to the postgres user";
        return;
    }
    unsigned char secret[16];
    server::OsRandomBytes(secret, sizeof secret);
    // Each random byte supplies one hex digit from its low four bits, 0xA7 giving '7', so 16 bytes
    // make 16 characters. Hex digits also need no escaping in the database URL.
    for (const unsigned char b : secret)
        password_ += "0123456789abcdef"[b & 0x0F];
    const std::string pwfile = (dir_ / "pwfile").string();
    { std::ofstream(pwfile) << password_ << "\n"; }
    if (asPostgresUser_) {
        chown(pwfile.c_str(), postgresUser->pw_uid, postgresUser->pw_gid);
    }
    const std::string data = (dir_ / "data").string();
    const std::string log = (dir_ / "setup.log").string();
    // Takes argv by value so that the runuser prefix goes into a copy. The output of each step is
    // appended to one log, which ends up in the failure message.
    auto as = [&](std::vector<std::string> argv) {
        if (asPostgresUser_) argv.insert(argv.begin(), {"runuser", "-u", "postgres", "--"});
        return RunProgram(argv, log);
    };
    // The data is thrown away after the run, so --no-sync here and fsync=off below trade
    // durability for speed.
    if (as({binDir_ + "/initdb", "-D", data, "-U", "postgres", "--auth=scram-sha-256",
            "--pwfile=" + pwfile, "-E", "UTF8", "--no-sync", "--no-instructions"}) != 0) {
        unavailable_ = "initdb failed: " + ReadFile(log);
        return;
    }
    // The port found may be taken before the server binds it, so each of up to three attempts asks
    // for a new one.
    for (int attempt = 0; attempt < 3 && !running_; ++attempt) {
        port_ = FreeLoopbackPort();
        // -k puts the Unix socket into the temporary folder, away from the system's default socket
        // folder and any other server there.
        const std::string options = "-c listen_addresses=127.0.0.1 -p " + std::to_string(port_) +
                                    " -k " + dir_.string() +
                                    " -c fsync=off -c full_page_writes=off -c max_connections=200";
        // With -w, pg_ctl returns success once the server is ready, so no further polling is
        // needed; -t limits each attempt to 30 seconds.
        running_ = as({binDir_ + "/pg_ctl", "-D", data, "-l", (dir_ / "server.log").string(), "-o",
                       options, "-w", "-t", "30", "start"}) == 0;
    }
    if (!running_) unavailable_ = "pg_ctl could not start PostgreSQL: " + ReadFile(log);
}

// A test program that crashed never ran its destructors; its server would run forever.
void PostgresCluster::StopAbandonedClusters() const {
    std::error_code error;
    for (const auto& entry : fs::directory_iterator(fs::temp_directory_path(), error)) {
        if (!entry.path().filename().string().starts_with("brambury-pg-")) continue;
        std::ifstream ownerFile(entry.path() / "owner.pid");
        pid_t owner = 0;
        // kill with signal 0 sends nothing and just tests for the process. Only ESRCH proves the
        // owner is gone; EPERM means it exists under another user. A folder with a missing,
        // unreadable or non-positive pid is left alone, which spares one whose owner has yet to
        // write the file.
        if (!(ownerFile >> owner) || owner <= 0 || kill(owner, 0) == 0 || errno != ESRCH) {
            continue;
        }
        std::vector<std::string> argv = {binDir_ + "/pg_ctl",
                                         "-D",
                                         (entry.path() / "data").string(),
                                         "-m",
                                         "immediate",
                                         "-w",
                                         "stop"};
        if (asPostgresUser_) argv.insert(argv.begin(), {"runuser", "-u", "postgres", "--"});
        // PostgreSQL keeps postmaster.pid while it runs, so without that file there is nothing to
        // stop. The stop must come before the folder is removed, as pg_ctl finds the server
        // through it.
        if (fs::exists(entry.path() / "data" / "postmaster.pid")) RunProgram(argv, "/dev/null");
        fs::remove_all(entry.path(), error);
    }
}

PostgresCluster::~PostgresCluster() {
    if (running_) {
        // An immediate stop skips the clean shutdown, which is fine for data about to be deleted;
        // -w waits for the server to end before its files go.
        std::vector<std::string> argv = {
            binDir_ + "/pg_ctl", "-D", (dir_ / "data").string(), "-m", "immediate", "-w", "stop"};
        if (asPostgresUser_) argv.insert(argv.begin(), {"runuser", "-u", "postgres", "--"});
        RunProgram(argv, "/dev/null");
    }
    if (!dir_.empty()) {
        std::error_code ignored;
        fs::remove_all(dir_, ignored);
    }
}

// Call this only when Unavailable() is empty, since it needs a running server. Databases are not
// dropped one by one; they vanish with the cluster's folder.
std::string PostgresCluster::NewDatabaseUrl() {
    const std::string base =
        "postgresql://postgres:" + password_ + "@127.0.0.1:" + std::to_string(port_) + "/";
    // Process 4321 gets t4321_1, then t4321_2. The leading letter is needed because an unquoted
    // SQL identifier can't start with a digit.
    const std::string name = "t" + std::to_string(getpid()) + "_" + std::to_string(++databases_);
    PGconn* conn = PQconnectdb((base + "postgres").c_str());
    if (PQstatus(conn) != CONNECTION_OK) {
        const std::string why = PQerrorMessage(conn);
        PQfinish(conn);
        throw std::runtime_error("cannot reach the test PostgreSQL: " + why);
    }
    // The name is made of digits here, not input; CREATE DATABASE takes no parameters.
    PGresult* result = PQexec(conn, ("CREATE DATABASE " + name).c_str());
    const bool ok = PQresultStatus(result) == PGRES_COMMAND_OK;
    const std::string why = PQerrorMessage(conn);
    PQclear(result);
    PQfinish(conn);
    if (!ok) throw std::runtime_error("CREATE DATABASE failed: " + why);
    return base + name;
}

std::string StoreName(StoreKind kind) {
    return kind == StoreKind::Sqlite ? "SQLite" : "PostgreSQL";
}

TestDatabase MakeTestDatabase(StoreKind kind, const TempDir& dir) {
    // The file lives in the caller's TempDir, so that folder must outlast the server using the
    // URL. This path never touches PostgresCluster and so starts no server.
    if (kind == StoreKind::Sqlite) return {"sqlite:" + dir.File("backend.sqlite3"), "", ""};
    auto& cluster = PostgresCluster::Instance();
    if (!cluster.Unavailable().empty()) return {"", cluster.Unavailable(), ""};
    return {cluster.NewDatabaseUrl(), "", kTestCustomIdKey};
}

// Client ------------------------------------------------------------------------------------

ApiClient::ApiClient(int port, std::string titleId)
    : client_("127.0.0.1", port), titleId_(std::move(titleId)) {
    client_.set_connection_timeout(5);
    client_.set_read_timeout(30);
}

// `rest` is appended unchanged, so it must start with a slash and already be encoded where needed.
std::string ApiClient::Title(const std::string& rest) const {
    return "/v1/titles/" + titleId_ + rest;
}

namespace {

Reply ToReply(const httplib::Result& result) {
    Reply reply;
    if (!result) {
        // No response arrived, so status stays 0 and the transport error goes into the body, where
        // a failed assertion can print it.
        reply.body = {{"clientError", httplib::to_string(result.error())}};
        return reply;
    }
    reply.status = result->status;
    // Parsing with exceptions off turns a body that isn't JSON into a discarded value, so a test
    // can still check the status of such a reply.
    reply.body = json::parse(result->body, nullptr, false);
    reply.headers = result->headers;
    return reply;
}

httplib::Headers Auth(const std::string& ticket) {
    // An empty ticket sends no Authorization header at all, which differs from sending an empty
    // one.
    if (ticket.empty()) return {};
    return {{"Authorization", "Bearer " + ticket}};
}

}  // namespace

Reply ApiClient::Get(const std::string& path, const std::string& ticket) {
    return ToReply(client_.Get(path, Auth(ticket)));
}

Reply ApiClient::Post(const std::string& path, const json& body, const std::string& ticket) {
    return PostRaw(path, body.dump(), ticket);
}

// Sends the body exactly as given, so tests can post malformed JSON; Post and PostOnce serialize
// theirs and end up here.
Reply ApiClient::PostRaw(const std::string& path, const std::string& body,
                         const std::string& ticket, const httplib::Headers& extra) {
    httplib::Headers headers = Auth(ticket);
    // Headers is a multimap, so an Authorization entry in `extra` is added beside the ticket's and
    // doesn't replace it.
    headers.insert(extra.begin(), extra.end());
    return ToReply(client_.Post(path, headers, body, "application/json"));
}

Reply ApiClient::PostOnce(const std::string& path, const json& body, const std::string& ticket,
                          const std::string& key) {
    return PostRaw(path, body.dump(), ticket, {{"Idempotency-Key", key}});
}

ApiClient::Login ApiClient::LoginCustom(const std::string& customId, bool create) {
    const Reply reply =
        Post(Title("/login/custom"), {{"customId", customId}, {"createAccount", create}});
    // Throws on any status but 200, so a test relying on the login stops with the server's answer
    // in the message. A test about refused logins should call Post itself and inspect the Reply.
    if (reply.status != 200) {
        throw std::runtime_error("login failed with " + std::to_string(reply.status) + ": " +
                                 reply.body.dump());
    }
    return {reply.body.at("playerId"), reply.body.at("sessionTicket"),
            reply.body.at("newlyCreated")};
}

}  // namespace servertest
