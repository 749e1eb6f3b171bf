#pragma once

#include <memory>
#include <string>

#include "server/SqlDatabase.h"

namespace server {

/// PostgreSQL through libpq, for a `postgresql://` URL. Statements are prepared once per
/// connection; each request is one short transaction at READ COMMITTED.
std::unique_ptr<SqlDialect> MakePostgresDialect(const std::string& url);

}  // namespace server
