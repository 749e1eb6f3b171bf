#pragma once

namespace server {

/// The title the game is published under; the server serves it unless told otherwise, and the
/// game's client asks for it by default.
inline constexpr const char* kDefaultTitleId = "BRAMBURY";

}  // namespace server
