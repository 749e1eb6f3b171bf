#include "BackendFixture.h"

namespace servertest {

void BackendTest::SetUp() {
    db_ = MakeTestDatabase(GetParam(), dir_);
    if (!db_.skipReason.empty()) GTEST_SKIP() << db_.skipReason;
    StartServer();
}

void BackendTest::TearDown() {
    api_.reset();
    server_.reset();
}

void BackendTest::StartServer(const std::function<void(server::ServerConfig&)>& adjust) {
    api_.reset();
    server_.reset();
    server::ServerConfig config;
    config.port = 0;
    config.databaseUrl = db_.url;
    config.customIdKey = db_.customIdKey;
    config.threads = 8;
    config.clock = clock_.AsClock();
    config.game.statistics["Last Level"] = server::Aggregation::Last;
    if (adjust) adjust(config);
    server_ = std::make_unique<server::Server>(config);
    std::string error;
    ASSERT_TRUE(server_->Start(&error)) << error;
    api_ = std::make_unique<ApiClient>(server_->Port(), config.titleId);
}

std::map<std::string, std::int64_t> BackendTest::Statistics(const std::string& ticket) {
    const Reply reply = api_->Get(api_->Title("/players/me/statistics"), ticket);
    EXPECT_EQ(reply.status, 200) << reply.body.dump();
    std::map<std::string, std::int64_t> values;
    if (reply.status != 200) return values;
    for (const auto& s : reply.body.at("statistics"))
        values[s.at("name")] = s.at("value");
    return values;
}

void BackendTest::PostStatistic(const std::string& ticket, const std::string& name,
                                std::int64_t value) {
    const Reply reply =
        api_->Post(api_->Title("/players/me/statistics"),
                   {{"statistics", json::array({{{"name", name}, {"value", value}}})}}, ticket);
    ASSERT_EQ(reply.status, 200) << reply.body.dump();
}

json BackendTest::Data(const std::string& ticket) {
    const Reply reply = api_->Get(api_->Title("/players/me/data"), ticket);
    EXPECT_EQ(reply.status, 200) << reply.body.dump();
    return reply.status == 200 ? reply.body.at("data") : json();
}

json BackendTest::Leaderboard(const std::string& ticket, const std::string& statistic,
                              const std::string& query) {
    const Reply reply =
        api_->Get(api_->Title("/leaderboards/" + UrlEncode(statistic) + query), ticket);
    EXPECT_EQ(reply.status, 200) << reply.body.dump();
    return reply.status == 200 ? reply.body.at("entries") : json::array();
}

std::string StoreParamName(const ::testing::TestParamInfo<StoreKind>& info) {
    return StoreName(info.param);
}

}  // namespace servertest
