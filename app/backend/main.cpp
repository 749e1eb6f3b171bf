// brambury-backend: the hosted game backend. Parses the command line, starts the server and
// stops it cleanly on SIGINT or SIGTERM.

#include <csignal>
#include <cstdlib>
#include <iostream>

#include <spdlog/spdlog.h>
#include <CLI/CLI.hpp>

#include "server/Server.h"

namespace {

constexpr const char* kSecretVariable = "BRAMBURY_PLATFORM_CLIENT_SECRET";

bool ParseListen(const std::string& text, std::string& host, int& port) {
    const auto colon = text.rfind(':');
    if (colon == std::string::npos || colon == 0) return false;
    host = text.substr(0, colon);
    if (host.size() > 2 && host.front() == '[' && host.back() == ']') {
        host = host.substr(1, host.size() - 2);
    }
    const std::string portText = text.substr(colon + 1);
    if (portText.empty() || portText.size() > 5 ||
        portText.find_first_not_of("0123456789") != std::string::npos) {
        return false;
    }
    port = std::stoi(portText);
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
        "Exit status: 0 after a clean stop, 2 for bad arguments, 1 when the server cannot start "
        "(for instance the database cannot be opened).\nSIGINT and SIGTERM stop it after the "
        "requests in flight. See server/README.md for the configuration file.");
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
                   "request threads (default: twice the cores, at least 8)")
        ->check(CLI::Range(1, 1024));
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

    std::string migrateDatabase = config.databaseUrl;
    auto* migrate = app.add_subcommand(
        "migrate", "apply the schema migrations to a database and exit, without serving");
    migrate->add_option("--database", migrateDatabase, "sqlite:PATH or postgresql://...")
        ->default_str(migrateDatabase);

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

    spdlog::set_pattern("%Y-%m-%dT%H:%M:%S.%eZ %^%l%$ %v", spdlog::pattern_time_type::utc);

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
    sigwait(&stopSignals, &signal);
    spdlog::info("{}: stopping after the requests in flight",
                 signal == SIGINT ? "SIGINT" : "SIGTERM");
    backend.Stop();
    spdlog::info("stopped");
    return 0;
}
