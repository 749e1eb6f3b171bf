#include "server/SqliteDatabase.h"

#include <fcntl.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <iterator>
#include <thread>
#include <unordered_map>

#include <sqlite3.h>

#include "server/CpuGate.h"

namespace server {
namespace {

constexpr int kBusyTimeoutMs = 10000;

// SQLite's own busy timeout, but waiting off the CPU gate: a write that waits for another
// process's lock on the file keeps no other call from the core meanwhile.
int WaitWhileBusy(void*, int attempt) {
    constexpr int kDelaysMs[] = {1, 2, 5, 10, 15, 20, 25, 25, 25, 50, 50, 100};
    constexpr int kSteps = static_cast<int>(std::size(kDelaysMs));
    int waited = 0;
    for (int i = 0; i < attempt && i < kSteps; ++i)
        waited += kDelaysMs[i];
    if (attempt >= kSteps) waited += (attempt - kSteps) * kDelaysMs[kSteps - 1];
    if (waited >= kBusyTimeoutMs) return 0;
    const int delay = std::min(kDelaysMs[std::min(attempt, kSteps - 1)], kBusyTimeoutMs - waited);
    CpuGate::Off waiting;
    std::this_thread::sleep_for(std::chrono::milliseconds(delay));
    return 1;
}

// `$1` → `?1`: SQLite would otherwise take `$1` for a named parameter.
std::string ToSqlitePlaceholders(std::string_view sql) {
    std::string out(sql);
    for (char& c : out) {
        if (c == '$') c = '?';
    }
    return out;
}

class SqliteConnection : public SqlConnection {
public:
    explicit SqliteConnection(const std::string& path) {
        const int flags = SQLITE_OPEN_READWRITE | SQLITE_OPEN_CREATE | SQLITE_OPEN_NOMUTEX;
        if (sqlite3_open_v2(path.c_str(), &db_, flags, nullptr) != SQLITE_OK) {
            const std::string reason = db_ ? sqlite3_errmsg(db_) : "out of memory";
            sqlite3_close(db_);
            db_ = nullptr;
            throw DatabaseError("cannot open the SQLite database " + path + ": " + reason);
        }
        sqlite3_extended_result_codes(db_, 1);
        sqlite3_busy_handler(db_, WaitWhileBusy, nullptr);
        try {
            Execute("PRAGMA journal_mode = WAL");
            Execute("PRAGMA synchronous = FULL");
            // Reads of a board of a million players come straight from the file's mapping,
            // shared by every connection, rather than each connection's own page cache.
            Execute("PRAGMA mmap_size = 1073741824");
            Execute("PRAGMA cache_size = -16384");
        } catch (const DatabaseError& e) {
            sqlite3_close(db_);
            db_ = nullptr;
            throw DatabaseError("cannot use the SQLite database " + path + ": " + e.what());
        }
    }

    ~SqliteConnection() override {
        for (auto& [_, statement] : statements_)
            sqlite3_finalize(statement);
        sqlite3_close(db_);
    }

    std::vector<SqlRow> Query(std::string_view sql, std::span<const SqlValue> params) override {
        sqlite3_stmt* statement = Prepare(sql);
        sqlite3_reset(statement);
        sqlite3_clear_bindings(statement);
        for (std::size_t i = 0; i < params.size(); ++i)
            Bind(statement, static_cast<int>(i + 1), params[i]);
        std::vector<SqlRow> rows;
        while (true) {
            const int rc = sqlite3_step(statement);
            if (rc == SQLITE_DONE) break;
            if (rc != SQLITE_ROW) {
                const std::string reason = sqlite3_errmsg(db_);
                sqlite3_reset(statement);
                throw DatabaseError("SQLite: " + reason);
            }
            rows.push_back(ReadRow(statement));
        }
        sqlite3_reset(statement);
        return rows;
    }

    void Execute(std::string_view sql) override {
        // Transaction control runs several times a request under group commit: kept prepared.
        if (IsTransactionControl(sql)) {
            Query(sql, {});
            return;
        }
        char* message = nullptr;
        const std::string text(sql);
        if (sqlite3_exec(db_, text.c_str(), nullptr, nullptr, &message) != SQLITE_OK) {
            const std::string reason = message ? message : sqlite3_errmsg(db_);
            sqlite3_free(message);
            throw DatabaseError("SQLite: " + reason);
        }
    }

