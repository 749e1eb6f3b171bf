#pragma once
// Writes a 16-bit PCM WAV file as samples arrive; the header's sizes are filled in on Close, so a
// file is valid once closed (a crash leaves a file whose header says it is empty).

#include <cstdint>
#include <filesystem>
#include <fstream>

namespace engine {

class AudioClip;

class WavWriter {
public:
    /// Writes a whole clip (its own rate and channels) to `file`; false when it can't be written.
    static bool Save(const AudioClip& clip, const std::filesystem::path& file);

    /// Creates (or replaces) `file`. Check ok() before writing.
    WavWriter(const std::filesystem::path& file, int sampleRate, int channels);
    ~WavWriter();
    WavWriter(const WavWriter&) = delete;
    WavWriter& operator=(const WavWriter&) = delete;

    bool ok() const { return out_.good(); }
    /// Appends interleaved float samples in -1..1 (clipped outside it).
    void Write(const float* samples, size_t count);
    /// Fills in the header and closes the file; nothing happens on a second call.
    void Close();
    /// Sample frames written so far.
    int64_t frames() const { return static_cast<int64_t>(dataBytes_ / (2u * channels_)); }

private:
    std::ofstream out_;
    int sampleRate_;
    int channels_;
    uint64_t dataBytes_ = 0;
};

}  // namespace engine
