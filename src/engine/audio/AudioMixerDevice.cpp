#include "engine/audio/AudioMixerDevice.h"

#include <algorithm>
#include <cmath>
#include <cstring>

#include "engine/audio/AudioMixer.h"
#include "engine/audio/WavWriter.h"
#include "engine/core/Log.h"

namespace engine {

namespace {
constexpr int kBlockFrames = 1024;
// The limiter on the sum: peaks above -1 dB of full scale are turned down at once, and the gain
// comes back with a time constant of 100 ms.
constexpr float kCeiling = 0.891f;
const float kRelease = std::exp(-1.0f / (0.1f * AudioMixerDevice::kSampleRate));
}  // namespace

AudioMixerDevice::AudioMixerDevice(bool headless) {
    work_.reserve(64);  // the mixing thread should rarely allocate
    if (headless) return;
    if (SDL_InitSubSystem(SDL_INIT_AUDIO) != 0) {
        Log::Warning("no audio ({}); sounds are mixed on the engine clock", SDL_GetError());
        return;
    }
    audioSubsystem_ = true;
    const char* driver = SDL_GetCurrentAudioDriver();
    if (driver && (std::strcmp(driver, "dummy") == 0 || std::strcmp(driver, "disk") == 0)) {
        // No speaker behind these: the engine clock keeps virtual time instead.
        Log::Info("audio driver {}: sounds are mixed on the engine clock", driver);
        return;
    }
    SDL_AudioSpec want{};
    want.freq = kSampleRate;
    want.format = AUDIO_F32SYS;
    want.channels = kChannels;
    want.samples = 1024;
    want.callback = &AudioMixerDevice::Callback;
    want.userdata = this;
    SDL_AudioSpec have{};
    // No changes allowed: SDL converts to whatever the hardware wants.
    device_ = SDL_OpenAudioDevice(nullptr, 0, &want, &have, 0);
    if (device_ == 0) {
        Log::Warning("cannot open an audio device ({}); sounds are mixed on the engine clock",
                     SDL_GetError());
        return;
    }
    SDL_PauseAudioDevice(device_, 0);
}

AudioMixerDevice::~AudioMixerDevice() {
    CloseDevice();
    StopCapture();
    if (audioSubsystem_) SDL_QuitSubSystem(SDL_INIT_AUDIO);
}

void AudioMixerDevice::CloseDevice() {
    if (device_ == 0) return;
    SDL_CloseAudioDevice(device_);  // waits for a running callback
    device_ = 0;
}

void SDLCALL AudioMixerDevice::Callback(void* self, Uint8* stream, int length) {
    auto* device = static_cast<AudioMixerDevice*>(self);
    device->Mix(reinterpret_cast<float*>(stream),
                length / static_cast<int>(sizeof(float) * kChannels));
}

// ---------------------------------------------------------------- voices

AudioMixerDevice::VoiceId AudioMixerDevice::Play(const VoiceParameters& parameters,
                                                 double startFrame) {
    if (!parameters.clip || parameters.clip->samples() == 0) return 0;
    std::lock_guard lock(mutex_);
    const VoiceId id = nextId_++;
    if (nextId_ == 0) nextId_ = 1;
    Voice v{id, parameters,
            std::clamp(startFrame, 0.0, static_cast<double>(parameters.clip->samples())), false, 0};
    voices_.emplace(id, std::move(v));
    return id;
}

void AudioMixerDevice::Stop(VoiceId id) {
    std::lock_guard lock(mutex_);
    voices_.erase(id);
}

void AudioMixerDevice::SetPaused(VoiceId id, bool paused) {
    std::lock_guard lock(mutex_);
    if (auto it = voices_.find(id); it != voices_.end()) {
        it->second.paused = paused;
    }
}

void AudioMixerDevice::SetParameters(VoiceId id, const VoiceParameters& parameters) {
    std::lock_guard lock(mutex_);
    if (auto it = voices_.find(id); it != voices_.end()) {
        AudioClipPtr clip = it->second.parameters.clip;
        it->second.parameters = parameters;
        it->second.parameters.clip = std::move(clip);
    }
}

void AudioMixerDevice::Seek(VoiceId id, double frame) {
    std::lock_guard lock(mutex_);
    if (auto it = voices_.find(id); it != voices_.end()) {
        const double end = it->second.parameters.clip->samples();
        it->second.position = std::clamp(frame, 0.0, end);
        ++it->second.seeks;
    }
}

VoiceStatus AudioMixerDevice::Status(VoiceId id) const {
    std::lock_guard lock(mutex_);
    const auto it = voices_.find(id);
    if (it == voices_.end()) return {};
    return {true, it->second.paused, it->second.position};
}

std::vector<AudioMixerDevice::VoiceId> AudioMixerDevice::TakeEnded() {
    std::lock_guard lock(mutex_);
    std::vector<VoiceId> ended;
    ended.swap(ended_);
    return ended;
}

size_t AudioMixerDevice::voiceCount() const {
    std::lock_guard lock(mutex_);
    return voices_.size();
}

// ---------------------------------------------------------------- clock

void AudioMixerDevice::Advance(double seconds) {
    if (realtime() || seconds <= 0) return;
    carry_ += seconds * kSampleRate;
    // The tiny epsilon keeps 1/60 s frames at exactly 800 samples despite float rounding.
    auto frames = static_cast<int64_t>(std::floor(carry_ + 1e-6));
    carry_ -= static_cast<double>(frames);
    bool idle;
    bool heard;
    {
        std::lock_guard lock(mutex_);
        idle = voices_.empty() && !capturing_;
        heard = capturing_;
        if (idle) samplesMixed_ += frames;
    }
    if (idle) return;
    // Headless, the mixed sound goes nowhere unless captured: then only the voices move on.
    if (heard) scratch_.resize(static_cast<size_t>(kBlockFrames * kChannels));
    while (frames > 0) {
        const int n = static_cast<int>(std::min<int64_t>(frames, kBlockFrames));
        MixBlock(heard ? scratch_.data() : nullptr, n);
        frames -= n;
    }
}

int64_t AudioMixerDevice::samplesMixed() const {
    std::lock_guard lock(mutex_);
    return samplesMixed_;
}

double AudioMixerDevice::dspTime() const {
    return static_cast<double>(samplesMixed()) / kSampleRate;
}

// ---------------------------------------------------------------- the mix

void AudioMixerDevice::Mix(float* out, int frames) {
    MixBlock(out, frames);
}

namespace {

// One voice through one block: its samples (linearly interpolated at its pitch) added into `out`
// times `gain` when kOutput, else only its position moved. The play position is stepped exactly
// as the sample-by-sample loop always did, so positions, ends and samples stay the same to the
// bit. Most of a block runs in the inner loop, where neither the clip's end nor a loop is near.
// Returns the block frame the voice ended at, or -1.
template <bool kOutput, int kClipChannels>
int MixVoice(const float* data, int length, bool loop, double step, float gain, double& p,
             float* out, int frames) {
    // Rounding of the summed steps must not push an exact end into the next block.
    const double end = length - 1e-6;
    // Below this both neighbours of p are inside the clip and p is short of the end.
    const double inner = length - 1;
    int i = 0;
    while (i < frames) {
        for (; i < frames && p < inner; ++i) {
            if constexpr (kOutput) {
                const int i0 = static_cast<int>(p);
                const float frac = static_cast<float>(p - i0);
                for (int c = 0; c < AudioMixerDevice::kChannels; ++c) {
                    const int ch = kClipChannels == 1 ? 0 : c;
                    const float s0 = data[i0 * kClipChannels + ch];
                    const float s1 = data[(i0 + 1) * kClipChannels + ch];
                    out[i * AudioMixerDevice::kChannels + c] += (s0 + (s1 - s0) * frac) * gain;
                }
            }
            p += step;
        }
        if (i == frames) break;
        // The last sample frame of the clip, its end, or a loop back.
        if (p >= end) {
            if (loop && length > 0) {
                p = std::fmod(p, static_cast<double>(length));
            } else {
                return i;
            }
        }
        if constexpr (kOutput) {
            const int i0 = std::min(static_cast<int>(p), length - 1);
            const float frac = static_cast<float>(p - i0);
            int i1 = i0 + 1;
            if (i1 >= length) i1 = loop ? 0 : -1;
            for (int c = 0; c < AudioMixerDevice::kChannels; ++c) {
                const int ch = kClipChannels == 1 ? 0 : c;
                const float s0 = data[i0 * kClipChannels + ch];
                const float s1 = i1 >= 0 ? data[i1 * kClipChannels + ch] : 0.0f;
                out[i * AudioMixerDevice::kChannels + c] += (s0 + (s1 - s0) * frac) * gain;
            }
        }
        p += step;
        ++i;
    }
    // A sound that ends exactly on the last frame of this block ends here, not next block.
    if (p >= end && !loop) return frames;
    return -1;
}

template <bool kOutput>
int MixVoiceOf(const AudioClip& clip, bool loop, double step, float gain, double& p, float* out,
               int frames) {
    const float* data = clip.data().data();
    return clip.channels() == 1
               ? MixVoice<kOutput, 1>(data, clip.samples(), loop, step, gain, p, out, frames)
               : MixVoice<kOutput, 2>(data, clip.samples(), loop, step, gain, p, out, frames);
}

}  // namespace

void AudioMixerDevice::MixBlock(float* out, int frames) {
    if (out) std::fill(out, out + static_cast<ptrdiff_t>(frames) * kChannels, 0.0f);
    int64_t firstSample;
    {
        // 1. Copy what is playing.
        std::lock_guard lock(mutex_);
        firstSample = samplesMixed_;
        work_.clear();
        for (const auto& [id, v] : voices_) {
            if (v.paused) continue;
            work_.push_back({id, v.seeks, v.parameters, v.position, 0.0f, false, 0});
        }
    }

    // 2. Mix outside the lock. A silent voice (volume 0, a muted group) only moves on: adding
    //    its zeros would change no sample.
    for (Work& w : work_) {
        const AudioClip& clip = *w.parameters.clip;
        AudioMixerGroup* group =
            w.parameters.group ? w.parameters.group : AudioMixer::Main().master();
        const float gain = w.parameters.volume * (group ? group->EffectiveGain() : 1.0f);
        const double step = std::max(0.0f, w.parameters.pitch) * clip.frequency() /
                            static_cast<double>(kSampleRate);
        const int endedAt =
            out && gain != 0.0f
                ? MixVoiceOf<true>(clip, w.parameters.loop, step, gain, w.position, out, frames)
                : MixVoiceOf<false>(clip, w.parameters.loop, step, gain, w.position, out, frames);
        if (endedAt >= 0) {
            w.ended = true;
            w.endedAt = firstSample + endedAt;
        }
    }
    if (out) {
        Limit(out, frames);
    } else {
        // Nobody hears this block; a later capture starts with the limiter at rest.
        limiterCut_ = 0;
    }

    // 3. Hand back positions, unless the main thread moved the voice meanwhile (a change of
    //    volume or pitch keeps the mixed position, so a per-frame pitch change never stalls it).
    std::lock_guard lock(mutex_);
    std::sort(work_.begin(), work_.end(), [](const Work& a, const Work& b) {
        return a.ended != b.ended ? a.ended
                                  : (a.endedAt != b.endedAt ? a.endedAt < b.endedAt : a.id < b.id);
    });
    for (const Work& w : work_) {
        auto it = voices_.find(w.id);
        if (it == voices_.end() || it->second.seeks != w.seeks) continue;
        if (w.ended) {
            voices_.erase(it);
            ended_.push_back(w.id);
        } else {
            it->second.position = w.position;
        }
    }
    samplesMixed_ += frames;
    if (capturing_ && out)
        capture_.insert(capture_.end(), out, out + static_cast<ptrdiff_t>(frames) * kChannels);
}

void AudioMixerDevice::Limit(float* out, int frames) {
    const ptrdiff_t count = static_cast<ptrdiff_t>(frames) * kChannels;
    // Most blocks stay below the ceiling with the limiter at rest: then it changes nothing.
    float loudest = 0;
    for (ptrdiff_t i = 0; i < count; ++i)
        loudest = std::max(loudest, std::abs(out[i]));
    if (limiterCut_ == 0 && loudest <= kCeiling) return;
    // Many sounds at once (a shelf of vases breaking over the music) are turned down for a
    // moment instead of being clipped; below the ceiling the sum passes untouched.
    // The gain is kept as how far below 1 it is, which decays towards 0 without getting stuck
    // on float steps near 1.
    for (int i = 0; i < frames; ++i) {
        float* frame = out + static_cast<ptrdiff_t>(i) * kChannels;
        const float peak = std::max(std::abs(frame[0]), std::abs(frame[1]));
        if (peak * (1.0f - limiterCut_) > kCeiling) {
            limiterCut_ = 1.0f - kCeiling / peak;
        } else if (limiterCut_ > 0) {
            limiterCut_ *= kRelease;
            if (limiterCut_ < 1e-4f) limiterCut_ = 0;  // all the way back, not nearly
        }
        if (limiterCut_ > 0)
            for (int c = 0; c < kChannels; ++c)
                frame[c] *= 1.0f - limiterCut_;
    }
    for (ptrdiff_t i = 0; i < count; ++i)
        out[i] = std::clamp(out[i], -1.0f, 1.0f);
}

// ---------------------------------------------------------------- capture

bool AudioMixerDevice::StartCapture(const std::filesystem::path& file) {
    StopCapture();
    auto writer = std::make_unique<WavWriter>(file, kSampleRate, kChannels);
    if (!writer->ok()) {
        Log::Error("cannot write the audio capture {}", file.string());
        return false;
    }
    writer_ = std::move(writer);
    std::lock_guard lock(mutex_);
    capture_.clear();
    capturing_ = true;
    return true;
}

void AudioMixerDevice::FlushCapture() {
    if (!writer_) return;
    {
        // The two buffers trade places, so neither is allocated again once grown.
        std::lock_guard lock(mutex_);
        flushing_.swap(capture_);
    }
    writer_->Write(flushing_.data(), flushing_.size());
    flushing_.clear();
}

void AudioMixerDevice::StopCapture() {
    if (!writer_) return;
    FlushCapture();
    {
        std::lock_guard lock(mutex_);
        capturing_ = false;
        capture_.clear();
    }
    writer_->Close();
    writer_.reset();
}

bool AudioMixerDevice::capturing() const {
    return writer_ != nullptr;
}

}  // namespace engine
