/*
 * Picks the SQL dialect from the URL's prefix, matched case-sensitively, and wraps it in the one
 * SqlStore class serving both engines.
 */
#include "server/Store.h"

#include <stdexcept>

#include "server/PostgresDatabase.h"
#include "server/SqlStore.h"
#include "server/SqliteDatabase.h"

namespace server {

std::unique_ptr<Store> OpenStore(const std::string& databaseUrl, int connections, int cpuSlots) {
    constexpr std::string_view kSqlite = "sqlite:";
    if (databaseUrl.starts_with(kSqlite)) {
        // Everything after the colon is the path, slashes included: `sqlite:data/game.db` opens
        // `data/game.db`.
        const std::string path = databaseUrl.substr(kSqlite.size());
        // SQLite takes an empty name as a temporary database, separate for each connection and
        // deleted on close.
        if (path.empty()) throw std::runtime_error("the database URL sqlite: names no file");
        return std::make_unique<SqlStore>(MakeSqliteDialect(path), connections, cpuSlots);
    }
    if (databaseUrl.starts_with("postgresql://") || databaseUrl.starts_with("postgres://")) {
        // Unlike the SQLite path, the URL is passed whole, scheme included.
        return std::make_unique<SqlStore>(MakePostgresDialect(databaseUrl), connections, cpuSlots);
    }
    throw std::runtime_error(
        "the database URL must start with sqlite: or postgresql:// (it may carry a password, "
        "so it is not repeated here)");
}

}  // namespace server
