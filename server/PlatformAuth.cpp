/*
 * Trades a platform auth code for an account. The constructor splits the token URL into origin and
 * path, Exchange posts the code as a form and reads a bounded reply, and ReadIdToken decodes the
 * ID token's payload and checks its claims. Failures leave as ApiError: 401 when the code or a
 * claim is refused, 502 when the endpoint fails or its answer makes no sense. Exchange does not
 * check the configuration itself, so Validate has to be called before it.
 */
#include "server/PlatformAuth.h"

#include <algorithm>
#include <vector>

#include <httplib.h>
#include <spdlog/spdlog.h>
#include <nlohmann/json.hpp>

#include "server/ApiError.h"
#include "server/Validation.h"

namespace server {
namespace {

using nlohmann::json;

// The reason continues the sentence, so it has to start with a verb, as in "cannot be reached".
ApiError Unavailable(const std::string& why) {
    return ApiError(502, "PlatformUnavailable", "the platform's token endpoint " + why);
}

// Each character adds six bits and a byte leaves once eight are there: "TWE" is 19, 22, 4, giving
// 77 after two characters and 97 after three, which is "Ma". Older bits shift out of the unsigned
// buffer or are masked off. Both base64 alphabets are taken, padding ends the text, and bits left
// over are dropped.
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

ApiError Refused(const std::string& why) {
    return ApiError(401, "InvalidAuthCode", why);
}

// A token may name one audience or a list; list elements that are not strings simply compare
// unequal.
bool Audience(const json& aud, const std::string& clientId) {
    return (aud.is_string() && aud.get<std::string>() == clientId) ||
           (aud.is_array() && std::find(aud.begin(), aud.end(), json(clientId)) != aud.end());
}

// The ID token came straight from the token endpoint over verified TLS, which OpenID Connect
// accepts in place of checking its signature; the claims must still be for us and current.
PlatformAccount ReadIdToken(const std::string& idToken, const PlatformAuthConfig& config,
                            std::chrono::system_clock::time_point now) {
    const auto first = idToken.find('.');
    // Without the test, npos + 1 would wrap to 0 and the search would start over from the
    // beginning.
    const auto second = idToken.find('.', first == std::string::npos ? first : first + 1);
    if (first == std::string::npos || second == std::string::npos) {
        throw Unavailable("returned an ID token that is not a JWT");
    }
    const auto payloadText = DecodeBase64Url(idToken.substr(first + 1, second - first - 1));
    // Text that cannot be decoded becomes the same discarded value as bad JSON, so the object test
    // below catches both.
    const json payload =
        payloadText ? json::parse(*payloadText, nullptr, false) : json(json::value_t::discarded);
    // The order matters: payload is const, and looking up a missing key in a const json is
    // undefined, so contains() has to come first.
    if (!payload.is_object() || !payload.contains("sub") || !payload["sub"].is_string() ||
        payload["sub"].get<std::string>().empty()) {
        throw Unavailable("returned an ID token without an account id");
    }
    if (!payload.contains("aud") || !Audience(payload["aud"], config.clientId)) {
        throw Refused("the code was not issued to this server");
    }
    if (!payload.contains("iss") || !payload["iss"].is_string() ||
        payload["iss"].get<std::string>() != config.issuer) {
        throw Refused("the ID token comes from another issuer");
    }
    // A missing claim becomes null and fails the number test, so a token without an expiry is
    // refused.
    const json& exp = payload.contains("exp") ? payload["exp"] : json();
    const auto nowSeconds =
        std::chrono::duration_cast<std::chrono::seconds>(now.time_since_epoch()).count();
    // There is no leeway: at second 1000 a token with exp 1000 has already expired. Reading a
    // double also admits fractional times.
    if (!exp.is_number() || exp.get<double>() <= static_cast<double>(nowSeconds)) {
        throw Refused("the ID token has expired");
    }
    const std::string sub = payload["sub"].get<std::string>();
    const auto subChars = Utf8Length(sub);
    // The id is refused, not cleaned like the name below, since cleaning could make two different
    // accounts look the same.
    if (!subChars || *subChars > kMaxAccountIdChars || HasControlCharacter(sub)) {
        throw Refused("the ID token's account id is not usable");
    }
    PlatformAccount account;
    account.accountId = sub;
    // The name is optional: if it is missing, not a string or empty after cleaning, userName stays
    // unset and the login goes on.
    if (payload.contains("name") && payload["name"].is_string()) {
        std::string name = CleanDisplayName(payload["name"].get<std::string>(), kMaxUserNameChars);
        if (!name.empty()) account.userName = std::move(name);
    }
    return account;
}

// application/x-www-form-urlencoded
std::string FormEncode(const std::vector<std::pair<std::string, std::string>>& fields) {
    static constexpr char kHex[] = "0123456789ABCDEF";
    std::string out;
    for (const auto& [name, value] : fields) {
        if (!out.empty()) out += '&';
        for (const std::string* part : {&name, &value}) {
            // The bytes must be unsigned: a negative char would be undefined for isalnum and would
            // index outside kHex.
            for (const unsigned char c : *part) {
                if (std::isalnum(c) || c == '-' || c == '_' || c == '.' || c == '~') {
                    out += static_cast<char>(c);
                } else {
                    out += '%';
                    out += kHex[c >> 4];
                    out += kHex[c & 0x0F];
                }
            }
            if (part == &name) out += '=';
        }
    }
    return out;
}

}  // namespace

PlatformAuth::PlatformAuth(PlatformAuthConfig config) : config_(std::move(config)) {
    constexpr std::string_view kScheme = "https://";
    if (config_.tokenUrl.starts_with(kScheme)) {
        // The search starts past the scheme, whose own slashes would otherwise match. Any other
        // scheme leaves origin_ empty, which Validate reports.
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
    if (config_.issuer.empty()) {
        error = "a platform token URL needs the issuer its ID tokens name (--platform-issuer)";
        return false;
    }
    return true;
}

PlatformAccount PlatformAuth::Exchange(const std::string& code,
                                       std::chrono::system_clock::time_point now) const {
    httplib::Client client(origin_);
    // This must stay on: ReadIdToken does not check the token's signature and relies on the
    // connection to prove where it came from.
    client.enable_server_certificate_verification(true);
    if (!config_.caFile.empty()) client.set_ca_cert_path(config_.caFile.c_str());
    client.set_tcp_nodelay(true);
    client.set_connection_timeout(5);
    client.set_read_timeout(10);
    client.set_write_timeout(10);

    httplib::Request request;
    request.method = "POST";
    request.path = path_;
    request.set_header("Content-Type", "application/x-www-form-urlencoded");
    request.set_header("Accept", "application/json");
    request.body = FormEncode({
        {"grant_type", "authorization_code"},
        {"code", code},
        {"client_id", config_.clientId},
        {"client_secret", config_.clientSecret},
    });
    // The reply is gathered here, so that its size is bounded while it is read.
    std::string body;
    bool tooLarge = false;
    request.content_receiver = [&](const char* data, std::size_t size, std::uint64_t,
                                   std::uint64_t) {
        // The size is tested before appending, so body never grows past the limit; returning false
        // makes the send fail.
        if (body.size() + size > kMaxTokenReplyBytes) {
            tooLarge = true;
            return false;
        }
        body.append(data, size);
        return true;
    };
    httplib::Response reply;
    httplib::Error failure = httplib::Error::Success;
    const bool answered = client.send(request, reply, failure);
    // This has to come before the test of answered, because a transfer stopped for its size also
    // counts as failed and would be reported as unreachable.
    if (tooLarge) {
        spdlog::warn("platform token endpoint sent a reply over {} bytes", kMaxTokenReplyBytes);
        throw Unavailable("answered at too great a length");
    }
    if (!answered) {
        spdlog::warn("platform token endpoint unreachable: {}", httplib::to_string(failure));
        throw Unavailable("cannot be reached");
    }
    if (reply.status == 400 || reply.status == 401 || reply.status == 403) {
        throw Refused("the platform refused the server auth code");
    }
    if (reply.status != 200) {
        spdlog::warn("platform token endpoint answered HTTP {}", reply.status);
        throw Unavailable("failed");
    }
    // Parsing without exceptions turns a malformed reply into the 502 below instead of a JSON
    // exception.
    const json parsed = json::parse(body, nullptr, false);
    if (!parsed.is_object() || !parsed.contains("id_token") || !parsed["id_token"].is_string()) {
        throw Unavailable("returned no ID token");
    }
    return ReadIdToken(parsed["id_token"].get<std::string>(), config_, now);
}

}  // namespace server
