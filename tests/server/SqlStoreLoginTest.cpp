// Logins on SQLite write a player's account row only when it is new or its name changes: a
// known player signing in again under the same name costs the session row alone. A trigger
// counts the writes the account rows get.

#include <optional>
#include <string>
#include <vector>

#include <gtest/gtest.h>
#include <sqlite3.h>

#include "TestSupport.h"
#include "server/Store.h"

namespace servertest {
namespace {

// Measures what a login writes by looking at the database from outside the store. The fixture lets
// the store create its schema, then opens a second connection to the same file and adds triggers
// that log each insert or update of an account row. The test walks through a table of logins in
// order, each building on the rows left by those before, and compares the counts before and after
// every login along with the stored name and owner.
struct LoginCase {
    std::string name;
    std::string platform, accountId;
    std::optional<std::string> userName;
    bool createAccount;
    bool found;  ///< a player comes back
    bool newlyCreated;
    int accountWrites;  ///< inserts and updates of account rows
    // The expected user_name as One() returns it: the text "NULL" is a row without a name, while
    // nullopt means that there is no row and matches "(none)".
    std::optional<std::string> nameAfter;
};

class SqlStoreLoginTest : public ::testing::Test {
protected:
    // Migrate has to run first, because the triggers need the accounts table. Triggers belong to
    // the database and not to a connection, so those added through db_ also fire for the store's
    // own writes.
    void SetUp() override {
        path_ = dir_.File("logins.sqlite3");
        store_ = server::OpenStore("sqlite:" + path_, 2);
        store_->Migrate();
        ASSERT_EQ(sqlite3_open(path_.c_str(), &db_), SQLITE_OK);
        // Waits up to 5 seconds for a lock held by one of the store's connections instead of
        // failing at once with SQLITE_BUSY.
        sqlite3_busy_timeout(db_, 5000);
        Exec("CREATE TABLE account_writes (n INTEGER)");
        Exec(
            "CREATE TRIGGER account_updated AFTER UPDATE ON accounts"
            " BEGIN INSERT INTO account_writes VALUES (1); END");
        Exec(
            "CREATE TRIGGER account_inserted AFTER INSERT ON accounts"
            " BEGIN INSERT INTO account_writes VALUES (1); END");
    }
    void TearDown() override { sqlite3_close(db_); }

    void Exec(const std::string& sql) {
        ASSERT_EQ(sqlite3_exec(db_, sql.c_str(), nullptr, nullptr, nullptr), SQLITE_OK)
            << sqlite3_errmsg(db_);
    }

    // Returns the first column of the first row as text. "(none)" means no row or a statement that
    // failed, and "NULL" an SQL null.
    std::string One(const std::string& sql) {
        sqlite3_stmt* statement = nullptr;
        std::string out = "(none)";
        if (sqlite3_prepare_v2(db_, sql.c_str(), -1, &statement, nullptr) == SQLITE_OK &&
            sqlite3_step(statement) == SQLITE_ROW) {
            const auto* text = sqlite3_column_text(statement, 0);
            // The text belongs to the statement, so it is copied into out before sqlite3_finalize
            // frees it.
            out = text ? reinterpret_cast<const char*>(text) : "NULL";
        }
        sqlite3_finalize(statement);
        return out;
    }

    int AccountWrites() { return std::stoi(One("SELECT COUNT(*) FROM account_writes")); }

    std::optional<server::LoginResult> Login(const LoginCase& c) {
        server::LoginRequest request;
        request.platform = c.platform;
        request.accountId = c.accountId;
        request.userName = c.userName;
        request.createAccount = c.createAccount;
        // Every call offers a fresh player id and ticket hash with the same number, P1 with T1,
        // then P2 with T2. The id offered is meant only for a new account.
        request.newPlayerId = "P" + std::to_string(++made_);
        request.ticketHash = "T" + std::to_string(made_);
        request.nowMicros = 1000;
        request.expiresMicros = 2000;
        return store_->Login(request);
    }

    // Declared first and so destroyed last, after the store that works on a file inside it.
    TempDir dir_;
    std::string path_;
    std::unique_ptr<server::Store> store_;
    sqlite3* db_ = nullptr;
    int made_ = 0;
};

TEST_F(SqlStoreLoginTest, AnAccountIsWrittenOnlyWhenItIsNewOrItsNameChanges) {
    // In order: each case starts from what the ones before it left.
    const std::vector<LoginCase> cases = {
        {"a new custom account", "custom", "c1", std::nullopt, true, true, true, 1, "NULL"},
        {"the same custom account again", "custom", "c1", std::nullopt, true, true, false, 0,
         "NULL"},
        {"a new platform account", "play", "p1", "Ann", true, true, true, 1, "Ann"},
        {"the same name again", "play", "p1", "Ann", true, true, false, 0, "Ann"},
        {"a new name", "play", "p1", "Bea", true, true, false, 1, "Bea"},
        {"a new name, without creating", "play", "p1", "Cy", false, true, false, 1, "Cy"},
        {"the same name, without creating", "play", "p1", "Cy", false, true, false, 0, "Cy"},
        {"an unknown account, without creating", "play", "p2", "Di", false, false, false, 0,
         std::nullopt},
        {"an unknown custom account, without creating", "custom", "c2", std::nullopt, false, false,
         false, 0, std::nullopt},
    };
    for (const LoginCase& c : cases) {
        SCOPED_TRACE(c.name);
        // The log of writes is never emptied, so each case counts only the difference its own
        // login makes.
        const int before = AccountWrites();
        const int sessionsBefore = std::stoi(One("SELECT COUNT(*) FROM sessions"));
        const auto result = Login(c);
        ASSERT_EQ(result.has_value(), c.found);
        EXPECT_EQ(AccountWrites() - before, c.accountWrites);
        // A login that finds or creates a player adds exactly one session row; a refused one adds
        // none.
        EXPECT_EQ(std::stoi(One("SELECT COUNT(*) FROM sessions")) - sessionsBefore,
                  c.found ? 1 : 0);
        const std::string name = One("SELECT user_name FROM accounts WHERE platform = '" +
                                     c.platform + "' AND account_id = '" + c.accountId + "'");
        EXPECT_EQ(name, c.nameAfter.value_or("(none)"));
        // A refused login has no result to look into, and its absent row was checked just above.
        if (!result) continue;
        EXPECT_EQ(result->newlyCreated, c.newlyCreated);
        const std::string owner = One("SELECT player_id FROM accounts WHERE platform = '" +
                                      c.platform + "' AND account_id = '" + c.accountId + "'");
        // For a known account this must be the id from its first login: the second case offers P2,
        // but the row and the result both have to say P1.
        EXPECT_EQ(result->playerId, owner);
    }
}

}  // namespace
}  // namespace servertest
