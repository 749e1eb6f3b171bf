/*
 * Opens and parses one JSON file, turning an open failure or a parser exception into false and a
 * message that names the file.
 */
#include "engine/core/JsonFile.h"

#include <fstream>
#include <nlohmann/json.hpp>

namespace engine {

bool ReadJsonFile(const std::filesystem::path& file, const char* what, nlohmann::json& out,
                  std::string& error) {
    std::ifstream in(file);
    if (!in) {
        error = std::string("cannot open ") + what + " " + file.string();
        return false;
    }
    try {
        // A parse error throws before the assignment, so `out` keeps its earlier value.
        out = nlohmann::json::parse(in);
    } catch (const nlohmann::json::exception& e) {  // a syntax error, or a number out of range
        error = file.string() + ": not valid JSON: " + e.what();
        return false;
    }
    return true;
}

}  // namespace engine
