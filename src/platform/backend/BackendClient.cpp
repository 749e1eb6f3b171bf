/*
 * Turns logins, reads and writes into jobs on a ServiceQueue whose replies call the caller back. A
 * signed-in player's write goes into the Outbox first and is removed only when delivered or
 * refused for good, so a dead link delays it instead of losing it. Reads push waiting writes ahead
 * of themselves, and statistics and data reads lay what still waits over the reply. OnFrame
 * retries the rest with growing waits. mutex_ guards the session, settings, transport and counters
 * shared with the jobs, and is not held during a request.
 */
#include "platform/backend/BackendClient.h"

#include <algorithm>
#include <cmath>
#include <ctime>
#include <nlohmann/json.hpp>
#include <utility>

#include "engine/core/Log.h"
#include "engine/core/Time.h"
#include "engine/scene/Component.h"
#include "engine/scene/Engine.h"
#include "platform/services/ServiceQueue.h"

namespace platform {

using Json = nlohmann::json;

namespace {

// Readable text from a body that may be anything (a proxy's page, nothing at all).
std::string Snippet(const std::string& body) {
    // At most 160 bytes on one line, so a whole HTML page cannot flood the log.
    std::string out;
    for (char c : body.substr(0, 160))
        out += (c == '\n' || c == '\r' || c == '\t') ? ' ' : c;
    return out;
}

// Sorts a failed reply into three kinds: status 0 is a backend that was not reached, a JSON body
// with error.code keeps the backend's own code, and anything else becomes HttpError with a snippet
// of the body. The message may be missing. SendAuthorized compares the code, so it must come
// through unchanged.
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

// Each item is encoded by itself and the commas are added afterwards, so the separators stay
// plain.
std::string JoinEncoded(const std::vector<std::string>& items) {
    std::string out;
    for (size_t i = 0; i < items.size(); ++i)
        out += (i ? "," : "") + UrlEncode(items[i]);
    return out;
}

constexpr const char* kStatisticsRoute = "/players/me/statistics";
constexpr const char* kDataRoute = "/players/me/data";

// Retries of waiting writes: 1 s after the first failure, doubling, at most 30 s (engine clock).
constexpr double kFirstRetryWait = 1;
constexpr double kLongestRetryWait = 30;
// One send of waiting writes stays well inside a headless frame's wait for its services.
constexpr int kWritesPerSend = 50;
constexpr std::chrono::seconds kSendBudget{2};
// A limit that no sequence number exceeds, for sending whatever is waiting.
constexpr uint64_t kAll = UINT64_MAX;

// Failures 1 to 6 in a row give 1, 2, 4, 8, 16 and 30 s; the sixth would be 32 and is capped. The
// clamp keeps the exponent small through a long outage and treats a count of 0 like 1.
double RetryWait(int failuresInARow) {
    const int doublings = std::clamp(failuresInARow - 1, 0, 16);
    return std::min(kLongestRetryWait, kFirstRetryWait * std::ldexp(1.0, doublings));
}

Json StatisticsBody(const std::vector<StatisticValue>& statistics) {
    // Starts as an array, so an empty list is sent as [] and not as null.
    Json list = Json::array();
    for (const auto& s : statistics)
        list.push_back({{"name", s.name}, {"value", s.value}});
    return Json{{"statistics", list}};
}

// "statistics Total Runs=1", "data lives=8": what a refused write was, for the log.
std::string Describe(const OutboxWrite& w) {
    std::string out = w.kind == OutboxWrite::Kind::Statistics ? "statistics" : "data";
    if (w.kind == OutboxWrite::Kind::Statistics) {
        for (const auto& s : w.statistics)
            out += " " + s.name + "=" + std::to_string(s.value);
    } else {
        for (const auto& [k, v] : w.data)
            out += " " + k + "=" + v;
    }
    return Snippet(out);
}

// UTC with the milliseconds cut off: 1500 gives 1970-01-01T00:00:01Z.
std::string IsoTime(int64_t unixMillis) {
    const std::time_t seconds = static_cast<std::time_t>(unixMillis / 1000);
    std::tm utc{};
    gmtime_r(&seconds, &utc);
    char text[32];
    std::strftime(text, sizeof text, "%Y-%m-%dT%H:%M:%SZ", &utc);
    return text;
}

// An empty list means everything was asked for, matching the GET routes, which then carry no
// filter.
bool Asked(const std::vector<std::string>& asked, const std::string& name) {
    return asked.empty() || std::find(asked.begin(), asked.end(), name) != asked.end();
}

// The statistics as the backend will hold them once the waiting writes reach it.
void OverlayStatistics(Json& reply, const std::vector<std::string>& asked, const Outbox& outbox,
                       const std::vector<OutboxWrite>& waiting) {
    // A reply without the list throws here, and Send then passes the body on as it came.
    Json& list = reply.at("statistics");
    for (const OutboxWrite& w : waiting) {
        if (w.kind != OutboxWrite::Kind::Statistics) continue;
        for (const StatisticValue& s : w.statistics) {
            const auto aggregation = outbox.AggregationOf(s.name);
            // Without knowing whether values add up, compete or replace each other, the later
            // result cannot be foretold, so the reply's value stands.
            if (!aggregation || !Asked(asked, s.name)) continue;
            auto it = std::find_if(list.begin(), list.end(),
                                   [&](const Json& e) { return e.at("name") == s.name; });
            // The first value for a name stands as it is, and a later waiting write combines with
            // it: for a Sum, waiting 2 and 3 show as 2 and then 5.
            if (it == list.end()) {
                list.push_back({{"name", s.name}, {"value", s.value}});
                continue;
            }
            const int32_t stored = it->at("value").get<int32_t>();
            // With 5 stored and 3 waiting, Sum shows 8, Max shows 5 and Last shows 3.
            switch (*aggregation) {
                case StatisticAggregation::Sum:
                    (*it)["value"] = SaturatingAdd(stored, s.value);
                    break;
                case StatisticAggregation::Max:
                    (*it)["value"] = std::max(stored, s.value);
                    break;
                case StatisticAggregation::Last:
                    (*it)["value"] = s.value;
                    break;
            }
        }
    }
}

// The data records as the backend will hold them once the waiting writes reach it.
void OverlayData(Json& reply, const std::vector<std::string>& asked,
                 const std::vector<OutboxWrite>& waiting) {
    Json& data = reply.at("data");
    for (const OutboxWrite& w : waiting) {
        if (w.kind != OutboxWrite::Kind::Data) continue;
        // A later waiting write replaces an earlier one for the same key, and the record carries
        // the write's own time.
        for (const auto& [key, value] : w.data)
            if (Asked(asked, key))
                data[key] = {{"value", value}, {"lastUpdated", IsoTime(w.unixMillis)}};
    }
}

// position, playerId and value are required, and a missing one throws, which Send reports as
// BadReply. Linked accounts are optional, and a userName that is missing or null is left unset.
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

BackendClient::BackendClient()
    : outbox_(std::make_shared<Outbox>()), queue_(std::make_unique<ServiceQueue>("backend")) {
    // The queue's frame hook drives OnFrame, so retries need no component in a scene.
    queue_->SetFrameHook([this] { OnFrame(); });
    ServiceReplies::Add(*queue_);
}

// The queue leaves the reply list before it is destroyed, so the list is not left with a dead
// entry. It is reset by hand while the mutex, outbox and transport still exist, because its jobs
// use them through this.
BackendClient::~BackendClient() {
    ServiceReplies::Remove(*queue_);
    queue_.reset();
}

bool BackendClient::Configure(const BackendSettings& settings, std::string* error) {
    // Checked before anything changes, so a refused url leaves the previous settings and transport
    // in place.
    if (!CheckBackendUrl(settings.url, settings.allowInsecureHttp, error)) return false;
    std::lock_guard lock(mutex_);
    settings_ = settings;
    // Request paths begin with a slash, so trailing ones are taken off the base.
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

void BackendClient::UseOutbox(Outbox::Options options) {
    // Built before the lock is taken, so its construction does not hold up jobs that need the
    // mutex.
    auto outbox = std::make_shared<Outbox>(std::move(options));
    std::lock_guard lock(mutex_);
    outbox_ = std::move(outbox);
    failuresInARow_ = 0;
    // Marked as seen instead of setting failures_ to zero: jobs already queued compare failures_
    // with its value at their ask, so it must only grow. Those jobs also keep the outbox they
    // captured.
    failuresSeen_ = failures_;
    retryAt_ = 0;
    deliveredLate_ = 0;
    refusals_.clear();
}

size_t BackendClient::QueuedWrites() const {
    std::lock_guard lock(mutex_);
    return outbox_->size();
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

// Holding a ticket is what counts. SendAuthorized clears a ticket that stays refused, so this can
// turn false without ForgetLogin.
bool BackendClient::IsClientLoggedIn() const {
    std::lock_guard lock(mutex_);
    return !ticket_.empty();
}

std::string BackendClient::playerId() const {
    std::lock_guard lock(mutex_);
    return playerId_;
}

// Leaves the outbox alone: without a ticket its writes are not sent, and they wait until their
// player signs in again.
void BackendClient::ForgetLogin() {
    std::lock_guard lock(mutex_);
    ticket_.clear();
    playerId_.clear();
    signInAgain_.reset();
}

// Takes no lock itself, because SignInAgain calls it with mutex_ already held.
std::string BackendClient::Prefix() const {
    return "/v1/titles/" + UrlEncode(settings_.titleId);
}

// Hands out shared ownership, so a request under way keeps its transport alive when Configure,
// SetTransport or Disconnect takes it from the member.
std::shared_ptr<HttpTransport> BackendClient::Transport() const {
    std::lock_guard lock(mutex_);
    return transport_;
}

// Ticket, player and title are copied under one lock, so a login on another thread cannot leave
// the caller with a mix of two sessions.
BackendClient::Session BackendClient::CurrentSession() const {
    std::lock_guard lock(mutex_);
    return {ticket_, playerId_, settings_.titleId};
}

// Repeats the stored login to replace a refused ticket. The result is true only when the reply
// names the player asked for; the caller resends nothing otherwise.
bool BackendClient::SignInAgain(const std::string& playerId) {
    std::optional<SignInAgainWith> with;
    std::string prefix;
    {
        // Copied out and released before the request, which would otherwise block each getter on
        // the main thread until the backend answers.
        std::lock_guard lock(mutex_);
        with = signInAgain_;
        prefix = Prefix();
    }
    const std::shared_ptr<HttpTransport> transport = Transport();
    // No login is stored after ForgetLogin or after a login by server auth code, so such a ticket
    // cannot be renewed.
    if (!with || !transport) return false;
    const HttpResponse response =
        transport->Send({"POST", prefix + with->route, with->body, {}, {}});
    if (response.status != 200) return false;
    try {
        const Json j = Json::parse(response.body);
        std::lock_guard lock(mutex_);
        ticket_ = j.at("sessionTicket").get<std::string>();
        playerId_ = j.at("playerId").get<std::string>();
        return playerId_ == playerId;
    } catch (const std::exception&) {
        return false;
    }
}

// Sends with the current ticket; if the backend calls that ticket invalid, signs in again and
// sends the same request once more, not oftener. A 401 with another code comes back as it is.
// Without a transport the status is 0, which callers treat like a backend that was not reached.
HttpResponse BackendClient::SendAuthorized(HttpRequest request) {
    const Session session = CurrentSession();
    request.bearer = session.ticket;
    const std::shared_ptr<HttpTransport> transport = Transport();
    if (!transport) return {0, {}, "no backend is configured"};
    HttpResponse response = transport->Send(request);
    auto refused = [](const HttpResponse& r) {
        return r.status == 401 && ErrorFrom(r).code == "InvalidSessionTicket";
    };
    if (refused(response)) {
        // Only with the same player's new ticket: never another player's.
        if (!session.playerId.empty() && SignInAgain(session.playerId)) {
            request.bearer = CurrentSession().ticket;
            response = transport->Send(request);
        }
        if (refused(response)) {
            std::lock_guard lock(mutex_);
            // Cleared only while it is still the ticket just refused, so a newer one stored in the
            // meantime survives.
            if (ticket_ == request.bearer) ticket_.clear();
        }
    }
    if (response.status >= 200 && response.status < 300) {
        std::lock_guard lock(mutex_);
        failuresInARow_ = 0;  // the link is up: waiting writes need not wait any longer
    }
    return response;
}

// Queues one request. The closure called work does the sending, and the closure it returns makes
// the callbacks. A login goes out without a ticket and stores the session it gets; the other kinds
// go through SendAuthorized. An overlay, when given, edits the body before onOk sees it.
void BackendClient::Send(HttpRequest request, const engine::Object& owner,
                         std::function<void(const std::string&)> onOk, ErrorCallback onError,
                         RequestKind kind, Overlay overlay,
                         std::optional<SignInAgainWith> signInAgain) {
    // A read first sends the player's waiting writes, unless they are waiting to be retried.
    const bool sendWaiting = kind == RequestKind::Read && RetryDue();
    uint64_t failuresAtAsk = 0;
    std::shared_ptr<Outbox> outbox;
    {
        std::lock_guard lock(mutex_);
        // Noted at the ask, so DeliverUpTo can tell whether a send failed while this job waited
        // its turn, and then holds the earlier writes back.
        failuresAtAsk = failures_;
        outbox = outbox_;
    }
    // What the read sees: the writes made before it, not those made while it waits its turn.
    const uint64_t before = outbox->LastSeq();
    auto work = [this, request = std::move(request), onOk, onError, kind, overlay, signInAgain,
                 sendWaiting, failuresAtAsk, outbox, before]() mutable -> platform::Reply {
        // The outcome is not looked at: the read goes out either way, and an overlay covers what
        // could not be delivered.
        if (sendWaiting) DeliverUpTo(outbox, std::nullopt, before, true, failuresAtAsk);
        HttpResponse response;
        if (kind == RequestKind::Login) {
            const std::shared_ptr<HttpTransport> transport = Transport();
            if (!transport) {
                response.transportError = "no backend is configured";
            } else {
                response = transport->Send(request);
            }
        } else {
            response = SendAuthorized(request);
        }
        if (response.status == 200) {
            if (kind == RequestKind::Login) {
                // Later queued requests need the ticket before this reply reaches the main thread.
                try {
                    const Json j = Json::parse(response.body);
                    std::lock_guard lock(mutex_);
                    ticket_ = j.at("sessionTicket").get<std::string>();
                    playerId_ = j.at("playerId").get<std::string>();
                    signInAgain_ = signInAgain;
                    failuresInARow_ = 0;
                } catch (const std::exception&) {
                }
            }
            if (overlay) {
                // Taken after the request, since sending may have renewed or dropped the session.
                const Session session = CurrentSession();
                auto waiting = outbox->Pending(session.titleId, session.playerId);
                // If the last write before the ask was 7, writes 8 and up are left out.
                std::erase_if(waiting, [&](const OutboxWrite& w) { return w.seq > before; });
                if (!waiting.empty()) {
                    try {
                        Json reply = Json::parse(response.body);
                        overlay(reply, *outbox, waiting);
                        response.body = reply.dump();
                    } catch (const std::exception&) {
                        // Left as it came: the reply's own parse reports it.
                    }
                }
            }
            // onOk parses the body, so a missing or mistyped field surfaces here and reaches the
            // caller as BadReply with status 200.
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

// Stamps the write with the player and title of this moment, stores it, then queues its delivery.
// Storing comes first, so a write whose send fails or times out is still there for OnFrame to
// retry. For the caller, onError can therefore mean late and not lost; only a refusal is final.
void BackendClient::Write(OutboxWrite write, const engine::Object& owner,
                          std::function<void()> onSuccess, ErrorCallback onError) {
    std::shared_ptr<Outbox> outbox;
    uint64_t failuresAtAsk = 0;
    {
        std::lock_guard lock(mutex_);
        write.playerId = playerId_;
        write.titleId = settings_.titleId;
        outbox = outbox_;
        failuresAtAsk = failures_;
    }
    if (write.playerId.empty()) {
        // Nobody to keep it for: sent once, as it is.
        Json body;
        std::string route;
        if (write.kind == OutboxWrite::Kind::Statistics) {
            route = kStatisticsRoute;
            body = StatisticsBody(write.statistics);
        } else {
            route = kDataRoute;
            body = Json{{"data", write.data}};
        }
        Send(
            {"POST", Prefix() + route, body.dump(), {}, {}}, owner,
            [onSuccess](const std::string&) {
                if (onSuccess) onSuccess();
            },
            std::move(onError), RequestKind::Unsigned);
        return;
    }
    // From here on seq is both the write's place in the line and the handle to find it by, as the
    // write itself has been moved away.
    const uint64_t seq = outbox->Add(std::move(write));
    const bool mayResend = RetryDue();
    auto work = [this, outbox, seq, mayResend, failuresAtAsk, onSuccess,
                 onError]() -> platform::Reply {
        const Delivery delivery = DeliverUpTo(outbox, seq, seq, mayResend, failuresAtAsk);
        if (delivery.ok)
            return [onSuccess] {
                if (onSuccess) onSuccess();
            };
        return [onError, error = delivery.error] {
            if (onError) onError(error);
        };
    };
    auto timeout = [this, onError, outbox, seq]() -> platform::Reply {
        // The write stays in the outbox. Marked late, it is counted for the log when a later send
        // delivers it.
        outbox->MarkLate(seq);
        NoteTimeout();
        return [onError] {
            if (onError) onError({0, "Timeout", "the backend did not answer in time"});
        };
    };
    queue_->Submit(owner, std::move(work), std::move(timeout));
}

// Sends waiting writes from the head of the line, one per turn, until the target is settled or
// nothing up to limit is left. Reads and retries pass no target and just want the line cleared; a
// write passes itself, and the result is then about that write. A Retry or NoSession stops the
// loop, so no later write overtakes the one that failed.
BackendClient::Delivery BackendClient::DeliverUpTo(const std::shared_ptr<Outbox>& outbox,
                                                   std::optional<uint64_t> target, uint64_t limit,
                                                   bool mayResend, uint64_t failuresAtAsk) {
    const auto started = std::chrono::steady_clock::now();
    Delivery outcome;
    auto fail = [&](BackendError error) {
        // The target is marked even when an earlier write caused the failure, since it is held up
        // too.
        if (target) outbox->MarkLate(*target, error);
        outcome.ok = false;
        outcome.error = std::move(error);
        return outcome;
    };
    // With 5 and 6 waiting and 7 as target, the turns send 5, 6 and 7, and the last one returns
    // the outcome. If 5 fails for now, all three stay.
    for (int sent = 0;; ++sent) {
        // Read on each turn, because the previous send may have renewed or lost the ticket.
        const Session session = CurrentSession();
        std::optional<OutboxWrite> mine;
        if (target) {
            mine = outbox->Find(*target);
            // Gone: an earlier send of the waiting writes took it along.
            if (!mine) return {true, {}};
            // The player may have changed since the write was made, and it must not go out under
            // someone else's ticket.
            if (mine->playerId != session.playerId || mine->titleId != session.titleId ||
                session.ticket.empty())
                return fail(
                    {0, "NotSignedIn", "the write is kept until its player is signed in again"});
        }
        const std::optional<OutboxWrite> head = outbox->Head(session.titleId, session.playerId);
        // A head beyond limit was added after the caller asked and is left to a later send. Having
        // nothing to send counts as success.
        if (!head || head->seq > limit || session.ticket.empty()) return {true, {}};
        const bool earlier = !target || head->seq != *target;
        // These limits hold for earlier writes only: a target that has reached the head gets its
        // try at once, even during a retry wait.
        if (earlier) {
            uint64_t failures = 0;
            {
                std::lock_guard lock(mutex_);
                failures = failures_;
            }
            // A changed count means a send failed after the ask, so permission to resend given
            // back then no longer holds.
            if (!mayResend || failures != failuresAtAsk) {
                // Behind a write that waits for its next try.
                return fail(head->lastError.value_or(
                    BackendError{0, "Queued", "kept until the writes before it are sent"}));
            }
            // After 50 sends or 2 s the remaining writes stay in line, and the target behind them
            // is reported as Queued.
            if (sent >= kWritesPerSend || std::chrono::steady_clock::now() - started > kSendBudget)
                return fail({0, "Queued", "kept until the writes before it are sent"});
        }
        outbox->Sync();
        BackendError error;
        switch (SendWaiting(*head, error)) {
            case Sent::Delivered:
                outbox->Remove(head->seq);
                if (head->late) {
                    std::lock_guard lock(mutex_);
                    ++deliveredLate_;
                }
                // An earlier write is now out of the way, and the next turn takes the new head.
                if (!earlier) return {true, {}};
                break;
            case Sent::Refused: {
                // Removed although it was not accepted: left at the head, it would block the
                // writes behind it forever. Its text is kept for OnFrame to log.
                outbox->Remove(head->seq);
                std::lock_guard lock(mutex_);
                refusals_.push_back(Describe(*head) + ": " + error.GenerateErrorReport());
                if (!earlier) {
                    outcome.ok = false;
                    outcome.error = error;
                    return outcome;
                }
                break;
            }
            case Sent::Retry: {
                // The write stays at the head for the next try. failures_ tells jobs already
                // queued to hold back, and failuresInARow_ lengthens the wait.
                outbox->MarkLate(head->seq, error);
                {
                    std::lock_guard lock(mutex_);
                    ++failures_;
                    ++failuresInARow_;
                }
                return fail(error);
            }
            case Sent::NoSession:
                // Not counted as a failure: the backend answered, so the retry wait has no reason
                // to grow.
                outbox->MarkLate(head->seq, error);
                return fail(error);
        }
    }
}

// Sends one write under the title it was made for and sorts the reply: 2xx is delivered, 401 lacks
// a session, and for the rest it matters whether another try could help.
BackendClient::Sent BackendClient::SendWaiting(const OutboxWrite& write, BackendError& error) {
    HttpRequest request;
    request.method = "POST";
    request.path = "/v1/titles/" + UrlEncode(write.titleId) +
                   (write.kind == OutboxWrite::Kind::Statistics ? kStatisticsRoute : kDataRoute);
    request.body = (write.kind == OutboxWrite::Kind::Statistics ? StatisticsBody(write.statistics)
                                                                : Json{{"data", write.data}})
                       .dump();
    // The same key goes out on each try, so a backend that took the write but whose answer got
    // lost can recognise the repeat. Without it, a Sum statistic could be counted twice.
    request.idempotencyKey = write.key;
    const HttpResponse response = SendAuthorized(request);
    if (response.status >= 200 && response.status < 300) return Sent::Delivered;
    error = ErrorFrom(response);
    const int status = response.status;
    if (status == 401) return Sent::NoSession;
    // No answer, 408, 429 and 5xx may pass with time, and a status below 400, such as a redirect,
    // is no verdict on the write. What remains, such as 400 or 404, would meet the same body with
    // the same answer.
    if (status == 0 || status == 408 || status == 429 || status >= 500 || status < 400)
        return Sent::Retry;
    return Sent::Refused;
}

void BackendClient::NoteTimeout() {
    // A send that never came back counts as a failure: the next try waits its turn.
    std::lock_guard lock(mutex_);
    ++failures_;
    ++failuresInARow_;
}

// Tells whether earlier waiting writes may be tried now. It changes failuresSeen_ and retryAt_
// without a lock, so it is called when a job is queued or from OnFrame, not inside a job; the jobs
// capture its answer.
bool BackendClient::RetryDue() {
    const double now = engine::Time::unscaledTime;
    uint64_t failures = 0;
    int inARow = 0;
    {
        std::lock_guard lock(mutex_);
        failures = failures_;
        inARow = failuresInARow_;
    }
    // The wait runs from the moment a new failure is first seen here: a third failure in a row
    // noticed at 100 s sets the next try to 104 s.
    if (failures != failuresSeen_) {
        failuresSeen_ = failures;
        retryAt_ = now + RetryWait(inARow);
    }
    // An engine clock that started again (a new engine) owes an old wait nothing.
    retryAt_ = std::min(retryAt_, now + kLongestRetryWait);
    // A count of 0 overrides a wait still running, because SendAuthorized resets it after a 2xx
    // reply.
    return inARow == 0 || now >= retryAt_;
}

// Queues one pass over the whole line, owned by the client's lifetime_ and not by a caller's
// object. The result is dropped: DeliverUpTo has already marked and counted failures, and refusals
// wait for OnFrame.
void BackendClient::SubmitRetry() {
    std::shared_ptr<Outbox> outbox;
    uint64_t failuresAtAsk = 0;
    {
        std::lock_guard lock(mutex_);
        outbox = outbox_;
        failuresAtAsk = failures_;
    }
    queue_->Submit(
        lifetime_,
        [this, outbox, failuresAtAsk]() -> platform::Reply {
            DeliverUpTo(outbox, std::nullopt, kAll, true, failuresAtAsk);
            return {};
        },
        [this] {
            NoteTimeout();
            return platform::Reply{};
        });
}

// Takes over what the jobs left for the log, then queues a retry if there is a ticket, a waiting
// write, an idle queue and no wait left to run. The logging is done after the lock is released.
void BackendClient::OnFrame() {
    std::vector<std::string> refusals;
    size_t late = 0;
    Session session;
    std::shared_ptr<Outbox> outbox;
    {
        std::lock_guard lock(mutex_);
        refusals.swap(refusals_);
        late = std::exchange(deliveredLate_, 0);
        session = {ticket_, playerId_, settings_.titleId};
        outbox = outbox_;
    }
    for (const std::string& r : refusals)
        engine::Log::Error("The backend refused a queued write for good; it is dropped: " + r);
    if (late > 0) engine::Log::Info("Delivered {} queued backend write(s) late", late);
    // Asked before the early returns, so a new failure starts its wait at once even while the
    // queue is busy.
    const bool due = RetryDue();
    if (session.ticket.empty() || !outbox->Head(session.titleId, session.playerId)) return;
    // A job already queued may deliver the same writes, so a retry is added only to an idle queue.
    if (queue_->Pending() > 0 || !due) return;
    SubmitRetry();
}

void BackendClient::Login(const std::string& route, const std::string& body,
                          const engine::Object& owner, Callback<LoginResult> onSuccess,
                          ErrorCallback onError, std::optional<SignInAgainWith> signInAgain) {
    Send(
        {"POST", Prefix() + route, body, {}, {}}, owner,
        [onSuccess](const std::string& text) {
            // A missing playerId throws and becomes BadReply in Send, while a missing newlyCreated
            // counts as false. The ticket is not passed on; the job has already kept it.
            const Json j = Json::parse(text);
            if (onSuccess)
                onSuccess({j.at("playerId").get<std::string>(), j.value("newlyCreated", false)});
        },
        std::move(onError), RequestKind::Login, {}, std::move(signInAgain));
}

void BackendClient::LoginWithCustomId(const std::string& customId, bool createAccount,
                                      const engine::Object& owner, Callback<LoginResult> onSuccess,
                                      ErrorCallback onError) {
    const std::string body = Json{{"customId", customId}, {"createAccount", createAccount}}.dump();
    // Route and body are kept as sent, so SignInAgain can renew a refused ticket without the
    // player's help.
    Login("/login/custom", body, owner, std::move(onSuccess), std::move(onError),
          SignInAgainWith{"/login/custom", body});
}

void BackendClient::LoginWithServerAuthCode(const std::string& serverAuthCode, bool createAccount,
                                            const engine::Object& owner,
                                            Callback<LoginResult> onSuccess,
                                            ErrorCallback onError) {
    // A server auth code is good once: this session cannot be renewed here.
    Login("/login/platform",
          Json{{"serverAuthCode", serverAuthCode}, {"createAccount", createAccount}}.dump(), owner,
          std::move(onSuccess), std::move(onError), std::nullopt);
}

// Reads the named statistics, or the whole set when names is empty. Waiting writes are laid over
// the reply, so a value the game has just written does not read back as its old one.
void BackendClient::GetPlayerStatistics(const std::vector<std::string>& names,
                                        const engine::Object& owner,
                                        Callback<std::vector<StatisticValue>> onSuccess,
                                        ErrorCallback onError) {
    std::string path = Prefix() + "/players/me/statistics";
    if (!names.empty()) path += "?names=" + JoinEncoded(names);
    Send(
        {"GET", path, {}, {}, {}}, owner,
        [onSuccess](const std::string& text) {
            const Json j = Json::parse(text);
            std::vector<StatisticValue> out;
            for (const Json& s : j.at("statistics"))
                out.push_back({s.at("name").get<std::string>(), s.at("value").get<int32_t>()});
            if (onSuccess) onSuccess(out);
        },
        std::move(onError), RequestKind::Read,
        [names](Json& reply, const Outbox& outbox, const std::vector<OutboxWrite>& waiting) {
            // Uses the same names as the query, so a waiting write for a statistic that was not
            // asked for stays out of the result.
            OverlayStatistics(reply, names, outbox, waiting);
        });
}

// One call makes one outbox entry, so its statistics are sent, retried or refused together.
void BackendClient::UpdatePlayerStatistics(const std::vector<StatisticValue>& statistics,
                                           const engine::Object& owner,
                                           std::function<void()> onSuccess, ErrorCallback onError) {
    OutboxWrite write;
    write.kind = OutboxWrite::Kind::Statistics;
    write.statistics = statistics;
    Write(std::move(write), owner, std::move(onSuccess), std::move(onError));
}

void BackendClient::GetUserData(const std::vector<std::string>& keys, const engine::Object& owner,
                                Callback<std::map<std::string, UserDataRecord>> onSuccess,
                                ErrorCallback onError) {
    std::string path = Prefix() + "/players/me/data";
    if (!keys.empty()) path += "?keys=" + JoinEncoded(keys);
    Send(
        {"GET", path, {}, {}, {}}, owner,
        [onSuccess](const std::string& text) {
            const Json j = Json::parse(text);
            std::map<std::string, UserDataRecord> out;
            // Each record must have a value; a missing lastUpdated is given as an empty string.
            for (auto it = j.at("data").begin(); it != j.at("data").end(); ++it)
                out[it.key()] = {it.value().at("value").get<std::string>(),
                                 it.value().value("lastUpdated", "")};
            if (onSuccess) onSuccess(out);
        },
        std::move(onError), RequestKind::Read,
        [keys](Json& reply, const Outbox&, const std::vector<OutboxWrite>& waiting) {
            OverlayData(reply, keys, waiting);
        });
}

// The whole map is one outbox entry under one key, so its records are sent, retried or refused
// together.
void BackendClient::UpdateUserData(const std::map<std::string, std::string>& data,
                                   const engine::Object& owner, std::function<void()> onSuccess,
                                   ErrorCallback onError) {
    OutboxWrite write;
    write.kind = OutboxWrite::Kind::Data;
    write.data = data;
    Write(std::move(write), owner, std::move(onSuccess), std::move(onError));
}

void BackendClient::GetLeaderboard(const std::string& statisticName, int start, int max,
                                   const engine::Object& owner,
                                   Callback<std::vector<LeaderboardEntry>> onSuccess,
                                   ErrorCallback onError) {
    // As a Read it first sends the player's waiting scores when a retry is due, so they can count
    // in the ranking. It has no overlay, because a rank cannot be worked out from the player's own
    // writes alone.
    Send(
        {"GET",
         Prefix() + "/leaderboards/" + UrlEncode(statisticName) +
             "?start=" + std::to_string(start) + "&max=" + std::to_string(max),
         {},
         {},
         {}},
        owner,
        [onSuccess](const std::string& text) {
            auto entries = ParseEntries(Json::parse(text));
            if (onSuccess) onSuccess(entries);
        },
        std::move(onError), RequestKind::Read);
}

void BackendClient::GetLeaderboardAroundPlayer(const std::string& statisticName, int max,
                                               const engine::Object& owner,
                                               Callback<std::vector<LeaderboardEntry>> onSuccess,
                                               ErrorCallback onError) {
    // The path names no player: the ticket that SendAuthorized adds tells the backend whose
    // neighbours to list.
    Send(
        {"GET",
         Prefix() + "/leaderboards/" + UrlEncode(statisticName) +
             "/around-me?max=" + std::to_string(max),
         {},
         {},
         {}},
        owner,
        [onSuccess](const std::string& text) {
            auto entries = ParseEntries(Json::parse(text));
            if (onSuccess) onSuccess(entries);
        },
        std::move(onError), RequestKind::Read);
}

// The member is emptied first, so jobs that start from now on find no transport, and then the
// request under way is cancelled. This happens outside the lock, which the cancelled job may need
// to finish. Sending works again only after Configure or SetTransport; waiting writes stay in the
// outbox.
void BackendClient::Disconnect() {
    std::shared_ptr<HttpTransport> transport;
    {
        std::lock_guard lock(mutex_);
        transport = std::move(transport_);
        transport_.reset();
    }
    if (transport) transport->Cancel();
}

// Queues a delivery without asking RetryDue, so a running wait does not hold it back, then drains
// the queue within the budget. The result is about the queue: a write whose send failed is still
// in the outbox, where QueuedWrites counts it.
bool BackendClient::Flush(std::chrono::milliseconds budget) {
    const Session session = CurrentSession();
    std::shared_ptr<Outbox> outbox;
    {
        std::lock_guard lock(mutex_);
        outbox = outbox_;
    }
    if (!session.ticket.empty() && outbox->Head(session.titleId, session.playerId)) SubmitRetry();
    return queue_->Drain(budget);
}

// Counts jobs in the queue, not undelivered writes: it can be 0 while writes wait for their next
// try.
size_t BackendClient::Pending() const {
    return queue_->Pending();
}

}  // namespace platform
