// Group commit: writes that wait together are committed in one transaction, each caller
// answered only once that commit is done, with slow commits, failing commits and failing writes.
// The pool's CPU gate has one slot here, so a call that kept its slot while it waits on a sync,
// or lost one on an error, stalls the next.

#include <algorithm>
#include <atomic>
#include <chrono>
#include <condition_variable>
#include <cstdlib>
#include <functional>
#include <mutex>
#include <stdexcept>
#include <string>
#include <thread>
#include <vector>

#include <gtest/gtest.h>

#include "TestSupport.h"

#include "server/SqlDatabase.h"

namespace servertest {
namespace {

using namespace std::chrono_literals;

// What the connections were told, and a COMMIT that waits until the test lets it finish (a
// slow sync) and then succeeds or fails.
struct Database {
    std::mutex mutex;
    std::condition_variable changed;
    std::vector<std::string> log;
    int commitsLetThrough = 0;
    int commitsStarted = 0;
    bool failCommits = false;
    bool failConnects = false;
    bool failRollbacks = false;

    void Record(const std::string& line) {
        std::lock_guard lock(mutex);
        log.push_back(line);
    }
};

class FakeConnection : public server::SqlConnection {
public:
    explicit FakeConnection(Database& db) : db_(db) {}
    std::vector<server::SqlRow> Query(std::string_view sql,
                                      std::span<const server::SqlValue>) override {
        db_.Record(std::string(sql));
        return {};
    }
    void Execute(std::string_view sql) override {
        if (sql == "ROLLBACK" && db_.failRollbacks) throw server::DatabaseError("connection lost");
        if (sql != "COMMIT") {
            db_.Record(std::string(sql));
            return;
        }
        std::unique_lock lock(db_.mutex);
        const int mine = db_.commitsStarted++;
        db_.changed.notify_all();
        db_.changed.wait(lock, [&] { return db_.commitsLetThrough > mine; });
        if (db_.failCommits) throw server::DatabaseError("disk I/O error");
        db_.log.push_back("COMMIT");
    }
    bool Healthy() override { return true; }

private:
    Database& db_;
};

class FakeDialect : public server::SqlDialect {
public:
    explicit FakeDialect(Database& db) : db_(db) {}
    std::unique_ptr<server::SqlConnection> Connect() override {
        if (db_.failConnects) throw server::DatabaseError("could not connect");
        return std::make_unique<FakeConnection>(db_);
    }
    server::SqlEngine Engine() const override { return server::SqlEngine::Sqlite; }
    std::string_view BeginStatement(server::TransactionKind) const override { return "BEGIN"; }
    std::string_view DataUsageStatement() const override { return ""; }
    bool GroupsCommits() const override { return true; }

private:
    Database& db_;
};

struct Writer {
    std::thread thread;
    std::atomic<bool> returned{false};
    std::string error;
};

class GroupCommitTest : public ::testing::Test {
protected:
    GroupCommitTest() : pool_(std::make_unique<FakeDialect>(db_), 4, /*cpuSlots=*/1) {}

    // Starts a write on its own thread; `fails` makes the write itself throw.
    void StartWrite(Writer& writer, const std::string& name, bool fails = false) {
        writer.thread = std::thread([&writer, name, fails, this] {
            try {
                pool_.InTransaction(server::TransactionKind::Write, [&](server::SqlConnection& c) {
                    c.Query("write " + name, {});
                    if (fails) throw std::runtime_error("refused " + name);
                });
            } catch (const std::exception& e) {
                writer.error = e.what();
            }
            writer.returned = true;
        });
    }

    void LetCommitsThrough(int commits) {
        std::lock_guard lock(db_.mutex);
        db_.commitsLetThrough += commits;
        db_.changed.notify_all();
    }

    int CommitsStarted() {
        std::lock_guard lock(db_.mutex);
        return db_.commitsStarted;
    }

