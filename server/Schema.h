#pragma once

#include <span>
#include <string_view>

namespace server {

/// One step of the schema. Its statements are idempotent, so a step that two instances apply
/// at once, or that is re-run after a crash, leaves the same schema.
struct Migration {
    int version;
    std::span<const std::string_view> statements;
};

/// Every step in order. The SQL is the common subset of SQLite and PostgreSQL (and of the
/// distributed engines that speak PostgreSQL's protocol).
std::span<const Migration> Migrations();

}  // namespace server
