#pragma once

#include <memory>
#include <string>
#include <utility>
#include <vector>

#include "server/Api.h"

namespace server {

/// The API over a SQLite store in memory, with no network: for fuzzing the request handling
/// and for tests that need no server. Platform logins go to an endpoint that refuses at once.
class LocalApi {
public:
    explicit LocalApi(GameConfig game = {});
    ~LocalApi();

    /// One request through the whole API, as the HTTP front would hand it over.
    ApiResponse Call(const std::string& method, const std::string& target,
                     const std::vector<std::pair<std::string, std::string>>& headers,
                     const std::string& body) const;

    /// A session of a player made at start, for the calls that need one.
    const std::string& Ticket() const { return ticket_; }

    /// `/v1/titles/{title}` + rest.
    std::string Title(const std::string& rest) const;

private:
    GameConfig game_;
    std::unique_ptr<Store> store_;
    std::unique_ptr<PlatformAuth> platform_;
    std::unique_ptr<Api> api_;
    std::string ticket_;
};

}  // namespace server
