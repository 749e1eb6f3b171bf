#pragma once
// Stored preferences: floats and strings by key, kept in one JSON file (`preferences.json` in the
// data folder). Values live in memory; Save writes them all, atomically, so the file on disk is
// always a whole earlier or a whole later version.
//
// Loading never fails the game: a missing file is an empty set, and a file that can't be read or
// understood gives defaults, a warning naming it, and is renamed aside
// (`preferences.json.corrupt-<UTC time>`) so nothing the player had is lost. No call throws.
//
// Thread-safe; in practice the main thread uses it.

#include <filesystem>
#include <string>

namespace engine {

class Preferences {
public:
    /// The file name in the data folder.
    static constexpr const char* kFileName = "preferences.json";

    /// Loads the preferences from `file` (called at start-up). Whatever was in memory before is
    /// dropped without saving.
    static void Open(const std::filesystem::path& file);
    /// Forgets the file and every value, without saving (the game calls Save before it quits).
    static void Close();
    /// The file given to Open; empty when none is open.
    static std::filesystem::path File();

    /// The float stored under `key`; `defaultValue` when there is none or the key holds a string.
    static float GetFloat(const std::string& key, float defaultValue = 0.0f);
    /// Stores a float under `key`, replacing whatever the key held. A non-finite value can't be
    /// stored in the file: it is refused with an error and the key keeps its value.
    static void SetFloat(const std::string& key, float value);
    /// The string stored under `key`; `defaultValue` when there is none or the key holds a float.
    static std::string GetString(const std::string& key, const std::string& defaultValue = "");
    /// Stores a string under `key`, replacing whatever the key held. Key and value must be
    /// UTF-8; otherwise the call is refused with an error.
    static void SetString(const std::string& key, const std::string& value);
    /// True when `key` holds a value of either type.
    static bool HasKey(const std::string& key);
    /// Removes `key` and its value.
    static void DeleteKey(const std::string& key);
    /// Removes every key.
    static void DeleteAll();

    /// Writes every value to the file: a temporary file in the same folder, flushed to disk, then
    /// renamed over the old one. Returns false and logs an error when that fails (e.g. the
    /// folder is read-only); the values in memory stay as they are and the old file is intact.
    static bool Save();
};

}  // namespace engine
