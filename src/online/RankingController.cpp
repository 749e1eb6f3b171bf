/*
 * Fetches the leaderboard, builds its rows and keeps a separate pinned row beside the player's own
 * place in the list. Start requests the board behind the loading screen, and OnLeaderboard builds
 * the rows. If the player is among them, FinishLoading follows at once; otherwise a second query
 * first fills the pinned row. FinishLoading leaves the placing to a routine that waits a frame for
 * the layout, or to OnEnable if the screen was closed meanwhile. After that, scrolling moves the
 * pinned row, pinned_ says what it holds, and closing_ with showings_ settles a showing that
 * overlaps a close.
 */
#include "online/RankingController.h"

#include <fmt/format.h>

#include "engine/anim/AnimationEvents.h"
#include "engine/anim/Animator.h"
#include "engine/core/Log.h"
#include "engine/render/Camera.h"
#include "engine/scene/ComponentRegistry.h"
#include "engine/tween/Tween.h"
#include "engine/ui/Button.h"
#include "engine/ui/Image.h"
#include "engine/ui/RectTransform.h"
#include "engine/ui/ScrollRect.h"
#include "engine/ui/Text.h"
#include "flow/EventManager.h"
#include "flow/GameManager.h"
#include "online/TableItemController.h"
#include "platform/backend/BackendClient.h"
#include "platform/localization/LocalizationManager.h"

