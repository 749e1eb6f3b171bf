#include "server/SqlDatabase.h"

#include <charconv>

namespace server {

std::int64_t AsInt(const SqlValue& value) {
    if (const auto* i = std::get_if<std::int64_t>(&value)) return *i;
    if (const auto* s = std::get_if<std::string>(&value)) {
        std::int64_t out = 0;
        const auto [end, ec] = std::from_chars(s->data(), s->data() + s->size(), out);
        if (ec == std::errc() && end == s->data() + s->size()) return out;
    }
    throw DatabaseError("expected an integer column");
}

std::optional<std::string> AsText(const SqlValue& value) {
    if (const auto* s = std::get_if<std::string>(&value)) return *s;
    if (const auto* i = std::get_if<std::int64_t>(&value)) return std::to_string(*i);
    return std::nullopt;
}

ConnectionPool::ConnectionPool(std::unique_ptr<SqlDialect> dialect, int size)
    : dialect_(std::move(dialect)), unopened_(size < 1 ? 1 : size) {}

std::unique_ptr<SqlConnection> ConnectionPool::Acquire() {
    std::unique_lock lock(mutex_);
    available_.wait(lock, [&] { return !idle_.empty() || unopened_ > 0; });
    if (!idle_.empty()) {
        auto connection = std::move(idle_.back());
        idle_.pop_back();
        return connection;
    }
    --unopened_;
    lock.unlock();
    try {
        return dialect_->Connect();
    } catch (...) {
        lock.lock();
        ++unopened_;
        available_.notify_one();
        throw;
    }
}

void ConnectionPool::Release(std::unique_ptr<SqlConnection> connection) {
    std::lock_guard lock(mutex_);
    if (connection && connection->Healthy()) {
        idle_.push_back(std::move(connection));
    } else {
        ++unopened_;  // a broken connection is dropped and reopened on demand
    }
    available_.notify_one();
}

void ConnectionPool::WithConnection(const std::function<void(SqlConnection&)>& work) {
    auto connection = Acquire();
    try {
        work(*connection);
    } catch (...) {
        Release(std::move(connection));
        throw;
    }
    Release(std::move(connection));
}

void ConnectionPool::InTransaction(TransactionKind kind,
                                   const std::function<void(SqlConnection&)>& work) {
    std::unique_lock<std::mutex> writer;
    if (kind == TransactionKind::Write) {
        if (std::mutex* gate = dialect_->WriterGate()) writer = std::unique_lock(*gate);
    }
    WithConnection([&](SqlConnection& connection) {
        connection.Execute(dialect_->BeginStatement(kind));
        try {
            work(connection);
            connection.Execute("COMMIT");
        } catch (...) {
            try {
                connection.Execute("ROLLBACK");
            } catch (...) {
                // The connection is unusable; Healthy() reports it and the pool drops it.
            }
            throw;
        }
    });
}

}  // namespace server
