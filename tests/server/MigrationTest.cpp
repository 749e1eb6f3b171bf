// Schema migrations: instances starting together against one database are harmless.

#include <fstream>
#include <functional>
#include <thread>

#include <gtest/gtest.h>

#include "TestSupport.h"

namespace servertest {
namespace {

// Runs the server library against fresh databases to check how it starts and stops. One
// parameterised test lets six threads migrate one database together, on SQLite and then on
// PostgreSQL, and then starts a real server on the result and logs in. The plain tests use SQLite
// files in a temporary folder: one feeds Start broken configurations and reads its error text, the
// other stops and destroys servers in several orders.
class MigrationTest : public ::testing::TestWithParam<StoreKind> {};

TEST_P(MigrationTest, InstancesMigratingAtOnceAllSucceed) {
    TempDir dir;
    const TestDatabase db = MakeTestDatabase(GetParam(), dir);
    if (!db.skipReason.empty()) GTEST_SKIP() << db.skipReason;
    constexpr int kInstances = 6;
    std::vector<std::string> errors(kInstances);
    // Holds char, not bool: vector<bool> packs its elements into shared words, so threads writing
    // neighbouring flags would race.
    std::vector<char> ok(kInstances, 0);
    std::vector<std::thread> instances;
    for (int i = 0; i < kInstances; ++i) {
        // The index is captured by value because the loop variable moves on while the thread runs.
        // Each thread writes only its own slots of ok and errors, and the joins below come before
        // any read.
        instances.emplace_back([&, i] { ok[i] = server::MigrateDatabase(db.url, &errors[i]); });
    }
    for (auto& t : instances)
        t.join();
    for (int i = 0; i < kInstances; ++i)
        EXPECT_TRUE(ok[i]) << errors[i];

    server::ServerConfig config;
    config.port = 0;
    config.databaseUrl = db.url;
    config.customIdKey = db.customIdKey;
    server::Server backend(config);
    std::string error;
    ASSERT_TRUE(backend.Start(&error)) << error;
    ApiClient client(backend.Port());
    EXPECT_TRUE(client.LoginCustom("after-migration").newlyCreated);
}

INSTANTIATE_TEST_SUITE_P(Stores, MigrationTest,
                         ::testing::Values(StoreKind::Sqlite, StoreKind::Postgres),
                         [](const auto& info) { return StoreName(info.param); });

TEST(ServerLibrary, StartReportsWhyItCannotServe) {
    TempDir dir;
    struct Case {
        std::string name;
        std::function<void(server::ServerConfig&)> adjust;
        std::string expected;
    };
    const std::vector<Case> cases = {
        {"missing folder",
         [&](auto& c) { c.databaseUrl = "sqlite:" + dir.File("none/db.sqlite3"); }, "cannot open"},
        {"not a database",
         [&](auto& c) {
             // The temporary stream is destroyed at the end of this statement, which flushes and
             // closes the file before Start opens it.
             std::ofstream(dir.File("text.sqlite3")) << "this is not a database, just text";
             c.databaseUrl = "sqlite:" + dir.File("text.sqlite3");
         },
         "not a database"},
        {"half a TLS pair", [](auto& c) { c.tlsCertFile = "/etc/hostname"; }, "certificate"},
        {"platform over http",
         [](auto& c) {
             c.platform.tokenUrl = "http://127.0.0.1:1/token";
             c.platform.clientId = "id";
             c.platform.clientSecret = "secret";
         },
         "https://"},
        {"platform without secret",
         [](auto& c) {
             c.platform.tokenUrl = "https://127.0.0.1:1/token";
             c.platform.clientId = "id";
         },
         "BRAMBURY_PLATFORM_CLIENT_SECRET"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        server::ServerConfig config;
        config.port = 0;
        // Each case starts from a configuration with a usable database path, so the one thing its
        // adjust function changes is what Start has to name in its error.
        config.databaseUrl = "sqlite:" + dir.File("good.sqlite3");
        c.adjust(config);
        server::Server backend(config);
        std::string error;
        EXPECT_FALSE(backend.Start(&error));
        EXPECT_NE(error.find(c.expected), std::string::npos) << error;
    }
}

TEST(ServerLibrary, StopAndDestroyAreSafeInAnyOrder) {
    TempDir dir;
    server::ServerConfig config;
    config.port = 0;
    config.databaseUrl = "sqlite:" + dir.File("db.sqlite3");
    for (int round = 0; round < 3; ++round) {
        server::Server backend(config);
        ASSERT_TRUE(backend.Start());
        EXPECT_GT(backend.Port(), 0);
        // Round 0 stops once, round 1 twice, and round 2 leaves it all to the destructor. Every
        // round opens the same database file, so a later Start also shows that the earlier server
        // let go of it.
        if (round == 0) backend.Stop();
        if (round == 1) {
            backend.Stop();
            backend.Stop();
        }
    }
}

}  // namespace
}  // namespace servertest
