#pragma once
// The data folder: preferences, the embedded backend's database, logs. Chosen once at start-up
// (`--data-dir DIR`, else the user's data folder) and read by everything after.

#include <filesystem>
#include <optional>
#include <string>

namespace engine {

/// The parts of the environment the default data folder depends on (unset = nullopt).
struct DataDirEnvironment {
    /// $XDG_DATA_HOME; used only when absolute, as the XDG base-directory rules say.
    std::optional<std::string> xdgDataHome;
    /// The user's home folder; used only when absolute.
    std::optional<std::string> home;

    /// The process's own: $XDG_DATA_HOME, and $HOME or else the home folder of the user's
    /// account entry.
    static DataDirEnvironment FromProcess();
};

class DataDir {
public:
    /// The `--data-dir` value if given (made absolute against the working folder), else
    /// $XDG_DATA_HOME/brambury, else $HOME/.local/share/brambury. Empty when none of them is
    /// usable; Ensure then says so.
    static std::filesystem::path Resolve(const std::optional<std::string>& cliValue);
    /// Resolve against a given environment instead of the process's.
    static std::filesystem::path Resolve(const std::optional<std::string>& cliValue,
                                         const DataDirEnvironment& environment);

    /// Makes sure `dir` is a folder, creating it and its parents when missing. On failure returns
    /// false and, when `error` is given, a message naming the folder and the reason.
    static bool Ensure(const std::filesystem::path& dir, std::string* error);

    /// Sets the data folder the game uses from now on. Call once at start-up, before other
    /// threads start.
    static void Set(const std::filesystem::path& dir);
    /// The folder given to Set; empty before that.
    static const std::filesystem::path& Get();
};

}  // namespace engine
