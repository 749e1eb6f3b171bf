/*
 * Checks how a health answer is turned into a status, and how the checker reports changes of
 * status while frames pass. The second test runs a real backend on this machine with a temporary
 * database and points the shared BackendClient at it. Replies are delivered by the pump that
 * ServiceReplies installs in the engine, so frames must be stepped before a result shows.
 */
#include "platform/reachability/ReachabilityChecker.h"

#include <gtest/gtest.h>

#include <filesystem>

#include "engine/testing/TestHarness.h"
#include "platform/backend/BackendClient.h"
#include "platform/services/ServiceQueue.h"
#include "server/Server.h"
#include "support/TempFolder.h"

using namespace platform;
using Status = ReachabilityChecker::Status;

TEST(Reachability, JudgingHealthAnswers) {
    struct Case {
        int status;
        const char* body;
        Status expected;
    };
    const char* ours = R"({"service":"brambury-backend","status":"ok","titleId":"BRAMBURY"})";
    // Status 0 stands for no answer at all. A 200 is not enough by itself: another title or a page
    // that is not our JSON is a Mismatch, while a 503 naming our service is an Error.
    for (const Case& c : {
             Case{0, "", Status::Offline},
             Case{200, ours, Status::Verified},
             Case{200, R"({"service":"brambury-backend","status":"ok","titleId":"OTHER"})",
                  Status::Mismatch},
             Case{200, "<html>Sign in to the hotel wifi</html>", Status::Mismatch},
             Case{404, "Not Found", Status::Mismatch},
             Case{503, R"({"service":"brambury-backend","status":"starting"})", Status::Error},
         })
        EXPECT_EQ(ReachabilityChecker::Judge(c.status, c.body, "BRAMBURY"), c.expected) << c.body;
}

TEST(Reachability, ForcedCheckReportsPendingThenTheOutcomeAndLaterChangesOnly) {
    // Declared before the server, so it is destroyed after it and the database folder outlives its
    // user.
    const testing_support::TempFolder dir;
    server::ServerConfig config;
    // Port 0 lets the system choose a free port, which is why the address is built from Port()
    // only after Start().
    config.port = 0;
    config.databaseUrl = "sqlite:" + (dir / "b.sqlite3").string();
    auto backend = std::make_unique<server::Server>(config);
    ASSERT_TRUE(backend->Start());
    BackendSettings s;
    s.url = "http://127.0.0.1:" + std::to_string(backend->Port());
    s.titleId = "BRAMBURY";
    ASSERT_TRUE(BackendClient::Instance().Configure(s));

    engine::testing::TestHarness h;
    ServiceReplies::Install(h.engine());
    engine::GameObject& go = h.Create("Reachability");
    auto& checker = go.AddComponent<ReachabilityChecker>();
    std::vector<Status> heard;
    checker.AddStatusChangedListener(checker, [&](Status st) { heard.push_back(st); });
    checker.ForceReverification();
    h.Step(3);
    EXPECT_EQ(heard, (std::vector<Status>{Status::Verified}));  // pending was already the state
    checker.ForceReverification();
    h.Step(3);
    EXPECT_EQ(heard, (std::vector<Status>{Status::Verified, Status::PendingVerification,
                                          Status::Verified}));
    // Lost during play: noticed by the next periodic check (every 30 s while verified).
    backend->Stop();
    // At 60 frames a second this is 29 s, just short of the 30 s check, so the loss is not yet
    // noticed; the 2 s after it pass that point.
    h.Step(29 * 60);
    EXPECT_EQ(heard.back(), Status::Verified);
    h.Step(2 * 60);
    EXPECT_EQ(heard.back(), Status::Offline);
    // Three earlier entries plus Offline: unlike a forced check, the periodic one does not report
    // PendingVerification first.
    EXPECT_EQ(heard.size(), 4u);
    h.Step(20 * 60);  // still offline: nothing more is reported
    EXPECT_EQ(heard.size(), 4u);
}
