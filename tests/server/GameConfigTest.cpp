// The `--config` file: statistics with their aggregation, and limits.

#include <gtest/gtest.h>

#include "server/GameConfig.h"
#include "server/LogText.h"
#include "server/Validation.h"

namespace servertest {
namespace {

using server::Aggregation;

// Feeds literal text to the config parser, the input validators and the log escaper, and compares
// what comes back; no server or store is started. ParseGameConfig reports a failure through two
// channels, an empty result and a message in its error argument, and the tests look at both. Tests
// with many inputs keep them in a table and name the failing row through SCOPED_TRACE or the
// message. The tests share no state, so their order does not matter.
TEST(GameConfig, DefaultsKeepTheGamesThreeStatistics) {
    const server::GameConfig config;
    EXPECT_EQ(config.statistics,
              (std::map<std::string, Aggregation>{{"Max Distance", Aggregation::Max},
                                                  {"Total Distance", Aggregation::Sum},
                                                  {"Total Runs", Aggregation::Sum}}));
    EXPECT_EQ(config.limits.maxBodyBytes, 64u * 1024u);
    EXPECT_EQ(config.limits.maxLeaderboardEntries, 100);
}

// The two sections merge differently. A given statistics object replaces the default set whole, so
// "Total Runs" is gone here, while limits are overridden field by field and a limit left out keeps
// its default.
TEST(GameConfig, AFileReplacesStatisticsAndOverridesSomeLimits) {
    std::string error;
    const auto config = server::ParseGameConfig(
        R"({"statistics":{"Coins":"sum","Best":"max","Level":"last"},
            "limits":{"maxItemsPerRequest":10,"maxLeaderboardEntries":50}})",
        error);
    // Must be an ASSERT: the lines below dereference config, which is empty when parsing fails.
    ASSERT_TRUE(config) << error;
    EXPECT_EQ(config->statistics,
              (std::map<std::string, Aggregation>{{"Best", Aggregation::Max},
                                                  {"Coins", Aggregation::Sum},
                                                  {"Level", Aggregation::Last}}));
    EXPECT_EQ(config->limits.maxItemsPerRequest, 10u);
    EXPECT_EQ(config->limits.maxLeaderboardEntries, 50);
    EXPECT_EQ(config->limits.maxValueBytes, 4096u);  // untouched
}

// A statistic is written either as a bare aggregation name or as an object with optional bounds,
// and both forms may stand in one file. The bounds are read through RangeOf, apart from the
// name-to-aggregation map.
TEST(GameConfig, AStatisticMayCarryTheRangeOfValuesItTakes) {
    std::string error;
    const auto config = server::ParseGameConfig(
        R"({"statistics":{"Total Runs":{"aggregation":"sum","min":0,"max":1},
                          "Max Distance":{"aggregation":"max","min":0},
                          "Level":"last"},
            "limits":{"maxKeysPerPlayer":40,"maxDataBytesPerPlayer":8192}})",
        error);
    ASSERT_TRUE(config) << error;
    EXPECT_EQ(config->statistics,
              (std::map<std::string, Aggregation>{{"Level", Aggregation::Last},
                                                  {"Max Distance", Aggregation::Max},
                                                  {"Total Runs", Aggregation::Sum}}));
    EXPECT_EQ(config->RangeOf("Total Runs"), (server::StatisticRange{0, 1}));
    EXPECT_EQ(config->RangeOf("Max Distance").min, 0);
    // No max was given for this name, so the bound falls back to the largest signed 32-bit
    // integer, 2^31 - 1.
    EXPECT_EQ(config->RangeOf("Max Distance").max, 2147483647);
    EXPECT_EQ(config->RangeOf("Level"), server::StatisticRange{});
    EXPECT_EQ(config->limits.maxKeysPerPlayer, 40u);
    EXPECT_EQ(config->limits.maxDataBytesPerPlayer, 8192u);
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
        {R"({"statistics":{"Runs":{"aggregation":"sum","min":2,"max":1}}})",
         "statistics.Runs: min is larger than max"},
        {R"({"statistics":{"Runs":{"aggregation":"sum","max":2147483648}}})",
         "statistics.Runs.max: expected a 32-bit integer"},
        {R"({"statistics":{"Runs":{"aggregation":"sum","min":0.5}}})", "statistics.Runs.min"},
        {R"({"statistics":{"Runs":{"aggregation":"add"}}})", "statistics.Runs.aggregation"},
        {R"({"statistics":{"Runs":{"min":0}}})", "statistics.Runs"},
        {R"({"statistics":{"Runs":{"aggregation":"sum","floor":0}}})",
         "statistics.Runs.floor: unknown setting"},
        {R"({"statistics":{"Ru\u0000ns":"sum"}})", "control characters"},
        {R"({"limits":{"maxKeysPerPlayer":0}})", "limits.maxKeysPerPlayer"},
    };
    for (const auto& [text, expected] : cases) {
        SCOPED_TRACE(text);
        // Declared inside the loop, so a message left by an earlier row cannot satisfy this one.
        std::string error;
        EXPECT_FALSE(server::ParseGameConfig(text, error));
        EXPECT_NE(error.find(expected), std::string::npos) << error;
    }
}

