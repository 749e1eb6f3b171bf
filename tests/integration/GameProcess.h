#pragma once
// The real game program, started, watched and stopped as a player's system would: spawned with
// its arguments, its log file followed as it grows, a signal sent, its exit waited for (all with
// deadlines of wall time, never fixed sleeps). And a backend in front of which the game's writes
// can fail or hang.

#include <fcntl.h>
#include <poll.h>
#include <signal.h>
#include <sys/inotify.h>
#include <sys/syscall.h>
#include <sys/wait.h>
#include <unistd.h>

#include <httplib.h>

#include <atomic>
#include <chrono>
#include <condition_variable>
#include <filesystem>
#include <fstream>
#include <memory>
#include <mutex>
#include <nlohmann/json.hpp>
#include <sstream>
#include <string>
#include <thread>
#include <vector>

#include "server/Server.h"

namespace game_process {

namespace fs = std::filesystem;
using Clock = std::chrono::steady_clock;

inline std::string ReadText(const fs::path& file) {
    std::ifstream in(file, std::ios::binary);
    std::stringstream text;
    text << in.rdbuf();
    return text.str();
}

inline size_t Count(const std::string& text, const std::string& what) {
    size_t n = 0;
    for (size_t at = text.find(what); at != std::string::npos; at = text.find(what, at + 1))
        ++n;
    return n;
}

/// The game running headless in a process of its own, its output thrown away.
class Game {
public:
    Game(const fs::path& dataDir, const fs::path& log, const std::vector<std::string>& args)
        : log_(log) {
        fs::create_directories(log.parent_path());
        std::vector<std::string> argv{std::string(BRAMBURY_BIN_DIR) + "/brambury",
                                      "--headless",
                                      "--data-dir",
                                      dataDir.string(),
                                      "--log",
                                      log.string()};
        argv.insert(argv.end(), args.begin(), args.end());
        std::vector<char*> raw;  // made before the fork: the child only calls what is safe there
        for (auto& a : argv)
            raw.push_back(a.data());
        raw.push_back(nullptr);
        const int null = ::open("/dev/null", O_RDWR | O_CLOEXEC);
        pid_ = ::fork();
        if (pid_ == 0) {
            ::dup2(null, 1);
            ::dup2(null, 2);
            ::execv(raw[0], raw.data());
            ::_exit(127);
        }
        ::close(null);
        pidfd_ = static_cast<int>(::syscall(SYS_pidfd_open, pid_, 0));
    }
    ~Game() {
        if (pid_ > 0 && !exited_) {
            ::kill(pid_, SIGKILL);
            Wait(std::chrono::seconds(10));
        }
        if (pidfd_ >= 0) ::close(pidfd_);
    }
    Game(const Game&) = delete;
    Game& operator=(const Game&) = delete;

    /// Waits until the log holds `what` `times` times after the text `after` (the whole log
    /// when empty); false when the game ended or `deadline` passed first.
    bool WaitForLine(const std::string& what, std::chrono::seconds deadline,
                     const std::string& after = "", size_t times = 1) {
        const int watch = ::inotify_init1(IN_CLOEXEC | IN_NONBLOCK);
        ::inotify_add_watch(watch, log_.parent_path().c_str(), IN_MODIFY | IN_CREATE);
        const auto until = Clock::now() + deadline;
        bool found = false;
        for (;;) {
            const std::string text = ReadText(log_);
            const size_t from = after.empty() ? 0 : text.find(after);
            if (from != std::string::npos && Count(text.substr(from), what) >= times) {
                found = true;
                break;
            }
            if (exited_ || Clock::now() >= until) break;
            pollfd fds[2] = {{watch, POLLIN, 0}, {pidfd_, POLLIN, 0}};
            ::poll(fds, 2, 200);
            if (fds[0].revents & POLLIN) {
                char events[4096];
                while (::read(watch, events, sizeof events) > 0) {
                }
            }
            if (fds[1].revents & POLLIN) {
                // It ended: one more look at what it wrote.
                Reap();
            }
        }
        ::close(watch);
        return found;
    }
    void Signal(int signal) { ::kill(pid_, signal); }
    /// The exit status, or -1 when it was ended by a signal or is still running at the deadline.
    int Wait(std::chrono::seconds deadline) {
        pollfd fd{pidfd_, POLLIN, 0};
        const auto until = Clock::now() + deadline;
        while (!exited_ && Clock::now() < until) {
            const auto left =
                std::chrono::duration_cast<std::chrono::milliseconds>(until - Clock::now());
            ::poll(&fd, 1, static_cast<int>(std::max<int64_t>(left.count(), 1)));
            Reap();
        }
        return exited_ && WIFEXITED(raw_) ? WEXITSTATUS(raw_) : -1;
    }
    bool killedBy(int signal) const {
        return exited_ && WIFSIGNALED(raw_) && WTERMSIG(raw_) == signal;
    }
    std::string log() const { return ReadText(log_); }

private:
    void Reap() {
        if (exited_) return;
        if (::waitpid(pid_, &raw_, WNOHANG) == pid_) exited_ = true;
    }
    fs::path log_;
    pid_t pid_ = -1;
    int pidfd_ = -1;
    int raw_ = 0;
    bool exited_ = false;
};

/// A backend on a loopback port, in this process, with its database in `dataDir`.
class Backend {
public:
    explicit Backend(const fs::path& dataDir) {
        server::ServerConfig config;
        config.port = 0;
        config.databaseUrl = "sqlite:" + (dataDir / "backend.sqlite3").string();
        server_ = std::make_unique<server::Server>(config);
        server_->Start();
    }
    ~Backend() { server_->Stop(); }
    int port() const { return server_->Port(); }
    std::string url() const { return "http://127.0.0.1:" + std::to_string(port()); }

