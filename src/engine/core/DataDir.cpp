/*
 * Settles on one folder path, makes sure it exists and holds it for the whole process. Resolve
 * only works out a path, from the command-line value or an environment snapshot, and creates
 * nothing; Ensure is the step that touches the disk. Set stores the path in a single static that
 * Get reads, with no check and no lock, so a path should have passed Ensure before it is set.
 */
#include "engine/core/DataDir.h"

#include <cstdlib>
#include <system_error>

#include <pwd.h>
#include <unistd.h>

namespace engine {
namespace {

namespace fs = std::filesystem;

std::optional<std::string> Env(const char* name) {
    const char* value = std::getenv(name);
    if (value == nullptr) return std::nullopt;
    return std::string(value);
}

// Unset, empty and relative values are all refused alike, so the caller moves on to its next
// choice.
bool IsUsableBase(const std::optional<std::string>& value) {
    return value && !value->empty() && fs::path(*value).is_absolute();
}

// The nearest existing ancestor of `dir` when it is not a folder (a file where a folder must go);
// empty otherwise.
fs::path FirstNonFolderAncestor(const fs::path& dir) {
    // Walks upwards from the parent. For /a/b/c/d where /a/b is a file, /a/b/c does not exist, so
    // the walk goes on to /a/b and returns it.
    std::error_code ec;
    for (fs::path p = dir.parent_path(); !p.empty(); p = p.parent_path()) {
        const fs::file_status status = fs::status(p, ec);
        if (fs::exists(status)) return fs::is_directory(status) ? fs::path() : p;
        // The parent of the root is the root itself, so without this break the loop would not end;
        // a relative path ends by becoming empty.
        if (p == p.root_path()) break;
    }
    return {};
}

fs::path& Current() {
    static fs::path dir;
    return dir;
}

}  // namespace

DataDirEnvironment DataDirEnvironment::FromProcess() {
    DataDirEnvironment env;
    env.xdgDataHome = Env("XDG_DATA_HOME");
    env.home = Env("HOME");
    if (!IsUsableBase(env.home)) {
        // Services and some launchers start us without HOME.
        if (const passwd* pw = getpwuid(getuid()); pw != nullptr && pw->pw_dir != nullptr) {
            // Copied into a string because getpwuid's record may be overwritten by a later call.
            // With no account entry, home stays as it was and Resolve refuses it.
            env.home = std::string(pw->pw_dir);
        }
    }
    return env;
}

fs::path DataDir::Resolve(const std::optional<std::string>& cliValue) {
    return Resolve(cliValue, DataDirEnvironment::FromProcess());
}

fs::path DataDir::Resolve(const std::optional<std::string>& cliValue,
                          const DataDirEnvironment& environment) {
    if (cliValue) {
        // An empty value that was given explicitly does not fall back to the defaults; the empty
        // path makes Ensure fail.
        if (cliValue->empty()) return {};
        std::error_code ec;
        // Absolute now, so a later change of working folder doesn't move the data.
        fs::path dir = fs::absolute(fs::path(*cliValue), ec);
        // Normalising works on the text alone: from /work/run, "../data" becomes /work/data. If
        // the working folder can't be read, the value is kept as given.
        return ec ? fs::path(*cliValue) : dir.lexically_normal();
    }
    if (IsUsableBase(environment.xdgDataHome)) {
        return fs::path(*environment.xdgDataHome) / "brambury";
    }
    if (IsUsableBase(environment.home)) {
        return fs::path(*environment.home) / ".local" / "share" / "brambury";
    }
    return {};
}

bool DataDir::Ensure(const fs::path& dir, std::string* error) {
    auto fail = [&](const std::string& message) {
        if (error != nullptr) *error = message;
        return false;
    };
    if (dir.empty()) {
        return fail("No data folder: HOME is not set and no --data-dir was given");
    }
    std::error_code ec;
    const fs::file_status status = fs::status(dir, ec);
    if (fs::is_directory(status)) return true;
    if (fs::exists(status)) {
        return fail("Data folder " + dir.string() + " exists but is not a folder");
    }
    // Looking for the blocker before creating anything lets the message name the exact path in the
    // way.
    if (const fs::path blocker = FirstNonFolderAncestor(dir); !blocker.empty()) {
        return fail("Cannot create data folder " + dir.string() + ": " + blocker.string() +
                    " is in the way and is not a folder");
    }
    fs::create_directories(dir, ec);
    if (ec) {
        return fail("Cannot create data folder " + dir.string() + ": " + ec.message());
    }
    // create_directories reports no error when a racing process made it; check what is there.
    if (!fs::is_directory(dir, ec)) {
        return fail("Cannot create data folder " + dir.string() + ": it is not a folder");
    }
    return true;
}

void DataDir::Set(const fs::path& dir) {
    Current() = dir;
}

const fs::path& DataDir::Get() {
    // This is a reference to the shared path, so a later Set also changes what its holders see.
    return Current();
}

}  // namespace engine
