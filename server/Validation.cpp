/*
 * Checks and converts text, holding no state between calls. One strict UTF-8 decoder underlies
 * both the code point count and the display name, so the two agree on what is malformed. The
 * parsers answer bad input with an empty optional, never a partial result, while the name cleaner
 * answers it with an empty string.
 */
#include "server/Validation.h"

#include <charconv>

namespace server {
namespace {

// Decodes the code point at `i`; its size in `size`. Nothing for malformed UTF-8.
std::optional<std::uint32_t> DecodeAt(std::string_view text, std::size_t i, std::size_t& size) {
    // Plain char may be signed: a byte of 0x80 or more could turn negative and pass for ASCII in
    // the test below.
    const auto c = static_cast<unsigned char>(text[i]);
    std::size_t extra = 0;
    std::uint32_t cp = 0;
    if (c < 0x80) {
        cp = c;
    } else if ((c & 0xE0) == 0xC0) {
        extra = 1;
        cp = c & 0x1F;
    } else if ((c & 0xF0) == 0xE0) {
        extra = 2;
        cp = c & 0x0F;
    } else if ((c & 0xF8) == 0xF0) {
        extra = 3;
        cp = c & 0x07;
    } else {
        return std::nullopt;
    }
    if (i + extra >= text.size()) return std::nullopt;
    for (std::size_t k = 1; k <= extra; ++k) {
        const auto cc = static_cast<unsigned char>(text[i + k]);
        if ((cc & 0xC0) != 0x80) return std::nullopt;
        // Each continuation byte adds six bits: E2 82 AC goes from 0x2 to 0x82 to 0x20AC.
        cp = (cp << 6) | (cc & 0x3F);
    }
    static constexpr std::uint32_t kMinForLength[] = {0, 0x80, 0x800, 0x10000};
    // The bit patterns alone would let C0 80 through as 0, so a value too small for its length is
    // refused.
    if (cp < kMinForLength[extra] || cp > 0x10FFFF || (cp >= 0xD800 && cp <= 0xDFFF)) {
        return std::nullopt;
    }
    size = extra + 1;
    return cp;
}

// Characters a shown name drops: controls (C0, DEL, C1), and the marks, embeddings, overrides
// and isolates that reorder the text around them, with the zero-width no-break space.
bool DroppedFromNames(std::uint32_t cp) {
    return cp < 0x20 || (cp >= 0x7F && cp <= 0x9F) || cp == 0x200E || cp == 0x200F ||
           (cp >= 0x202A && cp <= 0x202E) || (cp >= 0x2066 && cp <= 0x2069) || cp == 0xFEFF;
}

int HexValue(char c) {
    if (c >= '0' && c <= '9') return c - '0';
    if (c >= 'a' && c <= 'f') return c - 'a' + 10;
    if (c >= 'A' && c <= 'F') return c - 'A' + 10;
    return -1;
}

}  // namespace

std::optional<std::size_t> Utf8Length(std::string_view text) {
    std::size_t count = 0;
    for (std::size_t i = 0; i < text.size(); ++count) {
        std::size_t size = 0;
        if (!DecodeAt(text, i, size)) return std::nullopt;
        i += size;
    }
    return count;
}

// Testing bytes is enough: each byte of a multi-byte UTF-8 sequence is 0x80 or above, so none
// passes for a control.
bool HasControlCharacter(std::string_view text) {
    for (const char c : text) {
        const auto b = static_cast<unsigned char>(c);
        if (b < 0x20 || b == 0x7F) return true;
    }
    return false;
}

std::string CleanDisplayName(std::string_view text, std::size_t maxChars) {
    std::string out;
    std::size_t chars = 0;
    for (std::size_t i = 0; i < text.size();) {
        std::size_t size = 0;
        const auto cp = DecodeAt(text, i, size);
        if (!cp) return {};
        // Past the cap the loop still decodes to the end, so a malformed byte late in the text
        // empties the name too. With a cap of 3, "  Al  " gathers "Al " here and is trimmed to
        // "Al" below.
        if (!DroppedFromNames(*cp) && !(*cp == ' ' && out.empty()) && chars < maxChars) {
            out.append(text.substr(i, size));
            ++chars;
        }
        i += size;
    }
    while (!out.empty() && out.back() == ' ')
        out.pop_back();
    return out;
}

std::optional<std::string> PercentDecode(std::string_view text, bool plusIsSpace) {
    std::string out;
    out.reserve(text.size());
    for (std::size_t i = 0; i < text.size(); ++i) {
        const char c = text[i];
        if (c == '%') {
            if (i + 2 >= text.size()) return std::nullopt;
            const int high = HexValue(text[i + 1]);
            const int low = HexValue(text[i + 2]);
            if (high < 0 || low < 0) return std::nullopt;
            // The byte goes out as decoded, %00 included, so the result may hold controls or
            // malformed UTF-8.
            out += static_cast<char>(high * 16 + low);
            i += 2;
        } else if (c == '+' && plusIsSpace) {
            out += ' ';
        } else {
            out += c;
        }
    }
    return out;
}

std::optional<std::int64_t> ParseBoundedInt(std::string_view text, std::int64_t min,
                                            std::int64_t max) {
    // The largest int64 has 19 digits. A 19-digit text can still overflow, which from_chars
    // reports through ec. Leading zeros count towards the limit.
    if (text.empty() || text.size() > 19) return std::nullopt;
    for (const char c : text) {
        if (c < '0' || c > '9') return std::nullopt;
    }
    std::int64_t value = 0;
    const auto [end, ec] = std::from_chars(text.data(), text.data() + text.size(), value);
    if (ec != std::errc() || end != text.data() + text.size()) return std::nullopt;
    if (value < min || value > max) return std::nullopt;
    return value;
}

std::vector<std::string> SplitList(std::string_view text) {
    std::vector<std::string> items;
    if (text.empty()) return items;
    std::size_t begin = 0;
    while (true) {
        const auto comma = text.find(',', begin);
        // Without a further comma the count is huge and substr cuts it to the rest. "a,,b" gives
        // "a", "" and "b"; "a," ends with an empty item.
        items.emplace_back(text.substr(begin, comma - begin));
        if (comma == std::string_view::npos) break;
        begin = comma + 1;
    }
    return items;
}

}  // namespace server
