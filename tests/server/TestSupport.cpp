#include "TestSupport.h"

#include <fcntl.h>
#include <netinet/in.h>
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

#include "server/Secrets.h"

namespace servertest {
namespace fs = std::filesystem;

TempDir::TempDir() {
    std::string pattern = (fs::temp_directory_path() / "brambury-test-XXXXXX").string();
    if (!mkdtemp(pattern.data())) throw std::runtime_error("mkdtemp failed");
    path_ = pattern;
}

TempDir::~TempDir() {
    std::error_code ignored;
    fs::remove_all(path_, ignored);
}

namespace {

[[noreturn]] void ExecInChild(const std::vector<std::string>& argv, const std::string& logFile,
                              const std::vector<std::string>& extraEnv) {
    const int fd = open(logFile.c_str(), O_WRONLY | O_CREAT | O_APPEND, 0644);
    if (fd >= 0) {
        dup2(fd, STDOUT_FILENO);
        dup2(fd, STDERR_FILENO);
        close(fd);
    }
    for (const auto& assignment : extraEnv)
        putenv(const_cast<char*>(assignment.c_str()));
    std::vector<char*> args;
    for (const auto& a : argv)
        args.push_back(const_cast<char*>(a.c_str()));
    args.push_back(nullptr);
    execvp(args[0], args.data());
    _exit(127);
}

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

ChildProcess::~ChildProcess() {
    if (pid_ > 0) {
        kill(pid_, SIGKILL);
        WaitStatus(pid_);
    }
}

void ChildProcess::Signal(int signal) {
    if (pid_ > 0) kill(pid_, signal);
}

int ChildProcess::Wait() {
    const int status = WaitStatus(pid_);
    pid_ = -1;
    return status;
}

std::string ReadFile(const std::string& path) {
    std::ifstream in(path, std::ios::binary);
    std::ostringstream text;
    text << in.rdbuf();
    return text.str();
}

std::optional<std::string> WaitForLogLine(const std::string& path, const std::string& needle,
                                          std::chrono::milliseconds timeout) {
    const auto deadline = std::chrono::steady_clock::now() + timeout;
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

server::Clock TestClock::AsClock() const {
    return [micros = micros_] {
        return std::chrono::system_clock::time_point(std::chrono::microseconds(micros->load()));
    };
}

std::chrono::system_clock::time_point TestClock::Now() const {
    return AsClock()();
}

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
    static PostgresCluster cluster;
    return cluster;
}

PostgresCluster::PostgresCluster() {
    Start();
}

void PostgresCluster::Start() {
    for (const char* candidate : {"/usr/lib/postgresql/15/bin", "/usr/lib/postgresql/16/bin",
                                  "/usr/lib/postgresql/17/bin", "/usr/lib/postgresql/14/bin"}) {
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
    StopAbandonedClusters();
    std::string pattern = (fs::temp_directory_path() / "brambury-pg-XXXXXX").string();
    if (!mkdtemp(pattern.data())) {
        unavailable_ = "cannot create a temporary folder for PostgreSQL";
        return;
    }
    dir_ = pattern;
    std::ofstream(dir_ / "owner.pid") << getpid() << "\n";
    if (asPostgresUser_ && chown(dir_.c_str(), postgresUser->pw_uid, postgresUser->pw_gid) != 0) {
        unavailable_ = "cannot hand the temporary folder to the postgres user";
        return;
    }
    unsigned char secret[16];
    server::OsRandomBytes(secret, sizeof secret);
    for (const unsigned char b : secret)
        password_ += "0123456789abcdef"[b & 0x0F];
    const std::string pwfile = (dir_ / "pwfile").string();
    { std::ofstream(pwfile) << password_ << "\n"; }
    if (asPostgresUser_) {
        chown(pwfile.c_str(), postgresUser->pw_uid, postgresUser->pw_gid);
    }
    const std::string data = (dir_ / "data").string();
    const std::string log = (dir_ / "setup.log").string();
    auto as = [&](std::vector<std::string> argv) {
        if (asPostgresUser_) argv.insert(argv.begin(), {"runuser", "-u", "postgres", "--"});
        return RunProgram(argv, log);
    };
    if (as({binDir_ + "/initdb", "-D", data, "-U", "postgres", "--auth=scram-sha-256",
            "--pwfile=" + pwfile, "-E", "UTF8", "--no-sync", "--no-instructions"}) != 0) {
        unavailable_ = "initdb failed: " + ReadFile(log);
        return;
    }
    for (int attempt = 0; attempt < 3 && !running_; ++attempt) {
        port_ = FreeLoopbackPort();
        const std::string options = "-c listen_addresses=127.0.0.1 -p " + std::to_string(port_) +
                                    " -k " + dir_.string() +
                                    " -c fsync=off -c full_page_writes=off -c max_connections=200";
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
        if (fs::exists(entry.path() / "data" / "postmaster.pid")) RunProgram(argv, "/dev/null");
        fs::remove_all(entry.path(), error);
    }
}

PostgresCluster::~PostgresCluster() {
    if (running_) {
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

std::string PostgresCluster::NewDatabaseUrl() {
    const std::string base =
        "postgresql://postgres:" + password_ + "@127.0.0.1:" + std::to_string(port_) + "/";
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

std::string ApiClient::Title(const std::string& rest) const {
    return "/v1/titles/" + titleId_ + rest;
}

namespace {

Reply ToReply(const httplib::Result& result) {
    Reply reply;
    if (!result) {
        reply.body = {{"clientError", httplib::to_string(result.error())}};
        return reply;
    }
    reply.status = result->status;
    reply.body = json::parse(result->body, nullptr, false);
    return reply;
}

httplib::Headers Auth(const std::string& ticket) {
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

Reply ApiClient::PostRaw(const std::string& path, const std::string& body,
                         const std::string& ticket) {
    return ToReply(client_.Post(path, Auth(ticket), body, "application/json"));
}

ApiClient::Login ApiClient::LoginCustom(const std::string& customId, bool create) {
    const Reply reply =
        Post(Title("/login/custom"), {{"customId", customId}, {"createAccount", create}});
    if (reply.status != 200) {
        throw std::runtime_error("login failed with " + std::to_string(reply.status) + ": " +
                                 reply.body.dump());
    }
    return {reply.body.at("playerId"), reply.body.at("sessionTicket"),
            reply.body.at("newlyCreated")};
}

}  // namespace servertest
