#pragma once
// Our mixer. SDL2_mixer has no pitch, no seek, no group gain and no DSP clock, so every playing
// sound is a voice mixed here into float stereo at 48 kHz:
//  - with a sound device, in SDL's audio callback (its own thread);
//  - headless, or when no real device opens (no sound card, the dummy driver), on the engine
//    clock: each frame mixes exactly the samples of Time::unscaledDeltaTime (the fraction of a
//    sample carried to the next frame), so play positions, completions and the DSP clock follow
//    virtual time. Nobody hears that mix unless it is captured (--audio-out), so without a
//    capture only the voices' positions move on. The game never fails for want of a sound card.
// The mixer thread and the main thread share one lock, held only to copy voice state in and out;
// the mixing itself runs outside it. Everything below is called from the main thread unless it
// says otherwise.

#include <SDL.h>

#include <cstdint>
#include <filesystem>
#include <memory>
#include <mutex>
#include <unordered_map>
#include <vector>

#include "engine/audio/AudioClip.h"

namespace engine {

class AudioMixerGroup;
class WavWriter;

/// What a voice plays and how: set at Play and changed with SetParameters.
struct VoiceParameters {
    AudioClipPtr clip;
    /// Linear gain, 0..1 (more is allowed and may clip).
    float volume = 1;
    /// Playback speed: 2 plays an octave up in half the time. Negative counts as 0 (held).
    float pitch = 1;
    bool loop = false;
    /// Where the voice is mixed; null for the mixer's master group.
    AudioMixerGroup* group = nullptr;
};

/// A voice as the main thread sees it.
struct VoiceStatus {
    /// The voice exists and has neither ended nor been stopped.
    bool playing = false;
    bool paused = false;
    /// Play position in the clip's sample frames (fractional while pitched).
    double position = 0;
};

class AudioMixerDevice {
public:
    static constexpr int kSampleRate = 48000;
    static constexpr int kChannels = 2;
    using VoiceId = uint32_t;

    /// Opens an SDL audio device unless `headless`; when none opens, mixes on the engine clock.
    explicit AudioMixerDevice(bool headless);
    ~AudioMixerDevice();
    AudioMixerDevice(const AudioMixerDevice&) = delete;
    AudioMixerDevice& operator=(const AudioMixerDevice&) = delete;

    /// True when SDL's callback mixes (a real device); false when the engine clock drives it.
    bool realtime() const { return device_ != 0; }

    /// Starts a new voice at `startFrame` of its clip; 0 when there is no clip.
    VoiceId Play(const VoiceParameters& parameters, double startFrame = 0);
    /// Ends the voice at once (it reports no end of its own).
    void Stop(VoiceId id);
    void SetPaused(VoiceId id, bool paused);
    /// Changes volume, pitch, loop and group of a voice; the clip and position stay.
    void SetParameters(VoiceId id, const VoiceParameters& parameters);
    /// Moves a voice to `frame` of its clip.
    void Seek(VoiceId id, double frame);
    VoiceStatus Status(VoiceId id) const;
    /// Voices that played to their end since the last call, in the order they ended. They are
    /// gone from the mixer afterwards.
    std::vector<VoiceId> TakeEnded();
    /// Number of voices playing or paused.
    size_t voiceCount() const;

    /// Mixes `seconds` of output on the engine clock (nothing when realtime).
    void Advance(double seconds);
    /// Output sample frames mixed since the device was made.
    int64_t samplesMixed() const;
    /// samplesMixed / kSampleRate, in seconds.
    double dspTime() const;

    /// Writes everything mixed from now on to a WAV file (16-bit stereo at kSampleRate),
    /// replacing an earlier capture. False and an error in the log when the file can't be made.
    bool StartCapture(const std::filesystem::path& file);
    /// Completes and closes the capture file (also done by the destructor).
    void StopCapture();
    bool capturing() const;
    /// Hands mixed samples to the capture file; the audio system calls it once a frame.
    void FlushCapture();

    /// Mixes `frames` sample frames of interleaved stereo into `out` (overwriting it), through a
    /// limiter that holds the sum's peaks at -1 dB of full scale (and leaves quieter sound as it
    /// is). Called by the SDL callback or by Advance; never call it from the main thread while
    /// realtime.
    void Mix(float* out, int frames);

private:
    struct Voice {
        VoiceId id;
        VoiceParameters parameters;
        double position = 0;
        bool paused = false;
        uint64_t seeks = 0;  // bumped when the main thread moves the position
    };
    static void SDLCALL Callback(void* self, Uint8* stream, int length);
    /// Mix into `out`, or with `out` null only move the voices on (ends and positions as if
    /// mixed).
    void MixBlock(float* out, int frames);
    /// The limiter and the clip to full scale, on a mixed block.
    void Limit(float* out, int frames);
    void CloseDevice();

    mutable std::mutex mutex_;
    std::unordered_map<VoiceId, Voice> voices_;
    std::vector<VoiceId> ended_;
    VoiceId nextId_ = 1;
    int64_t samplesMixed_ = 0;
    double carry_ = 0;  // fraction of a sample owed to the next frame (engine clock)
    SDL_AudioDeviceID device_ = 0;
    bool audioSubsystem_ = false;
    std::vector<float> capture_;   // mixed, not yet written
    std::vector<float> flushing_;  // being written (main thread)
    bool capturing_ = false;
    std::unique_ptr<WavWriter> writer_;
    // Used only by the mixing thread.
    struct Work {
        VoiceId id;
        uint64_t seeks;
        VoiceParameters parameters;
        double position;
        float gain;
        bool ended;
        int64_t endedAt;
    };
    std::vector<Work> work_;
    std::vector<float> scratch_;
    float limiterCut_ = 0;  // the limiter's gain is 1 - this
};

}  // namespace engine
