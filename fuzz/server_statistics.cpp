// libFuzzer target: the body of POST …/players/me/statistics, as a signed-in player, with and
// without an Idempotency-Key (the first byte chooses).

#include <cstddef>
#include <cstdint>
#include <string>
#include <utility>
#include <vector>

#include "server/LocalApi.h"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    static const server::LocalApi api;
    static unsigned runs = 0;
    std::vector<std::pair<std::string, std::string>> headers = {
        {"Authorization", "Bearer " + api.Ticket()}};
    // Keys repeat now and then, so that replays are fuzzed too.
    if (size > 0 && (data[0] & 1))
        headers.emplace_back("Idempotency-Key", std::to_string(++runs % 64));
    const std::string body(reinterpret_cast<const char*>(data), size);
    const auto response = api.Call("POST", api.Title("/players/me/statistics"), headers, body);
    if (response.status >= 500) __builtin_trap();
    return 0;
}
