/*
 * Answers one API request with a status and a JSON body. Api::Handle splits the target, builds a
 * short-lived Routes over what the Api holds, and Dispatch picks a handler by path, then by
 * method. Handlers check the request, pass the store a hashed ticket or a player id, and shape the
 * result; refusals travel as exceptions that Handle turns into error bodies. The login limiter and
 * the leaderboard cache outlive a request, and writes that may alter a board invalidate the cache.
 * A bad session has to be reported before faults in the request, so handlers authenticate first or
 * run their checks through CheckedForSession.
 */
#include "server/Api.h"

#include <algorithm>
#include <ctime>
#include <limits>

#include <spdlog/spdlog.h>
#include <nlohmann/json.hpp>

#include "server/ApiError.h"
#include "server/LeaderboardJson.h"
#include "server/LogText.h"
#include "server/Secrets.h"
#include "server/Validation.h"

namespace server {
namespace {

using nlohmann::json;

// Added to the login time to give a fixed expiry: a ticket issued at noon runs until noon the next
// day.
constexpr std::chrono::hours kSessionLifetime{24};
// Counts the bytes after "Bearer ", and so bounds what gets hashed before the store is asked.
constexpr std::size_t kMaxTicketBytes = 512;
constexpr std::size_t kMaxAuthCodeBytes = 4096;
// The refusal text in IdempotencyKeyOf spells this number out, so the two have to change together.
constexpr std::size_t kMaxIdempotencyKeyChars = 64;
// Callers lower this to the title's maxLeaderboardEntries when that is smaller, because IntParam
// does not check its fallback against the range.
constexpr int kDefaultLeaderboardEntries = 10;

/// A refusal that tells the client when to try again (429 with Retry-After).
class RetryLater : public ApiError {
public:
    RetryLater(int seconds, const std::string& message)
        : ApiError(429, "TooManyRequests", message), seconds_(seconds) {}
    int Seconds() const { return seconds_; }

private:
    int seconds_;
};

// The replace handler swaps invalid UTF-8 for U+FFFD; by default dump would throw on it and the
// request would end as a 500.
ApiResponse Ok(const json& body) {
    return {200, body.dump(-1, ' ', false, json::error_handler_t::replace), {}};
}

// Gives UTC in whole seconds, dropping the fraction: 1'500'000 becomes 1970-01-01T00:00:01Z.
// gmtime_r fills the local struct, so concurrent requests share no buffer.
std::string FormatTime(std::int64_t micros) {
    const std::time_t seconds = static_cast<std::time_t>(micros / 1'000'000);
    std::tm utc{};
    gmtime_r(&seconds, &utc);
    char text[32];
    std::strftime(text, sizeof text, "%Y-%m-%dT%H:%M:%SZ", &utc);
    return text;
}

bool EqualsIgnoringCase(std::string_view a, std::string_view b) {
    // The size test has to come first: this form of std::equal takes no end for b and would read
    // past a shorter one.
    return a.size() == b.size() && std::equal(a.begin(), a.end(), b.begin(), [](char x, char y) {
               // tolower is undefined for negative values other than EOF, which a plain char above
               // 0x7F can be, hence the casts.
               return std::tolower(static_cast<unsigned char>(x)) ==
                      std::tolower(static_cast<unsigned char>(y));
           });
}

/// The target split into decoded path segments and query parameters.
struct Target {
    std::string path;  ///< as sent, for the log
    std::vector<std::string> segments;
    std::vector<std::pair<std::string, std::string>> query;

