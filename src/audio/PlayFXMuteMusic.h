#pragma once

#include <cstdint>

#include "audio/MainCameraFx.h"
#include "engine/scene/OwnedCall.h"
#include "engine/tween/Tween.h"

namespace engine {
class AudioMixer;
class AudioMixerGroup;
}  // namespace engine

namespace Brambury {

/// An effect the main mix makes way for: entering the state sets "MainVolume" to `minGain` at
/// once and plays the effect; when the effect ends, "MainVolume" goes back to 0 dB over 3 s.
/// Leaving the state stops the effect (no fade), and a stopped effect counts as ended (the
/// audio nodes report stops too), so the mix always comes back. The effect itself should play
/// outside the main mix (the "Extra" group) to be heard over the duck.
class PlayFXMuteMusic : public MainCameraFx {
public:
    static constexpr const char* kParameter = "MainVolume";
    static constexpr float kRestoreSeconds = 3.0f;

    /// A group of the mixer whose "MainVolume" is ducked; null: the main mixer.
    engine::AudioMixerGroup* main = nullptr;
    /// Where the effect plays; for the scene's reader, the behaviour does not use it.
    engine::AudioMixerGroup* extra = nullptr;
    /// "MainVolume" while the effect plays, in decibels (-80 to 0).
    float minGain = -20.0f;

    ~PlayFXMuteMusic() override;
    void OnStateEnter(engine::Animator& animator, const engine::AnimatorStateInfo& state,
                      int layer) override;
    void OnStateExit(engine::Animator& animator, const engine::AnimatorStateInfo& state,
                     int layer) override;
    static void Register();

private:
    engine::AudioMixer& Mixer() const;
    void Restore();

    engine::AudioNodeHandle playing_;
    /// Counts the plays, so only the latest one's end restores the mix.
    uint64_t plays_ = 0;
    engine::Tween restore_;
    /// From the duck until the mix is back at 0 dB.
    bool ducked_ = false;
    /// Owns the calls back (the effect's end, the restore's end): gone with the behaviour.
    engine::Lifetime lifetime_;
};

}  // namespace Brambury
