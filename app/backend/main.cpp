// brambury-backend: the hosted game backend. Parses the command line, starts the server and
// stops it cleanly on SIGINT or SIGTERM.

#include <sys/resource.h>

#include <chrono>
#include <csignal>
#include <cstdlib>
#include <iostream>

#include <spdlog/spdlog.h>
#include <CLI/CLI.hpp>

#include "server/Server.h"

namespace {

// Both secrets come from the environment rather than from options, which keeps them out of the
// process's argument list. The help footer spells the two names out as literals, so a rename here
// has to be repeated there.
constexpr const char* kSecretVariable = "BRAMBURY_PLATFORM_CLIENT_SECRET";
constexpr const char* kCustomIdKeyVariable = "BRAMBURY_CUSTOM_ID_KEY";

// Fractions below a millisecond are cut off, not rounded: 2.5 becomes 2500 ms and 0.0004 becomes
// 0. The option checks in main cap the input at 3600, so the product stays far inside the range of
// long long.
std::chrono::milliseconds Seconds(double seconds) {
    return std::chrono::milliseconds(static_cast<long long>(seconds * 1000.0));
}

// Each connection is a descriptor: allow as many as the system lets this process have.
void RaiseDescriptorLimit() {
    // Raising the soft limit up to the hard one needs no privilege. A failure of either call is
    // passed over, and the process then carries on with the limit it already had.
    rlimit limit{};
    if (getrlimit(RLIMIT_NOFILE, &limit) == 0 && limit.rlim_cur < limit.rlim_max) {
        limit.rlim_cur = limit.rlim_max;
        setrlimit(RLIMIT_NOFILE, &limit);
    }
}

// Splits at the last colon, so the colons of an IPv6 address stay in the host: "[::1]:8420" gives
// host "::1" and port 8420. The outputs may already be written when it returns false, so callers
// use them only after true.
bool ParseListen(const std::string& text, std::string& host, int& port) {
    const auto colon = text.rfind(':');
    // A host is required: ":8420" is refused rather than taken as every interface.
    if (colon == std::string::npos || colon == 0) return false;
    host = text.substr(0, colon);
    if (host.size() > 2 && host.front() == '[' && host.back() == ']') {
        host = host.substr(1, host.size() - 2);
    }
    const std::string portText = text.substr(colon + 1);
    // At most five digits and nothing else keeps std::stoi from throwing: signs, spaces and an
    // empty port end here, and the largest text that gets past is 99999.
    if (portText.empty() || portText.size() > 5 ||
        portText.find_first_not_of("0123456789") != std::string::npos) {
        return false;
    }
    port = std::stoi(portText);
    // Five digits can still exceed a port number, so 70000 is converted and then refused. Port 0
    // passes and asks for any free port.
    return port <= 65535;
}

}  // namespace

