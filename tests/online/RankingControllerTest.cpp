// The leaderboard screen against a backend in memory: the rows it builds from a reply, the
// pinned row with the player's own result, where that row stands as the list scrolls, and what
// the screen shows when the player is not among the rows or the request fails.

#include <gtest/gtest.h>

#include <algorithm>
#include <chrono>
#include <memory>
#include <mutex>
#include <nlohmann/json.hpp>
#include <string>
#include <vector>

#include "engine/anim/Animator.h"
#include "engine/testing/TestHarness.h"
#include "engine/ui/Button.h"
#include "engine/ui/Image.h"
#include "engine/ui/RectTransform.h"
#include "engine/ui/ScrollRect.h"
#include "engine/ui/Text.h"
#include "engine/ui/VerticalLayoutGroup.h"
#include "flow/EventManager.h"
#include "flow/GameManager.h"
#include "game/GameComponents.h"
#include "online/RankingController.h"
#include "platform/backend/BackendClient.h"
#include "platform/services/ServiceQueue.h"

using namespace Brambury;
using nlohmann::json;

namespace {

// A row of 50 units in a list of 300: six rows in view, the markers half a row inside it.
const char* kScene = R"({"scene": "Ranking", "objects": [
    {"name": "EventManager", "components": [{"type": "EventManager"}]},
    {"name": "UI", "components": [{"type": "Canvas"}], "children": [
      {"name": "Board", "active": false,
       "components": [{"type": "RectTransform", "anchorMin": [0, 0], "anchorMax": [1, 1], "sizeDelta": [0, 0]},
                      {"type": "Animator", "controller": "Animators/dialog"},
                      {"type": "RankingController", "contentStartDummy": "UI/Board/List/StartMarker",
                       "contentEndDummy": "UI/Board/List/EndMarker", "bodyScrollView": "UI/Board/List",
                       "tableItem": "UI/Board/List/Viewport/Content/TableItem",
                       "recordTableItem": "UI/Board/RecordTableItem", "table": "UI/Board/List/Viewport/Content",
                       "failureMessage": "UI/Board/List/FailureMessage",
                       "retryButton": "UI/Board/List/FailureMessage/BtnRankingRetry"}],
       "children": [
        {"name": "List", "components": [{"type": "RectTransform", "sizeDelta": [600, 300]},
            {"type": "ScrollRect", "content": "UI/Board/List/Viewport/Content", "viewport": "UI/Board/List/Viewport"}],
         "children": [
          {"name": "Viewport", "components": [{"type": "RectTransform", "anchorMin": [0, 0], "anchorMax": [1, 1], "sizeDelta": [0, 0]},
                                              {"type": "Image"}],
           "children": [
            {"name": "Content", "components": [{"type": "RectTransform", "anchorMin": [0, 1], "anchorMax": [1, 1],
                                                "pivot": [0.5, 1], "sizeDelta": [0, 0]},
                                               {"type": "VerticalLayoutGroup", "fitHeight": true}],
             "children": [
              {"name": "TableItem", "active": false,
               "components": [{"type": "RectTransform", "sizeDelta": [0, 50]}, {"type": "Image", "color": "#ffffff80"},
                              {"type": "TableItemController", "position": "UI/Board/List/Viewport/Content/TableItem/Position",
                               "name": "UI/Board/List/Viewport/Content/TableItem/Name",
                               "score": "UI/Board/List/Viewport/Content/TableItem/Score"}],
               "children": [{"name": "Position", "components": [{"type": "RectTransform"}, {"type": "Text"}]},
                            {"name": "Name", "components": [{"type": "RectTransform"}, {"type": "Text"}]},
                            {"name": "Score", "components": [{"type": "RectTransform"}, {"type": "Text"}]}]}]}]},
          {"name": "StartMarker", "components": [{"type": "RectTransform", "anchorMin": [0.5, 1], "anchorMax": [0.5, 1],
                                                  "anchoredPosition": [0, -25], "sizeDelta": [10, 10]}]},
          {"name": "EndMarker", "components": [{"type": "RectTransform", "anchorMin": [0.5, 0], "anchorMax": [0.5, 0],
                                                "anchoredPosition": [0, 25], "sizeDelta": [10, 10]}]},
          {"name": "FailureMessage", "active": false, "components": [{"type": "RectTransform"}],
           "children": [{"name": "BtnRankingRetry", "components": [{"type": "RectTransform"}, {"type": "Image"}, {"type": "Button"}]}]}]},
        {"name": "RecordTableItem", "components": [{"type": "RectTransform", "anchoredPosition": [40, 0], "sizeDelta": [600, 50]},
                                                   {"type": "Image"},
                                                   {"type": "TableItemController", "position": "UI/Board/RecordTableItem/Position",
                                                    "name": "UI/Board/RecordTableItem/Name", "score": "UI/Board/RecordTableItem/Score"}],
         "children": [{"name": "Position", "components": [{"type": "RectTransform"}, {"type": "Text"}]},
                      {"name": "Name", "components": [{"type": "RectTransform"}, {"type": "Text"}]},
                      {"name": "Score", "components": [{"type": "RectTransform"}, {"type": "Text"}]}]}]}]}
]})";

