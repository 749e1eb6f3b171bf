#pragma once
// Synthesised sounds made ahead of time. Rendering every sound of sounds.json takes over a second,
// so the build renders them once (brambury-soundbake) into one file per sound in the build tree,
// and AudioClip::Load reads those instead of synthesising inside a frame.
//
// A file holds the key of the description it was rendered from; a file whose key differs (the
// description changed, or the game reads another assets folder) counts as absent, so a baked
// sound is always exactly what synthesising the current description gives. The layout:
//   8 bytes  "BRSND01\n"
//   8 bytes  key (KeyOf the description)
//   4 bytes  frequency, 4 bytes channels, 8 bytes sample count (interleaved samples)
//   count × 4 bytes float samples
// all in the byte order of the machine that built them (the files live in its build tree).

#include <cstdint>
#include <filesystem>
#include <string>

#include <nlohmann/json_fwd.hpp>

#include "engine/audio/AudioClip.h"

namespace engine {

class BakedSound {
public:
    /// The folder the build bakes into (build/sounds).
    static std::filesystem::path Folder();
    /// The file of sound `name` in `folder`.
    static std::filesystem::path FileFor(const std::filesystem::path& folder,
                                         const std::string& name);
    /// Identifies a description: equal descriptions have equal keys (FNV-1a of its JSON text).
    static uint64_t KeyOf(const nlohmann::json& description);

    /// Writes `clip` with `key` to `file`, atomically (a temporary file, then a rename). False
    /// and `error` set when it cannot be written.
    static bool Save(const AudioClip& clip, uint64_t key, const std::filesystem::path& file,
                     std::string& error);

    enum class Result { Loaded, Missing, Stale, Unreadable };
    /// Reads the clip `name` from `file` into `out` when the file exists, is whole and was made
    /// from `key`. `error` says why not for Unreadable (a short or damaged file).
    static Result Load(const std::string& name, uint64_t key, const std::filesystem::path& file,
                       AudioClipPtr& out, std::string& error);
};

}  // namespace engine
