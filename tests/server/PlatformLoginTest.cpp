// Platform logins through a token endpoint of the tests' own over loopback HTTPS, and the
// server itself serving HTTPS.

#include <signal.h>

#include <thread>

#include <gtest/gtest.h>

#include "BackendFixture.h"
#include "TestTls.h"
#include "server/Secrets.h"

namespace servertest {
namespace {

using namespace std::chrono_literals;

// Checks logins that trade a code for an ID token, with a small HTTPS token endpoint standing in
// for the platform. A test registers a code with the claims it should yield, posts that code to
// the backend, and the backend calls the endpoint and judges the token it gets back. The fixture
// starts the endpoint first, because the backend's configuration needs its URL and certificate.
// Two further tests run without the fixture: one serves the backend itself over TLS, the other
// runs the built program as a child process and searches its log for secrets.
constexpr const char* kClientId = "brambury-test-client";
constexpr const char* kClientSecret = "test-client-secret-0d9f";
constexpr const char* kIssuer = "https://accounts.example.test";

// Whole seconds since the epoch, the form a token's exp claim takes; the fraction is dropped.
std::int64_t UnixSeconds(std::chrono::system_clock::time_point t) {
    return std::chrono::duration_cast<std::chrono::seconds>(t.time_since_epoch()).count();
}

/// The claims of a good ID token for us, with `changes` on top (a null removes a claim).
json Claims(json changes) {
    json claims = {{"aud", kClientId},
                   {"iss", kIssuer},
                   {"exp", UnixSeconds(std::chrono::system_clock::now() + 1h)}};
    // The changes are applied last, so they win over the defaults: {"aud", nullptr} yields a token
    // with no audience at all, while {"aud", "someone-else"} replaces ours.
    for (const auto& [key, value] : changes.items()) {
        if (value.is_null()) {
            claims.erase(key);
        } else {
            claims[key] = value;
        }
    }
    return claims;
}

std::string Base64Url(const std::string& bytes) {
    return server::Base64UrlEncode(bytes);
}

/// The platform's token endpoint: knows a few codes, checks the client's credentials.
class TokenEndpoint {
public:
    // The certificate must be on disk before SSLServer loads it, and the port must be bound before
    // Url() can name it. The constructor returns only once the listener runs, so a test can log in
    // at once and the destructor's stop() meets a running server.
    explicit TokenEndpoint(const TempDir& dir)
        : cert_(dir.File("token-cert.pem")), key_(dir.File("token-key.pem")) {
        WriteSelfSignedCertificate(cert_, key_);
        http_ = std::make_unique<httplib::SSLServer>(cert_.c_str(), key_.c_str());
        http_->Post("/oauth2/token", [this](const httplib::Request& req, httplib::Response& res) {
            // Counted before any check, so Requests() is 0 only if no request reached this
            // handler. It is atomic because the handler runs on the server's threads while a test
            // reads it from its own.
            ++requests_;
            const bool client = req.get_param_value("client_id") == kClientId &&
                                req.get_param_value("client_secret") == kClientSecret;
            const auto account = accounts_.find(req.get_param_value("code"));
            const auto raw = rawReplies_.find(req.get_param_value("code"));
            // A raw reply wins over a registered account, but only for a client with the right
            // credentials; a wrong secret gets the 401 whatever the code is.
            if (client && raw != rawReplies_.end()) {
                res.set_content(raw->second, "application/json");
            } else if (!client) {
                res.status = 401;
                res.set_content(R"({"error":"invalid_client"})", "application/json");
            } else if (req.get_param_value("grant_type") != "authorization_code" ||
                       account == accounts_.end()) {
                res.status = 400;
                res.set_content(R"({"error":"invalid_grant"})", "application/json");
            } else {
                res.set_content(json({{"access_token", "opaque"},
                                      {"token_type", "Bearer"},
                                      {"expires_in", 3600},
                                      {"id_token", IdToken(account->second)}})
                                    .dump(),
                                "application/json");
            }
        });
        port_ = http_->bind_to_any_port("127.0.0.1");
        thread_ = std::thread([this] { http_->listen_after_bind(); });
        while (!http_->is_running())
            std::this_thread::yield();
    }

