#pragma once
// What the desktop advertising service draws: the root of assets/Resources/Prefabs/Ads/
// advertisement, a screen-space canvas above every other. It counts down in real time (the
// engine's unscaled clock), shows "Skip" on a plain advertisement once it may be skipped and the
// close button on a rewarded one once it has finished, then removes itself and tells the one
// who showed it how it ended. Torn down with its scene before it ends, it tells nobody: its
// listeners go with that scene.

#include <string>

#include "engine/audio/AudioNode.h"
#include "engine/scene/Component.h"
#include "engine/scene/GameObject.h"
#include "engine/scene/OwnedCall.h"
#include "platform/ads/Advertising.h"

namespace engine {
class Button;
class Image;
class Text;
}  // namespace engine

namespace platform {

class DesktopAdView : public engine::Component {
public:
    /// "Skip in 3", "Reward in 12", "Reward earned!".
    engine::Ref<engine::Text> countdownText;
    /// Time left, "0:07"; may be absent.
    engine::Ref<engine::Text> timeText;
    /// A filled image that grows with the advertisement; may be absent.
    engine::Ref<engine::Image> progressFill;
    /// "BtnSkipAd": shown on a plain advertisement once it may be skipped.
    engine::Ref<engine::Button> skipButton;
    /// "BtnCloseAd": shown on a rewarded advertisement once it has finished.
    engine::Ref<engine::Button> closeButton;
    /// Shown on rewarded advertisements only; may be absent.
    engine::Ref<engine::GameObject> rewardBanner;
    /// Heard as the advertisement starts and as it closes; may be empty.
    engine::AudioNode startFx;
    engine::AudioNode endFx;

    /// Starts the advertisement now: `seconds` long, skippable after `skipAfter` unless
    /// `rewarded`; `viewerSkips` leaves it at the first moment allowed. `finished` hears the
    /// outcome once.
    void Play(std::string placementId, bool rewarded, float seconds, float skipAfter,
              bool viewerSkips, engine::OwnedCall<ShowResult> finished);

    /// Real seconds since Play.
    double elapsed() const;
    bool rewarded() const { return rewarded_; }
    bool over() const { return ended_; }

    void Awake() override;
    void Update() override;
    static void Register();

private:
    void Refresh();
    void End(ShowResult result);
    std::string placementId_;
    bool playing_ = false;
    bool ended_ = false;
    bool rewarded_ = false;
    bool viewerSkips_ = false;
    float seconds_ = 0;
    float skipAfter_ = 0;
    double playedAt_ = 0;
    engine::OwnedCall<ShowResult> finished_;
};

}  // namespace platform
