#pragma once

#include <cstddef>
#include <string>
#include <string_view>

namespace server {

/// Text from outside made safe for one log line: control characters, backslashes, quotes and
/// bytes that are not UTF-8 as \xNN escapes, and at most `maxBytes` of the input shown (an
/// ellipsis says it was cut). A request path with %0A in it can then never forge a line.
std::string EscapeForLog(std::string_view text, std::size_t maxBytes = 256);

}  // namespace server