    // The first match wins, so "max=5&max=9" gives 5. Null means the parameter is absent, while
    // "max=" gives a pointer to an empty string. The pointer is valid only as long as this Target.
    const std::string* Param(std::string_view name) const {
        for (const auto& [key, value] : query) {
            if (key == name) return &value;
        }
        return nullptr;
    }
};

// Splits before decoding, so an escaped slash stays inside its segment: "/a%2Fb/c" gives "a/b" and
// "c". A trailing slash adds an empty last segment, which is why "/health/" does not match the
// health route.
Target ParseTarget(const std::string& target) {
    if (target.empty() || target.front() != '/') {
        throw ApiError::InvalidRequest("the request target must be a path");
    }
    Target out;
    const auto question = target.find('?');
    // Without a '?' the position is npos, and substr then takes the whole target.
    out.path = target.substr(0, question);
    const std::string_view path = std::string_view(out.path).substr(1);
    for (std::size_t begin = 0;;) {
        const auto slash = path.find('/', begin);
        // For the last segment slash is npos; npos - begin is still larger than what is left, so
        // substr stops at the end of the path.
        auto segment = PercentDecode(path.substr(begin, slash - begin), false);
        if (!segment) throw ApiError::InvalidRequest("the path has a malformed %-escape");
        out.segments.push_back(std::move(*segment));
        if (slash == std::string_view::npos) break;
        begin = slash + 1;
    }
    if (question == std::string::npos) return out;
    const std::string_view query = std::string_view(target).substr(question + 1);
    // The <= lets begin equal the size, as with "?" alone or a trailing '&'; the piece is then
    // empty and skipped. Setting amp to the size pushes begin one past it, which ends the loop.
    for (std::size_t begin = 0; begin <= query.size();) {
        auto amp = query.find('&', begin);
        if (amp == std::string_view::npos) amp = query.size();
        const std::string_view piece = query.substr(begin, amp - begin);
        begin = amp + 1;
        if (piece.empty()) continue;
        // Only the first '=' separates: "a=b=c" gives "a" and "b=c". A piece without one is a key
        // with an empty value.
        const auto equals = piece.find('=');
        auto key = PercentDecode(piece.substr(0, equals), true);
        auto value = PercentDecode(
            equals == std::string_view::npos ? std::string_view() : piece.substr(equals + 1), true);
        if (!key || !value) throw ApiError::InvalidRequest("the query has a malformed %-escape");
        out.query.emplace_back(std::move(*key), std::move(*value));
    }
    return out;
}

// A JSON object body carrying no fields other than `allowed`.
json ParseObject(const ApiRequest& req, std::initializer_list<std::string_view> allowed) {
    // The false turns parse exceptions off; malformed text comes back as a discarded value, which
    // is answered with a 400.
    json body = json::parse(req.body, nullptr, false);
    if (body.is_discarded()) throw ApiError::InvalidRequest("the body is not valid JSON");
    if (!body.is_object()) throw ApiError::InvalidRequest("the body must be a JSON object");
    for (const auto& [key, _] : body.items()) {
        // One unknown field refuses the whole request, so a misspelt createAccount is reported
        // instead of being taken as absent.
        if (std::find(allowed.begin(), allowed.end(), key) == allowed.end()) {
            throw ApiError::InvalidRequest("unknown field \"" + key + "\"");
        }
    }
    return body;
}

// The result refers into `object`, so the caller has to keep the parsed body in a variable while
// using it. A field holding null counts as present and is left to the caller's type check.
const json& RequireField(const json& object, const char* field) {
    const auto it = object.find(field);
    if (it == object.end()) {
        throw ApiError::InvalidRequest(std::string("the field \"") + field + "\" is missing");
    }
    return *it;
}

bool OptionalBool(const json& object, const char* field, bool fallback) {
    const auto it = object.find(field);
    // Only a missing field takes the fallback; null, 1 and "true" are refused.
    if (it == object.end()) return fallback;
    if (!it->is_boolean()) {
        throw ApiError::InvalidRequest(std::string("\"") + field + "\" must be true or false");
    }
    return it->get<bool>();
}

// Accepts JSON integers only. A number written as 5.0 is a float to the parser, enters neither
// branch and is refused because inRange stays false.
std::int32_t RequireInt32(const json& value, const std::string& what) {
    constexpr auto kMin = std::numeric_limits<std::int32_t>::min();
    constexpr auto kMax = std::numeric_limits<std::int32_t>::max();
    bool inRange = false;
    std::int64_t v = 0;
    // This test has to precede is_number_integer, which is true for unsigned values too. The
    // comparison is made in 64 unsigned bits: 18446744073709551615 would turn into -1 if it were
    // cast first and would then pass.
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

// The key a write may carry: printable ASCII without spaces, as UUIDs and base64 are.
std::optional<IdempotencyKey> IdempotencyKeyOf(const ApiRequest& req) {
    const auto values = req.Header("Idempotency-Key");
    // No header is fine and means a write without replay protection; a header that is present but
    // malformed is refused below.
    if (values.empty()) return std::nullopt;
    const std::string_view key = values.front();
    const bool printable = std::all_of(key.begin(), key.end(), [](char c) {
        return static_cast<unsigned char>(c) > 0x20 && static_cast<unsigned char>(c) < 0x7F;
    });
    // all_of is true for an empty range, so the empty key needs its own test. Two headers are
    // refused even if their values agree.
    if (values.size() > 1 || key.empty() || key.size() > kMaxIdempotencyKeyChars || !printable) {
        throw ApiError::InvalidRequest(
            "Idempotency-Key must be one header of 1 to 64 printable ASCII characters");
    }
    // The 200 and "{}" equal what Answer sends for a first write, so a change to one needs the
    // same change in the other.
    return IdempotencyKey{std::string(key), 200, "{}"};
}

// Anything but Replayed is reported as success, so a caller whose write can end in OverQuota has
// to deal with that before coming here.
ApiResponse Answer(const WriteOutcome& outcome) {
    if (outcome.result == WriteResult::Replayed) {
        return {outcome.status, outcome.body, {{"Idempotent-Replayed", "true"}}};
    }
    return Ok(json::object());
}

}  // namespace

// The views point into `headers` and are valid only while the request lives unchanged. Repeated
// headers give one value each, in the order sent, which lets callers refuse duplicates.
std::vector<std::string_view> ApiRequest::Header(std::string_view name) const {
    std::vector<std::string_view> values;
    for (const auto& [key, value] : headers) {
        if (EqualsIgnoringCase(key, name)) values.emplace_back(value);
    }
    return values;
}

ApiResponse ErrorResponse(int status, const std::string& code, const std::string& message) {
    // Messages can quote text from the request. Handle calls this from its catch blocks, where an
    // exception from dump would escape, so invalid UTF-8 is replaced here as well.
    const json body = {{"error", {{"code", code}, {"message", message}, {"httpStatus", status}}}};
    return {status, body.dump(-1, ' ', false, json::error_handler_t::replace), {}};
}

/// The handlers, one per route, over what the Api holds.
class Routes {
public:
    // Keeps references and copies nothing, so each argument has to outlive this object; Handle
    // builds one per request from the Api's own members.
    Routes(Store& store, const GameConfig& game, const ApiSettings& settings,
           const PlatformAuth& platform, const Clock& clock,
           const std::optional<CustomIdHasher>& hasher, RateLimiter& logins,
           LeaderboardCache& boards)
        : store_(store),
          game_(game),
          settings_(settings),
          platform_(platform),
          clock_(clock),
          hasher_(hasher),
          logins_(logins),
          boards_(boards) {}

