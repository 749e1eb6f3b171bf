#pragma once
// Players with a best distance, written into a backend's store directly (the way many players
// would have reached it), around the desktop player's own place on the board.

#include <cstdint>
#include <optional>
#include <string>

#include "server/Store.h"

namespace testing_support {

/// The best distance of the player at 1-based `rank` of a seeded board.
inline int32_t SeededDistance(int rank) {
    return 5000 - 10 * rank;
}

/// Fills the store at `databaseUrl` with a board of `players` "Max Distance" records, ranked
/// by distance, each a platform account with a user name ("Player 7" at rank 7, a blank name
/// at every tenth). The player `playerId` (already signed in once) takes rank `playerRank`.
inline void SeedBoard(const std::string& databaseUrl, int players, const std::string& playerId,
                      int playerRank) {
    auto store = server::OpenStore(databaseUrl, 1);
    const int64_t now = 1'700'000'000'000'000;
    for (int rank = 1; rank <= players; ++rank) {
        std::string id = playerId;
        if (rank != playerRank) {
            server::LoginRequest login;
            login.platform = "play";
            login.accountId = "seeded-" + std::to_string(rank);
            login.userName = rank % 10 == 0 ? "  " : "Player " + std::to_string(rank);
            login.createAccount = true;
            login.newPlayerId = "SEEDED" + std::to_string(rank);
            login.ticketHash = "seeded-ticket-" + std::to_string(rank);
            login.nowMicros = now;
            login.expiresMicros = now + 1'000'000;
            id = store->Login(login).value().playerId;
        }
        store->UpdateStatistics(id,
                                {{"Max Distance", SeededDistance(rank), server::Aggregation::Max}},
                                now + rank, std::nullopt);
    }
}

}  // namespace testing_support
