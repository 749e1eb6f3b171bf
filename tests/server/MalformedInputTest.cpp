// Every kind of malformed request is refused with its status and leaves the store as it was.

#include "BackendFixture.h"

namespace servertest {
namespace {

// One request and the refusal it must get. `path` may carry a query, and `body` is not used for a
// GET.
struct BadRequest {
    std::string name;
    std::string method;  // GET or POST
    std::string path;    // under /v1/titles/{titleId}
    std::string body;
    int status;
    std::string code;
};

// Counts copies, not bytes: 64 times "é" is 64 characters but 128 bytes in UTF-8.
std::string Repeat(const std::string& piece, int times) {
    std::string out;
    for (int i = 0; i < times; ++i)
        out += piece;
    return out;
}

// `value` goes in as raw JSON, so a caller can pass what a typed helper would not allow: 1.5,
// true, or a quoted "1". Stat("Total Runs", "1.5") gives {"name":"Total Runs","value":1.5}.
std::string Stat(const std::string& name, const std::string& value) {
    return R"({"name":")" + name + R"(","value":)" + value + "}";
}

// `items` is already joined with commas and is not checked, so a row can slip in a stray 3 after a
// good item.
std::string Stats(const std::string& items) {
    return R"({"statistics":[)" + items + "]}";
}

std::vector<BadRequest> BadRequests() {
    const std::string stats = "/players/me/statistics";
    const std::string data = "/players/me/data";
    const std::string board = "/leaderboards/Max%20Distance";
    // Put before the bad item in some rows. If a post were applied item by item, this 7 would
    // replace the stored 5 before the refusal, and the final comparison would show it.
    const std::string good = Stat("Max Distance", "7");
    // 26 items, one more than the 25 that ValuesAtTheLimitsAreAccepted posts. They all have the
    // same name, so it is the length of the list that counts, not the number of different names.
    std::string manyStats;
    for (int i = 0; i < 26; ++i)
        manyStats += (i ? "," : "") + Stat("Total Runs", "1");
    // The keys run from k0 to k25 and all differ, since repeated keys in a JSON object could
    // collapse into one.
    std::string manyKeys;
    for (int i = 0; i < 26; ++i)
        manyKeys += (i ? "," : "") + ("\"k" + std::to_string(i) + "\":\"v\"");
    // Goes into a query string: names are separated by commas and their spaces written as %20.
    std::string manyNames;
    for (int i = 0; i < 26; ++i)
        manyNames += i ? ",Total%20Runs" : "Total%20Runs";
    // 65 characters, one past the longest name, key and login id accepted.
    const std::string longName = Repeat("a", 65);
    // Numeric limits are missed by exactly one where possible: 2147483648 and -2147483649 lie just
    // outside int32, and 4097 is one character past the longest data value. Twenty-five times "k,"
    // plus a last "k" asks for 26 keys. The 413 body has 64 * 1024 letters before its JSON
    // wrapping is added, so it is sure to be over.
    return {
        // statistics posts
        {"bad JSON", "POST", stats, R"({"statistics":[)", 400, "InvalidRequest"},
        {"not an object", "POST", stats, "[]", 400, "InvalidRequest"},
        {"missing list", "POST", stats, "{}", 400, "InvalidRequest"},
        {"unknown top field", "POST", stats, R"({"statistics":[],"player":"x"})", 400,
         "InvalidRequest"},
        {"list not an array", "POST", stats, R"({"statistics":{}})", 400, "InvalidRequest"},
        {"item not an object", "POST", stats, Stats(good + ",3"), 400, "InvalidRequest"},
        {"item without value", "POST", stats, Stats(R"({"name":"Total Runs"})"), 400,
         "InvalidRequest"},
        {"item with extra field", "POST", stats,
         Stats(R"({"name":"Total Runs","value":1,"mode":"add"})"), 400, "InvalidRequest"},
        {"value as text", "POST", stats, Stats(good + "," + Stat("Total Runs", "\"1\"")), 400,
         "InvalidRequest"},
        {"fractional value", "POST", stats, Stats(Stat("Total Runs", "1.5")), 400,
         "InvalidRequest"},
        {"value past int32", "POST", stats, Stats(Stat("Total Runs", "2147483648")), 400,
         "InvalidRequest"},
        {"value below int32", "POST", stats, Stats(Stat("Total Runs", "-2147483649")), 400,
         "InvalidRequest"},
        {"value past uint64", "POST", stats, Stats(Stat("Total Runs", "99999999999999999999")), 400,
         "InvalidRequest"},
        {"boolean value", "POST", stats, Stats(Stat("Total Runs", "true")), 400, "InvalidRequest"},
        {"name too long", "POST", stats, Stats(Stat(longName, "1")), 400, "InvalidRequest"},
        {"empty name", "POST", stats, Stats(Stat("", "1")), 400, "InvalidRequest"},
        {"name not text", "POST", stats, Stats(R"({"name":5,"value":1})"), 400, "InvalidRequest"},
        {"too many statistics", "POST", stats, Stats(manyStats), 400, "InvalidRequest"},
        {"unknown statistic", "POST", stats, Stats(good + "," + Stat("Gold", "1")), 400,
         "UnknownStatistic"},
        // data posts
        {"data not an object", "POST", data, R"({"data":["lives","8"]})", 400, "InvalidRequest"},
        {"data value a number", "POST", data, R"({"data":{"lives":"8","coins":8}})", 400,
         "InvalidRequest"},
        {"data value null", "POST", data, R"({"data":{"lives":null}})", 400, "InvalidRequest"},
        {"data value too long", "POST", data,
         R"({"data":{"lives":"8","bio":")" + Repeat("x", 4097) + "\"}}", 400, "InvalidRequest"},
        {"data key too long", "POST", data, R"({"data":{")" + longName + R"(":"1"}})", 400,
         "InvalidRequest"},
        {"data key empty", "POST", data, R"({"data":{"":"1"}})", 400, "InvalidRequest"},
        {"too many keys", "POST", data, "{\"data\":{" + manyKeys + "}}", 400, "InvalidRequest"},
        {"data unknown field", "POST", data, R"({"data":{},"merge":true})", 400, "InvalidRequest"},
        {"body past 64 KiB", "POST", data, R"({"data":{"a":")" + Repeat("x", 64 * 1024) + "\"}}",
         413, "PayloadTooLarge"},
        // reads
        {"too many names", "GET", stats + "?names=" + manyNames, "", 400, "InvalidRequest"},
        {"read of an unknown statistic", "GET", stats + "?names=Gold", "", 400, "UnknownStatistic"},
        {"read name too long", "GET", stats + "?names=" + longName, "", 400, "InvalidRequest"},
        {"too many keys read", "GET", data + "?keys=" + Repeat("k,", 25) + "k", "", 400,
         "InvalidRequest"},
        {"max zero", "GET", board + "?max=0", "", 400, "InvalidRequest"},
        {"max past 100", "GET", board + "?max=101", "", 400, "InvalidRequest"},
        {"max not a number", "GET", board + "?max=ten", "", 400, "InvalidRequest"},
        {"negative start", "GET", board + "?start=-1", "", 400, "InvalidRequest"},
        {"fractional start", "GET", board + "?start=1.5", "", 400, "InvalidRequest"},
        {"around-me max past 100", "GET", board + "/around-me?max=500", "", 400, "InvalidRequest"},
        {"leaderboard of an unknown statistic", "GET", "/leaderboards/Gold", "", 400,
         "UnknownStatistic"},
        // logins
        {"login bad JSON", "POST", "/login/custom", "{customId}", 400, "InvalidRequest"},
        {"login without id", "POST", "/login/custom", R"({"createAccount":true})", 400,
         "InvalidRequest"},
        {"login id a number", "POST", "/login/custom", R"({"customId":7,"createAccount":true})",
         400, "InvalidRequest"},
        {"login id empty", "POST", "/login/custom", R"({"customId":"","createAccount":true})", 400,
         "InvalidRequest"},
        {"login id too long", "POST", "/login/custom",
         R"({"customId":")" + longName + R"(","createAccount":true})", 400, "InvalidRequest"},
        {"login create not boolean", "POST", "/login/custom",
         R"({"customId":"new-one","createAccount":"yes"})", 400, "InvalidRequest"},
        {"login unknown field", "POST", "/login/custom",
         R"({"customId":"new-one","createAccount":true,"password":"x"})", 400, "InvalidRequest"},
    };
}

