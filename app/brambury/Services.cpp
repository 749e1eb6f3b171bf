/*
 * Brings one process's backend client up and down. Start either launches an embedded server and
 * takes its address or uses the given URL, then configures the shared client and attaches the
 * outbox file. Stop undoes this in reverse: the client is flushed and disconnected while the
 * server can still answer, and only then is the server stopped. The started_ flag and the
 * embedded_ pointer record what is left to undo, so Stop also fits a start that failed midway.
 */
#include "Services.h"

#include <chrono>

#include "engine/core/Log.h"
#include "online/OnlineSettings.h"
#include "platform/backend/BackendClient.h"
#include "server/Server.h"

namespace Brambury {

namespace {
constexpr std::chrono::seconds kQuitFlushBudget{2};
}

Services::Services() = default;

Services::~Services() {
    Stop();
}

bool Services::Start(const ServiceOptions& options, std::string* error) {
    if (options.backendUrl.empty()) {
        server::ServerConfig config;
        config.host = "127.0.0.1";
        config.port = 0;  // the system picks a free one
        config.databaseUrl = "sqlite:" + (options.dataDir / "backend.sqlite3").string();
        if (options.titleId) config.titleId = *options.titleId;
        // One player: its requests and its health checks, one at a time each.
        config.threads = 2;
        config.ioThreads = 1;
        embedded_ = std::make_unique<server::Server>(config);
        std::string why;
        if (!embedded_->Start(&why)) {
            if (error) *error = "the embedded backend could not start: " + why;
            embedded_.reset();
            return false;
        }
        // Port 0 was asked for, so the address can be built only once the server has started.
        url_ = "http://127.0.0.1:" + std::to_string(embedded_->Port());
        engine::Log::Info("Embedded backend on " + url_);
    } else {
        url_ = options.backendUrl;
    }
    platform::BackendSettings settings;
    settings.url = url_;
    settings.titleId = options.titleId.value_or("");
    settings.allowInsecureHttp = options.allowInsecureHttp;
    auto& client = platform::BackendClient::Instance();
    // A failure here leaves the embedded server running with started_ still false; Stop then skips
    // the client and closes just the server.
    if (!client.Configure(settings, error)) return false;
    started_ = true;
    platform::OutboxOptions outbox;
    outbox.file = options.dataDir / platform::Outbox::kFileName;
    outbox.aggregations = OnlineSettings::statisticAggregations;
    client.UseOutbox(std::move(outbox));
    return true;
}

void Services::Stop() {
    auto& client = platform::BackendClient::Instance();
    if (started_) {
        started_ = false;
        if (!client.Flush(kQuitFlushBudget))
            engine::Log::Warning("Some backend writes did not finish before quitting");
        if (const size_t left = client.QueuedWrites(); left > 0)
            engine::Log::Info("{} backend write(s) wait in the outbox for the next start", left);
        client.Disconnect();
        client.UseOutbox({});  // the file is let go
    }
    if (embedded_) {
        embedded_->Stop();
        embedded_.reset();
    }
}

}  // namespace Brambury
