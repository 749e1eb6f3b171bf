#pragma once

#include <string>
#include <vector>

#include "server/Store.h"

namespace server {

/// The body of a leaderboard reply, `{"entries":[…]}`, written straight from the entries: the
/// same bytes as building it as a JSON value and dumping that (keys in order, UTF-8 kept, bad
/// UTF-8 replaced), without the copies.
std::string LeaderboardJson(const std::vector<LeaderboardEntry>& entries);

}  // namespace server
