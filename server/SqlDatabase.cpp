#include "server/SqlDatabase.h"

#include <algorithm>
#include <charconv>
#include <exception>
#include <future>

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

ConnectionPool::ConnectionPool(std::unique_ptr<SqlDialect> dialect, int size, int cpuSlots)
    : dialect_(std::move(dialect)),
      gate_(cpuSlots > 0 ? cpuSlots : UsableCores()),
      unopened_(size < 1 ? 1 : size) {}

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
        CpuGate::Slot slot(gate_);
        work(*connection);
    } catch (...) {
        Release(std::move(connection));
        throw;
    }
    Release(std::move(connection));
}

void ConnectionPool::InTransaction(TransactionKind kind,
                                   const std::function<void(SqlConnection&)>& work) {
    if (kind == TransactionKind::Write && dialect_->GroupsCommits()) {
        GroupCommit(work);
        return;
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

struct ConnectionPool::PendingWrite {
    enum class Turn { Done, Lead };

    const std::function<void(SqlConnection&)>* work;
    std::exception_ptr error;
    // Set once, outside the lock, by the leader that took this write: done, or commit the
    // next group. A future keeps its state alive however soon its waiter returns.
    std::promise<Turn> turn;
};

std::size_t ConnectionPool::PendingWrites() {
    std::lock_guard lock(writesMutex_);
    return pendingWrites_.size();
}

// Leader and followers: a caller that finds no commit under way commits everything queued,
// its own write included; the others wait for it. The writes that queue meanwhile make the
// next group, whose first write the leader hands the lead to, so under load one sync serves
// many writes. Each waiter is woken once, for its own outcome: none wakes only to wait again.
void ConnectionPool::GroupCommit(const std::function<void(SqlConnection&)>& work) {
    constexpr std::size_t kMaxGroup = 64;  // bounds how long the first of a group waits
    PendingWrite own{&work, nullptr, {}};
    std::future<PendingWrite::Turn> turn = own.turn.get_future();
    std::unique_lock lock(writesMutex_);
    pendingWrites_.push_back(&own);
    if (committing_) {
        lock.unlock();
        if (turn.get() == PendingWrite::Turn::Done) {
            if (own.error) std::rethrow_exception(own.error);
            return;
        }
        lock.lock();
    }
    // This write leads, and is the first queued: a leader hands over only to the first.
    committing_ = true;
    const std::size_t take = std::min(pendingWrites_.size(), kMaxGroup);
    std::vector<PendingWrite*> batch(pendingWrites_.begin(), pendingWrites_.begin() + take);
    pendingWrites_.erase(pendingWrites_.begin(), pendingWrites_.begin() + take);
    lock.unlock();
    CommitTogether(batch);
    lock.lock();
    PendingWrite* next = pendingWrites_.empty() ? nullptr : pendingWrites_.front();
    committing_ = next != nullptr;
    lock.unlock();
    for (PendingWrite* write : batch) {
        if (write != &own) write->turn.set_value(PendingWrite::Turn::Done);
    }
    if (next) next->turn.set_value(PendingWrite::Turn::Lead);
    if (own.error) std::rethrow_exception(own.error);
}

void ConnectionPool::CommitTogether(const std::vector<PendingWrite*>& batch) {
    auto fail = [&](std::exception_ptr error) {
        for (PendingWrite* write : batch) {
            if (!write->error) write->error = error;
        }
    };
    std::unique_ptr<SqlConnection> connection;
    try {
        connection = Acquire();
    } catch (...) {
        fail(std::current_exception());
        return;
    }
    try {
        CpuGate::Slot slot(gate_);
        connection->Execute(dialect_->BeginStatement(TransactionKind::Write));
        for (PendingWrite* write : batch) {
            connection->Execute("SAVEPOINT write");
            try {
                (*write->work)(*connection);
            } catch (...) {
                write->error = std::current_exception();
                connection->Execute("ROLLBACK TO write");
            }
            connection->Execute("RELEASE write");
        }
        CpuGate::Off syncing;
        connection->Execute("COMMIT");
    } catch (...) {
        // Nothing of the group is stored, not even the writes that went well.
        fail(std::current_exception());
        try {
            connection->Execute("ROLLBACK");
        } catch (...) {
            // The connection is unusable; Healthy() reports it and the pool drops it.
        }
    }
    Release(std::move(connection));
}

}  // namespace server