// Builds one entry in the shape the reply carries. The position counts from zero, so 0 is the row
// shown as "1" and 119 the one shown as "120".
json Entry(int position, const std::string& player, int value, const json& accounts) {
    return {{"position", position},
            {"playerId", player},
            {"value", value},
            {"linkedAccounts", accounts}};
}
// A player's linked accounts, holding one account. The braces nest so that the array has a single
// object in it, and not an array of key and value pairs.
json Named(const std::string& name) {
    return json::array({{{"platform", "play"}, {"userName", name}}});
}

// Serves the two leaderboard queries and counts them; a failure answers 500.
class BoardBackend : public platform::HttpTransport {
public:
    // What each query answers with; a test fills them before it opens the screen. They start as
    // empty arrays so that an unset one goes out as [] and not as null.
    json board = json::array();
    json around = json::array();
    // One switch for each query, so that a test can fail the player's own lookup while the board
    // itself still loads.
    bool failBoard = false;
    bool failAround = false;
    // Requests of each kind that were recognised, including those then answered with a 500. A
    // request refused with a 400 is in neither count.
    int boardRequests = 0, aroundRequests = 0;

    platform::HttpResponse Send(const platform::HttpRequest& r) override {
        // Handles one request at a time, so that overlapping requests cannot lose a step of the
        // counters.
        std::lock_guard lock(mutex_);
        // The query string is part of the match, so a screen that asked from another start would
        // get the 400 below. Whatever stands before "/leaderboards" is left open.
        const bool isAround =
            r.path.find("/leaderboards/Max%20Distance/around-me?max=1") != std::string::npos;
        const bool isBoard =
            r.path.find("/leaderboards/Max%20Distance?start=0&max=100") != std::string::npos;
        if (r.method != "GET" || (!isAround && !isBoard))
            return {
                400,
                R"({"error":{"code":"InvalidRequest","message":"unexpected","httpStatus":400}})",
                ""};
        // The conditional yields the chosen counter itself, so the increment lands on the member.
        // It comes before the failure check because the retry test counts the failed request too.
        ++(isAround ? aroundRequests : boardRequests);
        if (isAround ? failAround : failBoard)
            return {500, R"({"error":{"code":"Internal","message":"board down","httpStatus":500}})",
                    ""};
        // Both queries answer in the same form, an object with an "entries" array; only the number
        // of entries differs.
        return {200, json{{"entries", isAround ? around : board}}.dump(), ""};
    }

private:
    std::mutex mutex_;
};

