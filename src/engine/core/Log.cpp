#include "engine/core/Log.h"

#include <algorithm>
#include <cstdint>
#include <exception>
#include <memory>
#include <mutex>

#include <spdlog/formatter.h>
#include <spdlog/logger.h>
#include <spdlog/sinks/basic_file_sink.h>
#include <spdlog/sinks/stdout_color_sinks.h>

namespace engine {
namespace {

spdlog::level::level_enum ToSpdlog(LogLevel level) {
    switch (level) {
        case LogLevel::Info:
            return spdlog::level::info;
        case LogLevel::Warning:
            return spdlog::level::warn;
        case LogLevel::Error:
            return spdlog::level::err;
    }
    return spdlog::level::err;
}

LogLevel FromSpdlog(spdlog::level::level_enum level) {
    if (level >= spdlog::level::err) return LogLevel::Error;
    if (level == spdlog::level::warn) return LogLevel::Warning;
    return LogLevel::Info;
}

// spdlog's own level names are "info", "warning", "error"; ours are fixed by the log format the
// tools and tests read, so the line is built here rather than from a pattern.
class LineFormatter final : public spdlog::formatter {
public:
    void format(const spdlog::details::log_msg& msg, spdlog::memory_buf_t& dest) override {
        const std::string_view word = Log::LevelName(FromSpdlog(msg.level));
        dest.append(word.data(), word.data() + word.size());
        // The colour sink paints the level word when standard error is a terminal.
        msg.color_range_start = 0;
        msg.color_range_end = word.size();
        dest.push_back(' ');
        for (const char c : msg.payload) {
            if (c == '\n') {
                dest.append(std::string_view("\\n"));
            } else if (c == '\r') {
                dest.append(std::string_view("\\r"));
            } else {
                dest.push_back(c);
            }
        }
        dest.push_back('\n');
    }
    std::unique_ptr<spdlog::formatter> clone() const override {
        return std::make_unique<LineFormatter>();
    }
};

// The kept lines: their texts one after another in a fixed buffer that wraps around, and a
// fixed circle of records naming each line's place. Nothing is allocated per line, so the heap
// stays as it was at start however many lines a run writes.
class LineRing {
public:
    explicit LineRing(size_t lines) : text_(Log::kRingTextBytes), records_(lines) {}

    size_t size() const { return count_; }

    void Push(LogLevel level, std::string_view message) {
        // A line takes one byte more than its text, so even an empty one has a place and the
        // oldest-first eviction below never steps over it.
        const size_t length = std::min(message.size(), text_.size() - 1);
        const size_t span = length + 1;
        if (count_ == records_.size()) PopOldest();
        if (count_ == 0) writeAt_ = 0;
        size_t at = writeAt_;
        if (at + span > text_.size()) {
            // No room before the end: the lines still standing past `at` are the oldest.
            while (count_ > 0 && Oldest().offset >= at)
                PopOldest();
            at = 0;
        }
        while (count_ > 0 && Oldest().offset < at + span && at < Oldest().offset + Oldest().span())
            PopOldest();
        std::copy_n(message.data(), length, text_.data() + at);
        records_[(first_ + count_) % records_.size()] =
            Record{static_cast<uint32_t>(at), static_cast<uint32_t>(length), level};
        ++count_;
        writeAt_ = at + span;
    }

    void Clear() { first_ = count_ = writeAt_ = 0; }

    /// Keeps the newest `lines` lines at most, in a circle of that many records.
    void SetCapacity(size_t lines) {
        while (count_ > lines)
            PopOldest();
        std::vector<Record> records(lines);
        for (size_t i = 0; i < count_; ++i)
            records[i] = At(i);
        records_ = std::move(records);
        first_ = 0;
    }

    /// Calls `visit(level, message)` for every kept line, oldest first.
    template <class Visit>
    void ForEach(Visit&& visit) const {
        for (size_t i = 0; i < count_; ++i)
            visit(At(i).level, Message(At(i)));
    }

    /// True when `match(message)` holds for a kept line (newest first: tests look for what was
    /// just said).
    template <class Match>
    bool Any(Match&& match) const {
        for (size_t i = count_; i-- > 0;)
            if (match(Message(At(i)))) return true;
        return false;
    }

private:
    struct Record {
        uint32_t offset = 0;
        uint32_t length = 0;
        LogLevel level = LogLevel::Info;
        size_t span() const { return size_t{length} + 1; }
    };

    const Record& At(size_t i) const { return records_[(first_ + i) % records_.size()]; }
    std::string_view Message(const Record& r) const { return {text_.data() + r.offset, r.length}; }
    const Record& Oldest() const { return records_[first_]; }
    void PopOldest() {
        first_ = (first_ + 1) % records_.size();
        --count_;
    }