int main(int argc, char** argv) {
    server::ServerConfig config;
    std::string listen = "127.0.0.1:8420";
    std::string configFile;
    std::string customLogin = "on";

    CLI::App app{
        "brambury-backend: the Brambury game backend (players, statistics, player data "
        "and leaderboards over HTTP)"};
    app.footer(
        "Environment: BRAMBURY_PLATFORM_CLIENT_SECRET (the platform client secret), "
        "BRAMBURY_CUSTOM_ID_KEY (the key custom identifiers are hashed with, 32 characters or "
        "more; needed on PostgreSQL with custom logins, otherwise kept in PATH.key beside a "
        "SQLite database).\nExit status: 0 after a clean stop, 2 for bad arguments, 1 when the "
        "server cannot start (for instance the database cannot be opened, or the port is "
        "taken).\nSIGINT and SIGTERM stop it after the requests in flight (within "
        "--stop-grace). See server/README.md for the configuration file.");
    app.add_option("--listen", listen, "HOST:PORT to serve on (port 0: any free port)")
        ->default_str(listen);
    app.add_option("--database", config.databaseUrl,
                   "sqlite:PATH or postgresql://user@host:port/dbname")
        ->default_str(config.databaseUrl);
    app.add_option("--title-id", config.titleId, "the title served")->default_str(config.titleId);
    app.add_option("--config", configFile,
                   "JSON file of statistics with their aggregation, and limits (server/README.md)")
        ->check(CLI::ExistingFile);
    app.add_option("--threads", config.threads,
                   "workers that run requests against the database, and as many database "
                   "connections (default: twice the cores, at least 8)")
        ->check(CLI::Range(1, 1024));
    app.add_option("--cpu-slots", config.storeCpuSlots,
                   "database calls running on the CPU at once, the others waiting their "
                   "turn (default: the cores the process may use)")
        ->check(CLI::Range(1, 1024));
    app.add_option("--io-threads", config.ioThreads,
                   "threads that hold the connections (default: half the cores, 1 to 4)")
        ->check(CLI::Range(1, 64));
    app.add_option("--max-connections", config.maxConnections,
                   "open connections in all; past it new ones are answered 503")
        ->check(CLI::Range(1, 1000000))
        ->default_val(config.maxConnections);
    app.add_option("--max-connections-per-address", config.maxConnectionsPerAddress,
                   "open connections from one client address (raise it behind a proxy, whose "
                   "address all clients share)")
        ->check(CLI::Range(1, 1000000))
        ->default_val(config.maxConnectionsPerAddress);
    // The config holds these as milliseconds, so the options fill plain seconds here and are
    // converted after parsing. A stop grace of 0 is accepted, while both timeouts start at 0.1.
    double requestTimeout = 10, idleTimeout = 5, stopGrace = 5;
    app.add_option("--request-timeout", requestTimeout,
                   "seconds a client has to send a whole request")
        ->check(CLI::Range(0.1, 3600.0))
        ->default_val(requestTimeout);
    app.add_option("--idle-timeout", idleTimeout,
                   "seconds a keep-alive connection may wait between requests")
        ->check(CLI::Range(0.1, 3600.0))
        ->default_val(idleTimeout);
    app.add_option("--stop-grace", stopGrace,
                   "seconds the requests in flight get to finish after SIGINT or SIGTERM")
        ->check(CLI::Range(0.0, 3600.0))
        ->default_val(stopGrace);
    app.add_option("--max-sessions-per-player", config.maxSessionsPerPlayer,
                   "live sessions a player keeps, the oldest closed at a new login "
                   "(default 0: no cap)")
        ->check(CLI::Range(0, 100000));
    app.add_option("--login-rate", config.loginsPerMinutePerAddress,
                   "logins per minute from one address; past it 429 with Retry-After "
                   "(default 0: no limit)")
        ->check(CLI::Range(0, 1000000));
    app.add_option("--custom-login", customLogin,
                   "accept custom-identifier logins; turn off on a server facing the internet, "
                   "since anyone can claim a custom identifier")
        ->check(CLI::IsMember({"on", "off"}))
        ->default_str(customLogin);
    auto* cert = app.add_option("--tls-cert", config.tlsCertFile,
                                "PEM certificate: serve HTTPS (needs --tls-key)")
                     ->check(CLI::ExistingFile);
    auto* key = app.add_option("--tls-key", config.tlsKeyFile, "PEM private key for --tls-cert")
                    ->check(CLI::ExistingFile);
    // Each option needs the other, so a certificate without a key, or the reverse, is a parse
    // error with status 2. The code below can then tell HTTPS from the certificate path alone.
    cert->needs(key);
    key->needs(cert);
    app.add_option("--platform-token-url", config.platform.tokenUrl,
                   std::string("https:// token endpoint that exchanges platform server auth "
                               "codes; the client secret comes from the environment variable ") +
                       kSecretVariable +
                       " (never from the command line); without it platform "
                       "logins are refused");
    app.add_option("--platform-client-id", config.platform.clientId,
                   "OAuth client id at the platform's token endpoint");
    app.add_option(
        "--platform-issuer", config.platform.issuer,
        "the issuer (iss) of the platform's ID tokens, e.g. https://accounts.google.com; "
        "required with --platform-token-url");

    // Nothing is parsed yet, so this copies the built-in default. The subcommand fills this
    // variable and never config.databaseUrl.
    std::string migrateDatabase = config.databaseUrl;
    auto* migrate = app.add_subcommand(
        "migrate", "apply the schema migrations to a database and exit, without serving");
    migrate->add_option("--database", migrateDatabase, "sqlite:PATH or postgresql://...")
        ->default_str(migrateDatabase);

    // Both help exceptions derive from ParseError, so they have to be caught first: for them
    // app.exit prints the help and gives 0. In the last handler app.exit prints the message, and
    // its own code is dropped for 2.
    try {
        app.parse(argc, argv);
    } catch (const CLI::CallForHelp& e) {
        return app.exit(e);
    } catch (const CLI::CallForAllHelp& e) {
        return app.exit(e);
    } catch (const CLI::ParseError& e) {
        app.exit(e);
        return 2;
    }

    // The pattern ends the time with a literal Z, which is true only with the UTC time type.
    spdlog::set_pattern("%Y-%m-%dT%H:%M:%S.%eZ %^%l%$ %v", spdlog::pattern_time_type::utc);

    // The subcommand converts to true when it was on the command line. It returns before the
    // listen address is split and the environment is read, so a malformed --listen cannot stop a
    // migration.
    if (*migrate) {
        std::string error;
        if (!server::MigrateDatabase(migrateDatabase, &error)) {
            spdlog::error("migration failed: {}", error);
            return 1;
        }
        spdlog::info("the database schema is up to date");
        return 0;
    }

    if (!ParseListen(listen, config.host, config.port)) {
        std::cerr << "--listen: expected HOST:PORT, got " << listen << "\n";
        return 2;
    }
    config.customLogin = customLogin == "on";
    if (const char* secret = std::getenv(kSecretVariable)) config.platform.clientSecret = secret;
    if (const char* key = std::getenv(kCustomIdKeyVariable)) config.customIdKey = key;
    config.requestTimeout = Seconds(requestTimeout);
    config.idleTimeout = Seconds(idleTimeout);
    config.stopGrace = Seconds(stopGrace);
    RaiseDescriptorLimit();
    if (!configFile.empty()) {
        std::string error;
        auto game = server::LoadGameConfig(configFile, error);
        if (!game) {
            spdlog::error("bad configuration: {}", error);
            return 1;
        }
        config.game = *game;
    }

    // Block the stop signals before any thread starts, so they all inherit the mask and only
    // sigwait below sees them.
    sigset_t stopSignals;
    sigemptyset(&stopSignals);
    sigaddset(&stopSignals, SIGINT);
    sigaddset(&stopSignals, SIGTERM);
    pthread_sigmask(SIG_BLOCK, &stopSignals, nullptr);

    // config is moved into the server below, so whatever the log line needs is copied out first.
    const bool tls = !config.tlsCertFile.empty();
    const std::string host = config.host;
    const bool platformLogin = !config.platform.tokenUrl.empty();
    server::Server backend(std::move(config));
    std::string error;
    if (!backend.Start(&error)) {
        spdlog::error("cannot start: {}", error);
        return 1;
    }
    spdlog::info("listening on {}://{}:{} (custom logins {}, platform logins {})",
                 tls ? "https" : "http", host, backend.Port(), customLogin,
                 platformLogin ? "on" : "not configured");

    int signal = 0;
    // A stop signal that arrived during start-up is still pending because it was blocked, so
    // sigwait takes it at once. The mask stays on afterwards: a second Ctrl+C during Stop does not
    // cut the shutdown short.
    sigwait(&stopSignals, &signal);
    spdlog::info("{}: stopping after the requests in flight",
                 signal == SIGINT ? "SIGINT" : "SIGTERM");
    backend.Stop();
    spdlog::info("stopped");
    return 0;
}