    // The path is matched before the method, so a known path with a wrong method gets a 405 with
    // Allow, and an unknown path a 404.
    ApiResponse Dispatch(const ApiRequest& req, const Target& target) const {
        const auto& s = target.segments;
        // HEAD takes the GET route, and the answer still has its body when it leaves here.
        const std::string method = req.method == "HEAD" ? "GET" : req.method;
        if (s.size() == 1 && s[0] == "health") return Only(method, "GET", [&] { return Health(); });
        // Four segments is the least a title route can have: "v1", "titles", the id and one more.
        // This also keeps s[2] and s.begin() + 3 in range.
        if (s.size() < 4 || s[0] != "v1" || s[1] != "titles") return NotFound();
        // Checked before the routes, so a wrong title gives TitleNotFound even when the rest of
        // the path is unknown too.
        CheckTitle(s[2]);
        const std::vector<std::string> rest(s.begin() + 3, s.end());
        using Path = std::vector<std::string>;
        if (rest == Path{"login", "custom"}) {
            return Only(method, "POST", [&] { return LoginCustom(req); });
        }
        if (rest == Path{"login", "platform"}) {
            return Only(method, "POST", [&] { return LoginPlatform(req); });
        }
        if (rest == Path{"players", "me", "statistics"}) {
            if (method == "GET") return GetStatistics(req, target);
            return Only(
                method, "POST", [&] { return PostStatistics(req); }, "GET, POST");
        }
        if (rest == Path{"players", "me", "data"}) {
            if (method == "GET") return GetData(req, target);
            return Only(
                method, "POST", [&] { return PostData(req); }, "GET, POST");
        }
        // rest[1] is still unchecked text from the caller; both leaderboard handlers put it
        // through Name and KnownStatistic.
        if (rest.size() == 2 && rest[0] == "leaderboards") {
            return Only(method, "GET", [&] { return Leaderboard(req, target, rest[1]); });
        }
        if (rest.size() == 3 && rest[0] == "leaderboards" && rest[2] == "around-me") {
            return Only(method, "GET", [&] { return LeaderboardAroundMe(req, target, rest[1]); });
        }
        return NotFound();
    }

private:
    // `allowed` is the method tested and `allow` the list reported. They differ where GET was
    // handled before the call: DELETE on the statistics path is compared with POST but told "GET,
    // POST".
    template <typename Handler>
    static ApiResponse Only(const std::string& method, const char* allowed, Handler handler,
                            const char* allow = nullptr) {
        if (method == allowed) return handler();
        ApiResponse refused =
            ErrorResponse(405, "MethodNotAllowed", "this path does not take " + method);
        refused.headers.emplace_back("Allow", allow ? allow : allowed);
        return refused;
    }