// All the rows run against one player whose statistics and data are read before and after. One
// comparison at the end therefore covers every refusal.
TEST_P(BackendTest, MalformedRequestsAreRefusedAndChangeNothing) {
    const auto login = api_->LoginCustom("careful");
    PostStatistic(login.ticket, "Max Distance", 5);
    PostStatistic(login.ticket, "Total Runs", 1);
    // The stored "9" differs from the "8" that several bad rows send for the same key, so a
    // half-applied post would be noticed.
    ASSERT_EQ(
        api_->Post(api_->Title("/players/me/data"), {{"data", {{"lives", "9"}}}}, login.ticket)
            .status,
        200);
    const auto statsBefore = Statistics(login.ticket);
    const json dataBefore = Data(login.ticket);

    for (const auto& bad : BadRequests()) {
        SCOPED_TRACE(bad.name);
        const std::string path = api_->Title(bad.path);
        // PostRaw sends the text unchanged, which broken JSON needs. The ticket is valid on every
        // request, so no refusal can be put down to a missing sign-in.
        const Reply reply = bad.method == "GET" ? api_->Get(path, login.ticket)
                                                : api_->PostRaw(path, bad.body, login.ticket);
        EXPECT_EQ(reply.status, bad.status);
        EXPECT_EQ(reply.body["error"]["code"], bad.code);
        // The status is repeated inside the body and must agree with the HTTP one.
        EXPECT_EQ(reply.body["error"]["httpStatus"], bad.status);
        EXPECT_TRUE(reply.body["error"]["message"].is_string());
    }

    EXPECT_EQ(Statistics(login.ticket), statsBefore);
    EXPECT_EQ(Data(login.ticket), dataBefore);
    // Some refused logins asked to create "new-one". Looking it up with createAccount false must
    // find nothing, and cannot create it either.
    EXPECT_EQ(api_->Post(api_->Title("/login/custom"),
                         {{"customId", "new-one"}, {"createAccount", false}})
                  .status,
              404)
        << "a refused login must not have created the account";
}

