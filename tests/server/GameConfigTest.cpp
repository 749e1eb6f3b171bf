// The `--config` file: statistics with their aggregation, and limits.

#include <gtest/gtest.h>

#include "server/GameConfig.h"
#include "server/Validation.h"

namespace servertest {
namespace {

using server::Aggregation;

TEST(GameConfig, DefaultsKeepTheGamesThreeStatistics) {
    const server::GameConfig config;
    EXPECT_EQ(config.statistics,
              (std::map<std::string, Aggregation>{{"Max Distance", Aggregation::Max},
                                                  {"Total Distance", Aggregation::Sum},
                                                  {"Total Runs", Aggregation::Sum}}));
    EXPECT_EQ(config.limits.maxBodyBytes, 64u * 1024u);
    EXPECT_EQ(config.limits.maxLeaderboardEntries, 100);
}

TEST(GameConfig, AFileReplacesStatisticsAndOverridesSomeLimits) {
    std::string error;
    const auto config = server::ParseGameConfig(
        R"({"statistics":{"Coins":"sum","Best":"max","Level":"last"},
            "limits":{"maxItemsPerRequest":10,"maxLeaderboardEntries":50}})",
        error);
    ASSERT_TRUE(config) << error;
    EXPECT_EQ(config->statistics,
              (std::map<std::string, Aggregation>{{"Best", Aggregation::Max},
                                                  {"Coins", Aggregation::Sum},
                                                  {"Level", Aggregation::Last}}));
    EXPECT_EQ(config->limits.maxItemsPerRequest, 10u);
    EXPECT_EQ(config->limits.maxLeaderboardEntries, 50);
    EXPECT_EQ(config->limits.maxValueBytes, 4096u);  // untouched
}

TEST(GameConfig, MistakesAreRefusedWithWhereTheyAre) {
    const std::vector<std::pair<std::string, std::string>> cases = {
        {"not json", "not a JSON object"},
        {"[]", "not a JSON object"},
        {R"({"stats":{}})", "stats: unknown setting"},
        {R"({"statistics":{"Max Distance":"highest"}})", "statistics.Max Distance"},
        {R"({"statistics":{"Max Distance":1}})", "statistics.Max Distance"},
        {R"({"statistics":["Max Distance"]})", "statistics: expected an object"},
        {R"({"statistics":{"":"max"}})", "empty or too long"},
        {R"({"limits":{"maxBodyBytes":0}})", "limits.maxBodyBytes"},
        {R"({"limits":{"maxBodyBytes":1.5}})", "limits.maxBodyBytes"},
        {R"({"limits":{"maxLeaderboardEntries":100000}})", "limits.maxLeaderboardEntries"},
        {R"({"limits":{"maxBody":10}})", "limits.maxBody: unknown setting"},
        {R"({"limits":7})", "limits: expected an object"},
    };
    for (const auto& [text, expected] : cases) {
        SCOPED_TRACE(text);
        std::string error;
        EXPECT_FALSE(server::ParseGameConfig(text, error));
        EXPECT_NE(error.find(expected), std::string::npos) << error;
    }
}

TEST(Validation, Utf8LengthCountsCharactersAndRefusesMalformedText) {
    const std::vector<std::pair<std::string, std::optional<std::size_t>>> cases = {
        {"", 0},
        {"TestAccount", 11},
        {"ção", 3},
        {"\xE2\x9C\x93", 1},                 // ✓
        {"\xF0\x9F\x90\xB1", 1},             // cat face, 4 bytes
        {"\xC3", std::nullopt},              // truncated
        {"\xC0\xAF", std::nullopt},          // overlong '/'
        {"\xED\xA0\x80", std::nullopt},      // a surrogate
        {"\xF4\x90\x80\x80", std::nullopt},  // past U+10FFFF
        {"\x80", std::nullopt},              // a lone continuation byte
        {"ok\xFF", std::nullopt},
    };
    for (const auto& [text, expected] : cases) {
        EXPECT_EQ(server::Utf8Length(text), expected) << "for bytes of size " << text.size();
    }
}

TEST(Validation, QueryIntegersAreDigitsWithinBounds) {
    EXPECT_EQ(server::ParseBoundedInt("0", 0, 100), 0);
    EXPECT_EQ(server::ParseBoundedInt("100", 0, 100), 100);
    for (const char* bad : {"", "-1", "+1", "101", "1.0", "1e2", " 1", "99999999999999999999"}) {
        EXPECT_FALSE(server::ParseBoundedInt(bad, 0, 100)) << bad;
    }
    EXPECT_EQ(server::SplitList(""), std::vector<std::string>{});
    EXPECT_EQ(server::SplitList("a,b"), (std::vector<std::string>{"a", "b"}));
    EXPECT_EQ(server::SplitList("a,"), (std::vector<std::string>{"a", ""}));
}

}  // namespace
}  // namespace servertest
