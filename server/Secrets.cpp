/*
 * Makes the server's random tickets and player ids, and the hash under which a ticket is stored.
 * Both kinds draw on OsRandomBytes, which throws on failure, so no id is ever built from a partly
 * filled buffer. No state is kept between calls.
 */
#include "server/Secrets.h"

#include <stdexcept>

#include <openssl/evp.h>
#include <openssl/rand.h>

#if defined(__linux__)
#include <sys/random.h>
#include <cerrno>
#endif

namespace server {
namespace {

std::string Hex(const unsigned char* bytes, std::size_t size) {
    static constexpr char kDigits[] = "0123456789ABCDEF";
    std::string out;
    out.reserve(size * 2);
    for (std::size_t i = 0; i < size; ++i) {
        out += kDigits[bytes[i] >> 4];
        out += kDigits[bytes[i] & 0x0F];
    }
    return out;
}

}  // namespace

void OsRandomBytes(unsigned char* out, std::size_t size) {
#if defined(__linux__)
    std::size_t filled = 0;
    while (filled < size) {
        // getrandom may deliver fewer bytes than asked, or be interrupted by a signal before any;
        // the loop carries on from what is already filled.
        const ssize_t got = getrandom(out + filled, size - filled, 0);
        if (got < 0) {
            if (errno == EINTR) continue;
            throw std::runtime_error("the operating system's random source failed");
        }
        filled += static_cast<std::size_t>(got);
    }
#else
    // OpenSSL draws from the operating system's source on the other platforms we ship to.
    if (RAND_bytes(out, static_cast<int>(size)) != 1) {
        throw std::runtime_error("the random source failed");
    }
#endif
}

std::string NewSessionTicket() {
    unsigned char bytes[32];
    OsRandomBytes(bytes, sizeof bytes);
    return Base64UrlEncode(std::string_view(reinterpret_cast<const char*>(bytes), sizeof bytes));
}

// Bits collect in buffer and leave six at a time, highest first; what remains is padded with zeros
// on the right. The single byte 0x4D gives 010011 and 01, padded to 010000: "TQ". A 32-byte ticket
// becomes 43 characters.
std::string Base64UrlEncode(std::string_view bytes) {
    static constexpr char kAlphabet[] =
        "ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz0123456789-_";
    std::string out;
    std::uint32_t buffer = 0;
    int bits = 0;
    for (const unsigned char b : bytes) {
        buffer = (buffer << 8) | b;
        bits += 8;
        while (bits >= 6) {
            bits -= 6;
            out += kAlphabet[(buffer >> bits) & 0x3F];
        }
    }
    if (bits > 0) out += kAlphabet[(buffer << (6 - bits)) & 0x3F];
    return out;
}

// The hash takes no salt, so the same ticket gives the same 64 hex digits each time and can be
// looked up by them.
std::string HashTicket(std::string_view ticket) {
    unsigned char digest[EVP_MAX_MD_SIZE];
    unsigned int size = 0;
    if (EVP_Digest(ticket.data(), ticket.size(), digest, &size, EVP_sha256(), nullptr) != 1) {
        throw std::runtime_error("SHA-256 failed");
    }
    return Hex(digest, size);
}

std::string NewPlayerId() {
    unsigned char bytes[8];
    OsRandomBytes(bytes, sizeof bytes);
    return Hex(bytes, sizeof bytes);
}

}  // namespace server