// Keeps count of the loading screen's state as the bus announces it.
class LoadingWatch : public engine::Component {
public:
    // Changed by the two events alone. Each load creates a new watch, so it is false until the
    // screen announces that it is loading.
    bool up = false;
    void Show() { up = true; }
    void Hide() { up = false; }
    void Awake() override {
        EventManager::StartListening("SHOW_LOADING_SCREEN", this, &LoadingWatch::Show);
        EventManager::StartListening("HIDE_LOADING_SCREEN", this, &LoadingWatch::Hide);
    }
};

// Puts the screen's scene in a harness with the in-memory backend behind the real client, so a
// test goes through the request and the parsing of the reply as well as the layout.
class Ranking : public ::testing::Test {
protected:
    void SetUp() override {
        RegisterGameComponents();
        platform::ServiceReplies::Install(h.engine());
        auto backend = std::make_unique<BoardBackend>();
        // Taken before the move below, which hands ownership to the client and leaves the local
        // pointer empty.
        server = backend.get();
        platform::BackendClient::Instance().SetTransport(std::move(backend));
        // The tests' entries use the same id for the player, which is how the screen can tell its
        // own row from the others.
        GameManager::backendPlayerId = "me";
        Load();
    }
    // Replaces the scene and the watch but keeps the backend with its settings and counters, so a
    // test that loads again must reset what it counts. A failed assertion here leaves only this
    // function, before the watch is created.
    void Load() {
        ASSERT_TRUE(h.LoadSceneJson(kScene));
        watch = &h.Create("LoadingWatch").AddComponent<LoadingWatch>();
    }
    // The flush comes before the id is cleared, so requests still under way are given up to a
    // second with the id in place. The id is static and would otherwise carry over into the next
    // test.
    void TearDown() override {
        platform::BackendClient::Instance().Flush(std::chrono::seconds(1));
        GameManager::backendPlayerId.clear();
    }
    // Searches inactive objects too, because the board starts inactive in the scene. It is looked
    // up on each call, since another load replaces the object.
    RankingController& Screen() {
        return *h.scene().Find("UI/Board", true)->GetComponent<RankingController>();
    }
    /// Opens the screen and lets the replies arrive.
    void Open() {
        // The request starts in Show, but its reply is handled only during later steps; four
        // frames are enough for the board and, where needed, the second query after it.
        Screen().Show();
        h.Step(4);
    }
    std::vector<std::string> Texts(const TableItemController& row) {
        return {row.position->text, row.name->text, row.score->text};
    }
    // Also finds the row when the screen has hidden it, which the failed-query case relies on.
    TableItemController& Pinned() {
        return *h.scene()
                    .Find("UI/Board/RecordTableItem", true)
                    ->GetComponent<TableItemController>();
    }
    // Measured on the canvas and not within the parent, because the pinned row, the list's rows
    // and the markers hang under different parents and their local positions cannot be compared.
    static float CentreY(const engine::Component& c) {
        return c.GetComponent<engine::RectTransform>()->canvasRect().center().y;
    }
    // The anchors place the markers 25 units inside the top and bottom edges of the 300-unit list,
    // so they are 250 apart and a row centred on either one just touches the edge.
    float Marker(const char* name) {
        return CentreY(*h.scene()
                            .Find(std::string("UI/Board/List/") + name)
                            ->GetComponent<engine::RectTransform>());
    }

    bool loadingUp() const { return watch->up; }

    engine::testing::TestHarness h;
    // Not owned: the backend client holds it from SetUp on.
    BoardBackend* server = nullptr;
    LoadingWatch* watch = nullptr;
};

}  // namespace

