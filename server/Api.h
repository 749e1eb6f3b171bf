#pragma once

#include <string>

#include "server/Clock.h"
#include "server/GameConfig.h"
#include "server/PlatformAuth.h"
#include "server/Store.h"

namespace httplib {
class Server;
}

namespace server {

/// The HTTP API: routes, validation of every request, and the replies. It keeps nothing about
/// players between requests; all of that is in the store.
class Api {
public:
    Api(Store& store, const GameConfig& game, std::string titleId, bool customLogin,
        const PlatformAuth& platform, Clock clock);

    void Register(httplib::Server& http);

private:
    Store& store_;
    const GameConfig& game_;
    std::string titleId_;
    bool customLogin_;
    const PlatformAuth& platform_;
    Clock clock_;
};

}  // namespace server