    static ApiResponse NotFound() {
        return ErrorResponse(404, "NotFound", "the request could not be served");
    }

    // Asks neither the store nor a session, so a good answer says nothing about whether the store
    // can be reached.
    ApiResponse Health() const {
        return Ok(
            {{"service", "brambury-backend"}, {"status", "ok"}, {"titleId", settings_.titleId}});
    }

    ApiResponse LoginCustom(const ApiRequest& req) const {
        // The limiter is asked before the body is parsed, so malformed attempts go through it as
        // well.
        LimitLogins(req);
        // The second test also protects the hasher_ dereference below: the setting can be on while
        // no hasher was given.
        if (!settings_.customLogin || !hasher_) {
            throw ApiError(403, "CustomLoginDisabled",
                           "this server does not accept custom-identifier logins");
        }
        const json body = ParseObject(req, {"customId", "createAccount"});
        const std::string customId = Name(RequireField(body, "customId"), "customId");
        const bool create = OptionalBool(body, "createAccount", false);
        // Only the hash of the identifier goes to the store. Without a user name, Login also
        // leaves the cached boards alone.
        return Login("custom", hasher_->Hash(customId), std::nullopt, create);
    }

    ApiResponse LoginPlatform(const ApiRequest& req) const {
        LimitLogins(req);
        if (!platform_.Configured()) {
            throw ApiError(503, "PlatformLoginNotConfigured",
                           "this server has no platform token endpoint configured");
        }
        const json body = ParseObject(req, {"serverAuthCode", "createAccount"});
        const json& code = RequireField(body, "serverAuthCode");
        // is_string has to come first: get<std::string> throws a JSON exception on other types,
        // which Handle would report as a 500.
        if (!code.is_string() || code.get<std::string>().empty() ||
            code.get<std::string>().size() > kMaxAuthCodeBytes) {
            throw ApiError::InvalidRequest("\"serverAuthCode\" must be a non-empty string");
        }
        // Read before the exchange, so a malformed createAccount is refused without calling the
        // platform.
        const bool create = OptionalBool(body, "createAccount", false);
        const PlatformAccount account = platform_.Exchange(code.get<std::string>(), clock_());
        return Login(platform_.Platform(), account.accountId, account.userName, create);
    }

    ApiResponse GetStatistics(const ApiRequest& req, const Target& target) const {
        const Session session = SessionOf(req);
        std::vector<std::string> names;
        CheckedForSession(session, [&] {
            names = ListParam(target, "names");
            for (const auto& name : names)
                KnownStatistic(name);
        });
        // The store looks the session up together with the read, so a good request makes no
        // FindSession call; an empty optional is answered as an invalid session.
        const auto values = store_.GetStatisticsOf(session, names);
        if (!values) throw InvalidSession();
        json list = json::array();
        for (const auto& s : *values) {
            list.push_back({{"name", s.name}, {"value", s.value}});
        }
        return Ok({{"statistics", list}});
    }

