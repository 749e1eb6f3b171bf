#pragma once
// What both advertisement placements share: waiting until the advertising service has an
// advertisement for the placement, showing it, and turning how it ended into a game action on
// the run controller half a second later (RewardedAdsPlacement, VideoAdsPlacement). A placement
// sits on an object that stays active while the dialogs that use it close and the
// advertisement plays: its routines, and the revive a watched video starts, run on it.

#include <memory>
#include <string>

#include "engine/scene/Component.h"
#include "engine/scene/Object.h"
#include "platform/ads/Advertising.h"

namespace Brambury {

class GameManager;

class AdsPlacement : public engine::Component {
public:
    /// Seconds of game time between two asks of the service.
    static constexpr float POLL_SECONDS = 0.25f;
    /// Seconds of game time from the end of an advertisement to its game action.
    static constexpr float OUTCOME_SECONDS = 0.5f;

    /// The placement at the advertising service; each class has its default.
    std::string placementId;
    /// The run controller. Scene-set.
    engine::Ref<GameManager> gameManager;
    /// The advertisement the last completed wait got; none until then.
    std::shared_ptr<platform::PlacementContent> ad;

    /// Starts waiting for an advertisement, polling every POLL_SECONDS of game time with no
    /// limit; a wait still polling is replaced, not doubled.
    void LoadAd();
    /// Shows `ad` with AdFinished as its finish notification; nothing without one.
    void ShowAd();
    /// How the advertisement ended: the game action follows after OUTCOME_SECONDS.
    void AdFinished(platform::ShowResult result);
    /// `ad` is set and can still be shown (the service spends one on each showing).
    bool HasAdReady() const;
    /// A wait started by LoadAd still polls.
    bool waiting() const { return static_cast<bool>(waiting_); }

protected:
    explicit AdsPlacement(std::string defaultPlacementId)
        : placementId(std::move(defaultPlacementId)) {}
    /// The game action for `result`, after the pause.
    virtual void OnAdOutcome(platform::ShowResult result) = 0;
    /// The scene fields both classes share.
    template <class Registration>
    static void RegisterPlacementFields(Registration& r) {
        r.Field("placementId", &AdsPlacement::placementId)
            .RequiredField("gameManager", &AdsPlacement::gameManager);
    }

private:
    engine::Routine WaitForAd();
    engine::Routine Outcome(platform::ShowResult result);
    engine::RoutineHandle waiting_;
};

}  // namespace Brambury