    ~TokenEndpoint() {
        // stop() makes listen_after_bind return; without it the join would wait forever. The join
        // must come before the members go, since the handler uses them through this.
        http_->stop();
        thread_.join();
    }

    /// A code the endpoint exchanges for this ID token payload.
    void AddCode(const std::string& code, json claims) { accounts_[code] = std::move(claims); }
    /// A code the endpoint answers with this body, whatever it is.
    void AddRawReply(const std::string& code, std::string body) {
        rawReplies_[code] = std::move(body);
    }

    std::string Url() const {
        return "https://127.0.0.1:" + std::to_string(port_) + "/oauth2/token";
    }
    // The certificate is self-signed, so the same file serves as the CA that vouches for it.
    const std::string& CaFile() const { return cert_; }
    int Requests() const { return requests_.load(); }

private:
    // Builds the three dot-separated base64url parts of a JWT. The last part is only an encoded
    // word and not a computed signature, so what the tests vary is the claims.
    static std::string IdToken(const json& claims) {
        return Base64Url(R"({"alg":"RS256","typ":"JWT"})") + "." + Base64Url(claims.dump()) + "." +
               Base64Url("signature");
    }

    std::string cert_;
    std::string key_;
    std::map<std::string, json> accounts_;
    // Like accounts_, this map is read by the handler without a lock, so a code has to be added
    // before the login that uses it and not while one is under way.
    std::map<std::string, std::string> rawReplies_;
    std::unique_ptr<httplib::SSLServer> http_;
    std::thread thread_;
    int port_ = 0;
    std::atomic<int> requests_{0};
};

class PlatformLoginTest : public BackendTest {
protected:
    // The skip leaves endpoint_ null and starts no server; GoogleTest then does not run the test
    // body.
    void SetUp() override {
        db_ = MakeTestDatabase(GetParam(), dir_);
        if (!db_.skipReason.empty()) GTEST_SKIP() << db_.skipReason;
        endpoint_ = std::make_unique<TokenEndpoint>(dir_);
        endpoint_->AddCode("code-ana", Claims({{"sub", "1077"}, {"name", "Ana"}}));
        // Has the same sub as code-ana, so it stands for the same account under a new name. Its
        // audience is an array holding our id instead of a plain string, so a login with it covers
        // that form too.
        endpoint_->AddCode(
            "code-ana-renamed",
            Claims({{"sub", "1077"}, {"name", "Ana B."}, {"aud", json::array({kClientId})}}));
        endpoint_->AddCode("code-other-client", Claims({{"sub", "1078"}, {"aud", "someone-else"}}));
        endpoint_->AddCode("code-no-sub", Claims({{"name", "Nobody"}}));
        StartWith(endpoint_->CaFile(), kClientSecret);
    }

    // SetUp calls this with good values; tests that need another CA file or secret call it again
    // and log in afterwards. The endpoint and its codes stay as they were.
    void StartWith(const std::string& caFile, const std::string& secret) {
        StartServer([&](server::ServerConfig& c) {
            c.platform.tokenUrl = endpoint_->Url();
            c.platform.clientId = kClientId;
            c.platform.clientSecret = secret;
            c.platform.caFile = caFile;
            c.platform.issuer = kIssuer;
        });
    }

    Reply LoginPlatform(const std::string& code, bool create = true) {
        return api_->Post(api_->Title("/login/platform"),
                          {{"serverAuthCode", code}, {"createAccount", create}});
    }

