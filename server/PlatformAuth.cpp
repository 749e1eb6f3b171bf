#include "server/PlatformAuth.h"

#include <httplib.h>
#include <spdlog/spdlog.h>
#include <nlohmann/json.hpp>

#include "server/ApiError.h"

namespace server {
namespace {

using nlohmann::json;

ApiError Unavailable(const std::string& why) {
    return ApiError(502, "PlatformUnavailable", "the platform's token endpoint " + why);
}

std::optional<std::string> DecodeBase64Url(std::string_view text) {
    std::string out;
    std::uint32_t buffer = 0;
    int bits = 0;
    for (const char c : text) {
        int v;
        if (c >= 'A' && c <= 'Z')
            v = c - 'A';
        else if (c >= 'a' && c <= 'z')
            v = c - 'a' + 26;
        else if (c >= '0' && c <= '9')
            v = c - '0' + 52;
        else if (c == '-' || c == '+')
            v = 62;
        else if (c == '_' || c == '/')
            v = 63;
        else if (c == '=')
            break;
        else
            return std::nullopt;
        buffer = (buffer << 6) | static_cast<std::uint32_t>(v);
        bits += 6;
        if (bits >= 8) {
            bits -= 8;
            out += static_cast<char>((buffer >> bits) & 0xFF);
        }
    }
    return out;
}

// The ID token came straight from the token endpoint over verified TLS, which OpenID Connect
// accepts in place of checking its signature; its audience must still be us.
PlatformAccount ReadIdToken(const std::string& idToken, const std::string& clientId) {
    const auto first = idToken.find('.');
    const auto second = idToken.find('.', first == std::string::npos ? first : first + 1);
    if (first == std::string::npos || second == std::string::npos) {
        throw Unavailable("returned an ID token that is not a JWT");
    }
    const auto payloadText = DecodeBase64Url(idToken.substr(first + 1, second - first - 1));
    const json payload =
        payloadText ? json::parse(*payloadText, nullptr, false) : json(json::value_t::discarded);
    if (!payload.is_object() || !payload.contains("sub") || !payload["sub"].is_string() ||
        payload["sub"].get<std::string>().empty()) {
        throw Unavailable("returned an ID token without an account id");
    }
    if (payload.contains("aud")) {
        const json& aud = payload["aud"];
        const bool ours =
            (aud.is_string() && aud.get<std::string>() == clientId) ||
            (aud.is_array() && std::find(aud.begin(), aud.end(), json(clientId)) != aud.end());
        if (!ours) throw ApiError(401, "InvalidAuthCode", "the code was issued to another client");
    }
    PlatformAccount account;
    account.accountId = payload["sub"].get<std::string>();
    if (payload.contains("name") && payload["name"].is_string()) {
        account.userName = payload["name"].get<std::string>();
    }
    return account;
}

}  // namespace

PlatformAuth::PlatformAuth(PlatformAuthConfig config) : config_(std::move(config)) {
    constexpr std::string_view kScheme = "https://";
    if (config_.tokenUrl.starts_with(kScheme)) {
        const auto slash = config_.tokenUrl.find('/', kScheme.size());
        origin_ = config_.tokenUrl.substr(0, slash);
        path_ = slash == std::string::npos ? "/" : config_.tokenUrl.substr(slash);
    }
}

bool PlatformAuth::Validate(std::string& error) const {
    if (!Configured()) return true;
    if (origin_.empty() || origin_.size() <= std::string_view("https://").size()) {
        error = "the platform token URL must be https://host[:port]/path";
        return false;
    }
    if (config_.clientId.empty()) {
        error = "a platform token URL needs a platform client id";
        return false;
    }
    if (config_.clientSecret.empty()) {
        error = "a platform token URL needs the client secret in BRAMBURY_PLATFORM_CLIENT_SECRET";
        return false;
    }
    return true;
}

PlatformAccount PlatformAuth::Exchange(const std::string& code) const {
    httplib::Client client(origin_);
    client.enable_server_certificate_verification(true);
    if (!config_.caFile.empty()) client.set_ca_cert_path(config_.caFile.c_str());
    client.set_tcp_nodelay(true);
    client.set_connection_timeout(5);
    client.set_read_timeout(10);
    client.set_write_timeout(10);

    const httplib::Params form = {
        {"grant_type", "authorization_code"},
        {"code", code},
        {"client_id", config_.clientId},
        {"client_secret", config_.clientSecret},
    };
    const auto reply = client.Post(path_, form);
    if (!reply) {
        spdlog::warn("platform token endpoint unreachable: {}", httplib::to_string(reply.error()));
        throw Unavailable("cannot be reached");
    }
    if (reply->status == 400 || reply->status == 401 || reply->status == 403) {
        throw ApiError(401, "InvalidAuthCode", "the platform refused the server auth code");
    }
    if (reply->status != 200) {
        spdlog::warn("platform token endpoint answered HTTP {}", reply->status);
        throw Unavailable("failed");
    }
    const json body = json::parse(reply->body, nullptr, false);
    if (!body.is_object() || !body.contains("id_token") || !body["id_token"].is_string()) {
        throw Unavailable("returned no ID token");
    }
    return ReadIdToken(body["id_token"].get<std::string>(), config_.clientId);
}

}  // namespace server
