/*
 * Stores a clip's float samples in a file and reads them back while they still match the
 * description they were made from. The file is a fixed header followed by the raw samples. KeyOf
 * hashes the description, Save records that key, and Load compares it, so a caller can tell an
 * outdated file from an absent or damaged one.
 */
#include "engine/audio/BakedSound.h"

#include <cstring>
#include <fstream>
#include <nlohmann/json.hpp>
#include <system_error>
#include <vector>

namespace engine {

namespace {

// Has no terminating zero, so it is copied and compared by size, not as a string.
constexpr char kMagic[8] = {'B', 'R', 'S', 'N', 'D', '0', '1', '\n'};

struct Header {
    char magic[8];
    uint64_t key;
    int32_t frequency;
    int32_t channels;
    uint64_t count;
};
// 8 + 8 + 4 + 4 + 8 bytes leave no padding. Numbers are stored in the machine's own byte order.
static_assert(sizeof(Header) == 32, "the header is read and written as it lies in memory");

}  // namespace

std::filesystem::path BakedSound::Folder() {
    return BRAMBURY_SOUND_OUT_DIR;
}

std::filesystem::path BakedSound::FileFor(const std::filesystem::path& folder,
                                          const std::string& name) {
    // Appends the ending rather than replacing one, so "step.left" becomes "step.left.sound".
    return folder / (name + ".sound");
}

// FNV-1a over the JSON text. nlohmann::json sorts object keys, so their order in the source
// doesn't change the key; any changed value alters the text that is hashed.
uint64_t BakedSound::KeyOf(const nlohmann::json& description) {
    uint64_t h = 14695981039346656037ull;
    for (const unsigned char c : description.dump()) {
        h ^= c;
        h *= 1099511628211ull;
    }
    return h;
}

bool BakedSound::Save(const AudioClip& clip, uint64_t key, const std::filesystem::path& file,
                      std::string& error) {
    Header header{};
    std::memcpy(header.magic, kMagic, sizeof kMagic);
    header.key = key;
    header.frequency = clip.frequency();
    header.channels = clip.channels();
    // Counts values over all channels, not frames: one second of stereo at 48000 Hz is 96000.
    header.count = clip.data().size();
    const std::filesystem::path temporary = file.string() + ".tmp";
    {
        std::ofstream out(temporary, std::ios::binary | std::ios::trunc);
        out.write(reinterpret_cast<const char*>(&header), sizeof header);
        out.write(reinterpret_cast<const char*>(clip.data().data()),
                  static_cast<std::streamsize>(clip.data().size() * sizeof(float)));
        // Also catches a file that could not be opened, as the stream's failed state persists
        // through the writes.
        if (!out.flush()) {
            error = "cannot write " + temporary.string();
            return false;
        }
    }
    std::error_code ec;
    // The stream is closed by now. Renaming a finished file into place keeps a half-written one
    // from ever bearing the final name.
    std::filesystem::rename(temporary, file, ec);
    if (ec) {
        error = "cannot write " + file.string() + ": " + ec.message();
        return false;
    }
    return true;
}

BakedSound::Result BakedSound::Load(const std::string& name, uint64_t key,
                                    const std::filesystem::path& file, AudioClipPtr& out,
                                    std::string& error) {
    std::ifstream in(file, std::ios::binary);
    if (!in) return Result::Missing;
    Header header{};
    if (!in.read(reinterpret_cast<char*>(&header), sizeof header) ||
        std::memcmp(header.magic, kMagic, sizeof kMagic) != 0) {
        error = file.string() + ": not a baked sound";
        return Result::Unreadable;
    }
    if (header.key != key) return Result::Stale;
    std::error_code ec;
    const uintmax_t size = std::filesystem::file_size(file, ec);
    // Checked before the allocation, so a damaged count can't ask for huge memory. The size is
    // compared with the header first because the unsigned subtraction would wrap. For 96000 values
    // the file must have 32 + 384000 = 384032 bytes.
    if (ec || header.frequency <= 0 || header.channels < 1 || header.channels > 2 ||
        header.count % static_cast<uint64_t>(header.channels) != 0 || size < sizeof header ||
        (size - sizeof header) % sizeof(float) != 0 ||
        header.count != (size - sizeof header) / sizeof(float)) {
        error = file.string() + ": damaged (its size or format does not match its header)";
        return Result::Unreadable;
    }
    std::vector<float> samples(header.count);
    if (!in.read(reinterpret_cast<char*>(samples.data()),
                 static_cast<std::streamsize>(samples.size() * sizeof(float)))) {
        error = file.string() + ": cut short";
        return Result::Unreadable;
    }
    out = AudioClip::Create(name, header.frequency, header.channels, std::move(samples));
    return Result::Loaded;
}

}  // namespace engine
