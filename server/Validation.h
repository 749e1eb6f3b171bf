#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace server {

/// Number of code points in well-formed UTF-8; nothing for malformed input (overlong forms,
/// surrogates, truncated sequences).
std::optional<std::size_t> Utf8Length(std::string_view text);

/// A decimal integer from a query parameter, digits only, within [min, max].
std::optional<std::int64_t> ParseBoundedInt(std::string_view text, std::int64_t min,
                                            std::int64_t max);

/// Splits a comma-separated list; an empty text is an empty list.
std::vector<std::string> SplitList(std::string_view text);

}  // namespace server
