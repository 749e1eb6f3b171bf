#include "engine/core/Log.h"

#include <algorithm>
#include <deque>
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

struct LogState {
    // One lock for the ring and the sink list: lines reach the ring and the outputs in the same
    // order, and SetFile/SetConsole never change the sinks under a writer.
    std::mutex mutex;
    std::deque<LogEntry> ring;
    size_t ringCapacity = Log::kDefaultRingCapacity;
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

bool Contains(const LogEntry& entry, std::string_view substring) {
    return entry.message.find(substring) != std::string::npos;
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
    while (s.ring.size() >= s.ringCapacity)
        s.ring.pop_front();
    s.ring.push_back(LogEntry{level, std::string(message)});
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
    return {s.ring.begin(), s.ring.end()};
}

void Log::ClearRing() {
    LogState& s = State();
    const std::lock_guard lock(s.mutex);
    s.ring.clear();
}

bool Log::RingContains(std::string_view substring) {
    LogState& s = State();
    const std::lock_guard lock(s.mutex);
    return std::any_of(s.ring.begin(), s.ring.end(),
                       [&](const LogEntry& e) { return Contains(e, substring); });
}

size_t Log::CountInRing(std::string_view substring) {
    LogState& s = State();
    const std::lock_guard lock(s.mutex);
    return static_cast<size_t>(std::count_if(
        s.ring.begin(), s.ring.end(), [&](const LogEntry& e) { return Contains(e, substring); }));
}

size_t Log::CountInRing(LogLevel level, std::string_view substring) {
    LogState& s = State();
    const std::lock_guard lock(s.mutex);
    return static_cast<size_t>(std::count_if(s.ring.begin(), s.ring.end(), [&](const LogEntry& e) {
        return e.level == level && Contains(e, substring);
    }));
}

void Log::SetRingCapacity(size_t lines) {
    LogState& s = State();
    const std::lock_guard lock(s.mutex);
    s.ringCapacity = std::max<size_t>(lines, 1);
    while (s.ring.size() > s.ringCapacity)
        s.ring.pop_front();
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
