#pragma once
// Our own advertising service for desktop builds. It has one advertisement: a short animated
// card for the game itself (assets/Resources/Prefabs/Ads/advertisement), drawn full-screen over
// everything by DesktopAdView. A placement becomes ready `readyAfter` seconds after it is first
// asked for, and again after each showing; the clock is the engine's unscaled one, so it all goes
// on while the game is paused and headless runs stay repeatable.
//
// The rewarded placements (by default "rewardedVideo") count down to their reward and can only
// be closed once finished; the others offer "Skip" after kSkipAfter seconds and close
// themselves at the end. The mode (the command line's --ads, or a test) stands for what viewers
// and the network do: watch to the end, skip as soon as they may, fail to play, or never load.

#include <map>
#include <memory>
#include <optional>
#include <set>
#include <string>
#include <string_view>

#include "engine/scene/OwnedCall.h"
#include "platform/ads/Advertising.h"

namespace platform {

struct DesktopAdsOptions {
    enum class Mode {
        /// Played to the end (the viewer may still skip a plain video or close a rewarded one
        /// once it has finished).
        Finish,
        /// The viewer leaves at the first moment the advertisement lets them: skipped.
        Skip,
        /// Nothing can be played: every showing fails at once.
        Fail,
        /// Nothing ever becomes ready.
        Never,
    };
    Mode mode = Mode::Finish;
    /// Seconds of the engine's unscaled clock from the first ask until a placement is ready.
    double readyAfter = 1.0;
    /// Placements whose advertisements reward the viewer.
    std::set<std::string> rewardedPlacements{"rewardedVideo"};

    /// "finish", "skip", "fail" or "never".
    static std::optional<Mode> ParseMode(std::string_view text);
    static const char* ModeName(Mode mode);
};

class DesktopAdvertising : public Advertising {
public:
    /// Length of a plain and of a rewarded advertisement, and when a plain one may be skipped,
    /// in real seconds.
    static constexpr float kVideoSeconds = 12;
    static constexpr float kRewardedSeconds = 15;
    static constexpr float kSkipAfter = 5;
    /// The template of what is drawn.
    static constexpr const char* kViewPrefab = "Prefabs/Ads/advertisement";

    explicit DesktopAdvertising(DesktopAdsOptions options = {});

    void Initialize(const std::string& gameId, bool testMode) override;
    bool IsReady(const std::string& placementId) override;
    std::shared_ptr<PlacementContent> GetPlacementContent(const std::string& placementId) override;
    void Show(const std::shared_ptr<PlacementContent>& content,
              engine::OwnedCall<ShowResult> finished) override;

    const DesktopAdsOptions& options() const { return options_; }
    bool initialized() const { return initialized_; }
    const std::string& gameId() const { return gameId_; }
    bool testMode() const { return testMode_; }

private:
    class Ad;
    struct Placement {
        /// Unscaled time of the first ask since the last showing; < 0: not asked.
        double askedAt = -1;
        std::shared_ptr<Ad> ad;
    };
    /// Reports a failure on the next frame, as the service's reply.
    static void Fail(engine::OwnedCall<ShowResult> finished, const std::string& why);

    DesktopAdsOptions options_;
    bool initialized_ = false;
    std::string gameId_;
    bool testMode_ = false;
    std::map<std::string, Placement> placements_;
};

}  // namespace platform
