#include "server/Api.h"

#include <ctime>
#include <limits>

#include <httplib.h>
#include <spdlog/spdlog.h>
#include <nlohmann/json.hpp>

#include "server/ApiError.h"
#include "server/Secrets.h"
#include "server/Validation.h"

namespace server {
namespace {

using httplib::Request;
using httplib::Response;
using nlohmann::json;

constexpr std::chrono::hours kSessionLifetime{24};
constexpr std::size_t kMaxTicketBytes = 512;
constexpr std::size_t kMaxAuthCodeBytes = 4096;
constexpr int kDefaultLeaderboardEntries = 10;

void WriteJson(Response& res, int status, const json& body) {
    res.status = status;
    res.set_content(body.dump(-1, ' ', false, json::error_handler_t::replace), "application/json");
}

void WriteError(Response& res, int status, const std::string& code, const std::string& message) {
    WriteJson(res, status,
              {{"error", {{"code", code}, {"message", message}, {"httpStatus", status}}}});
}

std::string FormatTime(std::int64_t micros) {
    const std::time_t seconds = static_cast<std::time_t>(micros / 1'000'000);
    std::tm utc{};
    gmtime_r(&seconds, &utc);
    char text[32];
    std::strftime(text, sizeof text, "%Y-%m-%dT%H:%M:%SZ", &utc);
    return text;
}

// A JSON object body carrying no fields other than `allowed`.
json ParseObject(const Request& req, std::initializer_list<std::string_view> allowed) {
    json body = json::parse(req.body, nullptr, false);
    if (body.is_discarded()) throw ApiError::InvalidRequest("the body is not valid JSON");
    if (!body.is_object()) throw ApiError::InvalidRequest("the body must be a JSON object");
    for (const auto& [key, _] : body.items()) {
        if (std::find(allowed.begin(), allowed.end(), key) == allowed.end()) {
            throw ApiError::InvalidRequest("unknown field \"" + key + "\"");
        }
    }
    return body;
}

const json& RequireField(const json& object, const char* field) {
    const auto it = object.find(field);
    if (it == object.end()) {
        throw ApiError::InvalidRequest(std::string("the field \"") + field + "\" is missing");
    }
    return *it;
}

bool OptionalBool(const json& object, const char* field, bool fallback) {
    const auto it = object.find(field);
    if (it == object.end()) return fallback;
    if (!it->is_boolean()) {
        throw ApiError::InvalidRequest(std::string("\"") + field + "\" must be true or false");
    }
    return it->get<bool>();
}

std::int32_t RequireInt32(const json& value, const std::string& what) {
    constexpr auto kMin = std::numeric_limits<std::int32_t>::min();
    constexpr auto kMax = std::numeric_limits<std::int32_t>::max();
    bool inRange = false;
    std::int64_t v = 0;
    if (value.is_number_unsigned()) {
        inRange = value.get<std::uint64_t>() <= static_cast<std::uint64_t>(kMax);
        if (inRange) v = static_cast<std::int64_t>(value.get<std::uint64_t>());
    } else if (value.is_number_integer()) {
        v = value.get<std::int64_t>();
        inRange = v >= kMin && v <= kMax;
    }
    if (!inRange) throw ApiError::InvalidRequest(what + " must be a 32-bit signed integer");
    return static_cast<std::int32_t>(v);
}

class Routes {
public:
    Routes(Store& store, const GameConfig& game, const std::string& titleId, bool customLogin,
           const PlatformAuth& platform, const Clock& clock)
        : store_(store),
          game_(game),
          titleId_(titleId),
          customLogin_(customLogin),
          platform_(platform),
          clock_(clock) {}

    json Health(const Request&) const {
        return {{"service", "brambury-backend"}, {"status", "ok"}, {"titleId", titleId_}};
    }

    json LoginCustom(const Request& req) const {
        CheckTitle(req);
        if (!customLogin_) {
            throw ApiError(403, "CustomLoginDisabled",
                           "this server does not accept custom-identifier logins");
        }
        const json body = ParseObject(req, {"customId", "createAccount"});
        const std::string customId = Name(RequireField(body, "customId"), "customId");
        const bool create = OptionalBool(body, "createAccount", false);
        return Login("custom", customId, std::nullopt, create);
    }

