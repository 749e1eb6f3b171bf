// libFuzzer target: the request targets of the reads (statistics, data, leaderboards), as a
// signed-in player. The first byte chooses the read; the rest follows its path as sent, so
// %-escapes, queries and odd paths all reach the API's own parsing.

#include <cstddef>
#include <cstdint>
#include <string>

#include "server/LocalApi.h"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    static const server::LocalApi api;
    if (size == 0) return 0;
    static const char* const kReads[] = {"/players/me/statistics", "/players/me/data",
                                         "/leaderboards/", "/leaderboards/Max%20Distance/"};
    const std::string rest(reinterpret_cast<const char*>(data) + 1, size - 1);
    const std::string target = api.Title(kReads[data[0] % 4]) + rest;
    const auto response =
        api.Call("GET", target, {{"Authorization", "Bearer " + api.Ticket()}}, "");
    if (response.status >= 500) __builtin_trap();
    return 0;
}
