#pragma once

#include <memory>
#include <string>

#include "server/SqlDatabase.h"

namespace server {

/// SQLite in one file: WAL journal so readers never wait for the writer, a busy timeout for
/// other processes on the same file, and a full sync at each commit so an acknowledged write
/// survives a crash of the process or the machine.
std::unique_ptr<SqlDialect> MakeSqliteDialect(const std::string& path);

}  // namespace server
