/*
 * Keeps a map from keys to floats or strings in memory and moves it to and from one JSON file. The
 * map is reached only under one mutex, which stays locked during loading and saving, so the
 * helpers must not call back into Preferences. Open fills the map through ReadFile and Parse, and
 * an unusable file goes to KeepAside. The setters change memory only, and Save writes the whole
 * map through a temporary file. The badFileInPlace flag joins the two ends: loading sets it when a
 * bad file stays where it was, and Save has to settle it before writing.
 */
#include "engine/prefs/Preferences.h"

#include <cerrno>
#include <chrono>
#include <cmath>
#include <cstring>
#include <ctime>
#include <exception>
#include <fstream>
#include <limits>
#include <map>
#include <mutex>
#include <optional>
#include <variant>
#include <vector>

#include <fcntl.h>
#include <unistd.h>

#include <nlohmann/json.hpp>

#include "engine/core/Log.h"

namespace engine {
namespace {

namespace fs = std::filesystem;
using Json = nlohmann::json;
using Value = std::variant<float, std::string>;

// Far above anything the game stores; a bigger file is not ours.
constexpr std::uintmax_t kMaxFileBytes = 16u * 1024u * 1024u;

// The mutex guards all the other members. An empty path means that no file is open, which is what
// Save tests.
struct PrefsState {
    std::mutex mutex;
    fs::path file;
    std::map<std::string, Value> values;
    // A bad file that could not be renamed aside at load time; Save must not write over it.
    bool badFileInPlace = false;
};

// Built on first use, so a call made while other statics are still being set up finds it ready.
PrefsState& State() {
    static PrefsState state;
    return state;
}

// Reads errno as it is now, so call it straight after the step that failed, before another library
// call can change it.
std::string ErrnoText() {
    return std::strerror(errno);
}

// Whether nlohmann can write the text: it refuses invalid UTF-8.
bool IsWritableText(const std::string& text) {
    // The text is dumped as a trial, since dump throws on a bad sequence such as a lone 0xFF byte.
    // Testing in the setters keeps one bad string from making Serialise throw, which would fail
    // the save of every other value too.
    try {
        (void)Json(text).dump();
        return true;
    } catch (const std::exception&) {
        return false;
    }
}

std::string UtcStamp() {
    const std::time_t now = std::chrono::system_clock::to_time_t(std::chrono::system_clock::now());
    std::tm utc{};
    // gmtime_r fills our own struct, where gmtime would share a static one between threads. The
    // text has no colon or slash, so it can be part of a file name.
    gmtime_r(&now, &utc);
    char text[32];
    std::strftime(text, sizeof text, "%Y%m%dT%H%M%SZ", &utc);
    return text;
}

bool Exists(const fs::path& p) {
    // The error_code overload doesn't throw; a path whose status can't be found out counts as not
    // existing.
    std::error_code ec;
    // symlink_status: a dangling link still takes the name.
    return fs::exists(fs::symlink_status(p, ec));
}

// Renames a bad file to `<name>.corrupt-<UTC time>[-N]`, never over an earlier kept file.
// Returns the new name, or nullopt with `error` set.
std::optional<fs::path> KeepAside(const fs::path& file, std::string& error) {
    const std::string base = file.string() + ".corrupt-" + UtcStamp();
    // The first try has no number, so a second bad file within the same second gets "-2" and a
    // third "-3". The limit makes sure the search ends.
    for (int n = 1; n < 1000; ++n) {
        const fs::path candidate =
            n == 1 ? fs::path(base) : fs::path(base + "-" + std::to_string(n));
        // Checked then renamed: one game process owns its data folder.
        if (Exists(candidate)) continue;
        std::error_code ec;
        fs::rename(file, candidate, ec);
        // A failed rename ends the search, because the name was free and another number would most
        // likely fail the same way.
        if (ec) {
            error = ec.message();
            return std::nullopt;
        }
        return candidate;
    }
    error = "too many kept files";
    return std::nullopt;
}

// Reads the whole file. nullopt with `error` set when it can't.
std::optional<std::string> ReadFile(const fs::path& file, std::string& error) {
    std::error_code ec;
    // Tested first because on Linux a folder can be opened for reading and fails only at the first
    // read, which would give a vaguer reason.
    if (fs::is_directory(file, ec)) {
        error = "it is a folder";
        return std::nullopt;
    }
    // An early way out for big files. If the size can't be had, reading goes on and the loop below
    // applies the same limit to the bytes that really arrive.
    const std::uintmax_t size = fs::file_size(file, ec);
    if (!ec && size > kMaxFileBytes) {
        error = "it is too large (" + std::to_string(size) + " bytes)";
        return std::nullopt;
    }
    std::ifstream in(file, std::ios::binary);
    if (!in) {
        error = "it cannot be opened: " + ErrnoText();
        return std::nullopt;
    }
    std::string bytes;
    char chunk[4096];
    // A short last read sets the stream's fail state but still delivers bytes, hence the gcount
    // test. A file of 5000 bytes gives 4096, then 904 from a failed read, then 0, which ends the
    // loop.
    while (in.read(chunk, sizeof chunk) || in.gcount() > 0) {
        bytes.append(chunk, static_cast<size_t>(in.gcount()));
        if (bytes.size() > kMaxFileBytes) {
            error = "it is too large";
            return std::nullopt;
        }
    }
    // Reaching the end also sets the fail bit, so only the bad bit tells a real read error from a
    // normal finish.
    if (in.bad()) {
        error = "it cannot be read";
        return std::nullopt;
    }
    return bytes;
}

// Parses the file's bytes into values. nullopt with `error` set when they aren't ours.
std::optional<std::map<std::string, Value>> Parse(const std::string& bytes, std::string& error) {
    // With exceptions off, a syntax error gives a discarded value. An empty file ends up here too,
    // so it counts as unusable and not as an empty set.
    const Json doc = Json::parse(bytes, nullptr, /*allow_exceptions=*/false);
    if (doc.is_discarded()) {
        error = "it is not valid JSON";
        return std::nullopt;
    }
    if (!doc.is_object()) {
        error = std::string("it holds a JSON ") + doc.type_name() + ", not an object";
        return std::nullopt;
    }
    // All or nothing: one unsuitable entry rejects the whole file. Skipping the entry instead
    // would lose it for good at the next Save.
    std::map<std::string, Value> values;
    for (const auto& [key, value] : doc.items()) {
        if (value.is_string()) {
            values[key] = value.get<std::string>();
        } else if (value.is_number()) {
            // Integers come this way too, so 3 loads as 3.0f. A value of 1e39 is refused, as
            // floats end near 3.4e38.
            const double number = value.get<double>();
            // Out-of-range doubles would become infinite floats.
            if (!std::isfinite(number) ||
                std::fabs(number) > static_cast<double>(std::numeric_limits<float>::max())) {
                error = "the value of \"" + key + "\" is not a finite float";
                return std::nullopt;
            }
            values[key] = static_cast<float>(number);
        } else {
            error = "the value of \"" + key + "\" is JSON " + value.type_name() +
                    ", not a number or a string";
            return std::nullopt;
        }
    }
    return values;
}

// The caller holds the lock, has set the path and has emptied the map. The reason comes from
// whichever of the two steps failed, and the map is assigned only when both succeeded, so it is
// never half filled.
void Load(PrefsState& s) {
    if (!Exists(s.file)) return;  // first run: nothing stored yet
    std::string reason;
    std::optional<std::map<std::string, Value>> values;
    if (const std::optional<std::string> bytes = ReadFile(s.file, reason)) {
        values = Parse(*bytes, reason);
    }
    if (values) {
        s.values = std::move(*values);
        return;
    }
    std::string moveError;
    if (const std::optional<fs::path> kept = KeepAside(s.file, moveError)) {
        Log::Warning("Preferences file {} is unusable ({}); using defaults. It was kept as {}",
                     s.file.string(), reason, kept->string());
    } else {
        s.badFileInPlace = true;
        Log::Warning(
            "Preferences file {} is unusable ({}); using defaults. It could not be renamed aside "
            "({}), so it is left in place and will not be overwritten",
            s.file.string(), reason, moveError);
    }
}

std::string Serialise(const std::map<std::string, Value>& values) {
    // Starts as an object so that an empty map is written as {}; a default Json would be written
    // as null, which Parse refuses.
    Json doc = Json::object();
    for (const auto& [key, value] : values) {
        if (const float* f = std::get_if<float>(&value)) {
            // The float is widened to a double, so 0.1f is written as 0.10000000149011612. It
            // looks odd but turns back into exactly the same float.
            doc[key] = *f;
        } else {
            doc[key] = std::get<std::string>(value);
        }
    }
    return doc.dump(2) + "\n";
}

bool WriteAll(int fd, const std::string& text) {
    size_t done = 0;
    while (done < text.size()) {
        // A write may take only part of the text: if 4096 of 10000 bytes go through, the next turn
        // offers the other 5904. A signal that interrupts it before any byte is written is simply
        // retried. On false, errno still holds the cause for the caller.
        const ssize_t n = ::write(fd, text.data() + done, text.size() - done);
        if (n < 0) {
            if (errno == EINTR) continue;
            return false;
        }
        done += static_cast<size_t>(n);
    }
    return true;
}

// Temp file in the same folder (so the rename can't cross file systems), fsync, rename over,
// then fsync the folder so the rename itself survives a power cut.
bool WriteAtomically(const fs::path& file, const std::string& text, std::string& error) {
    // A bare file name has no parent path, so the current folder stands in for it.
    const fs::path dir = file.has_parent_path() ? file.parent_path() : fs::path(".");
    const std::string pattern = (dir / (file.filename().string() + ".tmp-XXXXXX")).string();
    // mkstemp writes the name it chose over the X's, so it needs a writable buffer that ends in a
    // zero.
    std::vector<char> name(pattern.begin(), pattern.end());
    name.push_back('\0');
    const int fd = ::mkstemp(name.data());
    if (fd < 0) {
        error = "cannot create a temporary file in " + dir.string() + ": " + ErrnoText();
        return false;
    }
    const std::string tempName(name.data());
    // Records why a step failed (errno first, before anything can change it), then removes the
    // temporary file so a failed save leaves nothing behind.
    bool fdOpen = true;
    auto fail = [&](const char* step) {
        const std::string reason = ErrnoText();
        if (fdOpen) ::close(fd);
        ::unlink(tempName.c_str());
        error = std::string(step) + " " + tempName + ": " + reason;
        return false;
    };
    if (!WriteAll(fd, text)) return fail("cannot write");
    // The data must reach the disk before the rename does; otherwise a power cut could leave the
    // real name on an empty or partial file.
    if (::fsync(fd) != 0) return fail("cannot flush");
    // Cleared before the call because Linux frees the descriptor even when close reports an error.
    // Closing it again in fail could hit a file another thread has just opened.
    fdOpen = false;
    if (::close(fd) != 0) return fail("cannot close");
    if (::rename(tempName.c_str(), file.c_str()) != 0) return fail("cannot rename over the file");
    // The new file is already in place here, so trouble with the folder no longer makes the save
    // fail.
    if (const int dirFd = ::open(dir.c_str(), O_RDONLY | O_DIRECTORY); dirFd >= 0) {
        ::fsync(dirFd);  // best effort: not every file system syncs folders
        ::close(dirFd);
    }
    return true;
}

}  // namespace

void Preferences::Open(const fs::path& file) {
    PrefsState& s = State();
    const std::lock_guard lock(s.mutex);
    // Set before Load, which reads it, and kept even if loading fails, so a later Save still knows
    // where to write.
    s.file = file;
    s.values.clear();
    s.badFileInPlace = false;
    try {
        Load(s);
    } catch (const std::exception& e) {
        // Not expected; defaults rather than a crash, and the file is left alone.
        s.values.clear();
        // Makes the next Save move the file aside before it writes.
        s.badFileInPlace = true;
        Log::Error("Preferences file {} could not be loaded: {}", file.string(), e.what());
    }
}

// Afterwards the getters give defaults and Save refuses. The setters still fill the map, but the
// next Open drops those values.
void Preferences::Close() {
    PrefsState& s = State();
    const std::lock_guard lock(s.mutex);
    s.file.clear();
    s.values.clear();
    s.badFileInPlace = false;
}

fs::path Preferences::File() {
    PrefsState& s = State();
    const std::lock_guard lock(s.mutex);
    return s.file;
}

float Preferences::GetFloat(const std::string& key, float defaultValue) {
    PrefsState& s = State();
    const std::lock_guard lock(s.mutex);
    // Uses find and not the index operator, which would add an empty entry that Save would then
    // write.
    const auto it = s.values.find(key);
    if (it == s.values.end()) return defaultValue;
    const float* value = std::get_if<float>(&it->second);
    return value != nullptr ? *value : defaultValue;
}

void Preferences::SetFloat(const std::string& key, float value) {
    // JSON has no infinity or NaN, and the library would write null. Parse refuses null, so one
    // such value would make the whole file unusable at the next start.
    if (!std::isfinite(value)) {
        Log::Error("Preferences: refusing to store {} under \"{}\": not a finite number", value,
                   key);
        return;
    }
    if (!IsWritableText(key)) {
        Log::Error("Preferences: refusing a key that is not valid UTF-8");
        return;
    }
    PrefsState& s = State();
    const std::lock_guard lock(s.mutex);
    s.values[key] = value;
}

std::string Preferences::GetString(const std::string& key, const std::string& defaultValue) {
    PrefsState& s = State();
    const std::lock_guard lock(s.mutex);
    const auto it = s.values.find(key);
    if (it == s.values.end()) return defaultValue;
    const std::string* value = std::get_if<std::string>(&it->second);
    return value != nullptr ? *value : defaultValue;
}

void Preferences::SetString(const std::string& key, const std::string& value) {
    // Both are checked before anything is touched, so a refused call leaves the old value in
    // place.
    if (!IsWritableText(key) || !IsWritableText(value)) {
        Log::Error("Preferences: refusing a key or string value that is not valid UTF-8");
        return;
    }
    PrefsState& s = State();
    const std::lock_guard lock(s.mutex);
    s.values[key] = value;
}

bool Preferences::HasKey(const std::string& key) {
    PrefsState& s = State();
    const std::lock_guard lock(s.mutex);
    return s.values.count(key) != 0;
}

void Preferences::DeleteKey(const std::string& key) {
    PrefsState& s = State();
    const std::lock_guard lock(s.mutex);
    s.values.erase(key);
}

void Preferences::DeleteAll() {
    PrefsState& s = State();
    const std::lock_guard lock(s.mutex);
    // The path stays open, so the file keeps its old content until Save replaces it with an empty
    // object.
    s.values.clear();
}

bool Preferences::Save() {
    PrefsState& s = State();
    // Held through the disk write, so the saved text is one consistent set; other calls wait until
    // it is done.
    const std::lock_guard lock(s.mutex);
    if (s.file.empty()) {
        Log::Error("Preferences not saved: no preferences file is open");
        return false;
    }
    try {
        if (s.badFileInPlace) {
            std::string moveError;
            // Tries again the move that failed at load time. If it fails once more while the file
            // is still there, nothing is written, so the player's old data survives.
            if (const std::optional<fs::path> kept = KeepAside(s.file, moveError)) {
                s.badFileInPlace = false;
                Log::Warning("Kept the unusable preferences file {} as {}", s.file.string(),
                             kept->string());
            } else if (Exists(s.file)) {
                Log::Error(
                    "Preferences not saved: the unusable file {} could not be renamed aside ({})",
                    s.file.string(), moveError);
                return false;
            } else {
                s.badFileInPlace = false;  // someone removed it meanwhile
            }
        }
        std::string error;
        if (!WriteAtomically(s.file, Serialise(s.values), error)) {
            Log::Error("Preferences not saved to {}: {}", s.file.string(), error);
            return false;
        }
        return true;
    } catch (const std::exception& e) {
        // Building the paths and the text can throw; here that becomes an ordinary failed save
        // with the values still in memory.
        Log::Error("Preferences not saved to {}: {}", s.file.string(), e.what());
        return false;
    }
}

}  // namespace engine