// Length is counted in code points, not bytes: "ção" takes 5 bytes and counts as 3. Malformed text
// has no length at all, which is distinct from the 0 of empty text.
TEST(Validation, Utf8LengthCountsCharactersAndRefusesMalformedText) {
    // Had they been decoded loosely, C0 AF would give U+002F, ED A0 80 would give U+D800 and F4 90
    // 80 80 would give U+110000, one past the last code point.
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
    // Common library parsers skip a leading space, take a plus sign or stop quietly at the point
    // in "1.0"; here the whole text must be digits. The last value does not fit in 64 bits and has
    // to be refused, not wrapped into range.
    for (const char* bad : {"", "-1", "+1", "101", "1.0", "1e2", " 1", "99999999999999999999"}) {
        EXPECT_FALSE(server::ParseBoundedInt(bad, 0, 100)) << bad;
    }
    // Empty text is a list of no items, yet a trailing comma does yield an empty last item.
    EXPECT_EQ(server::SplitList(""), std::vector<std::string>{});
    EXPECT_EQ(server::SplitList("a,b"), (std::vector<std::string>{"a", "b"}));
    EXPECT_EQ(server::SplitList("a,"), (std::vector<std::string>{"a", ""}));
}

TEST(Validation, ControlCharactersAreFoundWhereverTheyAre) {
    // The check mark is E2 9C 93 in UTF-8. Its last two bytes lie in 0x80-0x9F, so a test that
    // took single bytes for C1 controls would wrongly fire here.
    EXPECT_FALSE(server::HasControlCharacter("Max Distance ção ✓"));
    // The explicit length 3 matters: built from the bare literal, the string would end at the NUL
    // and hold just "a".
    for (const std::string& text : {std::string("a\0b", 3), std::string("\n"), std::string("x\x1F"),
                                    std::string("\x7F"), std::string("tab\there")}) {
        EXPECT_TRUE(server::HasControlCharacter(text)) << server::EscapeForLog(text);
    }
}

TEST(Validation, DisplayNamesLoseControlsAndDirectionMarksAndAreCut) {
    // The literal is split before "evil" because e is a hex digit and would be read as part of
    // \xAE. Outer spaces go but inner ones stay; removing ESC leaves "[31m" as harmless text; the
    // cut counts characters, so 4 keeps the 8 bytes of "ção✓"; malformed text gives an empty name.
    const std::vector<std::tuple<std::string, std::size_t, std::string>> cases = {
        {"Ana", 64, "Ana"},
        {"  Ana  B.  ", 64, "Ana  B."},
        {"\xE2\x80\xAE"
         "evil\x07\x1B[31m",
         64, "evil[31m"},                          // U+202E, BEL, ESC
        {"\xC2\x85line\xE2\x81\xA6", 64, "line"},  // U+0085, U+2066
        {"ção✓ção", 4, "ção✓"},
        {"bad\xFF", 64, ""},
    };
    for (const auto& [given, maxChars, shown] : cases) {
        EXPECT_EQ(server::CleanDisplayName(given, maxChars), shown) << server::EscapeForLog(given);
    }
}

// The second argument decides whether a plus sign means a space. %00 decodes to a real one-byte
// string, so control characters have to be refused by a separate check.
TEST(Validation, PercentEscapesDecodeOrAreRefused) {
    EXPECT_EQ(server::PercentDecode("Max%20Distance", false), "Max Distance");
    EXPECT_EQ(server::PercentDecode("a+b%2Cc", true), "a b,c");
    EXPECT_EQ(server::PercentDecode("a+b", false), "a+b");
    EXPECT_EQ(server::PercentDecode("%00", false), std::string(1, '\0'));
    for (const char* bad : {"%", "%2", "%G0", "a%2"}) {
        EXPECT_FALSE(server::PercentDecode(bad, false)) << bad;
    }
}

TEST(LogText, OutsideTextStaysOnOneLine) {
    EXPECT_EQ(server::EscapeForLog("/v1/titles/X/login"), "/v1/titles/X/login");
    EXPECT_EQ(server::EscapeForLog("a\nINFO forged\r\n"), "a\\x0AINFO forged\\x0D\\x0A");
    // Quotes and backslashes are escaped too, so an escape in the log cannot be confused with the
    // same characters sent literally.
    EXPECT_EQ(server::EscapeForLog("quote\" back\\"), "quote\\x22 back\\x5C");
    EXPECT_EQ(server::EscapeForLog("ção ✓"), "ção ✓");
    // U+0085 and U+2028 are line breaks outside ASCII; they are escaped byte by byte, as is the
    // invalid FF, while the valid text above passes unchanged.
    EXPECT_EQ(server::EscapeForLog("\xC2\x85 \xE2\x80\xA8 \xFF"),
              "\\xC2\\x85 \\xE2\\x80\\xA8 \\xFF");
    // The limit applies to the text before the dots: 10 characters are kept and "..." is added, 13
    // in all.
    EXPECT_EQ(server::EscapeForLog(std::string(300, 'a'), 10), "aaaaaaaaaa...");
}

}  // namespace
}  // namespace servertest
