#include "server/GameConfig.h"

#include <algorithm>
#include <fstream>
#include <sstream>

#include <nlohmann/json.hpp>

#include "server/Validation.h"

namespace server {
namespace {

using nlohmann::json;

std::optional<Aggregation> AggregationFromName(const std::string& name) {
    if (name == "max") return Aggregation::Max;
    if (name == "sum") return Aggregation::Sum;
    if (name == "last") return Aggregation::Last;
    return std::nullopt;
}

// A positive integer no larger than `ceiling`; the path names the field for the error.
bool ReadLimit(const json& limits, const char* field, long long ceiling, long long& out,
               std::string& error) {
    if (!limits.contains(field)) return true;
    const json& v = limits.at(field);
    if (!v.is_number_integer() || v.get<long long>() < 1 || v.get<long long>() > ceiling) {
        error = std::string("limits.") + field + ": expected an integer from 1 to " +
                std::to_string(ceiling);
        return false;
    }
    out = v.get<long long>();
    return true;
}

bool ReadLimits(const json& limits, Limits& out, std::string& error) {
    if (!limits.is_object()) {
        error = "limits: expected an object";
        return false;
    }
    static const char* const kFields[] = {"maxBodyBytes", "maxNameChars", "maxValueBytes",
                                          "maxItemsPerRequest", "maxLeaderboardEntries"};
    for (const auto& [key, _] : limits.items()) {
        if (std::find(std::begin(kFields), std::end(kFields), key) == std::end(kFields)) {
            error = "limits." + key + ": unknown setting";
            return false;
        }
    }
    long long body = static_cast<long long>(out.maxBodyBytes);
    long long name = static_cast<long long>(out.maxNameChars);
    long long value = static_cast<long long>(out.maxValueBytes);
    long long items = static_cast<long long>(out.maxItemsPerRequest);
    long long entries = out.maxLeaderboardEntries;
    // Ceilings keep a configuration from opening the server to unbounded work per request.
    if (!ReadLimit(limits, "maxBodyBytes", 16 * 1024 * 1024, body, error) ||
        !ReadLimit(limits, "maxNameChars", 1024, name, error) ||
        !ReadLimit(limits, "maxValueBytes", 1024 * 1024, value, error) ||
        !ReadLimit(limits, "maxItemsPerRequest", 1000, items, error) ||
        !ReadLimit(limits, "maxLeaderboardEntries", 1000, entries, error)) {
        return false;
    }
    out.maxBodyBytes = static_cast<std::size_t>(body);
    out.maxNameChars = static_cast<std::size_t>(name);
    out.maxValueBytes = static_cast<std::size_t>(value);
    out.maxItemsPerRequest = static_cast<std::size_t>(items);
    out.maxLeaderboardEntries = static_cast<int>(entries);
    return true;
}

bool ReadStatistics(const json& stats, const Limits& limits,
                    std::map<std::string, Aggregation>& out, std::string& error) {
    if (!stats.is_object()) {
        error = "statistics: expected an object of name to aggregation";
        return false;
    }
    out.clear();
    for (const auto& [name, aggregation] : stats.items()) {
        const auto chars = Utf8Length(name);
        if (!chars || *chars == 0 || *chars > limits.maxNameChars) {
            error = "statistics: the name \"" + name + "\" is empty or too long";
            return false;
        }
        const auto parsed = aggregation.is_string()
                                ? AggregationFromName(aggregation.get<std::string>())
                                : std::nullopt;
        if (!parsed) {
            error = "statistics." + name + ": expected \"max\", \"sum\" or \"last\"";
            return false;
        }
        out[name] = *parsed;
    }
    return true;
}

}  // namespace

std::optional<GameConfig> ParseGameConfig(const std::string& jsonText, std::string& error) {
    const json doc = json::parse(jsonText, nullptr, false);
    if (doc.is_discarded() || !doc.is_object()) {
        error = "not a JSON object";
        return std::nullopt;
    }
    for (const auto& [key, _] : doc.items()) {
        if (key != "statistics" && key != "limits") {
            error = key + ": unknown setting";
            return std::nullopt;
        }
    }
    GameConfig config;
    if (doc.contains("limits") && !ReadLimits(doc.at("limits"), config.limits, error)) {
        return std::nullopt;
    }
    if (doc.contains("statistics") &&
        !ReadStatistics(doc.at("statistics"), config.limits, config.statistics, error)) {
        return std::nullopt;
    }
    return config;
}

std::optional<GameConfig> LoadGameConfig(const std::string& path, std::string& error) {
    std::ifstream in(path, std::ios::binary);
    if (!in) {
        error = path + ": cannot be read";
        return std::nullopt;
    }
    std::ostringstream text;
    text << in.rdbuf();
    auto config = ParseGameConfig(text.str(), error);
    if (!config) error = path + ": " + error;
    return config;
}

}  // namespace server
