#include "server/LeaderboardJson.h"

#include <charconv>

#include <nlohmann/json.hpp>

namespace server {
namespace {

// Ids and names are nearly always plain printable ASCII, which JSON takes as it is; anything
// else goes through the library, so escapes and replaced bytes stay exactly its own.
void AppendString(std::string& out, const std::string& text) {
    bool plain = true;
    for (const char c : text) {
        const auto u = static_cast<unsigned char>(c);
        if (u < 0x20 || u >= 0x7F || c == '"' || c == '\\') {
            plain = false;
            break;
        }
    }
    if (plain) {
        out += '"';
        out += text;
        out += '"';
        return;
    }
    out += nlohmann::json(text).dump(-1, ' ', false, nlohmann::json::error_handler_t::replace);
}

void AppendInt(std::string& out, std::int64_t value) {
    char digits[24];
    const auto end = std::to_chars(digits, digits + sizeof digits, value).ptr;
    out.append(digits, end);
}

}  // namespace

std::string LeaderboardJson(const std::vector<LeaderboardEntry>& entries) {
    std::string out;
    out.reserve(32 + entries.size() * 128);
    out += R"({"entries":[)";
    for (std::size_t i = 0; i < entries.size(); ++i) {
        const LeaderboardEntry& e = entries[i];
        if (i) out += ',';
        // An object's keys come out sorted, as the JSON library writes them.
        out += R"({"linkedAccounts":[)";
        for (std::size_t a = 0; a < e.linkedAccounts.size(); ++a) {
            if (a) out += ',';
            out += R"({"platform":)";
            AppendString(out, e.linkedAccounts[a].platform);
            if (e.linkedAccounts[a].userName) {
                out += R"(,"userName":)";
                AppendString(out, *e.linkedAccounts[a].userName);
            }
            out += '}';
        }
        out += R"(],"playerId":)";
        AppendString(out, e.playerId);
        out += R"(,"position":)";
        AppendInt(out, e.position);
        out += R"(,"value":)";
        AppendInt(out, e.value);
        out += '}';
    }
    out += "]}";
    return out;
}

}  // namespace server
