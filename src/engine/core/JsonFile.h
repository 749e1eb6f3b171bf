#pragma once
// Reading a data file: the one place that opens and parses a JSON file, so every reader reports
// a missing or broken file the same way.

#include <filesystem>
#include <nlohmann/json_fwd.hpp>
#include <string>

namespace engine {

/// Parses `file`, a `what` ("scene file"), into `out`. False with the reason in `error` when it
/// cannot be opened ("cannot open scene file FILE") or is not JSON (the file, then the parser's
/// place and reason).
bool ReadJsonFile(const std::filesystem::path& file, const char* what, nlohmann::json& out,
                  std::string& error);

}  // namespace engine
