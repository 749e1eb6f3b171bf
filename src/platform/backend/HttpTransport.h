#pragma once

#include <chrono>
#include <memory>
#include <string>

namespace platform {

struct HttpRequest {
    std::string method;  ///< "GET" or "POST"
    std::string path;    ///< with the query string
    std::string body;    ///< JSON, for POST
    std::string bearer;  ///< session ticket, or empty
    /// The write's Idempotency-Key, or empty. A write with one may be sent again safely.
    std::string idempotencyKey;
};

struct HttpResponse {
    int status = 0;  ///< 0: no answer (see transportError)
    std::string body;
    std::string transportError;
};

/// Sends one request and waits for its answer. Used from one service thread at a time.
class HttpTransport {
public:
    virtual ~HttpTransport() = default;
    virtual HttpResponse Send(const HttpRequest& request) = 0;
    /// Ends a request in flight on another thread (it then fails); safe from any thread.
    virtual void Cancel() {}
};

/// HTTP or HTTPS (certificates verified) with connect and request timeouts.
std::unique_ptr<HttpTransport> MakeHttpTransport(const std::string& baseUrl,
                                                 std::chrono::milliseconds connectTimeout,
                                                 std::chrono::milliseconds requestTimeout);

/// Whether the game may talk to `url`: https anywhere, http only on this machine unless
/// `allowInsecureHttp` (session tickets would cross the network in the clear).
bool CheckBackendUrl(const std::string& url, bool allowInsecureHttp, std::string* error);

/// Percent-encodes a query value.
std::string UrlEncode(const std::string& value);

}  // namespace platform
