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

/// Whether the text holds a C0 control character (U+0000 to U+001F) or DEL. PostgreSQL cuts a
/// text at U+0000, and the others have no place in an id, a key or a value.
bool HasControlCharacter(std::string_view text);

/// A display name fit to show other players: well-formed UTF-8 (anything else gives an empty
/// name), without control or text-direction characters, trimmed of spaces, and at most
/// `maxChars` code points.
std::string CleanDisplayName(std::string_view text, std::size_t maxChars);

/// Decodes %XX escapes (and `+` as a space when `plusIsSpace`, as in a query); nothing when an
/// escape is malformed.
std::optional<std::string> PercentDecode(std::string_view text, bool plusIsSpace);

/// A decimal integer from a query parameter, digits only, within [min, max].
std::optional<std::int64_t> ParseBoundedInt(std::string_view text, std::int64_t min,
                                            std::int64_t max);

/// Splits a comma-separated list; an empty text is an empty list.
std::vector<std::string> SplitList(std::string_view text);

}  // namespace server
