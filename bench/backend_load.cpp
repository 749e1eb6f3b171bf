// Load generator for brambury-backend: starts the real server program on loopback, pinned to
// the last of the cores this bench may use, seeds 100,000 players, then drives a bounded
// number of requests per scenario from keep-alive clients on the other cores and prints
// requests per second with p50/p99 latency and the server's own CPU time per request (which
// other loads on the machine disturb far less than the rates). The leaderboard reads are
// measured again over --large-players players. At the end each store's figures are set
// against the backend's goals.
//
//   bench_backend_load [--store sqlite|postgresql|both] [--requests N] [--clients N]
//                      [--server-cores N] [--server-threads N (0: its default)]
//                      [--server-cpu-slots N (0: its default)]
//                      [--players N] [--large-players N (0: none)] [--only SCENARIO-SUBSTRING]
//
// PostgreSQL: BRAMBURY_BENCH_POSTGRES_URL names an empty database to use; otherwise the bench
// starts a throwaway server with initdb/pg_ctl (as the postgres user when run as root).

#include <pwd.h>
#include <sched.h>
#include <signal.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <functional>
#include <iostream>
#include <map>
#include <random>
#include <sstream>
#include <string>
#include <thread>
#include <vector>

#include <httplib.h>
#include <libpq-fe.h>
#include <sqlite3.h>
#include <nlohmann/json.hpp>

#include "BenchGoal.h"
#include "server/Server.h"

namespace {

namespace fs = std::filesystem;
using nlohmann::json;
using Clock = std::chrono::steady_clock;

struct Options {
    std::string store = "both";
    int requests = 5000;
    int clients = 16;
    int serverCores = 1;
    int serverThreads = 32;  ///< the server's --threads; 0: its own default from its cores
    int serverCpuSlots = 0;  ///< the server's --cpu-slots; 0: its own default from its cores
    int players = 100000;
    int largePlayers = 1000000;
    std::string only;  ///< run only the scenarios whose name contains this
};

constexpr int kSessions = 64;  ///< players signed in for the scenarios that need a session

struct Figures {
    double perSecond = 0;
    double p99 = 0;
};

/// What each store measured, by scenario name and players, for the goal table.
std::map<std::string, Figures> measured;

std::string Title(const std::string& rest) {
    return std::string("/v1/titles/") + server::kDefaultTitleId + rest;
}

std::string ReadText(const std::string& path) {
    std::ifstream in(path);
    std::ostringstream text;
    text << in.rdbuf();
    return text.str();
}

int Run(std::vector<std::string> argv, const std::string& log) {
    std::fflush(nullptr);
    const pid_t pid = fork();
    if (pid == 0) {
        std::freopen(log.c_str(), "a", stdout);
        std::freopen(log.c_str(), "a", stderr);
        std::vector<char*> args;
        for (auto& a : argv)
            args.push_back(a.data());
        args.push_back(nullptr);
        execvp(args[0], args.data());
        _exit(127);
    }
    int status = 0;
    waitpid(pid, &status, 0);
    return WIFEXITED(status) ? WEXITSTATUS(status) : -1;
}

// A PostgreSQL of our own in a temporary folder; durable settings, as a deployment runs.
class OwnPostgres {
public:
    bool Start(std::string& url) {
        const std::string bin = "/usr/lib/postgresql/15/bin";
        if (!fs::exists(bin + "/initdb")) {
            std::cerr << "no PostgreSQL binaries in " << bin << "; skipping PostgreSQL\n";
            return false;
        }
        root_ = geteuid() == 0;
        std::string pattern = (fs::temp_directory_path() / "brambury-bench-pg-XXXXXX").string();
        dir_ = mkdtemp(pattern.data());
        if (root_) {
            const passwd* pg = getpwnam("postgres");
            if (!pg || chown(dir_.c_str(), pg->pw_uid, pg->pw_gid) != 0) return false;
        }
        bin_ = bin;
        const std::string log = dir_ + "/setup.log";
        std::random_device entropy;
        std::string password;
        for (int i = 0; i < 24; ++i)
            password += "0123456789abcdef"[entropy() % 16];
        const std::string pwfile = dir_ + "/pwfile";
        std::ofstream(pwfile) << password << "\n";
        if (root_) {
            const passwd* pg = getpwnam("postgres");
            if (chown(pwfile.c_str(), pg->pw_uid, pg->pw_gid) != 0) return false;
        }
        if (As({bin + "/initdb", "-D", dir_ + "/data", "-U", "postgres", "--auth=scram-sha-256",
                "--pwfile=" + pwfile, "-E", "UTF8", "--no-sync"},
               log) != 0) {
            std::cerr << "initdb failed:\n" << ReadText(log);
            return false;
        }
        port_ = 20000 + static_cast<int>(getpid() % 20000);
        const std::string options = "-c listen_addresses=127.0.0.1 -p " + std::to_string(port_) +
                                    " -k " + dir_ + " -c max_connections=200";
        if (As({bin + "/pg_ctl", "-D", dir_ + "/data", "-l", dir_ + "/server.log", "-o", options,
                "-w", "start"},
               log) != 0) {
            std::cerr << "pg_ctl start failed:\n" << ReadText(log);
            return false;
        }
        running_ = true;
        url = "postgresql://postgres:" + password + "@127.0.0.1:" + std::to_string(port_) +
              "/postgres";
        return true;
    }

