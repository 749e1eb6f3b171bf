#include "server/LocalApi.h"

#include <stdexcept>

#include <nlohmann/json.hpp>

#include "server/TitleId.h"

namespace server {

LocalApi::LocalApi(GameConfig game) : game_(std::move(game)) {
    // One connection: each connection to ":memory:" would be a database of its own.
    store_ = OpenStore("sqlite::memory:", 1);
    store_->Migrate();
    PlatformAuthConfig platform;
    platform.tokenUrl = "https://127.0.0.1:1/token";
    platform.clientId = "local";
    platform.clientSecret = "local";
    platform.issuer = "local";
    platform_ = std::make_unique<PlatformAuth>(platform);
    ApiSettings settings;
    settings.titleId = kDefaultTitleId;
    auto hasher = PrepareCustomIdHashing(*store_, "sqlite::memory:", "", true);
    api_ = std::make_unique<Api>(*store_, game_, settings, *platform_, SystemClock(),
                                 std::move(hasher));
    const ApiResponse login = Call("POST", Title("/login/custom"), {},
                                   R"({"customId":"local-player","createAccount":true})");
    const auto body = nlohmann::json::parse(login.body, nullptr, false);
    // A reply that is not JSON parses to a discarded value, for which contains() is false, so it
    // ends here too instead of reaching the lookup below.
    if (login.status != 200 || !body.contains("sessionTicket")) {
        throw std::runtime_error("the local API could not sign its player in: " + login.body);
    }
    ticket_ = body["sessionTicket"].get<std::string>();
}

LocalApi::~LocalApi() = default;

ApiResponse LocalApi::Call(const std::string& method, const std::string& target,
                           const std::vector<std::pair<std::string, std::string>>& headers,
                           const std::string& body) const {
    ApiRequest request;
    request.method = method;
    request.target = target;
    request.headers = headers;
    request.body = body;
    request.peer = "127.0.0.1";
    return api_->Handle(request);
}

std::string LocalApi::Title(const std::string& rest) const {
    return std::string("/v1/titles/") + kDefaultTitleId + rest;
}

}  // namespace server