namespace Brambury {

namespace {

constexpr const char* kUnknownPhrase = "UNKNOWN PLAYER";
constexpr const char* kNoRecordPhrase = "NO RECORD YET";
/// The rank of a player without one.
constexpr const char* kNoRank = "\u2013";

// The first argument is the key looked up in the current localization; the second is used only
// when there is no localization manager at all.
std::string Translate(const char* phrase, const char* english) {
    if (auto* localization = platform::LocalizationManager::Current())
        return localization->GetTranslation(phrase);
    return english;
}

std::string UnknownName() {
    return Translate(kUnknownPhrase, "Unknown");
}

// An empty text counts as blank too, since the search then finds nothing and returns npos. A
// linked account named with spaces alone is therefore shown as unknown.
bool Blank(const std::string& text) {
    return text.find_first_not_of(" \t\r\n\f\v") == std::string::npos;
}

/// The user name of the entry's first linked account; empty when there is none.
std::string FirstAccountName(const platform::LeaderboardEntry& entry) {
    if (entry.linkedAccounts.empty() || !entry.linkedAccounts.front().userName) return "";
    return *entry.linkedAccounts.front().userName;
}

// Rows, markers and the pinned row may have different parents, so their heights are compared in
// canvas space, where a larger y is higher up.
float CentreY(const engine::RectTransform& rect) {
    return rect.canvasRect().center().y;
}

engine::Animator* AnimatorOf(const engine::Component& c) {
    return c.GetComponent<engine::Animator>();
}

}  // namespace

void RankingController::Register() {
    engine::ComponentRegistry::Register<RankingController>("RankingController")
        .RequiredField("contentStartDummy", &RankingController::contentStartDummy)
        .RequiredField("contentEndDummy", &RankingController::contentEndDummy)
        .RequiredField("bodyScrollView", &RankingController::bodyScrollView)
        .Field("viewPortScrollViewMask", &RankingController::viewPortScrollViewMask)
        .RequiredField("tableItem", &RankingController::tableItem)
        .RequiredField("recordTableItem", &RankingController::recordTableItem)
        .RequiredField("table", &RankingController::table)
        .RequiredField("failureMessage", &RankingController::failureMessage)
        .RequiredField("retryButton", &RankingController::retryButton);
    engine::AnimationEvents::Register<RankingController>("CloseRanking",
                                                         &RankingController::CloseRanking);
    engine::AnimationEvents::Register<RankingController>("Show", &RankingController::Show);
}

void RankingController::Awake() {
    if (retryButton) retryButton->onClick.AddListener(*this, [this] { Retry(); });
    // The board is fetched once, so a change of language has to rewrite the rows already built.
    if (auto* localization = platform::LocalizationManager::Current())
        localization->onLanguageChanged.AddListener(*this,
                                                    [this](const std::string&) { Relocalize(); });
    // Nothing to pin until the board has answered.
    if (recordTableItem) recordTableItem->gameObject().SetActive(false);
    if (failureMessage) failureMessage->SetActive(false);
}

// May be called in the middle of a close. During the first 0.3 s the close routine is stopped
// here; later, during the camera move, its handle is already empty and the raised showings_ keeps
// the move's end from hiding the screen.
void RankingController::Show() {
    if (closing_) {
        StopCoroutine(closeRoutine_);
        closeRoutine_ = {};
        closing_ = false;
    }
    ++showings_;
    gameObject().SetActive(true);
    if (auto* animator = AnimatorOf(*this)) animator->SetBool("enabled", true);
}

// Turns false as soon as CloseRanking is accepted, although the object stays active until the
// camera has moved.
bool RankingController::isOpen() const {
    return gameObject().activeInHierarchy() && !closing_;
}

void RankingController::Start() {
    StartCoroutine(FirstOpening());
}

// Makes up for the set-up FinishLoading could not start on an inactive object. It passes false
// because FinishLoading has already hidden the loading screen in that case.
void RankingController::OnEnable() {
    if (!setupPending_) return;
    setupPending_ = false;
    StartCoroutine(SetupUserRecordTableItem(false));
}

// The loading screen raised here is lowered by the reply handlers, through FinishLoading or
// OnGetStatisticsError. A new way for a request to end must lower it as well.
engine::Routine RankingController::FirstOpening() {
    EventManager::TriggerEvent(GameManager::GameEvents::SHOW_LOADING_SCREEN);
    co_await engine::EndOfFrame();
    if (auto* animator = AnimatorOf(*this)) animator->SetBool("enabled", true);
    RequestLeaderboard();
}

// requesting_ stays true through the around-player query as well, until a handler ends the chain,
// so that Retry cannot start a second one. Positions count from 0: the 100 entries asked for are 0
// to 99, shown as ranks 1 to 100.
void RankingController::RequestLeaderboard() {
    requesting_ = true;
    platform::BackendClient::Instance().GetLeaderboard(
        kStatistic, 0, kMaxRows, *this,
        [this](const std::vector<platform::LeaderboardEntry>& entries) { OnLeaderboard(entries); },
        [this](const platform::BackendError& error) { OnGetStatisticsError(error); });
}

void RankingController::OnLeaderboard(const std::vector<platform::LeaderboardEntry>& entries) {
    // From here on Retry does nothing; a second load would append another set of rows below the
    // first.
    loaded_ = true;
    ownRow_ = LoadMaxDistanceLeaderboard(entries, GameManager::backendPlayerId);
    // The flag keeps the scroll listener single however often a board arrives.
    if (!subscribed_ && bodyScrollView) {
        subscribed_ = true;
        bodyScrollView->onValueChanged.AddListener(
            *this, [this](engine::Vec2) { UpdateUserRecordTableItem(); });
    }
    // The pinned row was filled while the rows were built, so no second query is needed.
    if (ownRow_) {
        requesting_ = false;
        FinishLoading();
        return;
    }
    // Further down the board, or no record at all: the backend knows the true rank.
    platform::BackendClient::Instance().GetLeaderboardAroundPlayer(
        kStatistic, 1, *this,
        [this](const std::vector<platform::LeaderboardEntry>& around) { OnAroundPlayer(around); },
        [this](const platform::BackendError& error) {
            // The list itself is good, so it stays up without a pinned row and no failure message
            // is shown. Pinned::None makes FinishLoading leave the row hidden and Relocalize leave
            // its text alone.
            engine::Log::Error(error.GenerateErrorReport());
            requesting_ = false;
            pinned_ = Pinned::None;
            if (recordTableItem) recordTableItem->gameObject().SetActive(false);
            FinishLoading();
        });
}

// ownRow_ is null on this path, so the pinned row will rest at the bottom marker. An entry at
// position 136 is shown as rank 137; a reply without the player's id gives the dash and the
// no-record phrase.
void RankingController::OnAroundPlayer(const std::vector<platform::LeaderboardEntry>& entries) {
    requesting_ = false;
    const platform::LeaderboardEntry* mine = nullptr;
    for (const auto& entry : entries)
        if (entry.playerId == GameManager::backendPlayerId) mine = &entry;
    if (mine) {
        std::string name = FirstAccountName(*mine);
        pinnedNameUnknown_ = Blank(name);
        if (pinnedNameUnknown_) name = UnknownName();
        SetRecordTableItemText(std::to_string(mine->position + 1), name,
                               std::to_string(mine->value));
        pinned_ = Pinned::Row;
    } else {
        pinnedNameUnknown_ = false;
        SetRecordTableItemText(kNoRank, Translate(kNoRecordPhrase, "No record yet"), "");
        pinned_ = Pinned::NoRecord;
    }
    FinishLoading();
}

// loaded_ is still false here and requesting_ is cleared, which is just the state in which Retry
// is allowed.
void RankingController::OnGetStatisticsError(const platform::BackendError& error) {
    requesting_ = false;
    engine::Log::Error(error.GenerateErrorReport());
    if (failureMessage) failureMessage->SetActive(true);
    HideLoadingScreen();
}

void RankingController::Retry() {
    if (requesting_ || loaded_) return;
    if (failureMessage) failureMessage->SetActive(false);
    EventManager::TriggerEvent(GameManager::GameEvents::SHOW_LOADING_SCREEN);
    RequestLeaderboard();
}

// Appends to rows_ and unknownRows_ without clearing them. When it meets the player's entry it
// also fills the pinned row, but leaves showing it to FinishLoading.
TableItemController* RankingController::LoadMaxDistanceLeaderboard(
    const std::vector<platform::LeaderboardEntry>& entries, const std::string& playerId) {
    TableItemController* own = nullptr;
    if (!tableItem || !table) return own;
    int index = 0;
    for (const auto& entry : entries) {
        engine::GameObject& copy =
            engine::Instantiate(tableItem->gameObject(), table->transform().position(),
                                engine::Quat::identity(), &table->transform());
        // The template rests inactive in the scene, so the copy is switched on here.
        copy.SetActive(true);
        auto* row = copy.GetComponent<TableItemController>();
        if (!row) break;
        // The index counts built rows from 0: the first row turns clear, the second keeps the
        // template's background, the third is clear again. Only the alpha changes.
        if (auto* background = copy.GetComponent<engine::Image>())
            if (index % 2 == 0) background->color.a = 0;
        std::string name = FirstAccountName(entry);
        const bool unknown = Blank(name);
        if (unknown) name = UnknownName();
        row->SetTexts(std::to_string(entry.position + 1), name, std::to_string(entry.value));
        rows_.emplace_back(row);
        if (unknown) unknownRows_.emplace_back(row);
        // The texts are taken from the finished row, so the pinned row repeats what the list
        // shows, a translated "Unknown" included. A text the row lacks becomes empty.
        if (entry.playerId == playerId) {
            SetRecordTableItemText(row->position ? row->position->text : "",
                                   row->name ? row->name->text : "",
                                   row->score ? row->score->text : "");
            pinnedNameUnknown_ = unknown;
            pinned_ = Pinned::Row;
            own = row;
        }
        ++index;
    }
    engine::Log::Info(fmt::format("Leaderboard: {} rows", rows_.size()));
    return own;
}

// Changes the texts only. The callers set pinned_ themselves, and Relocalize relies on it matching
// what was written here.
void RankingController::SetRecordTableItemText(const std::string& position, const std::string& name,
                                               const std::string& score) {
    if (!recordTableItem) return;
    recordTableItem->SetTexts(position, name, score);
    engine::Log::Info(
        fmt::format("Leaderboard: the player's row: {} | {} | {}", position, name, score));
}

void RankingController::FinishLoading() {
    // Awake hid the pinned row; it appears only once there is something to put in it.
    if (recordTableItem && pinned_ != Pinned::None) recordTableItem->gameObject().SetActive(true);
    if (gameObject().activeInHierarchy()) {
        StartCoroutine(SetupUserRecordTableItem(true));
    } else {
        // Closed while loading: nothing may keep the loading screen up.
        setupPending_ = true;
        HideLoadingScreen();
    }
}

// The wait matters because the placing reads the rows' rectangles, which are not final in the
// frame that created them.
engine::Routine RankingController::SetupUserRecordTableItem(bool hideLoadingScreen) {
    co_await engine::NextFrame();  // the rows are laid out by now
    UpdateUserRecordTableItem();
    if (auto* animator = AnimatorOf(*this)) animator->SetBool("enabled", true);
    if (hideLoadingScreen) HideLoadingScreen();
}

void RankingController::UpdateUserRecordTableItem() {
    if (!recordTableItem || !contentStartDummy || !contentEndDummy) return;
    auto* pinned = recordTableItem->GetComponent<engine::RectTransform>();
    if (!pinned) return;
    const float start = CentreY(*contentStartDummy);
    const float end = CentreY(*contentEndDummy);
    // Without a row in the list the player ranks below it (or nowhere): the bottom edge.
    float height = end;
    // Clamps the row's height between the markers. With start at 900 and end at 100, a row at 1200
    // gives 900, one at 500 gives 500, and one at 40 gives 100.
    if (auto* own = ownRow_ ? ownRow_->GetComponent<engine::RectTransform>() : nullptr) {
        const float row = CentreY(*own);
        if (row < start) {
            height = row > end ? row : end;
        } else {
            height = start;
        }
    }
    // The offset is drawn at the parent's scale; only the height changes.
    const engine::GameObject* parent = recordTableItem->gameObject().parent();
    // Turns a canvas distance into the parent's units: from 300 to a target of 400 under a scale
    // of 2, the offset grows by 50. It corrects the present position, so a repeated call with
    // nothing moved adds 0. A zero scale is skipped to avoid the division.
    const float scale = parent ? engine::RectTransform::PlacementOf(*parent).scale.y : 1.0f;
    if (scale != 0) pinned->anchoredPosition.y += (height - CentreY(*pinned)) / scale;
}

// closing_ stays set until the screen is hidden or shown again, so further presses during the
// animation and the camera move are ignored.
void RankingController::CloseRanking() {
    if (!gameObject().activeInHierarchy() || closing_) return;
    closing_ = true;
    closeRoutine_ = StartCoroutine(CloseRoutine());
}

engine::Routine RankingController::CloseRoutine() {
    if (auto* animator = AnimatorOf(*this)) {
        animator->SetBool("enabled", false);
        animator->speed = 0.5f;
    }
    co_await engine::WaitForSeconds(0.3f);
    // The routine is about to end, so there is nothing left for Show to stop. From here the
    // captured count takes over: if it was 1 and Show has made it 2, hide returns without touching
    // the screen.
    closeRoutine_ = {};
    engine::Camera* camera = engine::Camera::main();
    const int showing = showings_;
    auto hide = [this, showing] {
        if (showing != showings_) return;  // shown again meanwhile
        closing_ = false;
        gameObject().SetActive(false);
    };
    // With no camera to move, the screen is hidden straight after the wait.
    if (!camera) {
        hide();
        co_return;
    }
    // SetUpdate(true) runs the move on unscaled time, so it finishes even while game time stands
    // still.
    engine::Tweens::Move(camera->transform(), GameManager::cameraPositions[0], 1.0f)
        .SetEase(engine::Ease::InOutQuad)
        .SetUpdate(true)
        .OnComplete(*this, hide);
}

// Rewrites only names that came from a phrase; real account names, ranks and scores stay. The
// pinned row needs its own check, because it is a copy and not one of unknownRows_.
void RankingController::Relocalize() {
    const std::string unknown = UnknownName();
    for (const auto& row : unknownRows_)
        if (row && row->name) row->name->text = unknown;
    if (!recordTableItem || !recordTableItem->name) return;
    if (pinned_ == Pinned::NoRecord)
        recordTableItem->name->text = Translate(kNoRecordPhrase, "No record yet");
    else if (pinned_ == Pinned::Row && pinnedNameUnknown_)
        recordTableItem->name->text = unknown;
}

void RankingController::HideLoadingScreen() {
    EventManager::TriggerEvent(GameManager::GameEvents::HIDE_LOADING_SCREEN);
}

}  // namespace Brambury
