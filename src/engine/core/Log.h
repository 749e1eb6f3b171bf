#pragma once
// The engine log. Every message is one line `LEVEL message` (LEVEL is INFO, WARN or ERROR),
// written through spdlog to standard error and, when set, to a file. The last lines are also
// kept in memory so tests can check what was said: in a ring of a fixed number of lines and a
// fixed text budget, both taken when the log is first used, so a long run's log costs no more
// memory at its end than at its start.
//
// Thread-safe: backend replies and other worker threads may log while the main thread does.

#include <cstddef>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include <fmt/format.h>

namespace engine {

/// How serious a log line is.
enum class LogLevel { Info, Warning, Error };

/// One line kept in the ring: its level and the message as it was given.
struct LogEntry {
    LogLevel level;
    std::string message;
};

class Log {
public:
    /// Lines the ring keeps unless told otherwise.
    static constexpr size_t kDefaultRingCapacity = 10000;
    /// Bytes of message text the ring keeps, whatever its number of lines: when the newest line
    /// does not fit, the oldest go first. A message longer than this is kept cut to this size.
    static constexpr size_t kRingTextBytes = size_t{1} << 20;

    /// Logs a normal message.
    static void Info(std::string_view message);
    /// Logs something that went wrong but that the game recovers from.
    static void Warning(std::string_view message);
    /// Logs a failure.
    static void Error(std::string_view message);

    /// Formats with fmt, then logs a normal message. A plain string with no arguments goes to
    /// the overload above and is never parsed for braces.
    template <typename Arg, typename... Args>
    static void Info(fmt::format_string<Arg, Args...> format, Arg&& arg, Args&&... args) {
        Write(LogLevel::Info,
              fmt::format(format, std::forward<Arg>(arg), std::forward<Args>(args)...));
    }
    /// Formats with fmt, then logs a warning.
    template <typename Arg, typename... Args>
    static void Warning(fmt::format_string<Arg, Args...> format, Arg&& arg, Args&&... args) {
        Write(LogLevel::Warning,
              fmt::format(format, std::forward<Arg>(arg), std::forward<Args>(args)...));
    }
    /// Formats with fmt, then logs an error.
    template <typename Arg, typename... Args>
    static void Error(fmt::format_string<Arg, Args...> format, Arg&& arg, Args&&... args) {
        Write(LogLevel::Error,
              fmt::format(format, std::forward<Arg>(arg), std::forward<Args>(args)...));
    }

    /// Logs a message at the given level. Line breaks inside the message are written as `\n`
    /// (and `\r`) on the outputs so a message stays one line; the ring keeps it unchanged.
    static void Write(LogLevel level, std::string_view message);

    /// Also writes every following line to the file at `path`, replacing its contents (the
    /// previous file, if any, is closed). Returns false and logs an error when the file can't be
    /// opened; the log then goes on without a file.
    static bool SetFile(const std::string& path);
    /// Stops writing to the file set by SetFile.
    static void CloseFile();
    /// Turns the standard-error output on or off (it is on at start). The ring and the file are
    /// unaffected.
    static void SetConsole(bool on);

    /// A copy of the kept lines, oldest first.
    static std::vector<LogEntry> Ring();
    /// Forgets the kept lines.
    static void ClearRing();
    /// True when a kept line's message contains `substring`.
    static bool RingContains(std::string_view substring);
    /// How many kept lines have a message containing `substring` (a line counts once).
    static size_t CountInRing(std::string_view substring);
    /// How many kept lines of that level have a message containing `substring`.
    static size_t CountInRing(LogLevel level, std::string_view substring);
    /// Sets how many lines the ring keeps (at least 1); the oldest go first when it is full.
    /// Its text budget stays kRingTextBytes.
    static void SetRingCapacity(size_t lines);
    /// The word a line of that level starts with: INFO, WARN or ERROR.
    static std::string_view LevelName(LogLevel level);
};

}  // namespace engine
