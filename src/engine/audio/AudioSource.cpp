/*
 * Plays one clip at a time through a voice of the mixer device, holding just the voice's id and
 * the settings to start it with. voice_ is 0 before the first Play and after Stop, but keeps its
 * id when a sound ends by itself, so the device's Status decides whether it still plays. Setters
 * store their value and push the full set to the voice. startAt_ keeps a position chosen while
 * nothing plays, until the next Play uses it up.
 */
#include "engine/audio/AudioSource.h"

#include <algorithm>
#include <cmath>

#include "engine/audio/AudioMixerGroup.h"
#include "engine/audio/AudioSystem.h"
#include "engine/core/Log.h"
#include "engine/scene/ComponentRegistry.h"

namespace engine {

namespace {
AudioMixerDevice* Device() {
    AudioSystem* audio = AudioSystem::Current();
    return audio ? &audio->device() : nullptr;
}
}  // namespace

void AudioSource::Register() {
    ComponentRegistry::Register<AudioSource>("AudioSource")
        .Field("clip", &AudioSource::clip_)
        .Field("volume", &AudioSource::volume_)
        .Field("pitch", &AudioSource::pitch_)
        .Field("loop", &AudioSource::loop_)
        .Field("playOnAwake", &AudioSource::playOnAwake_)
        .Field("outputAudioMixerGroup", &AudioSource::group_);
}

VoiceParameters AudioSource::Parameters() const {
    VoiceParameters p;
    p.clip = clip_;
    p.volume = volume_;
    p.pitch = pitch_;
    p.loop = loop_;
    p.group = group_;
    return p;
}

// Without a voice nothing is sent; the next Play picks up the stored values through Parameters().
void AudioSource::PushParameters() {
    if (AudioMixerDevice* device = Device(); device && voice_)
        device->SetParameters(voice_, Parameters());
}

// The old voice is stopped first, or its id would be lost and it would sound on beside the new
// one. The start position serves once: after setTimeSamples(24000) on a stopped source, the first
// Play starts at frame 24000 and the one after it at 0.
void AudioSource::Play() {
    AudioMixerDevice* device = Device();
    if (!device) {
        Log::Error("AudioSource on {} played without an audio system", name());
        return;
    }
    if (voice_) device->Stop(voice_);
    voice_ = clip_ ? device->Play(Parameters(), startAt_) : 0;
    startAt_ = 0;
    paused_ = false;
}

void AudioSource::Stop() {
    if (AudioMixerDevice* device = Device(); device && voice_) device->Stop(voice_);
    voice_ = 0;
    paused_ = false;
    startAt_ = 0;
}

void AudioSource::Pause() {
    if (AudioMixerDevice* device = Device(); device && voice_) {
        device->SetPaused(voice_, true);
        paused_ = true;
    }
}

void AudioSource::UnPause() {
    if (AudioMixerDevice* device = Device(); device && voice_) {
        device->SetPaused(voice_, false);
        paused_ = false;
    }
}

bool AudioSource::isPlaying() const {
    const AudioMixerDevice* device = Device();
    if (!device || !voice_) return false;
    const VoiceStatus s = device->Status(voice_);
    return s.playing && !s.paused;
}

void AudioSource::setPitch(float pitch) {
    pitch_ = pitch;
    PushParameters();
}

void AudioSource::setLoop(bool loop) {
    loop_ = loop;
    PushParameters();
}

void AudioSource::setOutputAudioMixerGroup(AudioMixerGroup* group) {
    group_ = group;
    PushParameters();
}

double AudioSource::Position() const {
    const AudioMixerDevice* device = Device();
    if (device && voice_) {
        const VoiceStatus s = device->Status(voice_);
        if (s.playing) return s.position;
        return 0;  // ended: rewound
    }
    return startAt_;
}

// Divides by the clip's own rate, not the output's: frame 22050 of a 44100 Hz clip is 0.5 seconds.
float AudioSource::time() const {
    if (!clip_) return 0;
    return static_cast<float>(Position() / clip_->frequency());
}

void AudioSource::setTime(float seconds) {
    if (!clip_) return;
    setTimeSamples(static_cast<int>(std::lround(std::max(0.0f, seconds) * clip_->frequency())));
}

// Drops the fraction a resampled position can have.
int AudioSource::timeSamples() const {
    return static_cast<int>(Position());
}

void AudioSource::setTimeSamples(int samples) {
    const double frame = std::max(0, samples);
    AudioMixerDevice* device = Device();
    if (device && voice_ && device->Status(voice_).playing) {
        device->Seek(voice_, frame);
    } else {
        // Held to the clip's length: 5000 on a clip of 1000 frames becomes 1000.
        startAt_ = clip_ ? std::min(frame, static_cast<double>(clip_->samples())) : frame;
    }
}

void AudioSource::OnEnable() {
    if (playOnAwake_ && clip_) Play();
}

void AudioSource::OnDisable() {
    Stop();
}

// After OnDisable has run, voice_ is 0 and this leaves the device alone.
void AudioSource::OnDestroy() {
    Stop();
}

}  // namespace engine