    json LoginPlatform(const Request& req) const {
        CheckTitle(req);
        if (!platform_.Configured()) {
            throw ApiError(503, "PlatformLoginNotConfigured",
                           "this server has no platform token endpoint configured");
        }
        const json body = ParseObject(req, {"serverAuthCode", "createAccount"});
        const json& code = RequireField(body, "serverAuthCode");
        if (!code.is_string() || code.get<std::string>().empty() ||
            code.get<std::string>().size() > kMaxAuthCodeBytes) {
            throw ApiError::InvalidRequest("\"serverAuthCode\" must be a non-empty string");
        }
        const bool create = OptionalBool(body, "createAccount", false);
        const PlatformAccount account = platform_.Exchange(code.get<std::string>());
        return Login(platform_.Platform(), account.accountId, account.userName, create);
    }

    json GetStatistics(const Request& req) const {
        CheckTitle(req);
        const std::string player = Authenticate(req);
        const auto names = ListParam(req, "names");
        for (const auto& name : names)
            KnownStatistic(name);
        json list = json::array();
        for (const auto& s : store_.GetStatistics(player, names)) {
            list.push_back({{"name", s.name}, {"value", s.value}});
        }
        return {{"statistics", list}};
    }

    json PostStatistics(const Request& req) const {
        CheckTitle(req);
        const std::string player = Authenticate(req);
        const json body = ParseObject(req, {"statistics"});
        const json& list = RequireField(body, "statistics");
        if (!list.is_array()) throw ApiError::InvalidRequest("\"statistics\" must be an array");
        CheckCount(list.size(), "statistics");
        std::vector<StatisticUpdate> updates;
        for (const json& item : list) {
            if (!item.is_object() || item.size() != 2 || !item.contains("name") ||
                !item.contains("value")) {
                throw ApiError::InvalidRequest(
                    "each statistic must be an object with exactly \"name\" and \"value\"");
            }
            const std::string name = Name(item["name"], "a statistic name");
            const Aggregation aggregation = KnownStatistic(name);
            updates.push_back({name, RequireInt32(item["value"], "\"" + name + "\""), aggregation});
        }
        store_.UpdateStatistics(player, updates, ToMicros(clock_()));
        return json::object();
    }

    json GetData(const Request& req) const {
        CheckTitle(req);
        const std::string player = Authenticate(req);
        const auto keys = ListParam(req, "keys");
        json data = json::object();
        for (const auto& [key, value] : store_.GetData(player, keys)) {
            data[key] = {{"value", value.value}, {"lastUpdated", FormatTime(value.updatedMicros)}};
        }
        return {{"data", data}};
    }

    json PostData(const Request& req) const {
        CheckTitle(req);
        const std::string player = Authenticate(req);
        const json body = ParseObject(req, {"data"});
        const json& data = RequireField(body, "data");
        if (!data.is_object()) throw ApiError::InvalidRequest("\"data\" must be an object");
        CheckCount(data.size(), "keys");
        std::map<std::string, std::string> values;
        for (const auto& [key, value] : data.items()) {
            Name(json(key), "a data key");
            if (!value.is_string()) {
                throw ApiError::InvalidRequest("the value of \"" + key + "\" must be a string");
            }
            if (value.get<std::string>().size() > game_.limits.maxValueBytes) {
                throw ApiError::InvalidRequest("the value of \"" + key + "\" is longer than " +
                                               std::to_string(game_.limits.maxValueBytes) +
                                               " bytes");
            }
            values[key] = value.get<std::string>();
        }
        store_.SetData(player, values, ToMicros(clock_()));
        return json::object();
    }

    json Leaderboard(const Request& req) const {
        CheckTitle(req);
        Authenticate(req);
        const std::string statistic = Name(json(req.matches[2].str()), "the statistic name");
        KnownStatistic(statistic);
        const auto start = IntParam(req, "start", 0, std::numeric_limits<std::int32_t>::max(), 0);
        const int max = static_cast<int>(
            IntParam(req, "max", 1, game_.limits.maxLeaderboardEntries,
                     std::min(kDefaultLeaderboardEntries, game_.limits.maxLeaderboardEntries)));
        return Entries(store_.Leaderboard(statistic, start, max));
    }

