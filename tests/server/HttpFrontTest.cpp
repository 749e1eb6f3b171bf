// The HTTP front against requests that libraries will not send: framing that could hide one
// request in another, bodies it cannot bound, slow and idle clients, connection caps, stops,
// TLS. A raw socket sends the bytes.

#include <netinet/in.h>
#include <openssl/err.h>
#include <openssl/ssl.h>
#include <sqlite3.h>
#include <sys/socket.h>
#include <sys/time.h>
#include <unistd.h>

#include <functional>
#include <thread>

#include <gtest/gtest.h>

#include "TestSupport.h"
#include "TestTls.h"

namespace servertest {
namespace {

using namespace std::chrono_literals;

constexpr auto kWait = 5s;  // generous: a reply that comes at all comes at once

/// A server on a SQLite file: the front is the same over every store.
class FrontTest : public ::testing::Test {
protected:
    // The old server goes first, so two servers never run on the same SQLite file. The file stays
    // in dir_, so accounts outlive a restart. `adjust` runs after the defaults and can override
    // them. The method returns void because ASSERT_TRUE needs that.
    void Start(const std::function<void(server::ServerConfig&)>& adjust = {}) {
        server_.reset();
        server::ServerConfig config;
        // Port 0 lets the system pick a free port; Port() then tells the tests which one it was.
        config.port = 0;
        config.databaseUrl = "sqlite:" + dir_.File("front.sqlite3");
        config.threads = 4;
        config.ioThreads = 2;
        if (adjust) adjust(config);
        server_ = std::make_unique<server::Server>(config);
        std::string error;
        ASSERT_TRUE(server_->Start(&error)) << error;
    }

    // A test that needs other settings calls Start() again in its body. It must ask for Port()
    // only after that, as the new server may listen elsewhere.
    void SetUp() override { Start(); }

    int Port() const { return server_->Port(); }
    // `rest` brings its own leading slash: "/login/custom" is put straight after the title id.
    std::string Title(const std::string& rest) const {
        return std::string("/v1/titles/") + server::kDefaultTitleId + rest;
    }

