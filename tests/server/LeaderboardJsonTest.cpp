// Leaderboard bodies are written without a JSON value in between; they must be the very bytes
// the JSON library would write for the same entries.

#include <limits>
#include <string>
#include <vector>

#include <gtest/gtest.h>
#include <nlohmann/json.hpp>

#include "server/LeaderboardJson.h"

namespace servertest {
namespace {

using nlohmann::json;

// The reference for the comparison, built through JSON values from the same entries.
std::string AsTheLibraryWritesIt(const std::vector<server::LeaderboardEntry>& entries) {
    json list = json::array();
    for (const auto& e : entries) {
        json accounts = json::array();
        for (const auto& a : e.linkedAccounts) {
            json account = {{"platform", a.platform}};
            // An account without a name has no "userName" key at all, rather than a null.
            if (a.userName) account["userName"] = *a.userName;
            accounts.push_back(std::move(account));
        }
        // The library's default object sorts its keys, so they come out as linkedAccounts,
        // playerId, position, value, whatever the order here.
        list.push_back({{"position", e.position},
                        {"playerId", e.playerId},
                        {"value", e.value},
                        {"linkedAccounts", std::move(accounts)}});
    }
    // Compact output, non-ASCII text left as it is, and invalid UTF-8 replaced where the default
    // would throw.
    return json{{"entries", list}}.dump(-1, ' ', false, json::error_handler_t::replace);
}

TEST(LeaderboardJson, WritesTheSameBytesAsTheJsonLibrary) {
    const std::vector<std::string> names = {
        "Ana",
        "",
        "quote \" and backslash \\",
        "tab\tnew line\ncarriage\rbell\x07 del\x7f",
        "Zoë, 東京, 😺",
        std::string("bad UTF-8 \xff\xfe and cut \xe6\x9d"),
        "/slash <tag> & 'single'",
    };
    std::vector<server::LeaderboardEntry> entries;
    std::int64_t position = 0;
    for (const auto& name : names) {
        // position++ comes first in the braces, so the value uses the raised number: the first
        // entry has position 0 and value 1 * 37 - 100 = -63.
        entries.push_back({position++,
                           "id-" + name,
                           static_cast<std::int32_t>(position * 37 - 100),
                           {{"play", name}, {"custom", std::nullopt}}});
    }
    // Position 2147483652 does not fit in 32 bits, and the account list is empty.
    entries.push_back({std::numeric_limits<std::int32_t>::max() + std::int64_t{5},
                       "lowest",
                       std::numeric_limits<std::int32_t>::min(),
                       {}});
    entries.push_back({7, "highest", std::numeric_limits<std::int32_t>::max(), {{"play", "x"}}});

    // No entries, one without a separating comma, then all.
    for (std::size_t n : {std::size_t{0}, std::size_t{1}, entries.size()}) {
        SCOPED_TRACE(n);
        const std::vector<server::LeaderboardEntry> some(entries.begin(), entries.begin() + n);
        EXPECT_EQ(server::LeaderboardJson(some), AsTheLibraryWritesIt(some));
    }
}

}  // namespace
}  // namespace servertest
