#pragma once

#include <condition_variable>
#include <cstdint>
#include <deque>
#include <functional>
#include <memory>
#include <mutex>
#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <variant>
#include <vector>

#include "server/CpuGate.h"

namespace server {

/// A bound parameter or a result cell. PostgreSQL hands every cell back as text; the getters
/// below read either form.
using SqlValue = std::variant<std::nullptr_t, std::int64_t, std::string>;
using SqlRow = std::vector<SqlValue>;

std::int64_t AsInt(const SqlValue& value);
std::optional<std::string> AsText(const SqlValue& value);

/// Raised by a store for anything the database refused.
class DatabaseError : public std::runtime_error {
public:
    using std::runtime_error::runtime_error;
};

/// One connection. Statements are written with PostgreSQL's `$1` placeholders; SQLite's
/// `?1` means the same, and the SQLite connection rewrites them.
class SqlConnection {
public:
    virtual ~SqlConnection() = default;
    /// Runs one parameterised statement and returns its rows.
    virtual std::vector<SqlRow> Query(std::string_view sql,
                                      std::span<const SqlValue> params = {}) = 0;
    /// Runs statements without parameters (transaction control, schema).
    virtual void Execute(std::string_view sql) = 0;
    /// False once the connection is beyond use; the pool then replaces it.
    virtual bool Healthy() = 0;
};

enum class TransactionKind { Read, Write };

enum class SqlEngine { Sqlite, Postgres };

/// What differs between the databases beneath the one store: how to open a connection and how
/// to begin a transaction.
class SqlDialect {
public:
    virtual ~SqlDialect() = default;
    virtual std::unique_ptr<SqlConnection> Connect() = 0;
    virtual SqlEngine Engine() const = 0;
    virtual std::string_view BeginStatement(TransactionKind kind) const = 0;
    /// Rows and bytes (UTF-8, keys and values) of one player's data ($1): the databases name
    /// the byte length of a text differently.
    virtual std::string_view DataUsageStatement() const = 0;
    /// Whether concurrent write transactions are better run as one: SQLite takes one writer at
    /// a time and syncs at every commit, so the pool commits the writes waiting together.
    virtual bool GroupsCommits() const { return false; }
};

/// A fixed number of connections shared by the request threads. The work run on them holds a
/// slot of the pool's CPU gate (`cpuSlots`, 0: one per core the process may use), given up
/// while a commit syncs or a statement waits on the network; waiting for a connection or for
/// another caller's group commit holds none.
class ConnectionPool {
public:
    ConnectionPool(std::unique_ptr<SqlDialect> dialect, int size, int cpuSlots = 0);

    /// Runs `work` in one transaction on a pooled connection; rolls back if it throws. With a
    /// dialect that groups commits, the writes waiting at once run one after another in one
    /// transaction, each in its own savepoint (so one that throws takes back only its own
    /// changes), on the thread of one of their callers; each call returns once that transaction
    /// has committed, and throws if it did not.
    void InTransaction(TransactionKind kind, const std::function<void(SqlConnection&)>& work);

    /// Writes queued for the next group commit.
    std::size_t PendingWrites();

    /// A connection outside any transaction, for migrations.
    void WithConnection(const std::function<void(SqlConnection&)>& work);

    SqlDialect& Dialect() { return *dialect_; }
    CpuGate& Gate() { return gate_; }

private:
    struct PendingWrite;

    void GroupCommit(const std::function<void(SqlConnection&)>& work);
    void CommitTogether(const std::vector<PendingWrite*>& batch);
    std::unique_ptr<SqlConnection> Acquire();
    void Release(std::unique_ptr<SqlConnection> connection);

    std::unique_ptr<SqlDialect> dialect_;
    CpuGate gate_;
    std::mutex mutex_;
    std::condition_variable available_;
    std::vector<std::unique_ptr<SqlConnection>> idle_;
    int unopened_;

    std::mutex writesMutex_;
    std::deque<PendingWrite*> pendingWrites_;
    bool committing_ = false;
};

}  // namespace server