    ~OwnPostgres() {
        if (running_) {
            As({bin_ + "/pg_ctl", "-D", dir_ + "/data", "-m", "immediate", "-w", "stop"},
               "/dev/null");
        }
        if (!dir_.empty()) fs::remove_all(dir_);
    }

private:
    int As(std::vector<std::string> argv, const std::string& log) {
        if (root_) argv.insert(argv.begin(), {"runuser", "-u", "postgres", "--"});
        return Run(argv, log);
    }

    std::string dir_, bin_;
    int port_ = 0;
    bool root_ = false, running_ = false;
};

// Seeding goes straight to the database in one transaction: 100,000 logins through the API
// would measure nothing we report. The first `customPlayers` sign in with custom ids (which
// the server hashes at its first start, one by one), the others with a platform account.
void SeedSqlite(const std::string& path, int players, int customPlayers) {
    sqlite3* db = nullptr;
    sqlite3_open(path.c_str(), &db);
    sqlite3_exec(db, "BEGIN", nullptr, nullptr, nullptr);
    sqlite3_stmt *player, *account, *stat;
    sqlite3_prepare_v2(db, "INSERT INTO players (id, created_at) VALUES (?1, 0)", -1, &player,
                       nullptr);
    sqlite3_prepare_v2(db,
                       "INSERT INTO accounts (platform, account_id, player_id, user_name) "
                       "VALUES (?3, ?2, ?1, ?4)",
                       -1, &account, nullptr);
    sqlite3_prepare_v2(db,
                       "INSERT INTO statistics (player_id, name, value, reached_at) "
                       "VALUES (?1, 'Max Distance', ?2, ?3)",
                       -1, &stat, nullptr);
    std::mt19937 random(7);
    for (int i = 0; i < players; ++i) {
        char id[32];
        std::snprintf(id, sizeof id, "SEED%012d", i);
        const bool custom = i < customPlayers;
        const std::string accountId = (custom ? "seed-" : "play-") + std::to_string(i);
        const std::string name = "Player " + std::to_string(i);
        sqlite3_bind_text(player, 1, id, -1, SQLITE_TRANSIENT);
        sqlite3_step(player);
        sqlite3_reset(player);
        sqlite3_bind_text(account, 1, id, -1, SQLITE_TRANSIENT);
        sqlite3_bind_text(account, 2, accountId.c_str(), -1, SQLITE_TRANSIENT);
        sqlite3_bind_text(account, 3, custom ? "custom" : "play", -1, SQLITE_STATIC);
        if (custom) {
            sqlite3_bind_null(account, 4);
        } else {
            sqlite3_bind_text(account, 4, name.c_str(), -1, SQLITE_TRANSIENT);
        }
        sqlite3_step(account);
        sqlite3_reset(account);
        sqlite3_bind_text(stat, 1, id, -1, SQLITE_TRANSIENT);
        sqlite3_bind_int(stat, 2, static_cast<int>(random() % 50000));
        sqlite3_bind_int64(stat, 3, i);
        sqlite3_step(stat);
        sqlite3_reset(stat);
    }
    sqlite3_finalize(player);
    sqlite3_finalize(account);
    sqlite3_finalize(stat);
    sqlite3_exec(db, "COMMIT", nullptr, nullptr, nullptr);
    // Fold the seed into the main file now, not in the first measured requests.
    sqlite3_exec(db, "PRAGMA wal_checkpoint(TRUNCATE)", nullptr, nullptr, nullptr);
    sqlite3_close(db);
}

void SeedPostgres(const std::string& url, int players, int customPlayers) {
    PGconn* conn = PQconnectdb(url.c_str());
    const std::string n = std::to_string(players);
    const std::string custom = std::to_string(customPlayers);
    // Rows written by hand are not counted by the store's statements: the counts are rebuilt
    // in one go after, as RecountRanks does.
    for (const std::string& sql : {
             "INSERT INTO players SELECT 'SEED' || lpad(g::text, 12, '0'), 0 "
             "FROM generate_series(0, " +
                 n + " - 1) g",
             "INSERT INTO accounts SELECT CASE WHEN g < " + custom +
                 " THEN 'custom' ELSE 'play' END, CASE WHEN g < " + custom +
                 " THEN 'seed-' ELSE 'play-' END || g, 'SEED' || lpad(g::text, 12, '0'),"
                 " CASE WHEN g < " +
                 custom + " THEN NULL ELSE 'Player ' || g END FROM generate_series(0, " + n +
                 " - 1) g",
             "INSERT INTO statistics SELECT 'SEED' || lpad(g::text, 12, '0'), 'Max Distance',"
             " (random() * 50000)::int, g FROM generate_series(0, " +
                 n + " - 1) g",
             std::string("DELETE FROM statistic_counts"),
             std::string("INSERT INTO statistic_counts (name, level, bucket, shard, players)"
                         " SELECT s.name, l.level, (s.value + 2147483648) >> (4 * l.level), 0,"
                         " COUNT(*) FROM statistics AS s CROSS JOIN statistic_levels AS l"
                         " GROUP BY s.name, l.level, (s.value + 2147483648) >> (4 * l.level)"),
             std::string("VACUUM ANALYZE"),
         }) {
        PQclear(PQexec(conn, sql.c_str()));
    }
    PQfinish(conn);
}

// Empties the tables the seed fills, for a second run over the same database.
void ClearPostgres(const std::string& url) {
    PGconn* conn = PQconnectdb(url.c_str());
    PQclear(PQexec(
        conn,
        "TRUNCATE players, accounts, sessions, statistics, statistic_counts, server_settings,"
        " player_data, idempotency_keys"));
    PQfinish(conn);
}

// The CPUs this process was given (taskset), in order.
std::vector<int> AllowedCpus() {
    cpu_set_t set;
    CPU_ZERO(&set);
    std::vector<int> cpus;
    if (sched_getaffinity(0, sizeof set, &set) != 0) return cpus;
    for (int c = 0; c < CPU_SETSIZE; ++c) {
        if (CPU_ISSET(c, &set)) cpus.push_back(c);
    }
    return cpus;
}

// The server's share of the CPUs this bench was given: the last `cores` of them, so that under
// `taskset -c 10-14` it runs on 14 and the clients on 10-13, never beyond the set.
std::vector<int> serverCpus;

// brambury-backend as a child pinned to `serverCpus`; the clients get the others.
class Backend {
public:
    Backend(const std::string& databaseUrl, int threads, int cpuSlots, const std::string& log) {
        const std::string binary = (fs::read_symlink("/proc/self/exe").parent_path().parent_path() /
                                    "bin" / "brambury-backend")
                                       .string();
        std::fflush(nullptr);
        pid_ = fork();
        if (pid_ == 0) {
            cpu_set_t set;
            CPU_ZERO(&set);
            for (const int c : serverCpus)
                CPU_SET(c, &set);
            sched_setaffinity(0, sizeof set, &set);
            std::freopen(log.c_str(), "w", stdout);
            std::freopen(log.c_str(), "a", stderr);
            std::vector<std::string> args = {binary, "--listen", "127.0.0.1:0", "--database",
                                             databaseUrl};
            if (threads > 0) args.insert(args.end(), {"--threads", std::to_string(threads)});
            if (cpuSlots > 0) args.insert(args.end(), {"--cpu-slots", std::to_string(cpuSlots)});
            std::vector<char*> argv;
            for (auto& a : args)
                argv.push_back(a.data());
            argv.push_back(nullptr);
            execv(binary.c_str(), argv.data());
            _exit(127);
        }
        // Long enough for the first start to hash a million seeded custom ids.
        const auto deadline = Clock::now() + std::chrono::seconds(300);
        while (Clock::now() < deadline && port_ == 0) {
            const std::string text = ReadText(log);
            const auto at = text.find("listening on http://127.0.0.1:");
            if (at != std::string::npos) {
                port_ = std::stoi(
                    text.substr(at + std::string("listening on http://127.0.0.1:").size()));
            } else {
                std::this_thread::sleep_for(std::chrono::milliseconds(20));
            }
        }
    }
    ~Backend() {
        kill(pid_, SIGTERM);
        waitpid(pid_, nullptr, 0);
    }
    int Port() const { return port_; }
    pid_t Pid() const { return pid_; }

private:
    pid_t pid_ = -1;
    int port_ = 0;
};

struct Scenario {
    std::string name;
    // Makes request number i on a client; true when it got a 200.
    std::function<bool(httplib::Client&, int i)> request;
};

// User and system CPU seconds a process has used so far.
double CpuSeconds(pid_t pid) {
    std::istringstream stat(ReadText("/proc/" + std::to_string(pid) + "/stat"));
    std::string field;
    double ticks = 0;
    for (int i = 1; stat >> field; ++i) {
        if (i == 14 || i == 15) ticks += std::stod(field);  // utime, stime
        if (i == 15) break;
    }
    return ticks / static_cast<double>(sysconf(_SC_CLK_TCK));
}

Figures Measure(const Scenario& scenario, const Backend& backend, const Options& options) {
    const int port = backend.Port();
    const double cpuBefore = CpuSeconds(backend.Pid());
    std::vector<std::vector<double>> latencies(options.clients);
    std::atomic<int> next{0};
    std::atomic<int> failures{0};
    const auto start = Clock::now();
    std::vector<std::thread> clients;
    for (int c = 0; c < options.clients; ++c) {
        clients.emplace_back([&, c] {
            httplib::Client client("127.0.0.1", port);
            client.set_keep_alive(true);
            client.set_tcp_nodelay(true);
            for (int i; (i = next++) < options.requests;) {
                const auto t0 = Clock::now();
                if (!scenario.request(client, i)) ++failures;
                latencies[c].push_back(
                    std::chrono::duration<double, std::milli>(Clock::now() - t0).count());
            }
        });
    }
    for (auto& t : clients)
        t.join();
    const double seconds = std::chrono::duration<double>(Clock::now() - start).count();
    std::vector<double> all;
    for (auto& l : latencies)
        all.insert(all.end(), l.begin(), l.end());
    std::sort(all.begin(), all.end());
    auto pct = [&](double p) {
        return all.empty() ? 0.0 : all[static_cast<std::size_t>(p * (all.size() - 1))];
    };
    const double cpuMicros = (CpuSeconds(backend.Pid()) - cpuBefore) * 1e6 / options.requests;
    std::printf(
        "  %-32s %8d req %9.0f req/s   p50 %7.2f ms   p99 %7.2f ms   server %6.0f us/req%s\n",
        scenario.name.c_str(), options.requests, options.requests / seconds, pct(0.50), pct(0.99),
        cpuMicros, failures ? ("   FAILED " + std::to_string(failures.load())).c_str() : "");
    return {options.requests / seconds, pct(0.99)};
}

std::string Body(const json& j) {
    return j.dump();
}

bool Ok(const httplib::Result& r) {
    return r && r->status == 200;
}

void RunStore(const std::string& label, const std::string& url, const Options& options,
              const std::function<void()>& seed, const std::string& logDir,
              bool leaderboardsOnly = false) {
    std::string error;
    if (!server::MigrateDatabase(url, &error)) {
        std::cerr << label << ": " << error << "\n";
        return;
    }
    const auto seedStart = Clock::now();
    seed();
    std::printf("%s: %d players seeded in %.1f s; server pinned to %d core(s), %d clients\n",
                label.c_str(), options.players,
                std::chrono::duration<double>(Clock::now() - seedStart).count(),
                options.serverCores, options.clients);

    // A log of its own per run: the port is read from it, never from an earlier server's.
    const std::string log =
        logDir + "/backend-" + label + "-" + std::to_string(options.players) + ".log";
    fs::remove(log);
    Backend backend(url, options.serverThreads, options.serverCpuSlots, log);
    if (backend.Port() == 0) {
        std::cerr << label << ": the backend did not start\n" << ReadText(log);
        return;
    }

    // Sessions for the write scenarios, one per client slot.
    std::vector<std::string> tickets;
    {
        httplib::Client client("127.0.0.1", backend.Port());
        for (int i = 0; i < kSessions; ++i) {
            auto r = client.Post(
                Title("/login/custom"),
                Body({{"customId", "seed-" + std::to_string(i)}, {"createAccount", false}}),
                "application/json");
            if (!Ok(r)) {
                std::cerr << label << ": the seeded player seed-" << i << " cannot log in\n";
                return;
            }
            tickets.push_back(json::parse(r->body)["sessionTicket"]);
        }
    }
    auto auth = [&](int i) {
        return httplib::Headers{{"Authorization", "Bearer " + tickets[i % tickets.size()]}};
    };
    const std::string runId = std::to_string(getpid()) + "-" + label;
    const int players = options.players;
    const std::vector<Scenario> scenarios = {
        {"login, new player",
         [&](httplib::Client& c, int i) {
             return Ok(c.Post(Title("/login/custom"),
                              Body({{"customId", "new-" + runId + "-" + std::to_string(i)},
                                    {"createAccount", true}}),
                              "application/json"));
         }},
        {"login, known player",
         [&](httplib::Client& c, int i) {
             return Ok(c.Post(Title("/login/custom"),
                              Body({{"customId", "seed-" + std::to_string((i * 7919) % players)},
                                    {"createAccount", true}}),
                              "application/json"));
         }},
        {"statistics post",
         [&](httplib::Client& c, int i) {
             return Ok(c.Post(
                 Title("/players/me/statistics"), auth(i),
                 Body({{"statistics", json::array({{{"name", "Max Distance"}, {"value", i % 60000}},
                                                   {{"name", "Total Runs"}, {"value", 1}}})}}),
                 "application/json"));
         }},
        {"data write",
         [&](httplib::Client& c, int i) {
             return Ok(c.Post(Title("/players/me/data"), auth(i),
                              Body({{"data", {{"lives", std::to_string(i % 10)}}}}),
                              "application/json"));
         }},
        {"leaderboard top 100",
         [&](httplib::Client& c, int i) {
             return Ok(c.Get(Title("/leaderboards/Max%20Distance?start=0&max=100"), auth(i)));
         }},
        {"leaderboard around me",
         [&](httplib::Client& c, int i) {
             return Ok(c.Get(Title("/leaderboards/Max%20Distance/around-me?max=10"), auth(i)));
         }},
    };
    auto record = [&](const std::string& name, const Figures& figures) {
        measured[label + "|" + std::to_string(players) + "|" + name] = figures;
    };
    for (const auto& scenario : scenarios) {
        if (leaderboardsOnly && !scenario.name.starts_with("leaderboard")) continue;
        if (scenario.name.find(options.only) != std::string::npos) {
            record(scenario.name, Measure(scenario, backend, options));
        }
    }
    // The reads one at a time: the latency of a read itself, without queueing behind the
    // other clients.
    Options alone = options;
    alone.clients = 1;
    alone.requests = std::max(1, options.requests / 5);
    for (std::size_t s = scenarios.size() - 2; s < scenarios.size(); ++s) {
        if (scenarios[s].name.find(options.only) == std::string::npos) continue;
        const std::string name = scenarios[s].name + ", 1 client";
        record(name, Measure({name, scenarios[s].request}, backend, alone));
    }
}

void PrintGoals(const std::string& label, const Options& options) {
    struct Goal {
        std::string what, scenario;
        int players;
        bool rate;  ///< at least `goal` requests a second; else p99 under `goal` ms
        double goal;
    };
    const std::vector<Goal> goals = {
        {"registrations per second", "login, new player", options.players, true, 4000},
        {"known logins per second", "login, known player", options.players, true, 9000},
        {"statistic posts per second", "statistics post", options.players, true, 10000},
        {"top-100 p99, 16 clients", "leaderboard top 100", options.players, false, 5},
        {"around-me p99, 16 clients", "leaderboard around me", options.players, false, 5},
        {"top-100 p99, 16 clients", "leaderboard top 100", options.largePlayers, false, 5},
        {"around-me p99, 16 clients", "leaderboard around me", options.largePlayers, false, 5},
    };
    std::printf("%s against the goals (server on %d core(s)):\n", label.c_str(),
                options.serverCores);
    for (const Goal& g : goals) {
        const auto it = measured.find(label + "|" + std::to_string(g.players) + "|" + g.scenario);
        if (it == measured.end()) continue;
        const double value = g.rate ? it->second.perSecond : it->second.p99;
        bench::ReportGoal(label + " " + g.what + ", " + std::to_string(g.players) + " players",
                          value, g.rate ? "/s" : "ms",
                          g.rate ? bench::GoalIs::AtLeast : bench::GoalIs::Below, g.goal);
    }
}

}  // namespace