    ApiResponse PostStatistics(const ApiRequest& req) const {
        const Session session = SessionOf(req);
        std::optional<IdempotencyKey> key;
        std::vector<StatisticUpdate> updates;
        CheckedForSession(session, [&] {
            key = IdempotencyKeyOf(req);
            updates = StatisticUpdates(req);
        });
        const auto outcome = store_.UpdateStatisticsOf(session, updates, key);
        if (!outcome) throw InvalidSession();
        // A replay or an empty list leaves the cached pages as they are. Invalidating has to
        // follow the write: done earlier, a reader could fetch the old rows and keep them under
        // the new generation.
        if (outcome->result == WriteResult::Applied && !updates.empty()) boards_.Invalidate();
        return Answer(*outcome);
    }

    // Builds the complete list before anything is written, so one bad item refuses the whole
    // request. Items keep the order sent, and repeated names are not merged here.
    std::vector<StatisticUpdate> StatisticUpdates(const ApiRequest& req) const {
        const json body = ParseObject(req, {"statistics"});
        const json& list = RequireField(body, "statistics");
        if (!list.is_array()) throw ApiError::InvalidRequest("\"statistics\" must be an array");
        CheckCount(list.size(), "statistics");
        std::vector<StatisticUpdate> updates;
        for (const json& item : list) {
            // With a size of exactly two and both names present, there is no room for a third
            // field.
            if (!item.is_object() || item.size() != 2 || !item.contains("name") ||
                !item.contains("value")) {
                throw ApiError::InvalidRequest(
                    "each statistic must be an object with exactly \"name\" and \"value\"");
            }
            std::string name = Name(item["name"], "a statistic name");
            // Comes before the value checks, so an unknown name gets its own error code whatever
            // its value is.
            const Aggregation aggregation = KnownStatistic(name);
            const std::int32_t value = RequireInt32(item["value"], "\"" + name + "\"");
            const StatisticRange range = game_.RangeOf(name);
            if (value < range.min || value > range.max) {
                throw ApiError::InvalidRequest("\"" + name + "\" must be from " +
                                               std::to_string(range.min) + " to " +
                                               std::to_string(range.max));
            }
            // The name is moved only here because the messages above still quote it.
            updates.push_back({std::move(name), value, aggregation});
        }
        return updates;
    }

    ApiResponse GetData(const ApiRequest& req, const Target& target) const {
        const Session session = SessionOf(req);
        std::vector<std::string> keys;
        CheckedForSession(session, [&] { keys = ListParam(target, "keys"); });
        const auto values = store_.GetDataOf(session, keys);
        if (!values) throw InvalidSession();
        json data = json::object();
        for (const auto& [key, value] : *values) {
            data[key] = {{"value", value.value}, {"lastUpdated", FormatTime(value.updatedMicros)}};
        }
        return Ok({{"data", data}});
    }

    ApiResponse PostData(const ApiRequest& req) const {
        // The session is looked up at the start, since SetData takes a player id and not a
        // session. The checks below can therefore throw directly, without CheckedForSession.
        const std::string player = Authenticate(req);
        const auto key = IdempotencyKeyOf(req);
        const json body = ParseObject(req, {"data"});
        const json& data = RequireField(body, "data");
        if (!data.is_object()) throw ApiError::InvalidRequest("\"data\" must be an object");
        CheckCount(data.size(), "keys");
        std::map<std::string, std::string> values;
        for (const auto& [name, value] : data.items()) {
            // Wrapped in json only to reuse the check; the returned copy is dropped.
            Name(json(name), "a data key");
            if (!value.is_string()) {
                throw ApiError::InvalidRequest("the value of \"" + name + "\" must be a string");
            }
            const std::string& text = value.get_ref<const std::string&>();
            // Values are limited in bytes, names in characters: "é" counts as two here and as one
            // in Name.
            if (text.size() > game_.limits.maxValueBytes) {
                throw ApiError::InvalidRequest("the value of \"" + name + "\" is longer than " +
                                               std::to_string(game_.limits.maxValueBytes) +
                                               " bytes");
            }
            if (HasControlCharacter(text)) {
                throw ApiError::InvalidRequest("the value of \"" + name +
                                               "\" must not contain control characters");
            }
            values[name] = text;
        }
        // The store applies this quota, because it depends on what the player already has and not
        // just on the values sent.
        const DataQuota quota{game_.limits.maxKeysPerPlayer, game_.limits.maxDataBytesPerPlayer};
        const WriteOutcome outcome = store_.SetData(player, values, ToMicros(clock_()), quota, key);
        // Has to be tested before Answer, which would report the refused write as a success.
        if (outcome.result == WriteResult::OverQuota) {
            throw ApiError::InvalidRequest("the player's data would pass " +
                                           std::to_string(quota.maxKeys) + " keys or " +
                                           std::to_string(quota.maxBytes) + " bytes");
        }
        return Answer(outcome);
    }