    std::vector<char> text_;  // value-initialised: its pages are the process's from the start
    std::vector<Record> records_;
    size_t first_ = 0, count_ = 0, writeAt_ = 0;
};

struct LogState {
    // One lock for the ring and the sink list: lines reach the ring and the outputs in the same
    // order, and SetFile/SetConsole never change the sinks under a writer.
    std::mutex mutex;
    LineRing ring{Log::kDefaultRingCapacity};
    std::shared_ptr<spdlog::sinks::stderr_color_sink_mt> console;
    std::shared_ptr<spdlog::sinks::basic_file_sink_mt> file;
    bool consoleOn = true;
    std::shared_ptr<spdlog::logger> logger;

    LogState() {
        console = std::make_shared<spdlog::sinks::stderr_color_sink_mt>();
        console->set_formatter(std::make_unique<LineFormatter>());
        // Not registered with spdlog's registry: nothing else can reconfigure or drop it.
        logger = std::make_shared<spdlog::logger>("brambury", console);
        logger->set_level(spdlog::level::trace);
        // Every line reaches the file at once, so a crash loses nothing already logged.
        logger->flush_on(spdlog::level::trace);
    }

    void RebuildSinks() {
        auto& sinks = logger->sinks();
        sinks.clear();
        if (consoleOn) sinks.push_back(console);
        if (file) sinks.push_back(file);
    }
};

LogState& State() {
    // Never destroyed: other statics' destructors may still log at exit.
    static LogState* const state = new LogState();
    return *state;
}

bool Contains(std::string_view message, std::string_view substring) {
    return message.find(substring) != std::string_view::npos;
}

}  // namespace

void Log::Info(std::string_view message) {
    Write(LogLevel::Info, message);
}
void Log::Warning(std::string_view message) {
    Write(LogLevel::Warning, message);
}
void Log::Error(std::string_view message) {
    Write(LogLevel::Error, message);
}

void Log::Write(LogLevel level, std::string_view message) {
    LogState& s = State();
    const std::lock_guard lock(s.mutex);
    s.ring.Push(level, message);
    s.logger->log(ToSpdlog(level), spdlog::string_view_t(message.data(), message.size()));
}

bool Log::SetFile(const std::string& path) {
    LogState& s = State();
    std::string failure;
    {
        const std::lock_guard lock(s.mutex);
        s.file.reset();
        try {
            s.file = std::make_shared<spdlog::sinks::basic_file_sink_mt>(path, /*truncate=*/true);
            s.file->set_formatter(std::make_unique<LineFormatter>());
        } catch (const std::exception& e) {
            s.file.reset();
            failure = e.what();
        }
        s.RebuildSinks();
    }
    if (!failure.empty()) {
        Error("Cannot open log file {}: {}", path, failure);
        return false;
    }
    return true;
}

void Log::CloseFile() {
    LogState& s = State();
    const std::lock_guard lock(s.mutex);
    s.file.reset();
    s.RebuildSinks();
}

void Log::SetConsole(bool on) {
    LogState& s = State();
    const std::lock_guard lock(s.mutex);
    s.consoleOn = on;
    s.RebuildSinks();
}

std::vector<LogEntry> Log::Ring() {
    LogState& s = State();
    const std::lock_guard lock(s.mutex);
    std::vector<LogEntry> lines;
    lines.reserve(s.ring.size());
    s.ring.ForEach([&](LogLevel level, std::string_view message) {
        lines.push_back(LogEntry{level, std::string(message)});
    });
    return lines;
}

void Log::ClearRing() {
    LogState& s = State();
    const std::lock_guard lock(s.mutex);
    s.ring.Clear();
}

bool Log::RingContains(std::string_view substring) {
    LogState& s = State();
    const std::lock_guard lock(s.mutex);
    return s.ring.Any([&](std::string_view message) { return Contains(message, substring); });
}

size_t Log::CountInRing(std::string_view substring) {
    LogState& s = State();
    const std::lock_guard lock(s.mutex);
    size_t count = 0;
    s.ring.ForEach(
        [&](LogLevel, std::string_view message) { count += Contains(message, substring); });
    return count;
}

size_t Log::CountInRing(LogLevel level, std::string_view substring) {
    LogState& s = State();
    const std::lock_guard lock(s.mutex);
    size_t count = 0;
    s.ring.ForEach([&](LogLevel l, std::string_view message) {
        count += l == level && Contains(message, substring);
    });
    return count;
}

void Log::SetRingCapacity(size_t lines) {
    LogState& s = State();
    const std::lock_guard lock(s.mutex);
    s.ring.SetCapacity(std::max<size_t>(lines, 1));
}

std::string_view Log::LevelName(LogLevel level) {
    switch (level) {
        case LogLevel::Info:
            return "INFO";
        case LogLevel::Warning:
            return "WARN";
        case LogLevel::Error:
            return "ERROR";
    }
    return "ERROR";
}

}  // namespace engine
