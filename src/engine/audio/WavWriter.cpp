/*
 * Turns float samples into a 16-bit PCM file in a single pass, without knowing the length in
 * advance. The constructor writes a header with a data size of zero, Write appends samples and
 * adds up their bytes in dataBytes_, and Close goes back to write the header again with the real
 * total. The destructor calls Close too, so leaving scope finishes the file.
 */
#include "engine/audio/WavWriter.h"

#include <algorithm>
#include <cmath>
#include <vector>

#include "engine/audio/AudioClip.h"

namespace engine {

namespace {
void Put32(std::ofstream& out, uint32_t v) {
    // Shifting the value out low byte first gives WAV's little-endian order whatever the host's
    // own order is.
    const char b[4] = {static_cast<char>(v), static_cast<char>(v >> 8), static_cast<char>(v >> 16),
                       static_cast<char>(v >> 24)};
    out.write(b, 4);
}
void Put16(std::ofstream& out, uint16_t v) {
    const char b[2] = {static_cast<char>(v), static_cast<char>(v >> 8)};
    out.write(b, 2);
}
void WriteHeader(std::ofstream& out, int rate, int channels, uint32_t dataBytes) {
    out.write("RIFF", 4);
    // The RIFF size leaves out its own first 8 bytes: the header is 44 bytes, so 36 of them count
    // along with the data.
    Put32(out, 36 + dataBytes);
    out.write("WAVEfmt ", 8);
    Put32(out, 16);
    Put16(out, 1);  // PCM
    Put16(out, static_cast<uint16_t>(channels));
    Put32(out, static_cast<uint32_t>(rate));
    Put32(out, static_cast<uint32_t>(rate * channels * 2));
    Put16(out, static_cast<uint16_t>(channels * 2));
    Put16(out, 16);
    out.write("data", 4);
    Put32(out, dataBytes);
}
}  // namespace

bool WavWriter::Save(const AudioClip& clip, const std::filesystem::path& file) {
    WavWriter writer(file, clip.frequency(), clip.channels());
    if (!writer.ok()) return false;
    writer.Write(clip.data().data(), clip.data().size());
    writer.Close();
    // Stream errors stick, so this one check covers the samples, the rewritten header and the
    // close itself.
    return !writer.out_.fail();
}

WavWriter::WavWriter(const std::filesystem::path& file, int sampleRate, int channels)
    : out_(file, std::ios::binary | std::ios::trunc), sampleRate_(sampleRate), channels_(channels) {
    if (out_) WriteHeader(out_, sampleRate_, channels_, 0);
}

WavWriter::~WavWriter() {
    Close();
}

void WavWriter::Write(const float* samples, size_t count) {
    if (!out_.is_open()) return;
    // A WAV file's sizes are 32-bit: stop short of 4 GiB rather than write a broken file.
    count = std::min<uint64_t>(count, (0xFFFFFF00u - 36u - dataBytes_) / 2u);
    std::vector<char> bytes(count * 2);
    for (size_t i = 0; i < count; ++i) {
        const float s = std::clamp(samples[i], -1.0f, 1.0f);
        // Scaling by 32767 keeps both ends in range: 1.0 gives 32767 and -1.0 gives -32767, so
        // -32768 is not produced.
        const auto v = static_cast<int16_t>(std::lround(s * 32767.0f));
        bytes[2 * i] = static_cast<char>(v & 0xFF);
        bytes[2 * i + 1] = static_cast<char>((v >> 8) & 0xFF);
    }
    out_.write(bytes.data(), static_cast<std::streamsize>(bytes.size()));
    dataBytes_ += bytes.size();
}

void WavWriter::Close() {
    if (!out_.is_open()) return;
    // The header has the same length both times, so rewriting it at offset 0 leaves the samples
    // after it untouched.
    out_.seekp(0);
    WriteHeader(out_, sampleRate_, channels_, static_cast<uint32_t>(dataBytes_));
    out_.close();
}

}  // namespace engine