    std::vector<std::string> Log() {
        std::lock_guard lock(db_.mutex);
        return db_.log;
    }

    Database db_;
    server::ConnectionPool pool_;
};

TEST_F(GroupCommitTest, WritesWaitingOnASlowCommitShareTheNextAndReturnOnlyAfterIt) {
    Writer first;
    StartWrite(first, "first");
    ASSERT_TRUE(Eventually([&] { return CommitsStarted() == 1; }));

    constexpr int kWaiting = 5;
    std::vector<Writer> waiting(kWaiting);
    for (int i = 0; i < kWaiting; ++i)
        StartWrite(waiting[i], std::to_string(i), /*fails=*/i == 2);
    ASSERT_TRUE(Eventually([&] { return pool_.PendingWrites() == kWaiting; }));

    LetCommitsThrough(1);
    first.thread.join();
    EXPECT_TRUE(first.error.empty()) << first.error;
    ASSERT_TRUE(Eventually([&] { return CommitsStarted() == 2; })) << "one commit for the rest";
    for (const auto& w : waiting)
        EXPECT_FALSE(w.returned) << "answered before its commit was done";

    LetCommitsThrough(1);
    for (auto& w : waiting)
        w.thread.join();
    for (int i = 0; i < kWaiting; ++i) {
        EXPECT_EQ(waiting[i].error, i == 2 ? "refused 2" : "") << i;
    }
    // The refused write took back only its own changes.
    std::vector<std::string> expected = {"BEGIN",         "SAVEPOINT write", "write first",
                                         "RELEASE write", "COMMIT",          "BEGIN"};
    for (int i = 0; i < kWaiting; ++i) {
        for (const char* line : {"SAVEPOINT write", "", "RELEASE write"}) {
            if (*line == '\0') {
                expected.push_back("write " + std::to_string(i));
                if (i == 2) expected.push_back("ROLLBACK TO write");
            } else {
                expected.push_back(line);
            }
        }
    }
    expected.push_back("COMMIT");
    std::vector<std::string> log = Log();
    // The order within the group is the order the writers queued in, which the threads decide.
    std::sort(log.begin() + 6, log.end() - 1);
    std::sort(expected.begin() + 6, expected.end() - 1);
    EXPECT_EQ(log, expected);
    EXPECT_EQ(CommitsStarted(), 2);
}

TEST_F(GroupCommitTest, ACommitThatFailsFailsEveryWriteOfItsGroup) {
    Writer first;
    StartWrite(first, "first");
    ASSERT_TRUE(Eventually([&] { return CommitsStarted() == 1; }));
    std::vector<Writer> waiting(3);
    for (int i = 0; i < 3; ++i)
        StartWrite(waiting[i], std::to_string(i));
    ASSERT_TRUE(Eventually([&] { return pool_.PendingWrites() == 3; }));
    {
        std::lock_guard lock(db_.mutex);
        db_.failCommits = true;
    }
    LetCommitsThrough(2);
    first.thread.join();
    for (auto& w : waiting)
        w.thread.join();
    EXPECT_NE(first.error.find("disk I/O error"), std::string::npos);
    for (const auto& w : waiting)
        EXPECT_NE(w.error.find("disk I/O error"), std::string::npos) << "reported as done";
    const auto log = Log();
    EXPECT_EQ(std::count(log.begin(), log.end(), "ROLLBACK"), 2);
    EXPECT_EQ(std::count(log.begin(), log.end(), "COMMIT"), 0);

    // The pool carries on afterwards.
    {
        std::lock_guard lock(db_.mutex);
        db_.failCommits = false;
    }
    LetCommitsThrough(1);
    Writer after;
    StartWrite(after, "after");
    after.thread.join();
    EXPECT_TRUE(after.error.empty()) << after.error;
}

TEST_F(GroupCommitTest, ACommitThatSyncsHoldsNoCpuSlot) {
    Writer first;
    StartWrite(first, "first");
    ASSERT_TRUE(Eventually([&] { return CommitsStarted() == 1; }));
    EXPECT_EQ(pool_.Gate().InUse(), 0);
    // A read runs while the sync is still under way.
    std::atomic<bool> read{false};
    std::thread reader([&] {
        pool_.WithConnection([](server::SqlConnection& c) { c.Query("read", {}); });
        read = true;
    });
    EXPECT_TRUE(Eventually([&] { return read.load(); })) << "the read waited for the sync";
    EXPECT_FALSE(first.returned);
    LetCommitsThrough(1);
    first.thread.join();
    reader.join();
    EXPECT_TRUE(first.error.empty()) << first.error;
    EXPECT_EQ(pool_.Gate().InUse(), 0);
}

struct FailingCall {
    std::string name;
    std::function<void(Database&)> arrange;
    std::function<void(server::ConnectionPool&)> call;
    std::string error;
};

TEST_F(GroupCommitTest, EveryFailingCallGivesItsCpuSlotBack) {
    auto failing = [](server::SqlConnection& c) {
        c.Query("write", {});
        throw server::DatabaseError("constraint failed");
    };
    using server::TransactionKind;
    const std::vector<FailingCall> cases = {
        {"a statement that fails",
         {},
         [&](server::ConnectionPool& p) { p.WithConnection(failing); },
         "constraint failed"},
        {"a read transaction that fails",
         {},
         [&](server::ConnectionPool& p) { p.InTransaction(TransactionKind::Read, failing); },
         "constraint failed"},
        {"a grouped write that is refused",
         {},
         [&](server::ConnectionPool& p) { p.InTransaction(TransactionKind::Write, failing); },
         "constraint failed"},
        {"a rollback that fails as well", [](Database& db) { db.failRollbacks = true; },
         [&](server::ConnectionPool& p) { p.InTransaction(TransactionKind::Read, failing); },
         "constraint failed"},
        {"a commit whose sync fails", [](Database& db) { db.failCommits = true; },
         [](server::ConnectionPool& p) {
             p.InTransaction(TransactionKind::Write,
                             [](server::SqlConnection& c) { c.Query("write", {}); });
         },
         "disk I/O error"},
        {"a connection that cannot be opened", [](Database& db) { db.failConnects = true; },
         [](server::ConnectionPool& p) {
             p.WithConnection([](server::SqlConnection& c) { c.Query("read", {}); });
         },
         "could not connect"},
    };
    for (const auto& c : cases) {
        // A pool of its own: every connection is opened afresh, so a connect can fail.
        Database db;
        server::ConnectionPool pool(std::make_unique<FakeDialect>(db), 2, /*cpuSlots=*/1);
        {
            std::lock_guard lock(db.mutex);
            db.commitsLetThrough = 1000;
            if (c.arrange) c.arrange(db);
        }
        std::string error;
        try {
            c.call(pool);
        } catch (const std::exception& e) {
            error = e.what();
        }
        EXPECT_EQ(error, c.error) << c.name;
        EXPECT_EQ(pool.Gate().InUse(), 0) << c.name;
        if (pool.Gate().InUse() != 0) continue;  // the next call would wait for ever
        {
            std::lock_guard lock(db.mutex);
            db.failCommits = db.failConnects = db.failRollbacks = false;
        }
        // The pool carries on: its connections came back too.
        std::atomic<bool> done{false};
        std::thread next([&] {
            pool.InTransaction(TransactionKind::Write,
                               [](server::SqlConnection& c) { c.Query("after", {}); });
            pool.WithConnection([](server::SqlConnection& c) { c.Query("read", {}); });
            done = true;
        });
        if (!Eventually([&] { return done.load(); })) {
            ADD_FAILURE() << c.name << ": the next call never ran";
            next.detach();  // it waits on the pool for ever; the run ends failed
            std::_Exit(1);
        }
        next.join();
    }
}

}  // namespace
}  // namespace servertest
