#pragma once

#include "engine/audio/AudioNode.h"
#include "engine/scene/Component.h"
#include "engine/scene/GameObject.h"

namespace engine {
class Animator;
class Button;
class Image;
class Text;
}  // namespace engine

namespace Brambury {

class GameManager;
class RewardedAdsPlacement;

/// The revive offer, on the dialog's root (whose animator has the bool "enabled"): continue the
/// run from where the cat died for a rewarded video, or decline. While it is up the pause button
/// takes no taps. One press starts one routine; any later press while it runs is ignored. With
/// no video ready after the accept's 0.8 s, the dialog says the video is loading and waits up
/// to 5 s of real time for it, then goes on without it as a failed video would (the end-of-run
/// decision).
class ReviveDialogManager : public engine::Component {
public:
    /// Game seconds from a press to the dialog leaving, and from there to what follows.
    static constexpr float PRESS_SECONDS = 0.8f;
    static constexpr float LEAVE_SECONDS = 1.0f;
    /// Real seconds the accept waits for a video that is not ready yet.
    static constexpr float LOADING_SECONDS = 5.0f;

    engine::Ref<RewardedAdsPlacement> rewardedAds;
    /// Each with an animator that has the trigger "Normal" (and "Pressed").
    engine::Ref<engine::Button> btnYes;
    engine::Ref<engine::Button> btnNo;
    engine::Ref<engine::Button> pauseButton;
    engine::AudioNode reviveBotaoYesFx;
    engine::AudioNode reviveBotaoNoFx;
    engine::AudioNode reviveSwooshYesFx;
    engine::AudioNode reviveSwooshNoFx;
    /// Heard as the offer comes up; may be empty.
    engine::AudioNode showFx;
    /// Shown while the accept waits for its video; may be absent.
    engine::Ref<engine::GameObject> loadingMessage;
    /// The run controller, whose run distance the dialog shows; may be absent.
    engine::Ref<GameManager> gameManager;
    /// The run's distance and the record; may be absent.
    engine::Ref<engine::Text> distanceText;
    engine::Ref<engine::Text> recordText;
    /// Filled as far as the run came towards the record; may be absent.
    engine::Ref<engine::Image> recordBar;

    /// Bound to btnYes: the accept routine.
    void OnYes();
    /// Bound to btnNo: the decline routine.
    void OnNo();
    /// A press is being answered.
    bool busy() const { return busy_; }

    void OnEnable() override;
    void OnDisable() override;
    static void Register();

private:
    engine::Routine AcceptRoutine();
    engine::Routine DeclineRoutine();
    void SetEnabled(bool on);
    void ShowRunFigures();
    bool busy_ = false;
};

}  // namespace Brambury