    ApiResponse Leaderboard(const ApiRequest& req, const Target& target,
                            const std::string& statisticName) const {
        // The player id is not needed, as the page does not depend on it, but the check has to
        // stay ahead of the cache: a hit below returns without asking the store.
        Authenticate(req);
        // Name refuses control characters, so the '\n' between the parts of the cache key below
        // cannot occur in the statistic, and two different pages cannot share a key.
        const std::string statistic = Name(json(statisticName), "the statistic name");
        KnownStatistic(statistic);
        const auto start =
            IntParam(target, "start", 0, std::numeric_limits<std::int32_t>::max(), 0);
        const int max = static_cast<int>(
            IntParam(target, "max", 1, game_.limits.maxLeaderboardEntries,
                     std::min(kDefaultLeaderboardEntries, game_.limits.maxLeaderboardEntries)));
        // The same page for everyone, so it is kept a moment for the next readers.
        const std::string page =
            statistic + '\n' + std::to_string(start) + '\n' + std::to_string(max);
        const std::int64_t now = ToMicros(clock_());
        if (auto body = boards_.Find(page, now)) return {200, std::move(*body), {}};
        // Read before the query, so that an Invalidate during it leaves Keep with an outdated
        // number. Read afterwards, it would label old rows as current.
        const std::uint64_t generation = boards_.Generation();
        ApiResponse response = Entries(store_.Leaderboard(statistic, start, max));
        boards_.Keep(page, response.body, generation, now);
        return response;
    }

    ApiResponse LeaderboardAroundMe(const ApiRequest& req, const Target& target,
                                    const std::string& statisticName) const {
        // The result depends on the player, so it goes straight to the store and is never put in
        // the shared page cache.
        const Session session = SessionOf(req);
        std::string statistic;
        int max = 0;
        CheckedForSession(session, [&] {
            statistic = Name(json(statisticName), "the statistic name");
            KnownStatistic(statistic);
            max = static_cast<int>(
                IntParam(target, "max", 1, game_.limits.maxLeaderboardEntries,
                         std::min(kDefaultLeaderboardEntries, game_.limits.maxLeaderboardEntries)));
        });
        const auto entries = store_.LeaderboardAroundOf(session, statistic, max);
        if (!entries) throw InvalidSession();
        return Entries(*entries);
    }

    void CheckTitle(const std::string& title) const {
        if (title != settings_.titleId) {
            throw ApiError(404, "TitleNotFound", "this server does not serve that title");
        }
    }

    void LimitLogins(const ApiRequest& req) const {
        // A value is the number of seconds to wait and becomes the Retry-After header; an empty
        // result lets the login go on.
        if (const auto wait = logins_.Acquire(req.peer, clock_())) {
            throw RetryLater(*wait, "too many logins from this address; try again later");
        }
    }

    // One answer for a missing, malformed, unknown or expired ticket, so the caller cannot tell
    // which it was.
    static ApiError InvalidSession() {
        return ApiError(401, "InvalidSessionTicket",
                        "the session ticket is missing, expired or not valid");
    }

