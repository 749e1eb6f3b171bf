#pragma once
// Shared set-up of the fuzz programs: a quiet log and a scratch folder of their own.

#include <unistd.h>

#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <string>
#include <string_view>

#include "engine/core/Log.h"

namespace fuzz {

/// Stops a run with a crash libFuzzer reports (and keeps the input), for broken properties
/// that are not memory errors.
[[noreturn]] inline void Fail(const char* what) {
    std::fprintf(stderr, "fuzz property broken: %s\n", what);
    std::abort();
}

/// Errors in bad inputs are expected by the million: keep them off standard error, and keep
/// only a few in memory.
inline void QuietLog() {
    engine::Log::SetConsole(false);
    engine::Log::SetRingCapacity(16);
}

/// A folder of this process's own, in memory when /dev/shm exists (the programs write a file
/// per input), removed at exit.
class ScratchDir {
public:
    ScratchDir() {
        namespace fs = std::filesystem;
        const fs::path base =
            fs::is_directory("/dev/shm") ? fs::path("/dev/shm") : fs::temp_directory_path();
        std::string pattern = (base / "brambury-fuzz-XXXXXX").string();
        if (!::mkdtemp(pattern.data())) Fail("cannot make a scratch folder");
        path_ = pattern;
    }
    ~ScratchDir() {
        std::error_code ec;
        std::filesystem::remove_all(path_, ec);
    }
    const std::filesystem::path& path() const { return path_; }
    /// Empties the folder, keeping it.
    void Clear() const {
        std::error_code ec;
        for (const auto& entry : std::filesystem::directory_iterator(path_, ec))
            std::filesystem::remove_all(entry.path(), ec);
    }

private:
    std::filesystem::path path_;
};

/// Writes the bytes to `file`, replacing it.
inline void WriteFile(const std::filesystem::path& file, const uint8_t* data, size_t size) {
    std::ofstream out(file, std::ios::binary | std::ios::trunc);
    out.write(reinterpret_cast<const char*>(data), static_cast<std::streamsize>(size));
    if (!out) Fail("cannot write to the scratch folder");
}

}  // namespace fuzz
