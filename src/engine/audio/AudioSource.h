#pragma once
// A sound player on a scene object: one clip at a time, with volume, pitch (by resampling: 2
// plays twice as fast, an octave up), loop and the mixer group it goes to. Playback runs on the
// audio system's clock (headless: the engine clock), so time and timeSamples follow virtual
// time in tests. Disabling the component or deactivating its object stops the sound.

#include "engine/audio/AudioClip.h"
#include "engine/audio/AudioMixerDevice.h"
#include "engine/scene/Component.h"

namespace engine {

class AudioMixerGroup;

class AudioSource : public Component {
public:
    static void Register();

    /// Plays the clip from the start (or from a position set while stopped). Playing again
    /// restarts it. Nothing without a clip.
    void Play();
    /// Stops and rewinds.
    void Stop();
    /// Holds the sound where it is; UnPause goes on from there.
    void Pause();
    void UnPause();
    /// Sounding now: started, not paused, not yet at its end (a looping clip never ends).
    bool isPlaying() const;

    AudioClipPtr clip() const { return clip_; }
    /// Takes effect at the next Play (the playing sound goes on).
    void setClip(AudioClipPtr clip) { clip_ = std::move(clip); }
    /// Linear, 0..1.
    float volume() const { return volume_; }
    /// Speed factor (1 = as recorded); negative counts as 0.
    float pitch() const { return pitch_; }
    void setPitch(float pitch);
    bool loop() const { return loop_; }
    void setLoop(bool loop);
    /// Where the sound is mixed; null for the master group.
    AudioMixerGroup* outputAudioMixerGroup() const { return group_; }
    void setOutputAudioMixerGroup(AudioMixerGroup* group);
    /// Whether enabling the component starts the clip.
    bool playOnAwake() const { return playOnAwake_; }
    void setPlayOnAwake(bool on) { playOnAwake_ = on; }

    /// Play position in seconds of the clip (not of the output: pitch 2 moves it twice as fast).
    float time() const;
    void setTime(float seconds);
    /// Play position in the clip's sample frames; 0 when stopped or at the end.
    int timeSamples() const;
    /// Seeks the playing sound, or sets where the next Play starts.
    void setTimeSamples(int samples);

    void OnEnable() override;
    void OnDisable() override;
    void OnDestroy() override;

private:
    VoiceParameters Parameters() const;
    void PushParameters();
    double Position() const;

    AudioClipPtr clip_;
    float volume_ = 1;
    float pitch_ = 1;
    bool loop_ = false;
    bool playOnAwake_ = false;
    AudioMixerGroup* group_ = nullptr;
    AudioMixerDevice::VoiceId voice_ = 0;
    bool paused_ = false;
    double startAt_ = 0;  // clip frames, for the next Play
};

}  // namespace engine