// The other side of the limits in BadRequests(): 64 characters, 4096 characters, 25 entries and
// the lowest int32 all pass.
TEST_P(BackendTest, ValuesAtTheLimitsAreAccepted) {
    // 128 bytes of UTF-8 but 64 characters, so a limit counted in bytes would refuse this id.
    const auto login = api_->LoginCustom(Repeat("é", 64));
    const std::string key = Repeat("ñ", 64);  // 64 characters, 128 bytes
    const std::string value = Repeat("v", 4096);
    json data = json::object();
    data[key] = value;
    // Starts at 1 because the long key is already in: 1 + 24 = 25 keys.
    for (int i = 1; i < 25; ++i)
        data["k" + std::to_string(i)] = "x";
    ASSERT_EQ(api_->Post(api_->Title("/players/me/data"), {{"data", data}}, login.ticket).status,
              200);
    EXPECT_EQ(Data(login.ticket).at(key).at("value"), value);

    // The same statistic 25 times in one post: each item is added, so the total is 25 * 2 = 50.
    json stats = json::array();
    for (int i = 0; i < 25; ++i)
        stats.push_back({{"name", "Total Runs"}, {"value", 2}});
    ASSERT_EQ(
        api_->Post(api_->Title("/players/me/statistics"), {{"statistics", stats}}, login.ticket)
            .status,
        200);
    // The lowest int32. As the player's first value it must be stored as it is, not lose to an
    // assumed 0.
    PostStatistic(login.ticket, "Max Distance", -2147483648LL);
    EXPECT_EQ(Statistics(login.ticket), (std::map<std::string, std::int64_t>{
                                            {"Max Distance", -2147483648LL}, {"Total Runs", 50}}));
    // Twenty-five items for one player still make a single leaderboard entry.
    EXPECT_EQ(Leaderboard(login.ticket, "Total Runs", "?max=100").size(), 1u);
}

}  // namespace
}  // namespace servertest