// The entries after Ana cover three ways to have no usable name: only spaces, no linked account,
// and an account without a user name. The last entry is the player, whose row must also fill the
// pinned one.
TEST_F(Ranking, RowsRankFromOneAlternateFromTransparentAndNameBlankPlayersUnknown) {
    server->board = json::array({
        Entry(0, "a", 900, Named("Ana")),
        Entry(1, "b", 800, Named("   ")),
        Entry(2, "c", 700, json::array()),
        Entry(3, "d", 600, json::array({{{"platform", "custom"}}})),
        Entry(4, "me", 250, Named("Mia")),
    });
    Open();
    const auto& rows = Screen().rows();
    ASSERT_EQ(rows.size(), 5u);
    const std::vector<std::vector<std::string>> expected = {{"1", "Ana", "900"},
                                                            {"2", "Unknown", "800"},
                                                            {"3", "Unknown", "700"},
                                                            {"4", "Unknown", "600"},
                                                            {"5", "Mia", "250"}};
    for (size_t i = 0; i < rows.size(); ++i) {
        SCOPED_TRACE(i);
        EXPECT_EQ(Texts(*rows[i]), expected[i]);
        const float alpha = rows[i]->GetComponent<engine::Image>()->color.a;
        // The template's colour ends in 80 hex, which is 128 of 255, an alpha of about 0.5. Rows
        // 0, 2 and 4 are made transparent; rows 1 and 3 keep the template's alpha.
        EXPECT_NEAR(alpha, i % 2 == 0 ? 0.0f : 128 / 255.0f, 1e-3f);
    }
    // Compares the objects and not their texts: the own row must be the very row in the list,
    // since the pinned row takes its height from it.
    EXPECT_EQ(Screen().ownRow(), rows[4].get());
    EXPECT_EQ(Texts(Pinned()), (std::vector<std::string>{"5", "Mia", "250"}));
    EXPECT_TRUE(Pinned().gameObject().activeSelf());
    EXPECT_EQ(server->aroundRequests, 0) << "the player is on the board";
    EXPECT_FALSE(loadingUp());
}

// Twenty rows of 50 make 1000 units in a view of 300, so the list scrolls by 700. The player's
// row, at index 10, has its centre 525 below the top of the content: 375 below the middle of the
// view at the start, 325 above it at the end. It therefore passes both markers, which stand 125
// from the middle.
TEST_F(Ranking, ThePinnedRowFollowsThePlayersRowAndSticksToTheMarkers) {
    for (int i = 0; i < 20; ++i)
        server->board.push_back(Entry(i, i == 10 ? "me" : "p" + std::to_string(i), 1000 - i,
                                      Named("P" + std::to_string(i))));
    Open();
    ASSERT_NE(Screen().ownRow(), nullptr);
    const float start = Marker("StartMarker"), end = Marker("EndMarker");
    auto* list = h.scene().Find("UI/Board/List")->GetComponent<engine::ScrollRect>();
    const float pinnedX = Pinned().GetComponent<engine::RectTransform>()->canvasRect().x;
    int above = 0, over = 0, below = 0;
    // Goes from the top of the list, 1, to the bottom, 0, in 20 steps. The bound lies just under
    // zero because 0.05 is not exact in a float and the last position may come out slightly
    // negative.
    for (float at = 1; at >= -0.001f; at -= 0.05f) {
        SCOPED_TRACE(at);
        list->setVerticalNormalizedPosition(at);  // the scroll view tells the screen
        const float own = CentreY(*Screen().ownRow());
        // Heights grow upwards, so the end marker is the lower bound and the start marker the
        // upper one; clamp needs them in that order.
        const float want = std::clamp(own, end, start);
        EXPECT_NEAR(CentreY(Pinned()), want, 1e-3f);
        // The scene sets the pinned row 40 units to the side, so copying the whole position of the
        // player's row would show up here.
        EXPECT_FLOAT_EQ(Pinned().GetComponent<engine::RectTransform>()->canvasRect().x, pinnedX)
            << "only the height changes";
        // Each comparison adds 0 or 1. A row exactly on a marker counts as beyond it, so each
        // position falls into just one of the three counts.
        above += own >= start;
        below += own <= end;
        over += own < start && own > end;
    }
    // Without these the sweep could pass while the row stayed in one zone and the clamping was
    // never exercised.
    EXPECT_GT(above, 0);
    EXPECT_GT(over, 0);
    EXPECT_GT(below, 0);
}