    json LeaderboardAroundMe(const Request& req) const {
        CheckTitle(req);
        const std::string player = Authenticate(req);
        const std::string statistic = Name(json(req.matches[2].str()), "the statistic name");
        KnownStatistic(statistic);
        const int max = static_cast<int>(
            IntParam(req, "max", 1, game_.limits.maxLeaderboardEntries,
                     std::min(kDefaultLeaderboardEntries, game_.limits.maxLeaderboardEntries)));
        return Entries(store_.LeaderboardAround(statistic, player, max));
    }

private:
    void CheckTitle(const Request& req) const {
        if (req.matches.size() < 2 || req.matches[1].str() != titleId_) {
            throw ApiError(404, "TitleNotFound", "this server does not serve that title");
        }
    }

    std::string Authenticate(const Request& req) const {
        const ApiError refused(401, "InvalidSessionTicket",
                               "the session ticket is missing, expired or not valid");
        const std::string header = req.get_header_value("Authorization");
        constexpr std::string_view kScheme = "bearer ";
        if (header.size() <= kScheme.size() || header.size() > kScheme.size() + kMaxTicketBytes) {
            throw refused;
        }
        for (std::size_t i = 0; i < kScheme.size(); ++i) {
            if (std::tolower(static_cast<unsigned char>(header[i])) != kScheme[i]) throw refused;
        }
        const std::string ticket = header.substr(kScheme.size());
        auto player = store_.FindSession(HashTicket(ticket), ToMicros(clock_()));
        if (!player) throw refused;
        return *player;
    }

    json Login(const std::string& platform, const std::string& accountId,
               const std::optional<std::string>& userName, bool create) const {
        const auto now = clock_();
        const std::string ticket = NewSessionTicket();
        LoginRequest request;
        request.platform = platform;
        request.accountId = accountId;
        request.userName = userName;
        request.createAccount = create;
        request.newPlayerId = NewPlayerId();
        request.ticketHash = HashTicket(ticket);
        request.nowMicros = ToMicros(now);
        request.expiresMicros = ToMicros(now + kSessionLifetime);
        const auto result = store_.Login(request);
        if (!result) {
            throw ApiError(404, "AccountNotFound",
                           "no player has this account; log in with createAccount true");
        }
        return {{"playerId", result->playerId},
                {"sessionTicket", ticket},
                {"newlyCreated", result->newlyCreated}};
    }

    // A statistic name, data key or custom id: a non-empty string of bounded length.
    std::string Name(const json& value, const std::string& what) const {
        if (!value.is_string()) throw ApiError::InvalidRequest(what + " must be a string");
        const std::string text = value.get<std::string>();
        const auto chars = Utf8Length(text);
        if (!chars) throw ApiError::InvalidRequest(what + " is not valid UTF-8");
        if (*chars == 0 || *chars > game_.limits.maxNameChars) {
            throw ApiError::InvalidRequest(what + " must have 1 to " +
                                           std::to_string(game_.limits.maxNameChars) +
                                           " characters");
        }
        return text;
    }

    Aggregation KnownStatistic(const std::string& name) const {
        const auto it = game_.statistics.find(name);
        if (it == game_.statistics.end()) {
            throw ApiError(400, "UnknownStatistic",
                           "this title keeps no statistic \"" + name + "\"");
        }
        return it->second;
    }

    void CheckCount(std::size_t count, const std::string& what) const {
        if (count > game_.limits.maxItemsPerRequest) {
            throw ApiError::InvalidRequest("at most " +
                                           std::to_string(game_.limits.maxItemsPerRequest) + " " +
                                           what + " per request");
        }
    }

    std::vector<std::string> ListParam(const Request& req, const char* param) const {
        const auto names = SplitList(req.get_param_value(param));
        CheckCount(names.size(), param);
        for (const auto& name : names)
            Name(json(name), std::string("an entry of ") + param);
        return names;
    }

