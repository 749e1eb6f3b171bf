#pragma once
// The leaderboard screen: up to 100 rows of the backend's "Max Distance" board, fetched once per
// scene, the first time the screen opens, behind the loading screen. A pinned row shows the
// player's own result: over the player's row while it is in view, stuck to the top or bottom
// edge of the list while it is scrolled away.
//
// Beyond the board's first 100, or without a record, the pinned row still shows the player:
// the true rank and distance from the backend's around-me query (sticking to the bottom edge),
// or "No record yet". A failed request shows a message with a retry button in the list. The
// loading screen is hidden whatever the replies are.

#include <string>
#include <vector>

#include "engine/routine/Routine.h"
#include "engine/scene/Component.h"
#include "engine/scene/GameObject.h"
#include "online/TableItemController.h"
#include "platform/backend/BackendTypes.h"

namespace engine {
class Button;
class Image;
class RectTransform;
class ScrollRect;
}  // namespace engine

namespace Brambury {

class RankingController : public engine::Component {
public:
    /// The statistic the board ranks, and how many rows it shows.
    static constexpr const char* kStatistic = "Max Distance";
    static constexpr int kMaxRows = 100;

    /// Markers at the top and bottom edges of the visible list area; the pinned row's centre
    /// never leaves the span between them.
    engine::Ref<engine::RectTransform> contentStartDummy;
    engine::Ref<engine::RectTransform> contentEndDummy;
    /// The scrolling list; its changes move the pinned row.
    engine::Ref<engine::ScrollRect> bodyScrollView;
    /// The scroll view's mask; no logic reads it.
    engine::Ref<engine::Image> viewPortScrollViewMask;
    /// Template of one row, copied once per entry (inactive in the scene).
    engine::Ref<TableItemController> tableItem;
    /// The pinned row with the player's own result.
    engine::Ref<TableItemController> recordTableItem;
    /// Parent of the rows (the list's content).
    engine::Ref<engine::GameObject> table;
    /// Shown in the list when the leaderboard could not be loaded: a message and `retryButton`.
    engine::Ref<engine::GameObject> failureMessage;
    engine::Ref<engine::Button> retryButton;

    /// Activates the screen and animates it in ("enabled" true). The first time in a scene,
    /// starting the screen fetches the rows.
    void Show();
    /// The screen's back button: animates out (playback speed 0.5, which stays), waits 0.3 s
    /// of game time, moves the camera to the main menu in 1 s of real time, then hides.
    void CloseRanking();
    /// Active and not closing.
    bool isOpen() const;

    /// Builds a row per entry under `table` and returns the player's own row (the last entry
    /// with `playerId`), or null. Even rows get a transparent background.
    TableItemController* LoadMaxDistanceLeaderboard(
        const std::vector<platform::LeaderboardEntry>& entries, const std::string& playerId);
    /// Places the pinned row against the player's row and the two markers (heights only).
    void UpdateUserRecordTableItem();
    void SetRecordTableItemText(const std::string& position, const std::string& name,
                                const std::string& score);

    /// The rows built so far, in order.
    const std::vector<engine::Ref<TableItemController>>& rows() const { return rows_; }
    /// The player's own row in the list, or null.
    TableItemController* ownRow() const { return ownRow_.get(); }

    void Awake() override;
    void Start() override;
    void OnEnable() override;
    static void Register();

private:
    enum class Pinned { None, Row, NoRecord };

    engine::Routine FirstOpening();
    void RequestLeaderboard();
    void OnLeaderboard(const std::vector<platform::LeaderboardEntry>& entries);
    void OnGetStatisticsError(const platform::BackendError& error);
    void OnAroundPlayer(const std::vector<platform::LeaderboardEntry>& entries);
    void Retry();
    /// The rows stand: place the pinned row once they are laid out, and hide the loading screen.
    void FinishLoading();
    engine::Routine SetupUserRecordTableItem(bool hideLoadingScreen);
    engine::Routine CloseRoutine();
    /// The texts that come from the phrase tables, again in the current language.
    void Relocalize();
    void HideLoadingScreen();

    std::vector<engine::Ref<TableItemController>> rows_;
    /// Rows whose name is the translated "Unknown".
    std::vector<engine::Ref<TableItemController>> unknownRows_;
    engine::Ref<TableItemController> ownRow_;
    Pinned pinned_ = Pinned::None;
    bool pinnedNameUnknown_ = false;
    bool requesting_ = false;
    bool loaded_ = false;
    bool subscribed_ = false;
    /// A reply came while the screen was closed: its set-up runs when it opens again.
    bool setupPending_ = false;
    bool closing_ = false;
    engine::RoutineHandle closeRoutine_;
    /// Counts showings: a close's camera move hides the screen only if it was not shown since.
    int showings_ = 0;
};

}  // namespace Brambury