TEST_F(Ranking, BeyondTheBoardThePinnedRowShowsTheTrueRankOrNoRecordAtTheBottom) {
    struct Case {
        const char* what;
        json around;
        bool fail;
        std::vector<std::string> pinned;  // empty: no pinned row
    };
    // In the first case position 119 becomes rank 120 and the blank name becomes "Unknown". An
    // empty but successful reply means the player has no record, shown with a dash and no score; a
    // failed one says nothing about the player, so the row is hidden.
    const Case cases[] = {
        {"ranked 120th",
         json::array({Entry(119, "me", 42, Named(" "))}),
         false,
         {"120", "Unknown", "42"}},
        {"no record yet", json::array(), false, {"\u2013", "No record yet", ""}},
        {"the query fails", json::array(), true, {}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        // A fresh scene for each case, so that neither the rows nor the pinned row's state carries
        // over from the case before.
        Load();
        // The board names only another player, which is what makes the screen send the second
        // query.
        server->board = json::array({Entry(0, "a", 900, Named("Ana"))});
        server->around = c.around;
        server->failAround = c.fail;
        server->aroundRequests = 0;
        Open();
        EXPECT_EQ(server->aroundRequests, 1);
        // The board's own row stays even when the second query fails.
        EXPECT_EQ(Screen().rows().size(), 1u);
        EXPECT_FALSE(loadingUp()) << "the loading screen goes in every case";
        EXPECT_EQ(Pinned().gameObject().activeSelf(), !c.pinned.empty());
        if (c.pinned.empty()) continue;
        EXPECT_EQ(Texts(Pinned()), c.pinned);
        // With no own row in the list to follow, the pinned row stands at the lower marker.
        EXPECT_NEAR(CentreY(Pinned()), Marker("EndMarker"), 1e-3f);
    }
}

TEST_F(Ranking, AFailedBoardShowsTheMessageAndRetryLoadsItOnce) {
    server->failBoard = true;
    Open();
    EXPECT_TRUE(h.scene().Find("UI/Board/List/FailureMessage", true)->activeSelf());
    EXPECT_FALSE(loadingUp());
    EXPECT_TRUE(Screen().rows().empty());
    server->failBoard = false;
    server->board = json::array({Entry(0, "me", 10, Named("Mia"))});
    auto* retry = h.scene()
                      .Find("UI/Board/List/FailureMessage/BtnRankingRetry")
                      ->GetComponent<engine::Button>();
    // Calls the listeners directly, without a pointer. No frame runs before the next two checks,
    // so the loading screen must come up and the message must go within the click itself.
    retry->onClick.Invoke();
    EXPECT_TRUE(loadingUp()) << "the retry waits behind the loading screen";
    EXPECT_FALSE(h.scene().Find("UI/Board/List/FailureMessage", true)->activeSelf());
    h.Step(4);
    EXPECT_FALSE(loadingUp());
    EXPECT_EQ(Screen().rows().size(), 1u);
    // The failed first request and the retry. One more would mean that the press had loaded the
    // board twice.
    EXPECT_EQ(server->boardRequests, 2);
    // Loaded: the screen asks no more, also when opened again; it animates at the half speed its
    // closing left.
    auto* animator = Screen().GetComponent<engine::Animator>();
    Screen().CloseRanking();
    EXPECT_FALSE(animator->GetBool("enabled"));
    EXPECT_FLOAT_EQ(animator->speed, 0.5f);
    // The closing animation runs at half speed, so the screen needs time before it turns itself
    // inactive.
    h.Step(120);
    EXPECT_FALSE(Screen().gameObject().activeSelf());
    Open();
    EXPECT_TRUE(animator->GetBool("enabled"));
    EXPECT_FLOAT_EQ(animator->speed, 0.5f);
    EXPECT_EQ(server->boardRequests, 2);
    // Still one row: opening again must not add the same entries a second time.
    EXPECT_EQ(Screen().rows().size(), 1u);
}