    // The session the request names, checked for its form only.
    Session SessionOf(const ApiRequest& req) const {
        const auto headers = req.Header("Authorization");
        if (headers.size() != 1) throw InvalidSession();
        const std::string_view header = headers.front();
        constexpr std::string_view kScheme = "bearer ";
        // Checked before substr and hashing. The scheme with its space is 7 bytes, so the header
        // must have 8 to 519, leaving at least one byte for the ticket.
        if (header.size() <= kScheme.size() || header.size() > kScheme.size() + kMaxTicketBytes) {
            throw InvalidSession();
        }
        if (!EqualsIgnoringCase(header.substr(0, kScheme.size()), kScheme)) {
            throw InvalidSession();
        }
        // The time is fixed along with the hash, so a lookup after failed checks and one made with
        // the work judge expiry at the same instant.
        return Session{HashTicket(std::string(header.substr(kScheme.size()))), ToMicros(clock_())};
    }

    // Costs a store lookup of its own; it serves the handlers whose later store call takes no
    // Session.
    std::string Authenticate(const ApiRequest& req) const {
        const Session session = SessionOf(req);
        auto player = store_.FindSession(session.ticketHash, session.nowMicros);
        if (!player) throw InvalidSession();
        return *player;
    }

    // The checks of a request whose session the store looks up with its work: one that fails
    // is answered as if the session had been looked up first, so a caller without a valid
    // session learns nothing about the request.
    template <typename Checks>
    void CheckedForSession(const Session& session, Checks checks) const {
        // Only a failed check costs an extra lookup here. When the checks pass, the caller still
        // has to treat an empty store result as an invalid session.
        try {
            checks();
        } catch (const ApiError&) {
            // If the session is good, the bare throw passes on the original exception with its
            // status and code.
            if (!store_.FindSession(session.ticketHash, session.nowMicros)) throw InvalidSession();
            throw;
        }
    }

    ApiResponse Login(const std::string& platform, const std::string& accountId,
                      const std::optional<std::string>& userName, bool create) const {
        const auto now = clock_();
        // The plain ticket goes only into the reply. The store gets its hash, made by the same
        // HashTicket that SessionOf applies to later requests.
        const std::string ticket = NewSessionTicket();
        LoginRequest request;
        request.platform = platform;
        request.accountId = accountId;
        request.userName = userName;
        request.createAccount = create;
        // Made for every login, because the store decides whether an account is created; the reply
        // uses the id the store returns, not this one.
        request.newPlayerId = NewPlayerId();
        request.ticketHash = HashTicket(ticket);
        request.nowMicros = ToMicros(now);
        request.expiresMicros = ToMicros(now + kSessionLifetime);
        request.maxSessions = settings_.maxSessionsPerPlayer;
        const auto result = store_.Login(request);
        // A platform login may rename the player on the boards.
        if (result && userName) boards_.Invalidate();
        if (!result) {
            throw ApiError(404, "AccountNotFound",
                           "no player has this account; log in with createAccount true");
        }
        return Ok({{"playerId", result->playerId},
                   {"sessionTicket", ticket},
                   {"newlyCreated", result->newlyCreated}});
    }

    // A statistic name, data key or custom id: a non-empty string of bounded length, without
    // control characters (PostgreSQL would cut it at U+0000).
    std::string Name(const json& value, const std::string& what) const {
        if (!value.is_string()) throw ApiError::InvalidRequest(what + " must be a string");
        const std::string text = value.get<std::string>();
        // Counts characters, not bytes, so ten two-byte letters have length 10. An empty optional
        // means invalid UTF-8, which is different from a length of zero.
        const auto chars = Utf8Length(text);
        if (!chars) throw ApiError::InvalidRequest(what + " is not valid UTF-8");
        if (*chars == 0 || *chars > game_.limits.maxNameChars) {
            throw ApiError::InvalidRequest(what + " must have 1 to " +
                                           std::to_string(game_.limits.maxNameChars) +
                                           " characters");
        }
        if (HasControlCharacter(text)) {
            throw ApiError::InvalidRequest(what + " must not contain control characters");
        }
        return text;
    }

