#include "platform/backend/BackendClient.h"

#include <nlohmann/json.hpp>

#include "engine/core/Log.h"
#include "engine/scene/Component.h"
#include "engine/scene/Engine.h"
#include "platform/services/ServiceQueue.h"

namespace platform {

using Json = nlohmann::json;

namespace {

// Readable text from a body that may be anything (a proxy's page, nothing at all).
std::string Snippet(const std::string& body) {
    std::string out;
    for (char c : body.substr(0, 160))
        out += (c == '\n' || c == '\r' || c == '\t') ? ' ' : c;
    return out;
}

BackendError ErrorFrom(const HttpResponse& r) {
    BackendError e;
    e.httpStatus = r.status;
    if (r.status == 0) {
        e.code = "ConnectionFailed";
        e.message = "the backend could not be reached: " + r.transportError;
        return e;
    }
    try {
        const Json j = Json::parse(r.body);
        const Json& err = j.at("error");
        e.code = err.at("code").get<std::string>();
        e.message = err.value("message", "");
        return e;
    } catch (const std::exception&) {
        e.code = "HttpError";
        e.message = "HTTP " + std::to_string(r.status) +
                    (r.body.empty() ? std::string(" with an empty body") : ": " + Snippet(r.body));
        return e;
    }
}

std::string JoinEncoded(const std::vector<std::string>& items) {
    std::string out;
    for (size_t i = 0; i < items.size(); ++i)
        out += (i ? "," : "") + UrlEncode(items[i]);
    return out;
}

std::vector<LeaderboardEntry> ParseEntries(const Json& j) {
    std::vector<LeaderboardEntry> out;
    for (const Json& e : j.at("entries")) {
        LeaderboardEntry entry;
        entry.position = e.at("position").get<int>();
        entry.playerId = e.at("playerId").get<std::string>();
        entry.value = e.at("value").get<int32_t>();
        if (auto la = e.find("linkedAccounts"); la != e.end())
            for (const Json& a : *la) {
                LinkedAccount acc;
                acc.platform = a.value("platform", "");
                if (auto n = a.find("userName"); n != a.end() && n->is_string())
                    acc.userName = n->get<std::string>();
                entry.linkedAccounts.push_back(std::move(acc));
            }
        out.push_back(std::move(entry));
    }
    return out;
}

}  // namespace

std::string BackendError::GenerateErrorReport() const {
    return code + " (HTTP " + std::to_string(httpStatus) + "): " + message;
}

BackendClient& BackendClient::Instance() {
    static BackendClient client;
    return client;
}

BackendClient::BackendClient() : queue_(std::make_unique<ServiceQueue>("backend")) {
    ServiceReplies::Add(*queue_);
}

BackendClient::~BackendClient() {
    ServiceReplies::Remove(*queue_);
    queue_.reset();
}

bool BackendClient::Configure(const BackendSettings& settings, std::string* error) {
    if (!CheckBackendUrl(settings.url, settings.allowInsecureHttp, error)) return false;
    std::lock_guard lock(mutex_);
    settings_ = settings;
    while (!settings_.url.empty() && settings_.url.back() == '/')
        settings_.url.pop_back();
    transport_ =
        MakeHttpTransport(settings_.url, settings_.connectTimeout, settings_.requestTimeout);
    return true;
}

void BackendClient::SetTransport(std::unique_ptr<HttpTransport> transport) {
    std::lock_guard lock(mutex_);
    transport_ = std::move(transport);
}

std::string BackendClient::baseUrl() const {
    std::lock_guard lock(mutex_);
    return settings_.url;
}

std::string BackendClient::titleId() const {
    std::lock_guard lock(mutex_);
    return settings_.titleId;
}

void BackendClient::setTitleId(std::string id) {
    std::lock_guard lock(mutex_);
    settings_.titleId = std::move(id);
}

bool BackendClient::IsClientLoggedIn() const {
    std::lock_guard lock(mutex_);
    return !ticket_.empty();
}

std::string BackendClient::playerId() const {
    std::lock_guard lock(mutex_);
    return playerId_;
}

void BackendClient::ForgetLogin() {
    std::lock_guard lock(mutex_);
    ticket_.clear();
    playerId_.clear();
}

std::string BackendClient::Prefix() const {
    return "/v1/titles/" + UrlEncode(settings_.titleId);
}

void BackendClient::Send(HttpRequest request, const engine::Object& owner,
                         std::function<void(const std::string&)> onOk, ErrorCallback onError,
                         bool isLogin) {
    auto work = [this, request = std::move(request), onOk, onError,
                 isLogin]() mutable -> platform::Reply {
        std::shared_ptr<HttpTransport> transport;
        {
            std::lock_guard lock(mutex_);
            transport = transport_;
            if (!isLogin) request.bearer = ticket_;
        }
        HttpResponse response;
        if (!transport) {
            response.transportError = "no backend is configured";
        } else {
            response = transport->Send(request);
        }
        if (response.status == 200) {
            if (isLogin) {
                // Later queued requests need the ticket before this reply reaches the main thread.
                try {
                    const Json j = Json::parse(response.body);
                    std::lock_guard lock(mutex_);
                    ticket_ = j.at("sessionTicket").get<std::string>();
                    playerId_ = j.at("playerId").get<std::string>();
                } catch (const std::exception&) {
                }
            }
            return [onOk, onError, body = response.body] {
                try {
                    onOk(body);
                } catch (const nlohmann::json::exception& e) {
                    if (onError)
                        onError({200, "BadReply", std::string("unexpected reply: ") + e.what()});
                }
            };
        }
        BackendError error = ErrorFrom(response);
        if (error.code == "InvalidSessionTicket") {
            std::lock_guard lock(mutex_);
            ticket_.clear();
        }
        return [onError, error] {
            if (onError) onError(error);
        };
    };
    auto timeout = [onError]() -> platform::Reply {
        return [onError] {
            if (onError) onError({0, "Timeout", "the backend did not answer in time"});
        };
    };
    queue_->Submit(owner, std::move(work), std::move(timeout));
}

void BackendClient::Login(const std::string& route, const std::string& body,
                          const engine::Object& owner, Callback<LoginResult> onSuccess,
                          ErrorCallback onError) {
    Send(
        {"POST", Prefix() + route, body, {}}, owner,
        [onSuccess](const std::string& text) {
            const Json j = Json::parse(text);
            if (onSuccess)
                onSuccess({j.at("playerId").get<std::string>(), j.value("newlyCreated", false)});
        },
        std::move(onError), true);
}

void BackendClient::LoginWithCustomId(const std::string& customId, bool createAccount,
                                      const engine::Object& owner, Callback<LoginResult> onSuccess,
                                      ErrorCallback onError) {
    Login("/login/custom", Json{{"customId", customId}, {"createAccount", createAccount}}.dump(),
          owner, std::move(onSuccess), std::move(onError));
}

void BackendClient::LoginWithServerAuthCode(const std::string& serverAuthCode, bool createAccount,
                                            const engine::Object& owner,
                                            Callback<LoginResult> onSuccess,
                                            ErrorCallback onError) {
    Login("/login/platform",
          Json{{"serverAuthCode", serverAuthCode}, {"createAccount", createAccount}}.dump(), owner,
          std::move(onSuccess), std::move(onError));
}

void BackendClient::GetPlayerStatistics(const std::vector<std::string>& names,
                                        const engine::Object& owner,
                                        Callback<std::vector<StatisticValue>> onSuccess,
                                        ErrorCallback onError) {
    std::string path = Prefix() + "/players/me/statistics";
    if (!names.empty()) path += "?names=" + JoinEncoded(names);
    Send(
        {"GET", path, {}, {}}, owner,
        [onSuccess](const std::string& text) {
            const Json j = Json::parse(text);
            std::vector<StatisticValue> out;
            for (const Json& s : j.at("statistics"))
                out.push_back({s.at("name").get<std::string>(), s.at("value").get<int32_t>()});
            if (onSuccess) onSuccess(out);
        },
        std::move(onError), false);
}

void BackendClient::UpdatePlayerStatistics(const std::vector<StatisticValue>& statistics,
                                           const engine::Object& owner,
                                           std::function<void()> onSuccess, ErrorCallback onError) {
    Json list = Json::array();
    for (const auto& s : statistics)
        list.push_back({{"name", s.name}, {"value", s.value}});
    Send(
        {"POST", Prefix() + "/players/me/statistics", Json{{"statistics", list}}.dump(), {}}, owner,
        [onSuccess](const std::string&) {
            if (onSuccess) onSuccess();
        },
        std::move(onError), false);
}

void BackendClient::GetUserData(const std::vector<std::string>& keys, const engine::Object& owner,
                                Callback<std::map<std::string, UserDataRecord>> onSuccess,
                                ErrorCallback onError) {
    std::string path = Prefix() + "/players/me/data";
    if (!keys.empty()) path += "?keys=" + JoinEncoded(keys);
    Send(
        {"GET", path, {}, {}}, owner,
        [onSuccess](const std::string& text) {
            const Json j = Json::parse(text);
            std::map<std::string, UserDataRecord> out;
            for (auto it = j.at("data").begin(); it != j.at("data").end(); ++it)
                out[it.key()] = {it.value().at("value").get<std::string>(),
                                 it.value().value("lastUpdated", "")};
            if (onSuccess) onSuccess(out);
        },
        std::move(onError), false);
}

void BackendClient::UpdateUserData(const std::map<std::string, std::string>& data,
                                   const engine::Object& owner, std::function<void()> onSuccess,
                                   ErrorCallback onError) {
    Json map = Json::object();
    for (const auto& [k, v] : data)
        map[k] = v;
    Send(
        {"POST", Prefix() + "/players/me/data", Json{{"data", map}}.dump(), {}}, owner,
        [onSuccess](const std::string&) {
            if (onSuccess) onSuccess();
        },
        std::move(onError), false);
}

void BackendClient::GetLeaderboard(const std::string& statisticName, int start, int max,
                                   const engine::Object& owner,
                                   Callback<std::vector<LeaderboardEntry>> onSuccess,
                                   ErrorCallback onError) {
    Send(
        {"GET",
         Prefix() + "/leaderboards/" + UrlEncode(statisticName) +
             "?start=" + std::to_string(start) + "&max=" + std::to_string(max),
         {},
         {}},
        owner,
        [onSuccess](const std::string& text) {
            auto entries = ParseEntries(Json::parse(text));
            if (onSuccess) onSuccess(entries);
        },
        std::move(onError), false);
}

void BackendClient::GetLeaderboardAroundPlayer(const std::string& statisticName, int max,
                                               const engine::Object& owner,
                                               Callback<std::vector<LeaderboardEntry>> onSuccess,
                                               ErrorCallback onError) {
    Send(
        {"GET",
         Prefix() + "/leaderboards/" + UrlEncode(statisticName) +
             "/around-me?max=" + std::to_string(max),
         {},
         {}},
        owner,
        [onSuccess](const std::string& text) {
            auto entries = ParseEntries(Json::parse(text));
            if (onSuccess) onSuccess(entries);
        },
        std::move(onError), false);
}

void BackendClient::Disconnect() {
    std::lock_guard lock(mutex_);
    transport_.reset();
}

bool BackendClient::Flush(std::chrono::milliseconds budget) {
    return queue_->Drain(budget);
}

size_t BackendClient::Pending() const {
    return queue_->Pending();
}

}  // namespace platform