int main(int argc, char** argv) {
    Options options;
    for (int i = 1; i < argc; ++i) {
        const std::string flag = argv[i];
        if (flag == "--help" || flag == "-h") {
            std::printf(
                "bench_backend_load [--store sqlite|postgresql|both] [--requests N] [--clients N]\n"
                "                   [--server-cores N] [--server-threads N (0: its default)]\n"
                "                   [--server-cpu-slots N (0: its default)]\n"
                "                   [--players N] [--large-players N (0: none)]\n"
                "                   [--only SCENARIO-SUBSTRING]\n"
                "Drives brambury-backend on loopback and prints each scenario's rate, latency and\n"
                "server CPU per request, then each store's figures against the goals.\n"
                "BRAMBURY_BENCH_POSTGRES_URL names an empty PostgreSQL database to use instead of\n"
                "a throwaway server.\n");
            return 0;
        }
        if (i + 1 >= argc) {
            std::cerr << "the option " << flag << " needs a value\n";
            return 2;
        }
        const std::string value = argv[++i];
        if (flag == "--store")
            options.store = value;
        else if (flag == "--requests")
            options.requests = std::max(1, std::stoi(value));
        else if (flag == "--clients")
            options.clients = std::max(1, std::stoi(value));
        else if (flag == "--server-cores")
            options.serverCores = std::max(1, std::stoi(value));
        else if (flag == "--server-threads")
            options.serverThreads = std::max(0, std::stoi(value));
        else if (flag == "--server-cpu-slots")
            options.serverCpuSlots = std::max(0, std::stoi(value));
        else if (flag == "--only")
            options.only = value;
        else if (flag == "--players")
            options.players = std::max(100, std::stoi(value));
        else if (flag == "--large-players")
            options.largePlayers = std::max(0, std::stoi(value));
        else {
            std::cerr << "unknown option " << flag << "\n";
            return 2;
        }
    }
    // The clients run on the allowed cores the server does not have, when there are any.
    const std::vector<int> cpus = AllowedCpus();
    const std::size_t serverShare =
        std::min(cpus.size(), static_cast<std::size_t>(options.serverCores));
    serverCpus.assign(cpus.end() - static_cast<std::ptrdiff_t>(serverShare), cpus.end());
    if (cpus.size() > serverShare) {
        cpu_set_t set;
        CPU_ZERO(&set);
        for (std::size_t c = 0; c + serverShare < cpus.size(); ++c)
            CPU_SET(cpus[c], &set);
        sched_setaffinity(0, sizeof set, &set);
    }
    std::string pattern = (fs::temp_directory_path() / "brambury-bench-XXXXXX").string();
    const std::string dir = mkdtemp(pattern.data());
    // PostgreSQL keeps custom identifiers hashed with a key from the environment; the seeded
    // players' ids are hashed with it when the server first starts.
    setenv("BRAMBURY_CUSTOM_ID_KEY", "bench-custom-id-key-0123456789abcdef", 0);

    if (options.store == "sqlite" || options.store == "both") {
        const std::string path = dir + "/bench.sqlite3";
        RunStore(
            "sqlite", "sqlite:" + path, options,
            [&] { SeedSqlite(path, options.players, options.players); }, dir);
        if (options.largePlayers > 0) {
            Options large = options;
            large.players = options.largePlayers;
            const std::string bigPath = dir + "/bench-large.sqlite3";
            RunStore(
                "sqlite", "sqlite:" + bigPath, large,
                [&] { SeedSqlite(bigPath, large.players, kSessions); }, dir, true);
            fs::remove(bigPath);
        }
        PrintGoals("sqlite", options);
    }
    if (options.store == "postgresql" || options.store == "both") {
        OwnPostgres own;
        std::string url;
        if (const char* given = std::getenv("BRAMBURY_BENCH_POSTGRES_URL")) url = given;
        if (!url.empty() || own.Start(url)) {
            RunStore(
                "postgresql", url, options,
                [&] { SeedPostgres(url, options.players, options.players); }, dir);
            if (options.largePlayers > 0) {
                Options large = options;
                large.players = options.largePlayers;
                ClearPostgres(url);
                RunStore(
                    "postgresql", url, large, [&] { SeedPostgres(url, large.players, kSessions); },
                    dir, true);
            }
            PrintGoals("postgresql", options);
        }
    }
    fs::remove_all(dir);
    return 0;
}
