// The brambury-backend program: its command line, its start and stop, and what survives a
// SIGKILL.

#include <signal.h>

#include <fstream>
#include <thread>

#include <gtest/gtest.h>
#include <sqlite3.h>

#include "TestSupport.h"
#include "server/Schema.h"

namespace servertest {
namespace {

using namespace std::chrono_literals;

// Starts brambury-backend on any free port and waits until it says where it listens.
class RunningBackend {
public:
    RunningBackend(const std::string& databaseUrl, const std::string& logFile)
        : log_(logFile),
          process_({BackendBinary(), "--listen", "127.0.0.1:0", "--database", databaseUrl,
                    "--threads", "8"},
                   logFile, {std::string("BRAMBURY_CUSTOM_ID_KEY=") + kTestCustomIdKey}) {
        const auto line = WaitForLogLine(log_, "listening on http://127.0.0.1:", 20s);
        if (!line) return;
        port_ = std::stoi(line->substr(line->rfind(':') + 1));
    }
    int Port() const { return port_; }
    ChildProcess& Process() { return process_; }

private:
    std::string log_;
    ChildProcess process_;
    int port_ = 0;
};

TEST(BackendProgram, HelpDocumentsEveryOption) {
    ASSERT_TRUE(BackendBinaryBuilt());
    TempDir dir;
    const std::string log = dir.File("help.txt");
    ASSERT_EQ(RunProgram({BackendBinary(), "--help"}, log), 0);
    const std::string help = ReadFile(log);
    for (const char* option : {"--listen",
                               "--database",
                               "--title-id",
                               "--config",
                               "--threads",
                               "--io-threads",
                               "--cpu-slots",
                               "--custom-login",
                               "--tls-cert",
                               "--tls-key",
                               "--platform-token-url",
                               "--platform-client-id",
                               "--platform-issuer",
                               "BRAMBURY_PLATFORM_CLIENT_SECRET",
                               "BRAMBURY_CUSTOM_ID_KEY",
                               "--max-connections",
                               "--max-connections-per-address",
                               "--request-timeout",
                               "--idle-timeout",
                               "--stop-grace",
                               "--max-sessions-per-player",
                               "--login-rate",
                               "migrate",
                               "sqlite:",
                               "postgresql://"}) {
        EXPECT_NE(help.find(option), std::string::npos) << option << " missing from:\n" << help;
    }
    const std::string migrateLog = dir.File("migrate-help.txt");
    ASSERT_EQ(RunProgram({BackendBinary(), "migrate", "--help"}, migrateLog), 0);
    EXPECT_NE(ReadFile(migrateLog).find("--database"), std::string::npos);
}

TEST(BackendProgram, BadArgumentsExitWithStatus2) {
    ASSERT_TRUE(BackendBinaryBuilt());
    TempDir dir;
    const std::vector<std::vector<std::string>> cases = {
        {"--threads", "0"},         {"--custom-login", "maybe"},
        {"--listen", "no-port"},    {"--tls-cert", "/etc/hostname"},
        {"--no-such-option"},       {"--platform-client-secret", "s3cret"},
        {"--stop-grace", "-1"},     {"--login-rate", "many"},
        {"--max-connections", "0"}, {"--cpu-slots", "0"},
    };
    for (const auto& args : cases) {
        std::vector<std::string> argv = {BackendBinary(), "--database",
                                         "sqlite:" + dir.File("never.sqlite3")};
        argv.insert(argv.end(), args.begin(), args.end());
        SCOPED_TRACE(args[0]);
        EXPECT_EQ(RunProgram(argv, dir.File("bad-args.log")), 2);
    }
    EXPECT_FALSE(std::filesystem::exists(dir.File("never.sqlite3")));
}

TEST(BackendProgram, AnUnopenableDatabaseStopsTheStartWithStatus1) {
    ASSERT_TRUE(BackendBinaryBuilt());
    TempDir dir;
    const std::vector<std::string> urls = {
        "sqlite:" + dir.File("no/such/folder/db.sqlite3"),
        "mysql://localhost/brambury",
        "postgresql://nobody:secret-password@127.0.0.1:1/none?connect_timeout=2",
    };
    for (const auto& url : urls) {
        SCOPED_TRACE(url);
        const std::string log = dir.File("start.log");
        std::filesystem::remove(log);
        EXPECT_EQ(RunProgram({BackendBinary(), "--listen", "127.0.0.1:0", "--database", url}, log),
                  1);
        const std::string text = ReadFile(log);
        EXPECT_NE(text.find("cannot start"), std::string::npos) << text;
        EXPECT_EQ(text.find("secret-password"), std::string::npos) << text;
    }
}

TEST(BackendProgram, APortAlreadyTakenStopsTheStartWithStatus1) {
    ASSERT_TRUE(BackendBinaryBuilt());
    TempDir dir;
    RunningBackend first("sqlite:" + dir.File("first.sqlite3"), dir.File("first.log"));
    ASSERT_GT(first.Port(), 0) << ReadFile(dir.File("first.log"));
    const std::string log = dir.File("second.log");
    EXPECT_EQ(RunProgram({BackendBinary(), "--listen", "127.0.0.1:" + std::to_string(first.Port()),
                          "--database", "sqlite:" + dir.File("second.sqlite3")},
                         log),
              1);
    EXPECT_NE(ReadFile(log).find("cannot listen"), std::string::npos) << ReadFile(log);
    // The first still has every client.
    EXPECT_TRUE(ApiClient(first.Port()).LoginCustom("still-here").newlyCreated);
}

TEST(BackendProgram, SigtermWithATricklingClientStopsWithinTheGracePeriod) {
    ASSERT_TRUE(BackendBinaryBuilt());
    TempDir dir;
    const std::string log = dir.File("server.log");
    ChildProcess backend(
        {BackendBinary(), "--listen", "127.0.0.1:0", "--database",
         "sqlite:" + dir.File("db.sqlite3"), "--stop-grace", "1", "--request-timeout", "60"},
        log);
    const auto line = WaitForLogLine(log, "listening on http://127.0.0.1:", 20s);
    ASSERT_TRUE(line) << ReadFile(log);
    const int port = std::stoi(line->substr(line->rfind(':') + 1));
    // A request begun before a request of its own is answered, then trickled on.
    RawConnection raw(port);
    const std::string request = RawConnection::Request("GET", "/health");
    ASSERT_TRUE(raw.Send(request.substr(0, 4)));
    ASSERT_EQ(ApiClient(port).Get("/health").status, 200);
    std::atomic<bool> done{false};
    std::atomic<int> sent{0};
    std::thread trickler([&] {
        for (std::size_t i = 4; !done && i < request.size(); ++i) {
            if (!raw.Send(request.substr(i, 1)) || raw.ClosedWithin(100ms)) return;
            ++sent;
        }
    });
    while (sent.load() < 2)
        std::this_thread::yield();
    const auto signalled = std::chrono::steady_clock::now();
    backend.Signal(SIGTERM);
    const auto status = backend.WaitFor(10s);
    done = true;
    trickler.join();
    ASSERT_TRUE(status) << "still running 10 s after SIGTERM";
    EXPECT_EQ(*status, 0);
    const auto took = std::chrono::steady_clock::now() - signalled;
    EXPECT_LT(took, 3s) << "a grace of 1 s";
    RecordProperty(
        "stop_ms",
        static_cast<int>(std::chrono::duration_cast<std::chrono::milliseconds>(took).count()));
}

TEST(BackendProgram, BadConfigurationStopsTheStart) {
    ASSERT_TRUE(BackendBinaryBuilt());
    TempDir dir;
    const std::string config = dir.File("config.json");
    std::ofstream(config) << R"({"statistics":{"Max Distance":"highest"}})";
    const std::string log = dir.File("config.log");
    EXPECT_EQ(RunProgram({BackendBinary(), "--listen", "127.0.0.1:0", "--database",
                          "sqlite:" + dir.File("db.sqlite3"), "--config", config},
                         log),
              1);
    EXPECT_NE(ReadFile(log).find("Max Distance"), std::string::npos);
}

TEST(BackendProgram, MigrateAppliesTheSchemaOnceAndAgainHarmlessly) {
    ASSERT_TRUE(BackendBinaryBuilt());
    TempDir dir;
    const std::string path = dir.File("migrated.sqlite3");
    for (int run = 0; run < 2; ++run) {
        EXPECT_EQ(RunProgram({BackendBinary(), "migrate", "--database", "sqlite:" + path},
                             dir.File("migrate.log")),
                  0)
            << ReadFile(dir.File("migrate.log"));
    }
    sqlite3* db = nullptr;
    ASSERT_EQ(sqlite3_open_v2(path.c_str(), &db, SQLITE_OPEN_READONLY, nullptr), SQLITE_OK);
    sqlite3_stmt* statement = nullptr;
    ASSERT_EQ(sqlite3_prepare_v2(db, "SELECT COUNT(*), MAX(version) FROM schema_migrations", -1,
                                 &statement, nullptr),
              SQLITE_OK);
    ASSERT_EQ(sqlite3_step(statement), SQLITE_ROW);
    const auto known = server::Migrations();
    EXPECT_EQ(sqlite3_column_int(statement, 0), static_cast<int>(known.size()));
    EXPECT_EQ(sqlite3_column_int(statement, 1), known.back().version);
    sqlite3_finalize(statement);
    sqlite3_close(db);
}

TEST(BackendProgram, StopsCleanlyOnSigtermAndSigint) {
    ASSERT_TRUE(BackendBinaryBuilt());
    for (const int signal : {SIGTERM, SIGINT}) {
        TempDir dir;
        RunningBackend backend("sqlite:" + dir.File("db.sqlite3"), dir.File("server.log"));
        ASSERT_GT(backend.Port(), 0) << ReadFile(dir.File("server.log"));
        ApiClient client(backend.Port());
        const auto login = client.LoginCustom("TestAccount");
        backend.Process().Signal(signal);
        EXPECT_EQ(backend.Process().Wait(), 0);
        const std::string log = ReadFile(dir.File("server.log"));
        EXPECT_NE(log.find("stopped"), std::string::npos) << log;
        EXPECT_EQ(log.find(login.ticket), std::string::npos) << "a ticket reached the log";
    }
}

class CrashTest : public ::testing::TestWithParam<StoreKind> {};

TEST_P(CrashTest, EveryAcknowledgedWriteSurvivesSigkill) {
    ASSERT_TRUE(BackendBinaryBuilt());
    TempDir dir;
    const TestDatabase db = MakeTestDatabase(GetParam(), dir);
    if (!db.skipReason.empty()) GTEST_SKIP() << db.skipReason;

    constexpr int kWriters = 6;
    constexpr int kAcksBeforeKill = 600;
    struct Acked {
        std::vector<int> dataKeys;
        int maxDistance = -1;
        int runs = 0;
    };
    std::vector<Acked> acked(kWriters);
    std::atomic<int> totalAcks{0};
    {
        RunningBackend backend(db.url, dir.File("first.log"));
        ASSERT_GT(backend.Port(), 0) << ReadFile(dir.File("first.log"));
        std::vector<std::thread> writers;
        for (int w = 0; w < kWriters; ++w) {
            writers.emplace_back([&, w] {
                ApiClient client(backend.Port());
                const auto login = client.LoginCustom("writer-" + std::to_string(w));
                for (int i = 0;; ++i) {
                    // Each write is recorded only once its 200 has arrived.
                    const Reply data = client.Post(
                        client.Title("/players/me/data"),
                        {{"data", {{"w" + std::to_string(i), std::to_string(i)}}}}, login.ticket);
                    if (data.status != 200) return;
                    acked[w].dataKeys.push_back(i);
                    const Reply stats = client.Post(
                        client.Title("/players/me/statistics"),
                        {{"statistics", json::array({{{"name", "Max Distance"}, {"value", i}},
                                                     {{"name", "Total Runs"}, {"value", 1}}})}},
                        login.ticket);
                    if (stats.status != 200) return;
                    acked[w].maxDistance = i;
                    acked[w].runs = i + 1;
                    totalAcks += 2;
                }
            });
        }
        while (totalAcks.load() < kAcksBeforeKill)
            std::this_thread::sleep_for(1ms);
        backend.Process().Signal(SIGKILL);
        EXPECT_EQ(backend.Process().Wait(), -SIGKILL);
        for (auto& t : writers)
            t.join();
    }

    RunningBackend restarted(db.url, dir.File("second.log"));
    ASSERT_GT(restarted.Port(), 0) << ReadFile(dir.File("second.log"));
    ApiClient client(restarted.Port());
    for (int w = 0; w < kWriters; ++w) {
        SCOPED_TRACE("writer " + std::to_string(w));
        const auto login = client.LoginCustom("writer-" + std::to_string(w), false);
        const Reply data = client.Get(client.Title("/players/me/data"), login.ticket);
        ASSERT_EQ(data.status, 200);
        for (const int i : acked[w].dataKeys) {
            const std::string key = "w" + std::to_string(i);
            ASSERT_TRUE(data.body["data"].contains(key)) << key << " was acknowledged but lost";
            EXPECT_EQ(data.body["data"][key]["value"], std::to_string(i));
        }
        const Reply stats = client.Get(client.Title("/players/me/statistics"), login.ticket);
        ASSERT_EQ(stats.status, 200);
        std::map<std::string, int> values;
        for (const auto& s : stats.body["statistics"])
            values[s["name"]] = s["value"];
        EXPECT_GE(values["Max Distance"], acked[w].maxDistance);
        // The one post in flight at the kill may or may not have landed.
        EXPECT_GE(values["Total Runs"], acked[w].runs);
        EXPECT_LE(values["Total Runs"], acked[w].runs + 1);
    }
}

INSTANTIATE_TEST_SUITE_P(Stores, CrashTest,
                         ::testing::Values(StoreKind::Sqlite, StoreKind::Postgres),
                         [](const auto& info) { return StoreName(info.param); });

}  // namespace
}  // namespace servertest
