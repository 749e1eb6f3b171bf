#pragma once
// Sample data of one sound: float samples, interleaved by channel, at the clip's own rate.
// Clips are immutable once made and shared (the mixer thread reads them while the main thread
// holds them); they are loaded once per process by name, like templates.

#include <filesystem>
#include <memory>
#include <string>
#include <vector>

#include "engine/scene/ComponentRegistry.h"

namespace engine {

class AudioClip;
/// How components hold clips: shared, never changed after creation.
using AudioClipPtr = std::shared_ptr<const AudioClip>;

class AudioClip {
public:
    /// A clip from float samples in -1..1, interleaved; `channels` is 1 or 2, `frequency` in
    /// samples per second per channel. A trailing partial frame is dropped.
    static AudioClipPtr Create(std::string name, int frequency, int channels,
                               std::vector<float> samples);
    /// Reads a WAV file (any format SDL reads), converted to float at the file's own rate and
    /// channel count (more than two channels are mixed down to stereo). Null and `error` set when
    /// the file is missing or not a WAV SDL understands.
    static AudioClipPtr LoadWav(const std::filesystem::path& file, std::string* error = nullptr);

    /// The clip called `name`, made on first use and kept for the process: a clip registered
    /// with Register, else a sound described in assets/audio/sounds.json (synthesised), else
    /// assets/audio/<name>.wav. Null and an error in the log when there is none.
    static AudioClipPtr Load(const std::string& name);
    /// Makes every sound described in assets/audio/sounds.json now, as Load would on first use,
    /// so none is read or synthesised in the middle of play (the first defeat, the first
    /// advertisement). Returns how many described sounds are kept.
    static size_t LoadDescribed();
    /// Clips kept for the process so far.
    static size_t keptCount();
    /// Makes `clip` the one Load returns for its name (tests, generated clips).
    static void Register(AudioClipPtr clip);

    const std::string& name() const { return name_; }
    /// Samples per second per channel.
    int frequency() const { return frequency_; }
    /// 1 (mono) or 2 (stereo).
    int channels() const { return channels_; }
    /// Length in sample frames (one sample per channel each).
    int samples() const { return static_cast<int>(data_.size()) / channels_; }
    /// Length in seconds.
    float length() const { return static_cast<float>(samples()) / static_cast<float>(frequency_); }
    /// The interleaved samples.
    const std::vector<float>& data() const { return data_; }
    /// Sample `frame` of `channel` (a mono clip answers its one channel for both).
    float Sample(int frame, int channel) const {
        return data_[static_cast<size_t>(frame * channels_ + (channel < channels_ ? channel : 0))];
    }

private:
    AudioClip(std::string name, int frequency, int channels, std::vector<float> data)
        : name_(std::move(name)),
          frequency_(frequency),
          channels_(channels),
          data_(std::move(data)) {}
    std::string name_;
    int frequency_;
    int channels_;
    std::vector<float> data_;
};

/// A clip field in a scene or prefab file: the clip's name, loaded with AudioClip::Load; null
/// for no clip. An unknown name is a load error.
template <>
struct FieldTraits<AudioClipPtr> {
    static bool Read(AudioClipPtr& out, const Json& j, LoadContext& ctx, const std::string& path);
    static void Copy(AudioClipPtr& dst, const AudioClipPtr& src, const CloneMap&) { dst = src; }
};

}  // namespace engine
