#pragma once
// The advertising service: video advertisements shown full-screen for a placement of the game
// (a rewarded video, a plain one). A phone build installs its platform's service with Set; a
// desktop build uses ours (DesktopAdvertising), which draws the advertisement itself.
//
//   Advertising& ads = Advertising::Current();
//   ads.Initialize("1234567", false);
//   if (ads.IsReady("video")) {
//       auto content = ads.GetPlacementContent("video");
//       if (content && content->showable())
//           ads.Show(content, {*this, [this](ShowResult r) { Over(r); }});
//   }
//
// Everything is called on the main thread, and the finish notification comes back there.

#include <memory>
#include <string>

#include "engine/scene/OwnedCall.h"

namespace platform {

/// How a shown advertisement ended, as the service reports it (the numbers are the service's).
enum class ShowResult { Failed = 0, Skipped = 1, Finished = 2 };
/// "failed", "skipped" or "finished".
const char* ShowResultName(ShowResult result);

/// What the service holds for a placement. Only some content is an advertisement that can be
/// shown; a service may hand out other kinds (a promotion, a survey) that cannot.
class PlacementContent {
public:
    explicit PlacementContent(std::string placementId) : placementId_(std::move(placementId)) {}
    virtual ~PlacementContent() = default;
    PlacementContent(const PlacementContent&) = delete;
    PlacementContent& operator=(const PlacementContent&) = delete;

    const std::string& placementId() const { return placementId_; }
    /// An advertisement that Show can play.
    virtual bool showable() const = 0;
    /// Still good to show: an advertisement plays once, then the service fetches another.
    virtual bool ready() const = 0;

private:
    std::string placementId_;
};

class Advertising {
public:
    virtual ~Advertising() = default;

    /// Connects to the service as the game `gameId`, asking for test advertisements when
    /// `testMode`. Nothing is ready before this.
    virtual void Initialize(const std::string& gameId, bool testMode) = 0;
    /// True once an advertisement for the placement can be shown. Asking is what makes the
    /// service fetch one, so the first answers are usually false.
    virtual bool IsReady(const std::string& placementId) = 0;
    /// The placement's content; null when the service has none.
    virtual std::shared_ptr<PlacementContent> GetPlacementContent(
        const std::string& placementId) = 0;
    /// Shows `content` over everything. `finished` is called once, on the main thread, when
    /// the advertisement is over (also when it could not be shown at all: failed), and dropped
    /// when its owner is gone by then.
    virtual void Show(const std::shared_ptr<PlacementContent>& content,
                      engine::OwnedCall<ShowResult> finished) = 0;

    /// The installed service; the desktop one when none was installed.
    static Advertising& Current();
    /// Installs a service (the phone build at start-up, the program's command line, tests);
    /// null goes back to a desktop one with its defaults.
    static void Set(std::unique_ptr<Advertising> service);
};

}  // namespace platform
