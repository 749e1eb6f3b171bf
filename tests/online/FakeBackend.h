#pragma once
// A backend in memory for game tests: answers the player data store's requests from a small
// state and records every write.

#include <map>
#include <mutex>
#include <nlohmann/json.hpp>
#include <string>
#include <vector>

#include "platform/backend/HttpTransport.h"

namespace testing_support {

using platform::HttpRequest;
using platform::HttpResponse;

// A backend in memory: answers the store's four requests from a small state, records writes.
class FakeBackend : public platform::HttpTransport {
public:
    std::map<std::string, int> statistics;
    std::map<std::string, std::string> data;
    bool failStatistics = false;
    bool failData = false;
    std::vector<std::string> writes;  // "stat Total Runs=1", "data lives=8"

    HttpResponse Send(const HttpRequest& r) override {
        std::lock_guard lock(mutex_);
        using nlohmann::json;
        if (r.method == "GET" && r.path.find("/statistics") != std::string::npos) {
            // The store asks for exactly these, in this order; anything else is a mistake.
            if (!r.path.ends_with("/players/me/statistics?names=Max%20Distance,Total%20Distance"))
                return Refuse("InvalidRequest", "unexpected statistics query " + r.path);
            if (failStatistics) return {503, "", {}};
            json list = json::array();
            for (auto& [k, v] : statistics)
                list.push_back({{"name", k}, {"value", v}});
            return {200, json{{"statistics", list}}.dump(), {}};
        }
        if (r.method == "GET" && r.path.find("/data") != std::string::npos) {
            if (!r.path.ends_with("/players/me/data?keys=lives"))
                return Refuse("InvalidRequest", "unexpected data query " + r.path);
            if (failData) return {0, "", "Connection"};
            json d = json::object();
            for (auto& [k, v] : data)
                d[k] = {{"value", v}, {"lastUpdated", "2026-12-23T08:00:00Z"}};
            return {200, json{{"data", d}}.dump(), {}};
        }
        const json body = json::parse(r.body);
        if (r.path.find("/statistics") != std::string::npos) {
            for (auto& s : body["statistics"]) {
                const std::string name = s["name"].get<std::string>();
                if (name != "Max Distance" && name != "Total Distance" && name != "Total Runs")
                    return Refuse("UnknownStatistic", "no statistic " + name);
                writes.push_back("stat " + name + "=" + std::to_string(s["value"].get<int>()));
            }
        } else {
            for (auto& [k, v] : body["data"].items()) {
                writes.push_back("data " + k + "=" + v.get<std::string>());
                data[k] = v.get<std::string>();
            }
        }
        return {200, "{}", {}};
    }

    /// Requests the real backend would have refused, in order.
    std::vector<std::string> refused;

private:
    HttpResponse Refuse(const std::string& code, const std::string& message) {
        refused.push_back(message);
        return {
            400,
            nlohmann::json{{"error", {{"code", code}, {"message", message}, {"httpStatus", 400}}}}
                .dump(),
            {}};
    }
    std::mutex mutex_;
};

}  // namespace testing_support
