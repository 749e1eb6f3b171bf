// libFuzzer target: the body of POST …/login/platform. The local API's token endpoint refuses
// every connection at once, so a well-formed body ends in 502 PlatformUnavailable; anything
// else must be refused with 400.

#include <cstddef>
#include <cstdint>
#include <string>

#include "server/LocalApi.h"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    static const server::LocalApi api;
    const std::string body(reinterpret_cast<const char*>(data), size);
    const auto response = api.Call("POST", api.Title("/login/platform"), {}, body);
    if (response.status >= 500 && response.status != 502) __builtin_trap();
    return 0;
}
