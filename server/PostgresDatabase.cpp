/*
 * Runs the server's SQL on PostgreSQL through libpq's blocking calls. The dialect opens
 * connections and supplies the statements worded for this engine; a connection prepares each
 * parameterised text on first use and runs it by name from then on. Results are copied into rows
 * before libpq's own are freed, and a failed call surfaces as DatabaseError. A connection holds
 * its handle and statement names without a lock, so one thread at a time may use it.
 */
#include "server/PostgresDatabase.h"

#include <unordered_map>

#include <libpq-fe.h>

#include "server/CpuGate.h"

namespace server {
namespace {

struct ResultDeleter {
    void operator()(PGresult* result) const { PQclear(result); }
};
using Result = std::unique_ptr<PGresult, ResultDeleter>;

std::string Trimmed(const char* message) {
    std::string text = message ? message : "";
    while (!text.empty() && (text.back() == '\n' || text.back() == ' '))
        text.pop_back();
    return text;
}

class PostgresConnection : public SqlConnection {
public:
    explicit PostgresConnection(const std::string& url) : conn_(PQconnectdb(url.c_str())) {
        if (!conn_ || PQstatus(conn_) != CONNECTION_OK) {
            // libpq's message names host and port, never the password.
            const std::string reason = conn_ ? Trimmed(PQerrorMessage(conn_)) : "out of memory";
            // The reason is copied before this call, since the message lives in the handle it
            // frees. libpq hands back a handle even for a failed connection.
            PQfinish(conn_);
            conn_ = nullptr;
            throw DatabaseError("cannot connect to PostgreSQL: " + reason);
        }
        Execute("SET client_min_messages = warning");
    }

    ~PostgresConnection() override { PQfinish(conn_); }

    std::vector<SqlRow> Query(std::string_view sql, std::span<const SqlValue> params) override {
        const std::string& name = Prepare(sql, static_cast<int>(params.size()));
        // texts owns the strings that values points into, and has its full size from the start so
        // that no pointer goes stale. A null parameter leaves its pointer null, which libpq sends
        // as SQL NULL.
        std::vector<std::string> texts(params.size());
        std::vector<const char*> values(params.size(), nullptr);
        for (std::size_t i = 0; i < params.size(); ++i) {
            if (auto text = AsText(params[i])) {
                texts[i] = std::move(*text);
                values[i] = texts[i].c_str();
            }
        }
        Result result;
        {
            CpuGate::Off roundTrip;  // the work is the database's, on its own cores
            result.reset(PQexecPrepared(conn_, name.c_str(), static_cast<int>(params.size()),
                                        values.data(), nullptr, nullptr, 0));
        }
        Check(result.get());
        std::vector<SqlRow> rows;
        const int count = PQntuples(result.get());
        const int columns = PQnfields(result.get());
        rows.reserve(static_cast<std::size_t>(count));
        for (int r = 0; r < count; ++r) {
            SqlRow row;
            row.reserve(static_cast<std::size_t>(columns));
            for (int c = 0; c < columns; ++c) {
                // PQgetvalue gives an empty string for NULL too, so only this test tells them
                // apart. Other values stay text, numbers included.
                if (PQgetisnull(result.get(), r, c)) {
                    row.emplace_back(nullptr);
                } else {
                    row.emplace_back(
                        std::string(PQgetvalue(result.get(), r, c),
                                    static_cast<std::size_t>(PQgetlength(result.get(), r, c))));
                }
            }
            rows.push_back(std::move(row));
        }
        return rows;
    }

    void Execute(std::string_view sql) override {
        const std::string text(sql);
        CpuGate::Off roundTrip;
        Result result(PQexec(conn_, text.c_str()));
        Check(result.get());
    }

    // Reads libpq's last known state without a round trip. A connection still inside a
    // transaction, open or failed, counts as unhealthy.
    bool Healthy() override {
        return PQstatus(conn_) == CONNECTION_OK && PQtransactionStatus(conn_) == PQTRANS_IDLE;
    }

private:
    // Names follow the map's size: s0, then s1. The entry is added only once the server accepted
    // the statement, so a refused one is prepared again next time. The returned reference survives
    // later insertions, as unordered_map does not move its elements.
    const std::string& Prepare(std::string_view sql, int paramCount) {
        const std::string key(sql);
        if (auto it = prepared_.find(key); it != prepared_.end()) return it->second;
        std::string name = "s" + std::to_string(prepared_.size());
        Result result;
        {
            CpuGate::Off roundTrip;
            result.reset(PQprepare(conn_, name.c_str(), key.c_str(), paramCount, nullptr));
        }
        Check(result.get());
        return prepared_.emplace(key, std::move(name)).first->second;
    }

    // A missing result counts as a fatal error. With a SQLSTATE the text starts like "PostgreSQL
    // 23505: "; without one the code is left out.
    void Check(PGresult* result) {
        const auto status = result ? PQresultStatus(result) : PGRES_FATAL_ERROR;
        if (status == PGRES_COMMAND_OK || status == PGRES_TUPLES_OK) return;
        const char* state = result ? PQresultErrorField(result, PG_DIAG_SQLSTATE) : nullptr;
        throw DatabaseError("PostgreSQL" + (state ? std::string(" ") + state : std::string()) +
                            ": " + Trimmed(PQerrorMessage(conn_)));
    }

    PGconn* conn_;
    std::unordered_map<std::string, std::string> prepared_;
};

class PostgresDialect : public SqlDialect {
public:
    explicit PostgresDialect(std::string url) : url_(std::move(url)) {}

    std::unique_ptr<SqlConnection> Connect() override {
        return std::make_unique<PostgresConnection>(url_);
    }

    SqlEngine Engine() const override { return SqlEngine::Postgres; }

    std::string_view BeginStatement(TransactionKind kind) const override {
        // Reads that span several statements see one snapshot.
        return kind == TransactionKind::Write ? "BEGIN"
                                              : "BEGIN ISOLATION LEVEL REPEATABLE READ READ ONLY";
    }

    std::string_view DataUsageStatement() const override {
        // octet_length counts bytes, not characters: key hp with value 100 adds 5. SUM over no
        // rows is NULL, hence the COALESCE.
        return "SELECT COUNT(*), COALESCE(SUM(octet_length(data_key) + octet_length(value)), 0)"
               " FROM player_data WHERE player_id = $1";
    }

private:
    std::string url_;
};

}  // namespace

std::unique_ptr<SqlDialect> MakePostgresDialect(const std::string& url) {
    return std::make_unique<PostgresDialect>(url);
}

}  // namespace server