    // A transaction left open means a ROLLBACK failed; such a connection is not reused.
    bool Healthy() override { return sqlite3_get_autocommit(db_) != 0; }

private:
    static bool IsTransactionControl(std::string_view sql) {
        for (const std::string_view start :
             {"BEGIN", "COMMIT", "ROLLBACK", "SAVEPOINT ", "RELEASE "}) {
            if (sql.starts_with(start)) return sql.find(';') == std::string_view::npos;
        }
        return false;
    }

    sqlite3_stmt* Prepare(std::string_view sql) {
        const std::string key(sql);
        if (auto it = statements_.find(key); it != statements_.end()) return it->second;
        const std::string text = ToSqlitePlaceholders(sql);
        sqlite3_stmt* statement = nullptr;
        if (sqlite3_prepare_v3(db_, text.c_str(), static_cast<int>(text.size()),
                               SQLITE_PREPARE_PERSISTENT, &statement, nullptr) != SQLITE_OK) {
            throw DatabaseError(std::string("SQLite: ") + sqlite3_errmsg(db_));
        }
        statements_.emplace(key, statement);
        return statement;
    }

    static void Bind(sqlite3_stmt* statement, int index, const SqlValue& value) {
        if (const auto* i = std::get_if<std::int64_t>(&value)) {
            sqlite3_bind_int64(statement, index, *i);
        } else if (const auto* s = std::get_if<std::string>(&value)) {
            sqlite3_bind_text(statement, index, s->data(), static_cast<int>(s->size()),
                              SQLITE_TRANSIENT);
        } else {
            sqlite3_bind_null(statement, index);
        }
    }

    static SqlRow ReadRow(sqlite3_stmt* statement) {
        const int columns = sqlite3_column_count(statement);
        SqlRow row;
        row.reserve(static_cast<std::size_t>(columns));
        for (int c = 0; c < columns; ++c) {
            switch (sqlite3_column_type(statement, c)) {
                case SQLITE_INTEGER:
                    row.emplace_back(std::int64_t{sqlite3_column_int64(statement, c)});
                    break;
                case SQLITE_NULL:
                    row.emplace_back(nullptr);
                    break;
                default: {
                    const auto* text =
                        reinterpret_cast<const char*>(sqlite3_column_text(statement, c));
                    row.emplace_back(std::string(
                        text, static_cast<std::size_t>(sqlite3_column_bytes(statement, c))));
                }
            }
        }
        return row;
    }

    sqlite3* db_ = nullptr;
    std::unordered_map<std::string, sqlite3_stmt*> statements_;
};

// The file keeps who plays and their sessions: readable by its owner only. SQLite gives its
// -wal and -shm files the mode of the database file, so creating that one is enough.
void CreatePrivately(const std::string& path) {
    if (path.empty() || path == ":memory:" || path.starts_with("file:")) return;
    const int fd = ::open(path.c_str(), O_RDWR | O_CREAT | O_CLOEXEC, 0600);
    if (fd >= 0) ::close(fd);  // when it fails, opening the database says why
}

class SqliteDialect : public SqlDialect {
public:
    explicit SqliteDialect(std::string path) : path_(std::move(path)) { CreatePrivately(path_); }

    std::unique_ptr<SqlConnection> Connect() override {
        return std::make_unique<SqliteConnection>(path_);
    }

    SqlEngine Engine() const override { return SqlEngine::Sqlite; }

    std::string_view BeginStatement(TransactionKind kind) const override {
        // IMMEDIATE takes the write lock up front: a deferred transaction that upgrades later
        // can fail with SQLITE_BUSY without waiting.
        return kind == TransactionKind::Write ? "BEGIN IMMEDIATE" : "BEGIN";
    }

    std::string_view DataUsageStatement() const override {
        return "SELECT COUNT(*), COALESCE(SUM(LENGTH(CAST(data_key AS BLOB)) +"
               " LENGTH(CAST(value AS BLOB))), 0) FROM player_data WHERE player_id = $1";
    }

    bool GroupsCommits() const override { return true; }

private:
    std::string path_;
};

}  // namespace

std::unique_ptr<SqlDialect> MakeSqliteDialect(const std::string& path) {
    return std::make_unique<SqliteDialect>(path);
}

}  // namespace server
