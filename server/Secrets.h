#pragma once

#include <cstddef>
#include <string>
#include <string_view>

namespace server {

/// Fills `out` with bytes from the operating system's random source; throws when it fails.
void OsRandomBytes(unsigned char* out, std::size_t size);

/// Base64url without padding (RFC 4648, section 5).
std::string Base64UrlEncode(std::string_view bytes);

/// A session ticket: 256 random bits, base64url. Handed to the player once and never stored.
std::string NewSessionTicket();

/// What the store keeps of a ticket: its SHA-256, in hex.
std::string HashTicket(std::string_view ticket);

/// A player id: 64 random bits in upper-case hex, like the ids players see in the game.
std::string NewPlayerId();

}  // namespace server
