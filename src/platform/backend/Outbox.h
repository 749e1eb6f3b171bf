#pragma once
// The backend writes the backend has not confirmed yet, kept in a file in the data folder so
// that a crash, a kill or a long time without a link loses none of them.
//
// - A write is appended when it is made and synced to the disk before it is sent, with its own
//   idempotency key: sending it again, after any failure, never applies it twice.
// - The file: a first line naming the format ("brambury-outbox 1"), then one record a line: the
//   CRC-32 of the JSON text in 8 hex digits, a space, the JSON text. A write is
//   {"seq","key","title","player","time", and "statistics":[{"name","value"}] or
//   "data":{key:value}}; a write confirmed or finally refused is marked by {"done":seq}. The file
//   is cut back to its first line when nothing is left, and rewritten whole (temporary file,
//   sync, rename) when it is loaded or folded.
// - Loading checks every line: a torn last line (the game stopped while writing it) or a damaged
//   one is skipped and logged, never a crash. A file that is not an outbox is set aside
//   (backend-outbox.unreadable-<UTC time>), not overwritten.
// - Bounded: past `capacity` writes, the writes nobody has sent yet are folded into newer ones
//   of the same player and kind: sums add (saturating at the 32-bit bounds), maxima keep the
//   larger, "last" statistics and data keys the newest. The first write of each player is never
//   folded, since it may have reached the backend under its key already; a statistic without
//   a known aggregation is never folded either.
// - One process at a time: a second game on the same data folder keeps its writes in memory.
//
// Thread-safe: the main thread adds, the backend's service thread sends and removes.

#include <cstddef>
#include <cstdint>
#include <filesystem>
#include <map>
#include <mutex>
#include <optional>
#include <string>
#include <vector>

#include "platform/backend/BackendTypes.h"

namespace platform {

/// How the backend combines a posted statistic with the stored one.
enum class StatisticAggregation { Sum, Max, Last };

/// One write to the backend, from the moment it is made until the backend confirmed it.
struct OutboxWrite {
    enum class Kind { Statistics, Data };
    uint64_t seq = 0;     ///< order of making, across runs
    std::string key;      ///< its Idempotency-Key
    std::string titleId;  ///< the title and player it belongs to
    std::string playerId;
    Kind kind = Kind::Statistics;
    std::vector<StatisticValue> statistics;   ///< Kind::Statistics
    std::map<std::string, std::string> data;  ///< Kind::Data
    int64_t unixMillis = 0;                   ///< when it was made

    // In memory only.
    /// Kept from an earlier run, or told its owner it failed: its delivery is late.
    bool late = false;
    /// Why its last send failed (this run).
    std::optional<BackendError> lastError;
};

struct OutboxOptions {
    /// Empty: kept in memory only.
    std::filesystem::path file;
    /// Writes kept before the unsent ones are folded.
    size_t capacity = 10000;
    /// How the backend combines each statistic; the others are never folded.
    std::map<std::string, StatisticAggregation> aggregations;
};

class Outbox {
public:
    static constexpr const char* kFileName = "backend-outbox";

    using Options = OutboxOptions;

    /// Opens and loads the file (what it found is logged).
    explicit Outbox(Options options = {});
    ~Outbox();
    Outbox(const Outbox&) = delete;
    Outbox& operator=(const Outbox&) = delete;

    /// Gives the write its seq, key and time and keeps it (in the file before this returns, so
    /// it outlives the process); folds past the capacity. Returns its seq.
    uint64_t Add(OutboxWrite write);
    /// Puts what was added on the disk (fdatasync), so that it outlives a power cut too; called
    /// before a write is sent, off the main thread.
    void Sync();
    /// The write, while it waits.
    std::optional<OutboxWrite> Find(uint64_t seq) const;
    /// The first waiting write of that player of that title: the next to send.
    std::optional<OutboxWrite> Head(const std::string& titleId, const std::string& playerId) const;
    /// Every waiting write of that player of that title, in order.
    std::vector<OutboxWrite> Pending(const std::string& titleId, const std::string& playerId) const;
    /// Forgets a write the backend confirmed or finally refused.
    void Remove(uint64_t seq);
    /// Notes that a write is late: a send failed (with `error`), or its owner heard it did not
    /// go.
    void MarkLate(uint64_t seq, const std::optional<BackendError>& error = std::nullopt);
    /// Writes waiting, for every player.
    size_t size() const;
    /// The seq of the last write added (0: none yet).
    uint64_t LastSeq() const;
    /// True while writes go to the file (false: memory only).
    bool persistent() const;
    const Options& options() const { return options_; }

    /// The aggregation of a statistic, if the options name it.
    std::optional<StatisticAggregation> AggregationOf(const std::string& statistic) const;

private:
    void Load();
    void Fold();
    bool Foldable(const OutboxWrite& w) const;
    void AppendLine(const std::string& line, bool sync);
    void Rewrite();
    void StopPersisting(const std::string& why);

    Options options_;
    mutable std::mutex mutex_;
    std::vector<OutboxWrite> writes_;  // in seq order
    uint64_t nextSeq_ = 1;
    int fd_ = -1;
    int lockFd_ = -1;
    size_t foldAt_ = 0;  // past this many, Add folds
    bool warnedOverCapacity_ = false;
    bool dirty_ = false;  // added since the last Sync
};

/// Adds with saturation at the 32-bit bounds, as the backend's sums do.
int32_t SaturatingAdd(int32_t a, int32_t b);

}  // namespace platform
