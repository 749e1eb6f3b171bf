/*
 * Turns a title's JSON configuration into a GameConfig, refusing settings it does not know.
 * LoadGameConfig reads the file and passes the text to ParseGameConfig, which starts from the
 * built-in defaults and overlays the limits, then the statistics; the order matters because
 * statistic names are measured against the limits just read. The readers return false at the first
 * problem, with `error` naming the setting, and the half-filled config is then dropped.
 */
#include "server/GameConfig.h"

#include <algorithm>
#include <fstream>
#include <limits>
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
    // An absent field leaves `out` alone, and the caller has put the current value there.
    if (!limits.contains(field)) return true;
    const json& v = limits.at(field);
    // The type test comes first because get<long long> throws on a string; 2.5 fails it as well.
    // An unsigned number past the signed range turns negative in the conversion and fails the
    // lower bound.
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
    // Must list the same names as the ReadLimit calls below: one missing here is refused as
    // unknown, one missing there is accepted without effect.
    static const char* const kFields[] = {
        "maxBodyBytes",          "maxNameChars",     "maxValueBytes",        "maxItemsPerRequest",
        "maxLeaderboardEntries", "maxKeysPerPlayer", "maxDataBytesPerPlayer"};
    for (const auto& [key, _] : limits.items()) {
        if (std::find(std::begin(kFields), std::end(kFields), key) == std::end(kFields)) {
            error = "limits." + key + ": unknown setting";
            return false;
        }
    }
    // Working copies, in one type for ReadLimit whether the field is a size_t or an int. `out` is
    // written only after all seven pass.
    long long body = static_cast<long long>(out.maxBodyBytes);
    long long name = static_cast<long long>(out.maxNameChars);
    long long value = static_cast<long long>(out.maxValueBytes);
    long long items = static_cast<long long>(out.maxItemsPerRequest);
    long long entries = out.maxLeaderboardEntries;
    long long keysPerPlayer = static_cast<long long>(out.maxKeysPerPlayer);
    long long bytesPerPlayer = static_cast<long long>(out.maxDataBytesPerPlayer);
    // Ceilings keep a configuration from opening the server to unbounded work per request.
    if (!ReadLimit(limits, "maxBodyBytes", 16 * 1024 * 1024, body, error) ||
        !ReadLimit(limits, "maxNameChars", 1024, name, error) ||
        !ReadLimit(limits, "maxValueBytes", 1024 * 1024, value, error) ||
        !ReadLimit(limits, "maxItemsPerRequest", 1000, items, error) ||
        !ReadLimit(limits, "maxLeaderboardEntries", 1000, entries, error) ||
        !ReadLimit(limits, "maxKeysPerPlayer", 100000, keysPerPlayer, error) ||
        !ReadLimit(limits, "maxDataBytesPerPlayer", 1024LL * 1024 * 1024, bytesPerPlayer, error)) {
        return false;
    }
    out.maxBodyBytes = static_cast<std::size_t>(body);
    out.maxNameChars = static_cast<std::size_t>(name);
    out.maxValueBytes = static_cast<std::size_t>(value);
    out.maxItemsPerRequest = static_cast<std::size_t>(items);
    out.maxLeaderboardEntries = static_cast<int>(entries);
    out.maxKeysPerPlayer = static_cast<std::size_t>(keysPerPlayer);
    out.maxDataBytesPerPlayer = static_cast<std::size_t>(bytesPerPlayer);
    return true;
}

// A bound of a statistic's range: a 32-bit integer.
bool ReadBound(const json& rule, const std::string& name, const char* field, std::int32_t& out,
               std::string& error) {
    if (!rule.contains(field)) return true;
    const json& v = rule.at(field);
    // The conversion has no range check: 18446744073709551615 reads as -1 and would pass the first
    // two comparisons, so the unsigned test stops it.
    if (!v.is_number_integer() || v.get<long long>() < std::numeric_limits<std::int32_t>::min() ||
        v.get<long long>() > std::numeric_limits<std::int32_t>::max() ||
        (v.is_number_unsigned() && v.get<unsigned long long>() > 0x7FFFFFFFull)) {
        error = "statistics." + name + "." + field + ": expected a 32-bit integer";
        return false;
    }
    out = static_cast<std::int32_t>(v.get<long long>());
    return true;
}

// One statistic: its aggregation's name, or an object with the aggregation and a range.
bool ReadStatistic(const std::string& name, const json& rule, GameConfig& out, std::string& error) {
    const bool object = rule.is_object();
    if (object) {
        for (const auto& [key, _] : rule.items()) {
            if (key != "aggregation" && key != "min" && key != "max") {
                error = "statistics." + name + "." + key + ": unknown setting";
                return false;
            }
        }
    }
    // Both forms meet here: "max" is its own aggregation, while {"aggregation": "max", "min": 0}
    // holds it in a field. An object without the field falls back to itself, is no string, and
    // gets the error below.
    const json& aggregation =
        object && rule.contains("aggregation") ? rule.at("aggregation") : rule;
    const auto parsed = aggregation.is_string()
                            ? AggregationFromName(aggregation.get<std::string>())
                            : std::nullopt;
    if (!parsed) {
        error = "statistics." + name + (object ? ".aggregation" : "") +
                ": expected \"max\", \"sum\" or \"last\"";
        return false;
    }
    out.statistics[name] = *parsed;
    if (!object) return true;
    // Starts as the whole 32-bit range, so {"min": 0} alone leaves max at 2147483647.
    StatisticRange range;
    if (!ReadBound(rule, name, "min", range.min, error) ||
        !ReadBound(rule, name, "max", range.max, error)) {
        return false;
    }
    if (range.min > range.max) {
        error = "statistics." + name + ": min is larger than max";
        return false;
    }
    // A range that restricts nothing is left out; RangeOf gives the same full range for a name it
    // does not find.
    if (range != StatisticRange{}) out.ranges[name] = range;
    return true;
}

bool ReadStatistics(const json& stats, GameConfig& out, std::string& error) {
    if (!stats.is_object()) {
        error = "statistics: expected an object of name to aggregation";
        return false;
    }
    // The file's list replaces the default statistics rather than adding to them: {} leaves none,
    // while a file without "statistics" keeps the three defaults.
    out.statistics.clear();
    out.ranges.clear();
    for (const auto& [name, rule] : stats.items()) {
        // Counted in characters, not bytes; a name for which no count comes back is refused too.
        const auto chars = Utf8Length(name);
        if (!chars || *chars == 0 || *chars > out.limits.maxNameChars ||
            HasControlCharacter(name)) {
            error = "statistics: the name \"" + name +
                    "\" is empty or too long, or holds control characters";
            return false;
        }
        if (!ReadStatistic(name, rule, out, error)) return false;
    }
    return true;
}

}  // namespace

std::optional<GameConfig> ParseGameConfig(const std::string& jsonText, std::string& error) {
    // With exceptions off, malformed text gives a discarded value, so an empty file also ends in
    // this error.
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
    // Limits first: with maxNameChars at 8, the statistic "Total Runs" (10 characters) is refused.
    if (doc.contains("limits") && !ReadLimits(doc.at("limits"), config.limits, error)) {
        return std::nullopt;
    }
    if (doc.contains("statistics") && !ReadStatistics(doc.at("statistics"), config, error)) {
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
    // Gives, for example, "game.json: limits.maxNameChars: expected an integer from 1 to 1024".
    if (!config) error = path + ": " + error;
    return config;
}

}  // namespace server