    std::unique_ptr<TokenEndpoint> endpoint_;
};

TEST_P(PlatformLoginTest, ACodeLogsInThePlatformAccountAndLinksItsName) {
    const Reply first = LoginPlatform("code-ana");
    ASSERT_EQ(first.status, 200) << first.body.dump();
    EXPECT_TRUE(first.body["newlyCreated"]);
    const std::string ticket = first.body["sessionTicket"];
    PostStatistic(ticket, "Max Distance", 77);
    EXPECT_EQ(Leaderboard(ticket, "Max Distance", "")[0]["linkedAccounts"],
              json::parse(R"([{"platform":"play","userName":"Ana"}])"));

    // Same stable id under a new display name: the same player, now shown with the new name.
    const Reply again = LoginPlatform("code-ana-renamed", false);
    // This login forbids creating an account, so success means that the existing one was found by
    // its sub.
    ASSERT_EQ(again.status, 200) << again.body.dump();
    EXPECT_FALSE(again.body["newlyCreated"]);
    EXPECT_EQ(again.body["playerId"], first.body["playerId"]);
    EXPECT_EQ(Leaderboard(ticket, "Max Distance", "")[0]["linkedAccounts"],
              json::parse(R"([{"platform":"play","userName":"Ana B."}])"));
}

TEST_P(PlatformLoginTest, RefusedCodesAreInvalidAuthCode) {
    // The two codes fail at different points: the endpoint itself answers 400 for the unknown one,
    // while the other gets a well-formed token whose audience is someone else. The caller sees the
    // same error for both.
    for (const char* code : {"code-unknown", "code-other-client"}) {
        SCOPED_TRACE(code);
        const Reply reply = LoginPlatform(code);
        EXPECT_EQ(reply.status, 401);
        EXPECT_EQ(reply.body["error"]["code"], "InvalidAuthCode");
    }
    // A token that lacks the account id counts as a faulty answer from the platform, not as a bad
    // code, hence 502 and not 401.
    const Reply noSub = LoginPlatform("code-no-sub");
    EXPECT_EQ(noSub.status, 502);
    EXPECT_EQ(noSub.body["error"]["code"], "PlatformUnavailable");
    // The code is good here, but no login in this test has created its account and this one may
    // not, so the answer is 404.
    const Reply unknownAccount = LoginPlatform("code-ana", false);
    EXPECT_EQ(unknownAccount.status, 404);
    EXPECT_EQ(unknownAccount.body["error"]["code"], "AccountNotFound");
}

TEST_P(PlatformLoginTest, IdTokensNotForUsNowAreRefused) {
    const auto past = UnixSeconds(std::chrono::system_clock::now() - 1h);
    // Each entry spoils one claim of an otherwise good token. The length 6 in the last one keeps
    // the text behind the zero byte: four digits, U+0000 and x. Built from the bare literal, the
    // string would end at 2008 and be an ordinary id.
    const std::vector<std::pair<std::string, json>> refused = {
        {"no audience", Claims({{"sub", "2001"}, {"aud", nullptr}})},
        {"expired", Claims({{"sub", "2002"}, {"exp", past}})},
        {"no expiry", Claims({{"sub", "2003"}, {"exp", nullptr}})},
        {"expiry not a number", Claims({{"sub", "2004"}, {"exp", "tomorrow"}})},
        {"another issuer", Claims({{"sub", "2005"}, {"iss", "https://evil.example"}})},
        {"no issuer", Claims({{"sub", "2006"}, {"iss", nullptr}})},
        {"an account id past 255 characters", Claims({{"sub", std::string(256, '7')}})},
        {"an account id with a line feed", Claims({{"sub", "20\n07"}})},
        {"an account id with U+0000", Claims({{"sub", std::string("2008\0x", 6)}})},
    };
    for (const auto& [name, claims] : refused) {
        SCOPED_TRACE(name);
        endpoint_->AddCode("code-" + name, claims);
        const Reply reply = LoginPlatform("code-" + name);
        EXPECT_EQ(reply.status, 401) << reply.body.dump();
        EXPECT_EQ(reply.body["error"]["code"], "InvalidAuthCode");
    }
    // One character shorter than the refused id of 256, so the limit of 255 is itself allowed.
    endpoint_->AddCode("code-longest-id", Claims({{"sub", std::string(255, '7')}}));
    EXPECT_EQ(LoginPlatform("code-longest-id").status, 200);
}

TEST_P(PlatformLoginTest, NamesAreCleanedAndCutBeforeOthersSeeThem) {
    // Each pair holds the name others should see, then the name the platform gives. 20000 letters
    // are cut to 64. In the second case the direction marks U+202E and U+200F and the control
    // character \x07 vanish, and so does the white space at both ends, while the single spaces
    // between the words stay. The third shows that accents and symbols survive.
    const std::vector<std::pair<std::string, json>> cases = {
        {std::string(64, 'N'), std::string(20000, 'N')},  // longer replies are refused whole
        {"Ana evil name",
         "  \u202E"
         "Ana\x07 evil\u200F name\n  "},
        {"ção ✓", "ção ✓"},
    };
    int i = 0;
    for (const auto& [shown, given] : cases) {
        SCOPED_TRACE(shown);
        const std::string code = "code-name-" + std::to_string(i);
        // The code above was built with the old i, and i grows here. The first round therefore
        // uses code-name-0 and sub 300, then posts 1000 + 1 = 1001 below. Each later player scores
        // one more than the last, so the top row is always the one just logged in.
        endpoint_->AddCode(code, Claims({{"sub", "30" + std::to_string(i++)}, {"name", given}}));
        const Reply login = LoginPlatform(code);
        ASSERT_EQ(login.status, 200) << login.body.dump();
        const std::string ticket = login.body["sessionTicket"];
        PostStatistic(ticket, "Max Distance", 1000 + i);
        const json top = Leaderboard(ticket, "Max Distance", "?max=1");
        ASSERT_EQ(top.size(), 1u);
        EXPECT_EQ(top[0]["linkedAccounts"][0]["userName"], shown);
    }
}

TEST_P(PlatformLoginTest, AnOverlongTokenReplyIsNotReadToItsEnd) {
    // The reply is well-formed JSON of a little over 200 KiB. The name of 20000 letters in the
    // test above makes a token of roughly 27 KB and still gets through, so the size limit lies
    // between the two.
    endpoint_->AddRawReply("code-huge", "{\"id_token\":\"" + std::string(200 * 1024, 'a') + "\"}");
    const Reply reply = LoginPlatform("code-huge");
    EXPECT_EQ(reply.status, 502);
    EXPECT_EQ(reply.body["error"]["code"], "PlatformUnavailable");
}

TEST_P(PlatformLoginTest, AWrongClientSecretIsRefusedByThePlatform) {
    StartWith(endpoint_->CaFile(), "not-the-secret");
    // The code is a good one, so the refusal comes from the endpoint's credential check. Its 401
    // invalid_client reaches the player as the same error a bad code gives.
    const Reply reply = LoginPlatform("code-ana");
    EXPECT_EQ(reply.status, 401);
    EXPECT_EQ(reply.body["error"]["code"], "InvalidAuthCode");
}

TEST_P(PlatformLoginTest, AnUntrustedCertificateIsNeverTalkedTo) {
    StartWith("", kClientSecret);  // only the system's CAs, which do not know the test cert
    const Reply reply = LoginPlatform("code-ana");
    EXPECT_EQ(reply.status, 502);
    EXPECT_EQ(reply.body["error"]["code"], "PlatformUnavailable");
    // The connection fails in the TLS handshake, before any HTTP request is sent, so neither the
    // code nor the client secret left the backend.
    EXPECT_EQ(endpoint_->Requests(), 0);
}

INSTANTIATE_TEST_SUITE_P(Stores, PlatformLoginTest,
                         ::testing::Values(StoreKind::Sqlite, StoreKind::Postgres), StoreParamName);

TEST(HttpsServing, TheServerAnswersOverTlsWhenGivenACertificate) {
    TempDir dir;
    const std::string cert = dir.File("cert.pem");
    const std::string key = dir.File("key.pem");
    WriteSelfSignedCertificate(cert, key);
    server::ServerConfig config;
    config.port = 0;
    config.databaseUrl = "sqlite:" + dir.File("db.sqlite3");
    config.tlsCertFile = cert;
    config.tlsKeyFile = key;
    server::Server backend(config);
    std::string error;
    ASSERT_TRUE(backend.Start(&error)) << error;

    httplib::Client tls("https://127.0.0.1:" + std::to_string(backend.Port()));
    tls.enable_server_certificate_verification(true);
    // Verification is on, and the self-signed certificate is its own authority; without this line
    // the handshake would fail against the system's CAs.
    tls.set_ca_cert_path(cert.c_str());
    const auto health = tls.Get("/health");
    ASSERT_TRUE(health) << httplib::to_string(health.error());
    EXPECT_EQ(health->status, 200);
    const auto login =
        tls.Post(std::string("/v1/titles/") + server::kDefaultTitleId + "/login/custom",
                 R"({"customId":"TestAccount","createAccount":true})", "application/json");
    ASSERT_TRUE(login);
    EXPECT_EQ(login->status, 200);

    // Speaks plain HTTP to the TLS port. Getting no response and getting an error status both
    // pass; only a 200 fails. The read timeout of 5 seconds keeps a silent server from holding up
    // the test.
    httplib::Client plain("127.0.0.1", backend.Port());
    plain.set_read_timeout(5);
    const auto refused = plain.Get("/health");
    EXPECT_TRUE(!refused || refused->status != 200);
}

TEST(PlatformSecret, TheClientSecretComesFromTheEnvironmentAndNeverReachesTheLog) {
    ASSERT_TRUE(BackendBinaryBuilt());
    TempDir dir;
    TokenEndpoint endpoint(dir);
    endpoint.AddCode("code-ana", Claims({{"sub", "1077"}, {"name", "Ana"}}));
    const std::string log = dir.File("server.log");
    // The child trusts the test certificate through OpenSSL's standard variable.
    ChildProcess backend(
        {BackendBinary(), "--listen", "127.0.0.1:0", "--database",
         "sqlite:" + dir.File("db.sqlite3"), "--platform-token-url", endpoint.Url(),
         "--platform-client-id", kClientId, "--platform-issuer", kIssuer},
        log,
        {std::string("BRAMBURY_PLATFORM_CLIENT_SECRET=") + kClientSecret,
         "SSL_CERT_FILE=" + endpoint.CaFile()});
    const auto line = WaitForLogLine(log, "listening on http://127.0.0.1:", 20s);
    ASSERT_TRUE(line) << ReadFile(log);
    ApiClient client(std::stoi(line->substr(line->rfind(':') + 1)));
    const Reply reply = client.Post(client.Title("/login/platform"),
                                    {{"serverAuthCode", "code-ana"}, {"createAccount", true}});
    EXPECT_EQ(reply.status, 200) << reply.body.dump();
    // The child must have ended before its log is read, so that lines written during shutdown are
    // searched as well. Exit code 0 means that it handled SIGTERM and was not killed by it.
    backend.Signal(SIGTERM);
    EXPECT_EQ(backend.Wait(), 0);
    const std::string text = ReadFile(log);
    EXPECT_EQ(text.find(kClientSecret), std::string::npos) << text;
    // The fallback text keeps a reply without a ticket from throwing here; the status check above
    // has already reported that failure.
    EXPECT_EQ(text.find(reply.body.value("sessionTicket", "no ticket")), std::string::npos);
}

}  // namespace
}  // namespace servertest