    /// What it holds for the desktop player: "statistics" (name to value) and "lives" ("" when
    /// none).
    nlohmann::json Stored() const {
        httplib::Client client("127.0.0.1", port());
        auto login =
            client.Post("/v1/titles/BRAMBURY/login/custom",
                        R"({"customId":"TestAccount","createAccount":false})", "application/json");
        nlohmann::json out{{"statistics", nlohmann::json::object()}, {"lives", ""}};
        if (!login || login->status != 200) return out;
        const httplib::Headers auth{
            {"Authorization",
             "Bearer " + nlohmann::json::parse(login->body)["sessionTicket"].get<std::string>()}};
        if (auto r = client.Get("/v1/titles/BRAMBURY/players/me/statistics", auth);
            r && r->status == 200) {
            const nlohmann::json reply = nlohmann::json::parse(r->body);
            for (const auto& s : reply["statistics"])
                out["statistics"][s["name"].get<std::string>()] = s["value"];
        }
        if (auto r = client.Get("/v1/titles/BRAMBURY/players/me/data?keys=lives", auth);
            r && r->status == 200) {
            const auto data = nlohmann::json::parse(r->body)["data"];
            if (data.contains("lives")) out["lives"] = data["lives"]["value"];
        }
        return out;
    }

private:
    std::unique_ptr<server::Server> server_;
};

/// Stands between the game and a backend: reads pass, and the player's writes fail with 503
/// (`hang` = false) or get no answer until the proxy goes.
class WritesFailingProxy {
public:
    WritesFailingProxy(std::string backendUrl, bool hang) : backend_(std::move(backendUrl)) {
        auto forward = [this](const httplib::Request& req, httplib::Response& res) {
            httplib::Client client(backend_);
            httplib::Headers headers;
            for (const char* name : {"Authorization", "Idempotency-Key"})
                if (req.has_header(name)) headers.emplace(name, req.get_header_value(name));
            auto r = req.method == "POST"
                         ? client.Post(req.target.c_str(), headers, req.body, "application/json")
                         : client.Get(req.target.c_str(), headers);
            if (!r) {
                res.status = 502;
                return;
            }
            res.status = r->status;
            res.set_content(r->body, "application/json");
        };
        server_.Get(".*", forward);
        server_.Post(".*", [this, forward, hang](const httplib::Request& req,
                                                 httplib::Response& res) {
            if (req.path.find("/players/me/") == std::string::npos) return forward(req, res);
            ++writes_;
            if (hang) {
                std::unique_lock lock(mutex_);
                released_.wait_for(lock, std::chrono::seconds(30), [this] { return going_; });
            }
            res.status = 503;
            res.set_content(
                R"({"error":{"code":"Internal","message":"writes fail on purpose","httpStatus":503}})",
                "application/json");
        });
        port_ = server_.bind_to_any_port("127.0.0.1");
        thread_ = std::thread([this] { server_.listen_after_bind(); });
    }
    ~WritesFailingProxy() {
        {
            std::lock_guard lock(mutex_);
            going_ = true;
        }
        released_.notify_all();
        server_.stop();
        thread_.join();
    }
    std::string url() const { return "http://127.0.0.1:" + std::to_string(port_); }
    int writes() const { return writes_; }

private:
    std::string backend_;
    httplib::Server server_;
    int port_ = 0;
    std::atomic<int> writes_{0};
    std::mutex mutex_;
    std::condition_variable released_;
    bool going_ = false;
    std::thread thread_;
};

}  // namespace game_process
