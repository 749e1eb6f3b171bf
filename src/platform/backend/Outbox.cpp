/*
 * Keeps backend writes in order in memory and mirrors them to a log file, so that a later run can
 * pick up what was not confirmed. Load takes the lock, replays the log into writes_ and rewrites
 * it compactly; from then on Add appends records, Remove appends done marks, and Sync puts them on
 * the disk before a send. The private methods that change writes_ or the file rely on their caller
 * holding mutex_, or on running in the constructor. When writing the file fails, StopPersisting
 * sets fd_ to -1 and the queue goes on in memory.
 */
#include "platform/backend/Outbox.h"

#include <fcntl.h>
#include <openssl/rand.h>
#include <sys/file.h>
#include <sys/stat.h>
#include <unistd.h>
#include <zlib.h>

#include <algorithm>
#include <cerrno>
#include <chrono>
#include <cstring>
#include <ctime>
#include <limits>
#include <nlohmann/json.hpp>
#include <random>

#include "engine/core/Log.h"

namespace platform {

using Json = nlohmann::json;
namespace fs = std::filesystem;

namespace {

constexpr const char* kHeader = "brambury-outbox 1\n";
// The length of kHeader, its line feed included. Load starts reading records at this offset and
// Remove cuts the file back to it, so the two constants must change together.
constexpr size_t kHeaderSize = 18;
// A file past this is not one we wrote (10,000 writes take about 2 MB).
constexpr uintmax_t kMaxFileBytes = 64u << 20;
// What one request to the backend may carry.
constexpr size_t kMaxItemsPerWrite = 25;

std::string ErrnoText() {
    return std::strerror(errno);
}

// 128 random bits in hex: unique per player for as long as the backend keeps keys.
std::string NewKey() {
    unsigned char bytes[16];
    if (RAND_bytes(bytes, sizeof bytes) != 1) {
        std::random_device device;
        for (unsigned char& b : bytes)
            b = static_cast<unsigned char>(device());
    }
    static const char* hex = "0123456789abcdef";
    std::string key;
    for (unsigned char b : bytes) {
        key += hex[b >> 4];
        key += hex[b & 15];
    }
    return key;
}

// Builds one record as the file holds it. dump() escapes line feeds inside strings, so the only
// raw one is the terminator and Load can split the file on it.
std::string Line(const Json& j) {
    const std::string text = j.dump();
    const uLong crc =
        crc32(0L, reinterpret_cast<const Bytef*>(text.data()), static_cast<uInt>(text.size()));
    // Eight hex digits, a space and the terminating zero fill the ten bytes exactly.
    char prefix[10];
    std::snprintf(prefix, sizeof prefix, "%08lx ", static_cast<unsigned long>(crc & 0xffffffffUL));
    return prefix + text + "\n";
}

// The JSON text of a line whose checksum holds; nothing for a damaged line.
std::optional<Json> ParseLine(const std::string& line) {
    // Nine bytes of prefix and at least one of JSON; the size test also makes line[8] and the text
    // at offset 9 valid to read.
    if (line.size() < 10 || line[8] != ' ') return std::nullopt;
    unsigned long expected = 0;
    for (int i = 0; i < 8; ++i) {
        const char c = line[i];
        const int digit = c >= '0' && c <= '9' ? c - '0' : c >= 'a' && c <= 'f' ? c - 'a' + 10 : -1;
        if (digit < 0) return std::nullopt;
        expected = expected * 16 + static_cast<unsigned long>(digit);
    }
    const char* text = line.data() + 9;
    const size_t size = line.size() - 9;
    if (crc32(0L, reinterpret_cast<const Bytef*>(text), static_cast<uInt>(size)) != expected)
        return std::nullopt;
    try {
        return Json::parse(text, text + size);
    } catch (const Json::exception&) {
        return std::nullopt;
    }
}

// No kind is stored: FromJson tells it from whether "statistics" is there. late and lastError are
// left out, as they belong to the running game only.
Json ToJson(const OutboxWrite& w) {
    Json j{{"seq", w.seq},
           {"key", w.key},
           {"title", w.titleId},
           {"player", w.playerId},
           {"time", w.unixMillis}};
    if (w.kind == OutboxWrite::Kind::Statistics) {
        Json list = Json::array();
        for (const auto& s : w.statistics)
            list.push_back({{"name", s.name}, {"value", s.value}});
        j["statistics"] = std::move(list);
    } else {
        j["data"] = w.data;
    }
    return j;
}

// A write as the file holds it; nothing when a field is missing or of the wrong type.
std::optional<OutboxWrite> FromJson(const Json& j) {
    try {
        OutboxWrite w;
        w.seq = j.at("seq").get<uint64_t>();
        w.key = j.at("key").get<std::string>();
        w.titleId = j.at("title").get<std::string>();
        w.playerId = j.at("player").get<std::string>();
        w.unixMillis = j.at("time").get<int64_t>();
        // Numbering starts at 1 and LastSeq returns 0 for none, so a record with seq 0 cannot be
        // one of ours. Load counts a refused record as damaged.
        if (w.seq == 0 || w.key.empty() || w.key.size() > 64 || w.playerId.empty())
            return std::nullopt;
        if (j.contains("statistics")) {
            w.kind = OutboxWrite::Kind::Statistics;
            for (const Json& s : j.at("statistics"))
                w.statistics.push_back(
                    {s.at("name").get<std::string>(), s.at("value").get<int32_t>()});
            if (w.statistics.empty()) return std::nullopt;
        } else {
            w.kind = OutboxWrite::Kind::Data;
            w.data = j.at("data").get<std::map<std::string, std::string>>();
            if (w.data.empty()) return std::nullopt;
        }
        return w;
    } catch (const Json::exception&) {
        return std::nullopt;
    }
}

int64_t NowMillis() {
    return std::chrono::duration_cast<std::chrono::milliseconds>(
               std::chrono::system_clock::now().time_since_epoch())
        .count();
}

// write() may take only part of the text, so the loop goes on from where it stopped, and tries
// again after a signal. On false, part of a record may already be in the file.
bool WriteAll(int fd, const std::string& text) {
    size_t done = 0;
    while (done < text.size()) {
        const ssize_t n = ::write(fd, text.data() + done, text.size() - done);
        if (n < 0 && errno == EINTR) continue;
        if (n <= 0) return false;
        done += static_cast<size_t>(n);
    }
    return true;
}

// Syncs the folder, so that a rename in it survives a power cut.
void SyncFolder(const fs::path& dir) {
    const int fd = ::open(dir.empty() ? "." : dir.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
    if (fd < 0) return;
    ::fsync(fd);
    ::close(fd);
}

}  // namespace

// The sum is made in 64 bits, where two 32-bit values cannot overflow, and then clamped:
// 2147483647 + 1 stays 2147483647.
int32_t SaturatingAdd(int32_t a, int32_t b) {
    const int64_t sum = static_cast<int64_t>(a) + b;
    return static_cast<int32_t>(std::clamp<int64_t>(sum, std::numeric_limits<int32_t>::min(),
                                                    std::numeric_limits<int32_t>::max()));
}

Outbox::Outbox(Options options) : options_(std::move(options)) {
    // Zero would make Add fold and rewrite the file even for a single write.
    if (options_.capacity == 0) options_.capacity = 1;
    foldAt_ = options_.capacity;
    if (!options_.file.empty()) Load();
}

Outbox::~Outbox() {
    if (fd_ >= 0) ::close(fd_);
    if (lockFd_ >= 0) ::close(lockFd_);
}

void Outbox::Load() {
    const fs::path& file = options_.file;
    const std::string lockPath = file.string() + ".lock";
    // The lock sits on a file of its own, because Rewrite replaces the outbox file by rename and a
    // lock on the old file would not cover the new one. It is held through lockFd_ until the
    // destructor, or until the process ends and the system drops it.
    lockFd_ = ::open(lockPath.c_str(), O_RDWR | O_CREAT | O_CLOEXEC, 0600);
    if (lockFd_ < 0 || ::flock(lockFd_, LOCK_EX | LOCK_NB) != 0) {
        engine::Log::Warning(
            "The backend outbox {} is in use by another game (or cannot be locked: {}); this "
            "game keeps its backend writes in memory only",
            file.string(), ErrnoText());
        if (lockFd_ >= 0) ::close(lockFd_);
        lockFd_ = -1;
        // fd_ is still -1 here, so AppendLine, Sync and Rewrite do nothing, and the other game's
        // file is neither read nor changed.
        return;
    }

    std::string text;
    std::error_code ec;
    const bool exists = fs::exists(file, ec);
    if (exists) {
        const uintmax_t size = fs::file_size(file, ec);
        const int in = ec ? -1 : ::open(file.c_str(), O_RDONLY | O_CLOEXEC);
        if (in >= 0 && size <= kMaxFileBytes) {
            text.resize(static_cast<size_t>(size));
            size_t got = 0;
            while (got < text.size()) {
                const ssize_t n = ::read(in, text.data() + got, text.size() - got);
                if (n < 0 && errno == EINTR) continue;
                if (n <= 0) break;
                got += static_cast<size_t>(n);
            }
            text.resize(got);
        }
        if (in >= 0) ::close(in);
        const bool ours = !text.empty() && text.compare(0, kHeaderSize, kHeader) == 0;
        if (in < 0 || size > kMaxFileBytes || (!text.empty() && !ours)) {
            // Not a file this game wrote, or one it cannot read: kept for a person to look at.
            // Named by the time, so that an earlier one set aside stays too.
            const std::time_t now = std::time(nullptr);
            std::tm utc{};
            gmtime_r(&now, &utc);
            char stamp[32];
            std::strftime(stamp, sizeof stamp, "%Y%m%dT%H%M%SZ", &utc);
            const fs::path aside = file.string() + ".unreadable-" + stamp;
            fs::rename(file, aside, ec);
            if (ec) {
                StopPersisting("it cannot be read, nor set aside: " + ec.message());
                return;
            }
            engine::Log::Warning("The backend outbox {} could not be read; it is set aside as {}",
                                 file.string(), aside.string());
            text.clear();
        }
    }

    size_t damaged = 0;
    bool torn = false;
    // Keyed by seq, so a done record finds its write, a repeated seq keeps the later record, and
    // the writes come out sorted as writes_ needs them.
    std::map<uint64_t, OutboxWrite> found;
    uint64_t lastSeq = 0;
    size_t at = text.empty() ? 0 : kHeaderSize;
    while (at < text.size()) {
        const size_t end = text.find('\n', at);
        if (end == std::string::npos) {
            torn = true;
            break;
        }
        const std::string line = text.substr(at, end - at);
        at = end + 1;
        const std::optional<Json> j = ParseLine(line);
        // A done record takes its write out, and erasing a seq that is not there does nothing. It
        // still counts for lastSeq: after writes 5, 6 and 7 and a done for 7, writes 5 and 6 wait
        // and the next seq is 8.
        if (j && j->is_object() && j->contains("done") && (*j)["done"].is_number_unsigned()) {
            const uint64_t seq = (*j)["done"].get<uint64_t>();
            found.erase(seq);
            lastSeq = std::max(lastSeq, seq);
            continue;
        }
        std::optional<OutboxWrite> w = j ? FromJson(*j) : std::nullopt;
        if (!w) {
            ++damaged;
            continue;
        }
        w->late = true;
        lastSeq = std::max(lastSeq, w->seq);
        found[w->seq] = std::move(*w);
    }
    if (torn)
        engine::Log::Warning(
            "The last record of the backend outbox {} was cut short (the game stopped while "
            "writing it); it is ignored",
            file.string());
    if (damaged > 0)
        engine::Log::Warning("{} damaged record(s) of the backend outbox {} are skipped", damaged,
                             file.string());
    for (auto& [seq, w] : found)
        writes_.push_back(std::move(w));
    nextSeq_ = lastSeq + 1;
    if (!writes_.empty())
        engine::Log::Info("{} backend write(s) from an earlier run wait to be sent",
                          writes_.size());

    // O_APPEND puts each record at the current end of the file, also after Remove has cut it back.
    fd_ = ::open(file.c_str(), O_WRONLY | O_CREAT | O_APPEND | O_CLOEXEC, 0600);
    if (fd_ < 0) {
        StopPersisting("cannot open it: " + ErrnoText());
        return;
    }
    if (text.empty()) {
        // A new file: its first line, on the disk before any record follows it.
        if (!WriteAll(fd_, kHeader) || ::fdatasync(fd_) != 0) {
            StopPersisting(ErrnoText());
            return;
        }
        SyncFolder(file.parent_path());
    } else {
        // Done records, a torn or damaged line: start again from what is left.
        Rewrite();
    }
}

// There is no way back: once fd_ is -1, nothing opens the file again for this object. Callers
// carry on with writes_, and the lock stays held.
void Outbox::StopPersisting(const std::string& why) {
    engine::Log::Warning(
        "The backend outbox {} cannot be written ({}); backend writes are kept in memory only "
        "until the game quits",
        options_.file.string(), why);
    if (fd_ >= 0) ::close(fd_);
    fd_ = -1;
}

void Outbox::AppendLine(const std::string& line, bool sync) {
    if (fd_ < 0) return;
    if (!WriteAll(fd_, line) || (sync && ::fdatasync(fd_) != 0)) StopPersisting(ErrnoText());
}

// Writes the waiting records to a temporary file and swaps it in by rename, so a crash leaves the
// old file or the new one under the name, not a half-written one. The temporary file is synced
// first, as otherwise the new name could point to data not yet on the disk.
void Outbox::Rewrite() {
    if (fd_ < 0) return;
    const fs::path temp = options_.file.string() + ".tmp";
    const int out = ::open(temp.c_str(), O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, 0600);
    if (out < 0) {
        StopPersisting("cannot write " + temp.string() + ": " + ErrnoText());
        return;
    }
    std::string text = kHeader;
    for (const auto& w : writes_)
        text += Line(ToJson(w));
    const bool ok = WriteAll(out, text) && ::fdatasync(out) == 0;
    ::close(out);
    if (!ok || ::rename(temp.c_str(), options_.file.c_str()) != 0) {
        std::error_code ec;
        fs::remove(temp, ec);
        StopPersisting(ErrnoText());
        return;
    }
    SyncFolder(options_.file.parent_path());
    ::close(fd_);
    // The old descriptor still pointed to the replaced file, where a later Load would not find
    // what was appended.
    fd_ = ::open(options_.file.c_str(), O_WRONLY | O_APPEND | O_CLOEXEC);
    if (fd_ < 0) StopPersisting("cannot open it again: " + ErrnoText());
}

uint64_t Outbox::Add(OutboxWrite write) {
    std::lock_guard lock(mutex_);
    // Whatever the caller put in these fields is replaced, so writes_ stays in seq order and each
    // write gets a key of its own.
    write.seq = nextSeq_++;
    write.key = NewKey();
    write.unixMillis = NowMillis();
    write.late = false;
    write.lastError.reset();
    const uint64_t seq = write.seq;
    writes_.push_back(write);
    // In the file at once, so it outlives the process; on the disk before it is sent (Sync).
    AppendLine(Line(ToJson(write)), false);
    dirty_ = true;
    // Fold changes only writes_. Without the rewrite the file would still hold the records folded
    // away, and the next Load would bring them back beside the merged write.
    if (writes_.size() > foldAt_) {
        Fold();
        Rewrite();
    }
    return seq;
}

void Outbox::Sync() {
    int fd = -1;
    {
        std::lock_guard lock(mutex_);
        if (!dirty_ || fd_ < 0) return;
        // Cleared before the sync starts, so a write added while fdatasync runs sets it again and
        // the next Sync covers it.
        dirty_ = false;
        // The duplicate also stays valid if Rewrite or StopPersisting closes fd_ in the meantime.
        fd = ::dup(fd_);  // synced without holding up Add on the main thread
    }
    if (fd < 0) return;
    if (::fdatasync(fd) != 0) {
        std::lock_guard lock(mutex_);
        StopPersisting(ErrnoText());
    }
    ::close(fd);
}

std::optional<OutboxWrite> Outbox::Find(uint64_t seq) const {
    std::lock_guard lock(mutex_);
    for (const auto& w : writes_)
        if (w.seq == seq) return w;
    return std::nullopt;
}

std::optional<OutboxWrite> Outbox::Head(const std::string& titleId,
                                        const std::string& playerId) const {
    std::lock_guard lock(mutex_);
    for (const auto& w : writes_)
        if (w.playerId == playerId && w.titleId == titleId) return w;
    return std::nullopt;
}

std::vector<OutboxWrite> Outbox::Pending(const std::string& titleId,
                                         const std::string& playerId) const {
    std::lock_guard lock(mutex_);
    std::vector<OutboxWrite> out;
    for (const auto& w : writes_)
        if (w.playerId == playerId && w.titleId == titleId) out.push_back(w);
    return out;
}

void Outbox::Remove(uint64_t seq) {
    std::lock_guard lock(mutex_);
    const auto it =
        std::find_if(writes_.begin(), writes_.end(), [&](const auto& w) { return w.seq == seq; });
    if (it == writes_.end()) return;
    writes_.erase(it);
    if (fd_ < 0) return;
    // Cutting the file also drops the done marks gathered so far, so it does not keep growing
    // while the queue empties again and again.
    if (writes_.empty()) {
        // Nothing waits: back to the first line. (A lost "done" costs nothing: the backend
        // answers a key it has seen without applying it again.)
        if (::ftruncate(fd_, static_cast<off_t>(kHeaderSize)) != 0) StopPersisting(ErrnoText());
    } else {
        // The write's own record stays in the file until the next Rewrite leaves it out.
        AppendLine(Line(Json{{"done", seq}}), false);
    }
}

void Outbox::MarkLate(uint64_t seq, const std::optional<BackendError>& error) {
    std::lock_guard lock(mutex_);
    for (auto& w : writes_)
        if (w.seq == seq) {
            w.late = true;
            if (error) w.lastError = error;
        }
}

size_t Outbox::size() const {
    std::lock_guard lock(mutex_);
    return writes_.size();
}

uint64_t Outbox::LastSeq() const {
    std::lock_guard lock(mutex_);
    return nextSeq_ - 1;
}

bool Outbox::persistent() const {
    std::lock_guard lock(mutex_);
    return fd_ >= 0;
}

std::optional<StatisticAggregation> Outbox::AggregationOf(const std::string& statistic) const {
    const auto it = options_.aggregations.find(statistic);
    if (it == options_.aggregations.end()) return std::nullopt;
    return it->second;
}

bool Outbox::Foldable(const OutboxWrite& w) const {
    if (w.kind == OutboxWrite::Kind::Data) return true;
    for (size_t i = 0; i < w.statistics.size(); ++i) {
        // Fold dereferences AggregationOf without a test, which is valid only because of this
        // check. It also merges by name and takes the first match, so a name must not occur twice
        // in a write.
        if (!AggregationOf(w.statistics[i].name)) return false;
        for (size_t j = 0; j < i; ++j)
            if (w.statistics[j].name == w.statistics[i].name) return false;
    }
    return true;
}

// Take one player's data writes 1 {a:1}, 2 {a:2}, 3 {a:3, b:1} and 4 {b:5}. Write 1 is left alone,
// 2 goes into 3 and 3 into 4, which leaves 1 {a:1} and 4 {a:3, b:5}. The caller holds the mutex
// and rewrites the file afterwards.
void Outbox::Fold() {
    // Each player's writes after the first, oldest first: a foldable write goes into the next
    // foldable one of its kind, which keeps its own place and key (neither was ever sent). A
    // write that cannot be folded stands between them, so the order of what it changes holds.
    std::map<std::pair<std::string, std::string>, bool> headSeen;
    std::map<std::tuple<std::string, std::string, int>, size_t> open;  // into which to fold
    std::vector<bool> gone(writes_.size(), false);
    for (size_t i = 0; i < writes_.size(); ++i) {
        OutboxWrite& w = writes_[i];
        const auto player = std::make_pair(w.titleId, w.playerId);
        if (!headSeen[player]) {
            headSeen[player] = true;  // may be at the backend already
            continue;
        }
        const auto slot = std::make_tuple(w.titleId, w.playerId, static_cast<int>(w.kind));
        if (!Foldable(w)) {
            // Closing the slot keeps a later write from pulling an older one past this one. Only
            // statistics can get here, so the player's data writes go on folding.
            open.erase(slot);
            continue;
        }
        const auto older = open.find(slot);
        if (older != open.end()) {
            const OutboxWrite& o = writes_[older->second];
            // Copied from the newer write, so its seq, key and time stay; only the contents are
            // rebuilt, from the older write's with the newer ones applied on top.
            OutboxWrite merged = w;
            if (w.kind == OutboxWrite::Kind::Data) {
                merged.data = o.data;
                for (const auto& [k, v] : w.data)
                    merged.data[k] = v;  // the newest value of a key
            } else {
                merged.statistics = o.statistics;
                for (const auto& s : w.statistics) {
                    auto same = std::find_if(merged.statistics.begin(), merged.statistics.end(),
                                             [&](const auto& m) { return m.name == s.name; });
                    if (same == merged.statistics.end()) {
                        merged.statistics.push_back(s);
                        continue;
                    }
                    // For an older 5 and a newer 3, Sum gives 8, Max gives 5 and Last gives 3.
                    switch (*AggregationOf(s.name)) {
                        case StatisticAggregation::Sum:
                            same->value = SaturatingAdd(same->value, s.value);
                            break;
                        case StatisticAggregation::Max:
                            same->value = std::max(same->value, s.value);
                            break;
                        case StatisticAggregation::Last:
                            same->value = s.value;
                            break;
                    }
                }
            }
            const size_t items = merged.kind == OutboxWrite::Kind::Data ? merged.data.size()
                                                                        : merged.statistics.size();
            // When the result is too large both writes stay as they were: 20 keys and 10 different
            // ones would make 30, more than the 25 one request may carry.
            if (items <= kMaxItemsPerWrite) {
                merged.late = w.late || o.late;
                w = std::move(merged);
                gone[older->second] = true;
            }
        }
        // The next foldable write of this kind is merged with this one, whether or not it has just
        // taken in an older one.
        open[slot] = i;
    }
    std::vector<OutboxWrite> kept;
    // Dropped only now, because open holds indexes into writes_ that an erase inside the loop
    // would shift. The order by seq is kept.
    for (size_t i = 0; i < writes_.size(); ++i)
        if (!gone[i]) kept.push_back(std::move(writes_[i]));
    const size_t folded = writes_.size() - kept.size();
    writes_ = std::move(kept);
    if (folded > 0)
        engine::Log::Warning(
            "The backend outbox passed {} writes: {} unsent ones were folded into newer ones",
            options_.capacity, folded);
    foldAt_ = options_.capacity;
    // With a capacity of 10,000 and 10,500 writes left, the next fold comes past 20,500. With the
    // limit left at the capacity, each further Add would fold and rewrite the whole file.
    if (writes_.size() > options_.capacity) {
        // What cannot be folded stays; the next try waits until as many again have come.
        foldAt_ = writes_.size() + options_.capacity;
        if (!warnedOverCapacity_)
            engine::Log::Warning(
                "The backend outbox holds {} writes that cannot be folded; it grows past {}",
                writes_.size(), options_.capacity);
        warnedOverCapacity_ = true;
    }
}

}  // namespace platform