    // Declared before server_, so it is destroyed after it: the database's directory outlives the
    // server using it.
    TempDir dir_;
    std::unique_ptr<server::Server> server_;
};

// A missing header reads as "", so a test reports a mismatch instead of following an end iterator.
std::string HeaderOf(const RawResponse& response, const std::string& name) {
    const auto it = response.headers.find(name);
    return it == response.headers.end() ? "" : it->second;
}

// Parsing runs with exceptions off: a body that is not JSON, or has no "error", gives "" and fails
// the comparison. An "error" that is present must be an object, or value() throws.
std::string ErrorCode(const RawResponse& response) {
    const json body = json::parse(response.body, nullptr, false);
    return body.is_object() && body.contains("error") ? body["error"].value("code", "") : "";
}

struct Framing {
    std::string name;
    std::string bytes;  // sent at once; may carry a second request hidden in the first
    int status;
    std::string code;
};

// Each case opens its own connection, because the refusal being tested ends it. The plain GET at
// the end shows that the refusals cost the server nothing but those connections.
TEST_F(FrontTest, RequestsFramedAmbiguouslyOrUnboundedAreRefusedAndTheConnectionClosed) {
    const std::string login = Title("/login/custom");
    // A complete request of its own. If the front misjudged where the first request ends, this one
    // would be answered too, and the second ReadResponse below would see that reply.
    const std::string hidden = RawConnection::Request("GET", "/health");
    const std::string body = R"({"customId":"x","createAccount":true})";
    // A whole header line, so a row can send it twice: `length + length` is refused even though
    // both lengths agree.
    const std::string length = "Content-Length: " + std::to_string(body.size()) + "\r\n";
    // 411 is for a body with no usable length, 400 for framing that contradicts itself. The 413
    // row declares 67108864 bytes (64 MiB) and sends none, so that refusal has to come from the
    // headers alone.
    const std::vector<Framing> cases = {
        {"chunked body, no length",
         RawConnection::Request("POST", login, "Transfer-Encoding: chunked\r\n") +
             "10\r\n0123456789abcdef\r\n0\r\n\r\n" + hidden,
         411, "LengthRequired"},
        {"chunked after another coding",
         RawConnection::Request("POST", login, "Transfer-Encoding: gzip, chunked\r\n") +
             "0\r\n\r\n" + hidden,
         411, "LengthRequired"},
        {"a body with neither length nor chunks",
         RawConnection::Request("POST", login, "", body) + hidden, 411, "LengthRequired"},
        {"length and chunked together",
         RawConnection::Request("POST", login, length + "Transfer-Encoding: chunked\r\n") +
             "0\r\n\r\n" + hidden,
         400, "InvalidRequest"},
        {"two lengths", RawConnection::Request("POST", login, length + length, body) + hidden, 400,
         "InvalidRequest"},
        {"a length list", RawConnection::Request("POST", login, "Content-Length: 38, 38\r\n", body),
         400, "InvalidRequest"},
        {"a GET with a body hiding a request",
         RawConnection::Request(
             "GET", "/health", "Content-Length: " + std::to_string(hidden.size()) + "\r\n", hidden),
         400, "InvalidRequest"},
        {"a gzip body",
         RawConnection::Request("POST", login, length + "Content-Encoding: gzip\r\n", body), 415,
         "UnsupportedMediaType"},
        {"a declared length past the limit, body never sent",
         RawConnection::Request("POST", login, "Content-Length: 67108864\r\n"), 413,
         "PayloadTooLarge"},
        {"no Host", "GET /health HTTP/1.1\r\n\r\n", 400, "InvalidRequest"},
        {"two Hosts", RawConnection::Request("GET", "/health", "Host: evil.example\r\n"), 400,
         "InvalidRequest"},
        {"headers past 16 KiB",
         RawConnection::Request("GET", "/health", "X-Pad: " + std::string(17 * 1024, 'a') + "\r\n"),
         431, "InvalidRequest"},
        {"too many headers",
         [] {
             // Eighty short lines come to 710 bytes, far below 16 KiB, so this row trips the limit
             // on the number of headers and not the one on their size.
             std::string many;
             for (int i = 0; i < 80; ++i)
                 many += "X-" + std::to_string(i) + ": 1\r\n";
             return RawConnection::Request("GET", "/health", many);
         }(),
         431, "InvalidRequest"},
        {"not HTTP", "HELLO\r\n\r\n", 400, "InvalidRequest"},
        {"an Expect we do not know",
         RawConnection::Request("POST", login, length + "Expect: 200-ok\r\n"), 417,
         "InvalidRequest"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        RawConnection raw(Port());
        ASSERT_TRUE(raw.Connected());
        raw.Send(c.bytes);
        const auto reply = raw.ReadResponse(kWait);
        // The checks below dereference the reply, so a case without one ends the test; a wrong
        // status or code only marks its case, and the loop goes on.
        ASSERT_TRUE(reply);
        EXPECT_EQ(reply->status, c.status);
        EXPECT_EQ(ErrorCode(*reply), c.code) << reply->body;
        // The client is told of the close as well as seeing it: the header is checked here, the
        // socket itself at the end of the loop body.
        EXPECT_EQ(HeaderOf(*reply, "connection"), "close");
        // Nothing hidden behind the refused request is answered.
        EXPECT_FALSE(raw.ReadResponse(500ms));
        EXPECT_TRUE(raw.ClosedWithin(kWait));
    }
    // The server still serves.
    RawConnection after(Port());
    after.Send(RawConnection::Request("GET", "/health"));
    const auto health = after.ReadResponse(kWait);
    ASSERT_TRUE(health);
    EXPECT_EQ(health->status, 200);
}

// Replies carry nothing that names their request, so a client can match them only by order. The
// login has to go through the store, yet the 404 behind it may not overtake it.
TEST_F(FrontTest, KeepAliveRequestsArePipelinedInOrderAndHeadHasNoBody) {
    RawConnection raw(Port());
    const std::string body = R"({"customId":"pipeline","createAccount":true})";
    // All four requests leave in one Send, so the later ones are already on their way before the
    // first reply is read.
    raw.Send(RawConnection::Request("GET", "/health") +
             RawConnection::Request("POST", Title("/login/custom"),
                                    "Content-Length: " + std::to_string(body.size()) + "\r\n",
                                    body) +
             RawConnection::Request("GET", "/nowhere") + RawConnection::Request("HEAD", "/health"));
    const auto health = raw.ReadResponse(kWait);
    const auto login = raw.ReadResponse(kWait);
    const auto missing = raw.ReadResponse(kWait);
    // All three replies are checked before any is dereferenced.
    ASSERT_TRUE(health && login && missing);
    EXPECT_EQ(health->status, 200);
    EXPECT_EQ(login->status, 200) << login->body;
    EXPECT_TRUE(json::parse(login->body).contains("sessionTicket"));
    EXPECT_EQ(missing->status, 404);
    EXPECT_EQ(ErrorCode(*missing), "NotFound");

    // HEAD: the length a GET would have, and no body: the next bytes are the next reply.
    const auto head = raw.ReadResponse(kWait, true);
    ASSERT_TRUE(head);
    EXPECT_EQ(head->status, 200);
    // The HEAD reply announces the size of the GET body read earlier, though none of those bytes
    // follow.
    EXPECT_EQ(HeaderOf(*head, "content-length"), std::to_string(health->body.size()));
    // Had the HEAD reply carried a body, its bytes would be taken for the start of this reply, and
    // the status or body below would not match.
    raw.Send(RawConnection::Request("GET", "/health"));
    const auto after = raw.ReadResponse(kWait);
    ASSERT_TRUE(after);
    EXPECT_EQ(after->status, 200);
    EXPECT_EQ(after->body, health->body);
}

// The client holds the body back until it sees the 100. A front that waited for the body first
// would leave both sides waiting, and the first read would run out after kWait.
TEST_F(FrontTest, ExpectContinueGetsTheGoAheadBeforeTheBody) {
    RawConnection raw(Port());
    const std::string body = R"({"customId":"patient","createAccount":true})";
    // Headers only: Content-Length announces the body, which is sent further down.
    raw.Send(RawConnection::Request(
        "POST", Title("/login/custom"),
        "Content-Length: " + std::to_string(body.size()) + "\r\nExpect: 100-continue\r\n"));
    const auto proceed = raw.ReadResponse(kWait);
    ASSERT_TRUE(proceed);
    EXPECT_EQ(proceed->status, 100);
    // The body goes out on the same connection, and the next reply is the final one to the same
    // request.
    raw.Send(body);
    const auto reply = raw.ReadResponse(kWait);
    ASSERT_TRUE(reply);
    EXPECT_EQ(reply->status, 200);
}

// The same document is fetched with and without a Range header, and the two replies must match
// byte for byte.
TEST_F(FrontTest, RangeIsIgnored) {
    ApiClient api(Port());
    const auto login = api.LoginCustom("ranger");
    const std::string path = Title("/players/me/data");
    ASSERT_EQ(api.Post(path, {{"data", {{"bio", std::string(3000, 'x')}}}}, login.ticket).status,
              200);
    httplib::Client client("127.0.0.1", Port());
    const httplib::Headers plain = {{"Authorization", "Bearer " + login.ticket}};
    httplib::Headers ranged = plain;
    std::string ranges = "bytes=0-";
    // With the first "0-" this makes 201 ranges, each asking for the whole body. A server that
    // honoured them could send the document of over 3000 characters some 201 times in one reply.
    for (int i = 0; i < 200; ++i)
        ranges += ",0-";
    ranged.emplace("Range", ranges);
    // The plain GET is the yardstick for the ranged one, so the test does not depend on the exact
    // form of the document.
    const auto whole = client.Get(path, plain);
    const auto asked = client.Get(path, ranged);
    ASSERT_TRUE(whole && asked);
    // A range that was honoured would give 206 and a Content-Range header.
    EXPECT_EQ(asked->status, 200);
    EXPECT_EQ(asked->body, whole->body);
    EXPECT_FALSE(asked->has_header("Content-Range"));
}

// The server has 4 threads and 2 I/O threads against 64 unfinished requests, so if a connection
// held a thread while its bytes were awaited, none would be left for the health check.
TEST_F(FrontTest, HealthAnswersAtOnceBeside64SlowClients) {
    // Keeps the slow connections open until the test ends; closing them earlier would take the
    // load away.
    std::vector<std::unique_ptr<RawConnection>> slow;
    for (int i = 0; i < 64; ++i) {
        slow.push_back(std::make_unique<RawConnection>(Port()));
        ASSERT_TRUE(slow.back()->Connected());
        // Stops in the middle of a header name, so the server can neither answer the request nor
        // refuse it as malformed.
        slow.back()->Send("GET /health HTTP/1.1\r\nHo");  // and then nothing more for now
    }
    // The clock starts once all 64 are connected, so the time taken to set them up is not counted.
    const auto start = std::chrono::steady_clock::now();
    httplib::Client client("127.0.0.1", Port());
    client.set_connection_timeout(1);
    client.set_read_timeout(1);  // the bound the front promises
    const auto health = client.Get("/health");
    ASSERT_TRUE(health) << httplib::to_string(health.error());
    EXPECT_EQ(health->status, 200);
    // The time only goes into the test report; what fails the test is the client's one-second
    // timeouts.
    RecordProperty("health_ms",
                   static_cast<int>(std::chrono::duration_cast<std::chrono::milliseconds>(
                                        std::chrono::steady_clock::now() - start)
                                        .count()));
}

// Two deadlines are tested on two connections: one never finishes its request, the other finishes
// it and then falls silent.
TEST_F(FrontTest, SlowAndIdleClientsAreCutAtTheirDeadlines) {
    Start([](server::ServerConfig& c) {
        c.requestTimeout = 400ms;
        c.idleTimeout = 200ms;
    });
    // A whole request is due within its deadline, however steadily its bytes come.
    RawConnection trickle(Port());
    const std::string request = RawConnection::Request("GET", "/health");
    bool cut = false;
    for (std::size_t i = 0; i < request.size() && !cut; ++i) {
        // ClosedWithin(50ms) is both the check and the pause between bytes. At one byte per 50 ms
        // about 8 bytes are sent in the 400 ms allowed, while the request line alone has 22. A
        // failed send also counts as a cut.
        cut = !trickle.Send(request.substr(i, 1)) || trickle.ClosedWithin(50ms);
    }
    EXPECT_TRUE(cut) << "a request trickled over " << request.size() * 50 << " ms was served";

    // Between requests, a keep-alive connection may wait only so long.
    RawConnection idle(Port());
    // Sent whole, so the request deadline is met and the idle limit of 200 ms is what should close
    // this connection.
    idle.Send(request);
    ASSERT_TRUE(idle.ReadResponse(kWait));
    EXPECT_TRUE(idle.ClosedWithin(kWait));
}

// The two caps are reached one at a time: first three connections from one address while the total
// still has room, then five in all, so that an address with none of its own is refused.
TEST_F(FrontTest, PastTheConnectionCapsNewClientsGet503AndThenServiceAgain) {
    Start([](server::ServerConfig& c) {
        c.maxConnections = 5;
        c.maxConnectionsPerAddress = 3;
    });
    // Opens a new connection from `source`, asks for the health page and closes again on return,
    // which gives the slot back. No reply at all counts as 0.
    auto healthFrom = [&](const std::string& source) {
        RawConnection raw(Port(), source);
        raw.Send(RawConnection::Request("GET", "/health"));
        const auto reply = raw.ReadResponse(kWait);
        return reply ? reply->status : 0;
    };
    // These connections fill the slots for as long as they stay in the vector. Reading each reply
    // makes sure the server has admitted one before the next is opened.
    std::vector<std::unique_ptr<RawConnection>> held;
    for (int i = 0; i < 3; ++i) {
        held.push_back(std::make_unique<RawConnection>(Port(), "127.0.0.1"));
        held.back()->Send(RawConnection::Request("GET", "/health"));
        ASSERT_TRUE(held.back()->ReadResponse(kWait));  // admitted, and kept alive
    }
    // Sends nothing: the 503 must come on connecting, without waiting for a request. Only three of
    // the five slots are taken, so it is the cap per address that refuses here.
    RawConnection refused(Port(), "127.0.0.1");
    const auto busy = refused.ReadResponse(kWait);
    ASSERT_TRUE(busy);
    EXPECT_EQ(busy->status, 503);
    EXPECT_EQ(ErrorCode(*busy), "ServerBusy");
    EXPECT_EQ(healthFrom("127.0.0.2"), 200) << "another address has room of its own";

    // Two more from the second address make 3 + 2 = 5, the overall cap, while that address stays
    // below its own cap of 3.
    for (int i = 0; i < 2; ++i) {
        held.push_back(std::make_unique<RawConnection>(Port(), "127.0.0.2"));
        held.back()->Send(RawConnection::Request("GET", "/health"));
        ASSERT_TRUE(held.back()->ReadResponse(kWait));
    }
    EXPECT_EQ(healthFrom("127.0.0.3"), 503) << "five in all";

    held.clear();
    // The slots come free as the server sees the closes.
    const auto deadline = std::chrono::steady_clock::now() + kWait;
    // Starts at 0 so that at least one attempt is made. Attempts that come too early are refused
    // and tried again until the deadline.
    int status = 0;
    while (status != 200 && std::chrono::steady_clock::now() < deadline)
        status = healthFrom("127.0.0.1");
    EXPECT_EQ(status, 200);
}

// The server from SetUp() already holds the port. The second one must report that through Start()
// and its error text.
TEST_F(FrontTest, ASecondServerOnATakenPortDoesNotStart) {
    server::ServerConfig config;
    config.port = Port();
    // A database file of its own, so the port is the only thing the two servers compete for.
    config.databaseUrl = "sqlite:" + dir_.File("second.sqlite3");
    server::Server second(config);
    std::string error;
    EXPECT_FALSE(second.Start(&error));
    EXPECT_NE(error.find("cannot listen on 127.0.0.1:" + std::to_string(Port())), std::string::npos)
        << error;
}

// Stop() meets three connections in different states: half a body sent, idle after a reply, and
// headers that never end. Each has to end in its own way.
TEST_F(FrontTest, StopAnswersTheRequestInFlightClosesIdleOnesAndCutsTricklersAtTheGrace) {
    Start([](server::ServerConfig& c) {
        // Both other timeouts are set to 30 s, well past the 5 s the checks wait, so a close seen
        // in this test comes from Stop() and not from them.
        c.stopGrace = 1500ms;
        c.requestTimeout = 30s;
        c.idleTimeout = 30s;
    });
    const std::string body = R"({"customId":"in-flight","createAccount":true})";
    RawConnection inFlight(Port());
    // Full headers, but only the first 10 bytes of the body: the request has begun and cannot be
    // answered yet.
    inFlight.Send(RawConnection::Request("POST", Title("/login/custom"),
                                         "Content-Length: " + std::to_string(body.size()) + "\r\n",
                                         body.substr(0, 10)));
    RawConnection idle(Port());
    idle.Send(RawConnection::Request("GET", "/health"));
    // Only when its reply has been read is this connection idle between requests.
    ASSERT_TRUE(idle.ReadResponse(kWait));
    RawConnection trickler(Port());
    // The blank line that ends the headers never comes, so this request cannot complete.
    trickler.Send("GET /health HTTP/1.1\r\n");

    // Stop() blocks while the grace period runs, so it needs a thread of its own: the test has to
    // send the rest of the body in the meantime.
    std::thread stopper([&] { server_->Stop(); });
    // This wait also fixes the order: once the idle connection is closed, Stop() is known to be
    // under way, and only then is the body completed.
    EXPECT_TRUE(idle.ClosedWithin(kWait)) << "an idle connection is closed at once";
    // The request in flight completes within the grace period and is answered.
    inFlight.Send(body.substr(10));
    const auto reply = inFlight.ReadResponse(kWait);
    ASSERT_TRUE(reply);
    EXPECT_EQ(reply->status, 200) << reply->body;
    EXPECT_EQ(HeaderOf(*reply, "connection"), "close");
    // The trickler is cut at the end of the grace period, and Stop() returns.
    EXPECT_TRUE(trickler.ClosedWithin(kWait));
    stopper.join();
    // Connecting, sending or reading may each be the step that fails; the check fails only if all
    // three succeed and a stopped server answers.
    RawConnection refused(Port());
    EXPECT_FALSE(refused.Connected() && refused.Send(RawConnection::Request("GET", "/health")) &&
                 refused.ReadResponse(1s));
}

// A store call that waits holds only the lane of its connection: the other lane's connections
// are served meanwhile and refusals past the caps come at once; a client that leaves mid-call
// frees its lane once the call returns, and a database error is a 500 on a connection that
// goes on serving.
TEST_F(FrontTest, AStoreCallThatWaitsHoldsOnlyItsOwnLane) {
    // The test holds SQLite's write lock through a handle of its own, which makes a login wait
    // inside the store for as long as the test likes.
    Start([](server::ServerConfig& c) {
        c.threads = 2;  // two lanes, which take the connections in turn
        // One connection per address: the repeated address below is sure to be refused, and every
        // other connection needs an address of its own.
        c.maxConnectionsPerAddress = 1;
    });
    sqlite3* lock = nullptr;
    ASSERT_EQ(sqlite3_open(dir_.File("front.sqlite3").c_str(), &lock), SQLITE_OK);
    // Lets the test's own statements wait up to 5 s for the server to finish with the file instead
    // of failing at once as busy.
    sqlite3_busy_timeout(lock, 5000);
    // IMMEDIATE takes the write lock now and not at the first write, so the server's next write
    // has to wait although nothing has been changed.
    ASSERT_EQ(sqlite3_exec(lock, "BEGIN IMMEDIATE", nullptr, nullptr, nullptr), SQLITE_OK);
    // Each new id creates an account, so the request has to write. The id is put into the JSON
    // unescaped and must need no escaping.
    auto login = [&](const std::string& id) {
        const std::string body = R"({"customId":")" + id + R"(","createAccount":true})";
        return RawConnection::Request("POST", Title("/login/custom"),
                                      "Content-Length: " + std::to_string(body.size()) + "\r\n",
                                      body);
    };

    auto waiting = std::make_unique<RawConnection>(Port(), "127.0.0.1");  // the first lane
    waiting->Send(login("waits"));
    // Silence for 300 ms shows that the login is held up, which the checks after it depend on.
    EXPECT_FALSE(waiting->ReadResponse(300ms)) << "the write waits for the database";
    RawConnection other(Port(), "127.0.0.2");  // the second lane
    other.Send(RawConnection::Request("GET", "/health"));
    const auto health = other.ReadResponse(kWait);
    ASSERT_TRUE(health) << "the other lane serves while the first waits";
    EXPECT_EQ(health->status, 200);
    // The lane this connection would go to is blocked, so a quick 503 shows that refusals do not
    // pass through the lanes.
    RawConnection refused(Port(), "127.0.0.1");  // its turn is the waiting lane's
    const auto busy = refused.ReadResponse(kWait);
    ASSERT_TRUE(busy);
    EXPECT_EQ(busy->status, 503);

    waiting.reset();  // the client gives up mid-call
    // Releases the write lock, so the abandoned login can finish and its lane can move on. The
    // transaction wrote nothing, so there is nothing to undo.
    ASSERT_EQ(sqlite3_exec(lock, "ROLLBACK", nullptr, nullptr, nullptr), SQLITE_OK);
    // Both requests are logins, so both lanes must reach the store again. A lane still stuck with
    // the departed client would leave one of them unanswered.
    for (const std::string source : {"127.0.0.3", "127.0.0.4"}) {  // one on each lane
        RawConnection after(Port(), source);
        after.Send(login("after-" + source));
        const auto reply = after.ReadResponse(kWait);
        ASSERT_TRUE(reply) << source;
        EXPECT_EQ(reply->status, 200) << reply->body;
    }

    // Logging in still works without this table but reading player data does not, so the same
    // connection can get a ticket first and then the error.
    ASSERT_EQ(sqlite3_exec(lock, "DROP TABLE player_data", nullptr, nullptr, nullptr), SQLITE_OK);
    sqlite3_close(lock);
    // A new address again: with one connection allowed per address, an earlier one could be
    // refused if the server had not yet seen its close.
    RawConnection broken(Port(), "127.0.0.5");
    broken.Send(login("sees-an-error"));
    const auto signedIn = broken.ReadResponse(kWait);
    ASSERT_TRUE(signedIn);
    const std::string ticket = json::parse(signedIn->body).value("sessionTicket", "");
    ASSERT_FALSE(ticket.empty());
    broken.Send(RawConnection::Request("GET", Title("/players/me/data"),
                                       "Authorization: Bearer " + ticket + "\r\n"));
    const auto failed = broken.ReadResponse(kWait);
    ASSERT_TRUE(failed);
    EXPECT_EQ(failed->status, 500);
    EXPECT_EQ(ErrorCode(*failed), "Internal");
    // Sent on the connection that just got the 500, to show that the error did not close it.
    broken.Send(RawConnection::Request("GET", "/health"));
    const auto still = broken.ReadResponse(kWait);
    ASSERT_TRUE(still) << "the connection goes on after the error";
    EXPECT_EQ(still->status, 200);
}

// With one CPU slot for the store: a write waiting on another process's lock on the file
// leaves the slot to a read on another lane, and a client that leaves mid-call, or a call
// that fails, gives it back (a lost slot would stall every store call after it).
TEST_F(FrontTest, AStoreCallWaitingOnTheFileHoldsNoCpuSlotAndEveryCallGivesItBack) {
    // Two lanes share one slot, so the lane is never what the reader lacks: if its request stalls,
    // the slot is held elsewhere.
    Start([](server::ServerConfig& c) {
        c.threads = 2;
        c.storeCpuSlots = 1;
    });
    auto login = [&](const std::string& id) {
        const std::string body = R"({"customId":")" + id + R"(","createAccount":true})";
        return RawConnection::Request("POST", Title("/login/custom"),
                                      "Content-Length: " + std::to_string(body.size()) + "\r\n",
                                      body);
    };
    // Connects and signs in before the lock is taken, because its own login is a write and would
    // wait as well.
    RawConnection reader(Port());  // the first lane
    reader.Send(login("reader"));
    const auto signedIn = reader.ReadResponse(kWait);
    ASSERT_TRUE(signedIn);
    const std::string ticket = json::parse(signedIn->body).value("sessionTicket", "");
    ASSERT_FALSE(ticket.empty());
    // Used twice: while the write is waiting, when it must succeed, and after the table is
    // dropped, when it must fail.
    const std::string read = RawConnection::Request("GET", Title("/players/me/data"),
                                                    "Authorization: Bearer " + ticket + "\r\n");

    sqlite3* lock = nullptr;
    ASSERT_EQ(sqlite3_open(dir_.File("front.sqlite3").c_str(), &lock), SQLITE_OK);
    // SQLite lets others go on reading while this lock is held and makes only writers wait, so
    // nothing in the file itself delays the reader.
    ASSERT_EQ(sqlite3_exec(lock, "BEGIN IMMEDIATE", nullptr, nullptr, nullptr), SQLITE_OK);
    auto waiting = std::make_unique<RawConnection>(Port());  // the second lane
    waiting->Send(login("waits"));
    EXPECT_FALSE(waiting->ReadResponse(300ms)) << "the write waits for the lock";
    reader.Send(read);
    const auto during = reader.ReadResponse(kWait);
    ASSERT_TRUE(during) << "the read waited for the slot of the write waiting on the lock";
    EXPECT_EQ(during->status, 200);

    waiting.reset();  // the client gives up mid-call
    ASSERT_EQ(sqlite3_exec(lock, "ROLLBACK", nullptr, nullptr, nullptr), SQLITE_OK);
    // A call that fails: its table is gone.
    ASSERT_EQ(sqlite3_exec(lock, "DROP TABLE player_data", nullptr, nullptr, nullptr), SQLITE_OK);
    sqlite3_close(lock);
    // The same request now fails inside the store. The logins after it show whether the failing
    // call gave its slot back.
    reader.Send(read);
    const auto failed = reader.ReadResponse(kWait);
    ASSERT_TRUE(failed);
    EXPECT_EQ(failed->status, 500);
    // There is just one slot, so if the abandoned write or the failed read had kept it, neither
    // login would be answered.
    for (int i = 0; i < 2; ++i) {  // one on each lane
        RawConnection after(Port());
        after.Send(login("after-" + std::to_string(i)));
        const auto reply = after.ReadResponse(kWait);
        ASSERT_TRUE(reply) << i;
        EXPECT_EQ(reply->status, 200) << reply->body;
    }
}

// %0A and %0D are an encoded line feed and carriage return. Written decoded, the path would start
// a new log line reading "ERROR forged", which looks like an entry of the server's own.
TEST_F(FrontTest, PathsReachTheLogOnOneLine) {
    LogCapture log;
    RawConnection raw(Port());
    raw.Send(RawConnection::Request("GET", "/v1/x%0AERROR%20forged%0D%0Aline"));
    const auto reply = raw.ReadResponse(kWait);
    ASSERT_TRUE(reply);
    EXPECT_EQ(reply->status, 404);
    // The log is read only after the server has stopped.
    server_->Stop();
    const std::string text = log.Text();
    // The path must be there in its encoded form: the checks for absent text would also pass on an
    // empty log.
    EXPECT_NE(text.find("/v1/x%0AERROR%20forged"), std::string::npos) << text;
    EXPECT_EQ(text.find("\nERROR forged"), std::string::npos) << text;
    // The same forgery in lower case, and one that uses only a carriage return.
    for (const char* raw : {"\nerror forged", "\rerror"}) {
        EXPECT_EQ(text.find(raw), std::string::npos) << text;
    }
}

// A TLS client that offers only `ciphers` (TLS 1.2 names) up to protocol `maxVersion`.
bool Handshakes(int port, const std::string& caFile, int maxVersion, const char* ciphers) {
    SSL_CTX* ctx = SSL_CTX_new(TLS_client_method());
    SSL_CTX_load_verify_locations(ctx, caFile.c_str(), nullptr);
    SSL_CTX_set_verify(ctx, SSL_VERIFY_PEER, nullptr);
    // At a higher level the library itself may hold back old versions and ciphers. The handshake
    // would then fail on the client's side and say nothing about the server.
    SSL_CTX_set_security_level(ctx, 0);  // offer what old clients offer
    SSL_CTX_set_min_proto_version(ctx, TLS1_VERSION);
    SSL_CTX_set_max_proto_version(ctx, maxVersion);
    // This list governs TLS 1.2 and below; TLS 1.3 suites are set elsewhere, which is why the 1.3
    // case passes null.
    if (ciphers) SSL_CTX_set_cipher_list(ctx, ciphers);
    const int fd = socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
    sockaddr_in to{};
    to.sin_family = AF_INET;
    to.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    to.sin_port = htons(static_cast<std::uint16_t>(port));
    timeval timeout{5, 0};
    // A server that goes silent in mid-handshake makes the call fail after 5 s instead of hanging
    // the test.
    setsockopt(fd, SOL_SOCKET, SO_RCVTIMEO, &timeout, sizeof timeout);
    bool ok = false;
    if (connect(fd, reinterpret_cast<sockaddr*>(&to), sizeof to) == 0) {
        SSL* ssl = SSL_new(ctx);
        // The SSL object uses the descriptor without owning it, so SSL_free() leaves it open and
        // it is closed separately below.
        SSL_set_fd(ssl, fd);
        ok = SSL_connect(ssl) == 1;
        SSL_free(ssl);
    }
    close(fd);
    SSL_CTX_free(ctx);
    // Failed handshakes are expected here, and their entries in this thread's OpenSSL error queue
    // could mislead a later call.
    ERR_clear_error();
    return ok;
}

TEST_F(FrontTest, TlsTakesOnlyVersion12OrLaterWithForwardSecretAeadCiphers) {
    const std::string cert = dir_.File("rsa-cert.pem");
    const std::string key = dir_.File("rsa-key.pem");
    // The key is RSA because the TLS 1.2 suites offered below authenticate with RSA; with another
    // kind of key they would fail for the wrong reason. The certificate is self-signed, so the
    // client can use the same file as its CA.
    WriteSelfSignedCertificate(cert, key, CertificateKey::Rsa);
    Start([&](server::ServerConfig& c) {
        c.tlsCertFile = cert;
        c.tlsKeyFile = key;
    });
    struct Case {
        const char* offer;
        int maxVersion;
        const char* ciphers;
        bool accepted;
    };
    // The refused TLS 1.2 rows take the two demands apart: AES128-GCM-SHA256 lacks only forward
    // secrecy, ECDHE-RSA-AES128-SHA lacks only an AEAD mode, and AES128-SHA lacks both. The rows
    // for 1.1 and 1.0 use a CBC suite because GCM suites need TLS 1.2.
    const std::vector<Case> cases = {
        {"TLS 1.3", TLS1_3_VERSION, nullptr, true},
        {"TLS 1.2 ECDHE with AES-GCM", TLS1_2_VERSION, "ECDHE-RSA-AES128-GCM-SHA256", true},
        {"TLS 1.2 ECDHE with ChaCha20", TLS1_2_VERSION, "ECDHE-RSA-CHACHA20-POLY1305", true},
        {"TLS 1.2 RSA key exchange, CBC", TLS1_2_VERSION, "AES128-SHA", false},
        {"TLS 1.2 RSA key exchange, GCM", TLS1_2_VERSION, "AES128-GCM-SHA256", false},
        {"TLS 1.2 ECDHE, CBC", TLS1_2_VERSION, "ECDHE-RSA-AES128-SHA", false},
        {"TLS 1.1", TLS1_1_VERSION, "ECDHE-RSA-AES128-SHA", false},
        {"TLS 1.0", TLS1_VERSION, "ECDHE-RSA-AES128-SHA", false},
    };
    for (const auto& c : cases) {
        EXPECT_EQ(Handshakes(Port(), cert, c.maxVersion, c.ciphers), c.accepted) << c.offer;
    }
}

}  // namespace
}  // namespace servertest
