#pragma once

#include <filesystem>
#include <memory>
#include <optional>
#include <string>

namespace server {
class Server;
}

namespace Brambury {

struct ServiceOptions {
    /// A hosted backend; empty: start the embedded one.
    std::string backendUrl;
    std::optional<std::string> titleId;
    bool allowInsecureHttp = false;
    std::filesystem::path dataDir;
};

/// The outside services of one game process: the backend client pointed at a hosted backend,
/// or at the embedded one this object starts on a loopback port with its database in the data
/// folder, keeping its writes in the data folder's outbox until the backend has them.
class Services {
public:
    Services();
    ~Services();  ///< Stop()
    /// False with the reason in `error` when the backend cannot be used.
    bool Start(const ServiceOptions& options, std::string* error);
    /// Gives the backend writes still waiting up to 2 s (what is left stays in the outbox for
    /// the next start), then stops the embedded server. Once; later calls do nothing.
    void Stop();
    /// The address the client talks to.
    const std::string& backendUrl() const { return url_; }

private:
    std::unique_ptr<server::Server> embedded_;
    std::string url_;
    bool started_ = false;
};

}  // namespace Brambury