    // Doubles as an existence test: several callers ignore the result and rely on the throw.
    Aggregation KnownStatistic(const std::string& name) const {
        const auto it = game_.statistics.find(name);
        if (it == game_.statistics.end()) {
            throw ApiError(400, "UnknownStatistic",
                           "this title keeps no statistic \"" + name + "\"");
        }
        return it->second;
    }

    void CheckCount(std::size_t count, const std::string& what) const {
        // A count equal to the limit passes.
        if (count > game_.limits.maxItemsPerRequest) {
            throw ApiError::InvalidRequest("at most " +
                                           std::to_string(game_.limits.maxItemsPerRequest) + " " +
                                           what + " per request");
        }
    }

    std::vector<std::string> ListParam(const Target& target, const char* param) const {
        const std::string* text = target.Param(param);
        // An absent parameter is treated like an empty one. Entries are checked for form only;
        // whether a statistic exists is left to the caller.
        const auto names = SplitList(text ? *text : std::string());
        CheckCount(names.size(), param);
        for (const auto& name : names)
            Name(json(name), std::string("an entry of ") + param);
        return names;
    }

    // Both bounds are inclusive. The fallback is returned unchecked, so callers have to pass one
    // that lies within them.
    static std::int64_t IntParam(const Target& target, const char* param, std::int64_t min,
                                 std::int64_t max, std::int64_t fallback) {
        const std::string* text = target.Param(param);
        if (!text) return fallback;
        const auto value = ParseBoundedInt(*text, min, max);
        if (!value) {
            throw ApiError::InvalidRequest(std::string("\"") + param +
                                           "\" must be an integer from " + std::to_string(min) +
                                           " to " + std::to_string(max));
        }
        return *value;
    }

    // LeaderboardJson returns finished text, so this bypasses Ok; the same string is what the page
    // cache keeps.
    static ApiResponse Entries(const std::vector<LeaderboardEntry>& entries) {
        return {200, LeaderboardJson(entries), {}};
    }

    // Constness does not reach through references, which is how the const handlers can still
    // change the store, the limiter and the cache.
    Store& store_;
    const GameConfig& game_;
    const ApiSettings& settings_;
    const PlatformAuth& platform_;
    const Clock& clock_;
    const std::optional<CustomIdHasher>& hasher_;
    RateLimiter& logins_;
    LeaderboardCache& boards_;
};

// The limiter reads settings_, not the moved-from parameter; this works because the class declares
// settings_ before logins_. The store, game and platform are kept by reference and have to outlive
// the Api.
Api::Api(Store& store, const GameConfig& game, ApiSettings settings, const PlatformAuth& platform,
         Clock clock, std::optional<CustomIdHasher> hasher)
    : store_(store),
      game_(game),
      settings_(std::move(settings)),
      platform_(platform),
      clock_(std::move(clock)),
      hasher_(std::move(hasher)),
      logins_(std::make_unique<RateLimiter>(settings_.loginsPerMinutePerAddress)),
      boards_(std::make_unique<LeaderboardCache>()) {}

ApiResponse Api::Handle(const ApiRequest& request) const {
    const Routes routes(store_, game_, settings_, platform_, clock_, hasher_, *logins_, *boards_);
    // RetryLater derives from ApiError, so its handler has to come first; in the other order the
    // Retry-After header would be lost.
    try {
        return routes.Dispatch(request, ParseTarget(request.target));
    } catch (const RetryLater& e) {
        ApiResponse response = ErrorResponse(e.HttpStatus(), e.Code(), e.what());
        response.headers.emplace_back("Retry-After", std::to_string(e.Seconds()));
        return response;
    } catch (const ApiError& e) {
        return ErrorResponse(e.HttpStatus(), e.Code(), e.what());
    } catch (const std::exception& e) {
        // The query is left out of the log. Without a '?' the whole target is kept, and the text
        // is escaped because it comes from the caller.
        const std::string path = request.target.substr(0, request.target.find('?'));
        spdlog::error("{} {} failed: {}", EscapeForLog(request.method), EscapeForLog(path),
                      EscapeForLog(e.what()));
        // The exception's text stays in the log; the caller gets a fixed message.
        return ErrorResponse(500, "Internal", "the server could not complete the request");
    }
}

}  // namespace server