    static std::int64_t IntParam(const Request& req, const char* param, std::int64_t min,
                                 std::int64_t max, std::int64_t fallback) {
        if (!req.has_param(param)) return fallback;
        const auto value = ParseBoundedInt(req.get_param_value(param), min, max);
        if (!value) {
            throw ApiError::InvalidRequest(std::string("\"") + param +
                                           "\" must be an integer from " + std::to_string(min) +
                                           " to " + std::to_string(max));
        }
        return *value;
    }

    static json Entries(const std::vector<LeaderboardEntry>& entries) {
        json list = json::array();
        for (const auto& e : entries) {
            json accounts = json::array();
            for (const auto& a : e.linkedAccounts) {
                json account = {{"platform", a.platform}};
                if (a.userName) account["userName"] = *a.userName;
                accounts.push_back(std::move(account));
            }
            list.push_back({{"position", e.position},
                            {"playerId", e.playerId},
                            {"value", e.value},
                            {"linkedAccounts", std::move(accounts)}});
        }
        return {{"entries", list}};
    }

    Store& store_;
    const GameConfig& game_;
    const std::string& titleId_;
    bool customLogin_;
    const PlatformAuth& platform_;
    const Clock& clock_;
};

using Action = json (Routes::*)(const Request&) const;

httplib::Server::Handler Handle(std::shared_ptr<const Routes> routes, Action action) {
    return [routes, action](const Request& req, Response& res) {
        try {
            WriteJson(res, 200, ((*routes).*action)(req));
        } catch (const ApiError& e) {
            WriteError(res, e.HttpStatus(), e.Code(), e.what());
        } catch (const std::exception& e) {
            spdlog::error("{} {} failed: {}", req.method, req.path, e.what());
            WriteError(res, 500, "Internal", "the server could not complete the request");
        }
    };
}

const char* CodeForStatus(int status) {
    switch (status) {
        case 400:
            return "InvalidRequest";
        case 404:
            return "NotFound";
        case 413:
            return "PayloadTooLarge";
        case 414:
            return "InvalidRequest";
        default:
            return status >= 500 ? "Internal" : "InvalidRequest";
    }
}

}  // namespace

Api::Api(Store& store, const GameConfig& game, std::string titleId, bool customLogin,
         const PlatformAuth& platform, Clock clock)
    : store_(store),
      game_(game),
      titleId_(std::move(titleId)),
      customLogin_(customLogin),
      platform_(platform),
      clock_(std::move(clock)) {}

void Api::Register(httplib::Server& http) {
    auto routes =
        std::make_shared<const Routes>(store_, game_, titleId_, customLogin_, platform_, clock_);
    const std::string title = "/v1/titles/([^/]+)";
    http.Get("/health", Handle(routes, &Routes::Health));
    http.Post(title + "/login/custom", Handle(routes, &Routes::LoginCustom));
    http.Post(title + "/login/platform", Handle(routes, &Routes::LoginPlatform));
    http.Get(title + "/players/me/statistics", Handle(routes, &Routes::GetStatistics));
    http.Post(title + "/players/me/statistics", Handle(routes, &Routes::PostStatistics));
    http.Get(title + "/players/me/data", Handle(routes, &Routes::GetData));
    http.Post(title + "/players/me/data", Handle(routes, &Routes::PostData));
    http.Get(title + "/leaderboards/([^/]+)", Handle(routes, &Routes::Leaderboard));
    http.Get(title + "/leaderboards/([^/]+)/around-me",
             Handle(routes, &Routes::LeaderboardAroundMe));

    // Refusals httplib makes itself (too large, no such route) get our error body too.
    http.set_error_handler(httplib::Server::HandlerWithResponse([](const Request&, Response& res) {
        if (!res.body.empty()) return httplib::Server::HandlerResponse::Unhandled;
        const std::string message =
            res.status == 413 ? "the request body is too large" : "the request could not be served";
        WriteError(res, res.status, CodeForStatus(res.status), message);
        return httplib::Server::HandlerResponse::Handled;
    }));
    http.set_exception_handler([](const Request& req, Response& res, std::exception_ptr) {
        spdlog::error("{} {} failed", req.method, req.path);
        WriteError(res, 500, "Internal", "the server could not complete the request");
    });
}

}  // namespace server
