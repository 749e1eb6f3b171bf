/*
 * Copies text into a log-ready string in one pass, keeping printable ASCII and whole UTF-8
 * characters and turning other bytes into \xNN, so "a" and a newline become a\x0A.
 */
#include "server/LogText.h"

#include "server/Validation.h"

namespace server {

std::string EscapeForLog(std::string_view text, std::size_t maxBytes) {
    static constexpr char kHex[] = "0123456789ABCDEF";
    const bool cut = text.size() > maxBytes;
    // The limit counts input bytes: an escaped byte grows to four, so 256 can yield 1024 plus the
    // dots.
    if (cut) text = text.substr(0, maxBytes);
    std::string out;
    out.reserve(text.size() + 8);
    auto escape = [&](unsigned char b) {
        out += "\\x";
        out += kHex[b >> 4];
        out += kHex[b & 0x0F];
    };
    for (std::size_t i = 0; i < text.size();) {
        const auto b = static_cast<unsigned char>(text[i]);
        if (b < 0x80) {
            // Escaping the backslash keeps a typed \x0A, logged as \x5Cx0A, distinct from an
            // escaped newline.
            if (b < 0x20 || b == 0x7F || b == '\\' || b == '"') {
                escape(b);
            } else {
                out += static_cast<char>(b);
            }
            ++i;
            continue;
        }
        // A whole well-formed multi-byte character passes; anything else byte by byte.
        std::size_t size = (b & 0xE0) == 0xC0   ? 2
                           : (b & 0xF0) == 0xE0 ? 3
                           : (b & 0xF8) == 0xF0 ? 4
                                                : 1;
        // substr stops at the end of the text, so a character split by the cut comes out short and
        // gets no count.
        const std::string_view piece = text.substr(i, size);
        const auto cp = piece.size() == size && size > 1 ? Utf8Length(piece) : std::nullopt;
        // C1 controls (U+0080 to U+009F) and the line and paragraph separators (U+2028,
        // U+2029) break lines in some terminals and viewers.
        const bool c1 = b == 0xC2 && static_cast<unsigned char>(piece[1]) < 0xA0;
        const bool separator = b == 0xE2 && piece.size() == 3 && piece[1] == '\x80' &&
                               (piece[2] == '\xA8' || piece[2] == '\xA9');
        if (cp == 1 && !c1 && !separator) {
            out.append(piece);
            i += size;
        } else {
            // Moving on by one byte lets a good character right after a bad byte still pass.
            escape(b);
            ++i;
        }
    }
    if (cut) out += "...";
    return out;
}

}  // namespace server
