/*
 * Carries backend requests over one httplib client that keeps its connection open between them,
 * and checks and encodes the addresses they use. Send turns a request into headers and a GET or
 * POST, and returns either a status with a body or the text of a transport error. Cancel reaches a
 * Send waiting on another thread through an atomic flag and the client's socket.
 */
#include "platform/backend/HttpTransport.h"

#include <httplib.h>

#include <atomic>
#include <regex>

namespace platform {

namespace {

class HttplibTransport : public HttpTransport {
public:
    HttplibTransport(const std::string& baseUrl, std::chrono::milliseconds connectTimeout,
                     std::chrono::milliseconds requestTimeout)
        : client_(baseUrl) {
        client_.set_connection_timeout(
            std::chrono::duration_cast<std::chrono::microseconds>(connectTimeout));
        client_.set_read_timeout(
            std::chrono::duration_cast<std::chrono::microseconds>(requestTimeout));
        client_.set_write_timeout(
            std::chrono::duration_cast<std::chrono::microseconds>(requestTimeout));
        client_.set_keep_alive(true);
        client_.set_tcp_nodelay(true);  // small JSON requests: no Nagle delay
#ifdef CPPHTTPLIB_OPENSSL_SUPPORT
        client_.enable_server_certificate_verification(true);
#endif
    }

    HttpResponse Send(const HttpRequest& request) override {
        // Without this, a Send after Cancel would make httplib open a new connection.
        if (cancelled_) return {0, {}, "the connection was closed"};
        httplib::Headers headers;
        if (!request.bearer.empty()) headers.emplace("Authorization", "Bearer " + request.bearer);
        if (!request.idempotencyKey.empty())
            headers.emplace("Idempotency-Key", request.idempotencyKey);
        const bool post = request.method == "POST";
        auto send = [&] {
            return post ? client_.Post(request.path.c_str(), headers, request.body,
                                       "application/json")
                        : client_.Get(request.path.c_str(), headers);
        };
        httplib::Result result = send();
        // A kept-alive connection the server closed while idle fails the next request before
        // any reply; on a slow link that is every reuse. A read is safe to send once more on a
        // fresh connection, and so is a write with a key (the server applies a key once); a
        // write without one is not (the server may have applied it).
        const bool repeatable = !post || !request.idempotencyKey.empty();
        // One retry at most, and its result stands whatever it is. Cancel can also surface as a
        // read or write error, so the flag is tested again to keep a cancelled request from going
        // out twice.
        if (!result && repeatable && !cancelled_ &&
            (result.error() == httplib::Error::Read || result.error() == httplib::Error::Write)) {
            client_.stop();
            result = send();
        }
        HttpResponse out;
        // Empty only when no HTTP answer came; a 404 or 500 is a result and goes back with its
        // status and body.
        if (!result) {
            out.transportError = httplib::to_string(result.error());
            return out;
        }
        out.status = result->status;
        out.body = result->body;
        return out;
    }

    // For good: the transport is being let go.
    void Cancel() override {
        // The flag goes up before the socket closes, so a Send that fails because of the close
        // sees it and does not resend.
        cancelled_ = true;
        client_.stop();
    }

private:
    httplib::Client client_;
    std::atomic<bool> cancelled_{false};
};

}  // namespace

std::unique_ptr<HttpTransport> MakeHttpTransport(const std::string& baseUrl,
                                                 std::chrono::milliseconds connectTimeout,
                                                 std::chrono::milliseconds requestTimeout) {
    return std::make_unique<HttplibTransport>(baseUrl, connectTimeout, requestTimeout);
}

bool CheckBackendUrl(const std::string& url, bool allowInsecureHttp, std::string* error) {
    static const std::regex form(
        R"(^(https?)://(\[[0-9a-fA-F:]+\]|[A-Za-z0-9.\-]+)(:[0-9]{1,5})?/?$)");
    std::smatch m;
    if (!std::regex_match(url, m, form)) {
        if (error)
            *error = "the backend address must look like http://host:port or https://host:port";
        return false;
    }
    if (m[1] == "https" || allowInsecureHttp) return true;
    const std::string host = m[2];
    const bool loopback = host == "localhost" || host == "[::1]" || host.rfind("127.", 0) == 0;
    if (loopback) return true;
    if (error)
        *error = "refusing the http:// backend " + url +
                 ": session tickets would cross the network in the clear (use https://, or "
                 "--allow-insecure-http)";
    return false;
}

std::string UrlEncode(const std::string& value) {
    static const char* hex = "0123456789ABCDEF";
    std::string out;
    // The bytes are taken as unsigned, since a negative char would shift to a negative index into
    // hex. A slash is 0x2F and becomes %2F; a two-byte UTF-8 letter becomes two such groups.
    for (unsigned char c : value) {
        if (std::isalnum(c) || c == '-' || c == '_' || c == '.' || c == '~') {
            out += static_cast<char>(c);
        } else {
            out += '%';
            out += hex[c >> 4];
            out += hex[c & 15];
        }
    }
    return out;
}

}  // namespace platform
