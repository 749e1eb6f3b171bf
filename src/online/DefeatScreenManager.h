#pragma once

#include "engine/audio/AudioNode.h"
#include "engine/scene/Component.h"
#include "engine/scene/GameObject.h"

namespace engine {
class Button;
}

namespace Brambury {

class VideoAdsPlacement;

/// The defeat screen, when the lives have run out (its animator, if any, has the bool "enabled"):
/// its watch button shows a video that refills
/// the lives to 9 and starts a new run, whatever the video's outcome. While it is up the pause
/// button takes no taps; a press while the button's routine runs is ignored. With no video ready
/// after the 0.8 s, the screen says the video is loading and waits up to 5 s of real time for
/// it, then goes on as a failed video would (the refill). It leaves by popping out (its "out"
/// state), out of the pointer's reach meanwhile.
class DefeatScreenManager : public engine::Component {
public:
    static constexpr float PRESS_SECONDS = 0.8f;
    static constexpr float LOADING_SECONDS = 5.0f;

    engine::Ref<VideoAdsPlacement> videoAds;
    engine::Ref<engine::Button> pauseButton;
    /// The watch button's click; may be empty.
    engine::AudioNode watchFx;
    /// Heard as the screen comes up; may be empty.
    engine::AudioNode showFx;
    /// Shown while the screen waits for its video; may be absent.
    engine::Ref<engine::GameObject> loadingMessage;

    /// Bound to the watch button: the advertisement routine.
    void ShowAd();
    bool busy() const { return busy_; }

    void OnEnable() override;
    void OnDisable() override;
    static void Register();

private:
    engine::Routine AdRoutine();
    void SetEnabled(bool on);
    bool busy_ = false;
};

}  // namespace Brambury
