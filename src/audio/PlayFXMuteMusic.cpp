#include "audio/PlayFXMuteMusic.h"

#include <algorithm>

#include "engine/anim/StateBehaviourRegistry.h"
#include "engine/audio/AudioMixer.h"
#include "engine/audio/AudioMixerGroup.h"

namespace Brambury {

void PlayFXMuteMusic::Register() {
    engine::StateBehaviourRegistry::Register<PlayFXMuteMusic>("PlayFXMuteMusic")
        .Field("fx", &PlayFXMuteMusic::fx)
        .Field("main", &PlayFXMuteMusic::main)
        .Field("extra", &PlayFXMuteMusic::extra)
        .Field("minGain", &PlayFXMuteMusic::minGain);
}

PlayFXMuteMusic::~PlayFXMuteMusic() {
    // Torn down mid-duck (a scene reload drops the effect's end and the restore with the
    // scene): the mix must not stay ducked in the next scene.
    if (ducked_) Mixer().SetFloat(kParameter, 0);
}

engine::AudioMixer& PlayFXMuteMusic::Mixer() const {
    return main ? main->audioMixer() : engine::AudioMixer::Main();
}

void PlayFXMuteMusic::OnStateEnter(engine::Animator&, const engine::AnimatorStateInfo&, int) {
    restore_.Kill();  // an earlier play's way back stops where it is
    // An earlier play still sounding is cut; its end no longer brings the mix back.
    const uint64_t play = ++plays_;
    engine::AudioNodes::Stop(playing_);
    Mixer().SetFloat(kParameter, std::clamp(minGain, engine::AudioMixer::kSilenceDb, 0.0f));
    ducked_ = true;
    const engine::OwnedCall<> ended(lifetime_, [this, play] {
        if (play == plays_) Restore();
    });
    playing_ = PlayOnCamera([ended] { ended(); });
    // Nothing to wait for: the mix comes back at once.
    if (!playing_) Restore();
}

void PlayFXMuteMusic::OnStateExit(engine::Animator&, const engine::AnimatorStateInfo&, int) {
    engine::AudioNodes::Stop(playing_);
    playing_ = {};
}

void PlayFXMuteMusic::Restore() {
    playing_ = {};
    // On real time, like the sound it waited for: a paused game gets its mix back too.
    restore_ = Mixer()
                   .TweenFloat(kParameter, 0, kRestoreSeconds)
                   .SetUpdate(true)
                   .OnComplete(lifetime_, [this] { ducked_ = false; });
}

}  // namespace Brambury
