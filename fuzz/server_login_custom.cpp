// libFuzzer target: the body of POST …/login/custom, through the whole API over a database in
// memory. Any body is answered or refused; a 500 (an escaped fault) stops the run.

#include <cstddef>
#include <cstdint>
#include <memory>
#include <string>

#include "server/LocalApi.h"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    // Logins that create accounts grow the database: start afresh now and then.
    static std::unique_ptr<server::LocalApi> api;
    static unsigned runs = 0;
    if (!api || ++runs % 4096 == 0) api = std::make_unique<server::LocalApi>();
    const std::string body(reinterpret_cast<const char*>(data), size);
    const auto response = api->Call("POST", api->Title("/login/custom"), {}, body);
    if (response.status >= 500) __builtin_trap();
    return 0;
}
