/*
 * Renders a JSON sound description to samples. Render hands a description with a "sequence" to
 * MusicSequencer, which calls back into AddNote for its notes; other descriptions go to AddNote
 * directly as a single note with their own pitch and length. AddNote walks nested layers down to
 * single voices, reads and checks the fields of a voice, then runs oscillator, low-pass, high-pass
 * and envelope sample by sample and adds the result to the buffer. The readers share one
 * convention: false means `error` holds the path and the reason.
 */
#include "engine/audio/SoundSynth.h"

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <nlohmann/json.hpp>
#include <numbers>

#include "engine/audio/MusicSequencer.h"

namespace engine {

namespace {

enum class Wave { Sine, Square, Saw, Triangle, Noise };

// Returns false so that a reader can report and leave in one statement. An empty path, meaning the
// top of the description, is shown as "/".
bool Fail(std::string& error, const std::string& path, const std::string& what) {
    error = (path.empty() ? std::string("/") : path) + ": " + what;
    return false;
}

// A number field: `fallback` when absent; false (and error) when present but not a number.
bool ReadNumber(const nlohmann::json& d, const char* key, float fallback, float& out,
                std::string& error, const std::string& path) {
    const auto it = d.find(key);
    if (it == d.end()) {
        out = fallback;
        return true;
    }
    if (!it->is_number()) return Fail(error, path + "/" + key, "expected a number");
    out = it->get<float>();
    return true;
}

// Unlike the number fields, the wave has no default: a voice without one is an error.
bool ReadWave(const nlohmann::json& d, Wave& out, std::string& error, const std::string& path) {
    const auto it = d.find("wave");
    if (it == d.end() || !it->is_string())
        return Fail(error, path + "/wave",
                    "expected one of \"sine\", \"square\", \"saw\", \"triangle\", \"noise\"");
    const std::string w = it->get<std::string>();
    if (w == "sine")
        out = Wave::Sine;
    else if (w == "square")
        out = Wave::Square;
    else if (w == "saw")
        out = Wave::Saw;
    else if (w == "triangle")
        out = Wave::Triangle;
    else if (w == "noise")
        out = Wave::Noise;
    else
        return Fail(error, path + "/wave", "unknown wave \"" + w + "\"");
    return true;
}

// Repeatable noise: the same description always renders the same samples.
struct NoiseSource {
    // Must not start at zero, because the shifts and xors below would then give zero for good.
    uint32_t state;
    float Next() {
        state ^= state << 13;
        state ^= state >> 17;
        state ^= state << 5;
        // Dividing by 2 to the 31st and taking off 1 maps the 32-bit range onto -1 to 1.
        return static_cast<float>(state) / 2147483648.0f - 1.0f;
    }
};

// sin(2 pi x) for x in [0, 1) from a table, linearly interpolated: within 1e-6 of the library's
// (far below a 16-bit sample's step) and several times faster; a piece of music is millions of
// sines.
constexpr int kSineSize = 4096;
// Built on the first call and kept for the life of the program. The extra last entry closes the
// circle, so interpolating in the last cell can read the one after it.
const float* SineTable() {
    static const std::vector<float> table = [] {
        std::vector<float> t(kSineSize + 1);
        for (int i = 0; i <= kSineSize; ++i)
            t[static_cast<size_t>(i)] =
                static_cast<float>(std::sin(2.0 * std::numbers::pi * i / kSineSize));
        return t;
    }();
    return table.data();
}

// For x = 0.25 the position is 1024, the table's peak of 1. The clamp keeps the index valid should
// x round up to 1.
inline float Sine(const float* table, double x) {
    const double at = x * kSineSize;
    const int i = std::clamp(static_cast<int>(at), 0, kSineSize - 1);
    const float frac = static_cast<float>(at - i);
    return table[i] + (table[i + 1] - table[i]) * frac;
}

// x wrapped into [0, 1).
double Wrap(double x) {
    // Rounding down also brings negative values into range: -0.25 becomes 0.75, which phase
    // modulation relies on.
    return x - std::floor(x);
}

// Expects `phase` in [0, 1), which AddNote keeps by wrapping. Noise ignores the phase, so pitch
// glides and vibrato do not change it.
inline float Oscillator(Wave wave, double phase, double duty, const float* sine,
                        NoiseSource& noise) {
    switch (wave) {
        case Wave::Sine:
            return Sine(sine, phase);
        case Wave::Square:
            // `duty` is the share of the cycle spent high: at 0.25 the first quarter is 1 and the
            // rest -1.
            return phase < duty ? 1.0f : -1.0f;
        case Wave::Saw:
            return static_cast<float>(2.0 * phase - 1.0);
        case Wave::Triangle:
            // Starts each cycle at 1, falls to -1 at phase 0.5 and climbs back.
            return static_cast<float>(4.0 * std::abs(phase - 0.5) - 1.0);
        case Wave::Noise:
            return noise.Next();
    }
    return 0.0f;
}

// Attack, decay and release are in seconds, while sustain is a level. The level climbs from 0 to
// 1, falls to sustain and stays there until the hold ends, then drops in a straight line to 0.
struct Envelope {
    float attack = 0.005f, decay = 0.0f, sustain = 1.0f, release = 0.02f;
    // Level at `t` seconds of a note held for `hold` seconds.
    float Level(float t, float hold) const {
        auto held = [&](float u) {
            if (u < attack) return attack > 0 ? u / attack : 1.0f;
            u -= attack;
            if (u < decay) return 1.0f - (1.0f - sustain) * (u / decay);
            return sustain;
        };
        if (t < hold) return held(t);
        // The release starts from the level actually reached, so letting go during the attack
        // makes no jump. With attack 0.1, hold 0.05 and release 0.02, the level is 0.5 at the end
        // of the hold and 0.25 at 0.06 seconds.
        const float atRelease = held(hold);
        // Without a release the note stops at once, and the division below is avoided.
        if (release <= 0) return 0.0f;
        return std::max(0.0f, atRelease * (1.0f - (t - hold) / release));
    }
};

bool ReadEnvelope(const nlohmann::json& d, Envelope& env, std::string& error,
                  const std::string& path) {
    const auto it = d.find("envelope");
    if (it == d.end()) return true;
    if (!it->is_object()) return Fail(error, path + "/envelope", "expected an object");
    const std::string p = path + "/envelope";
    // Each field is its own fallback, so those left out keep the defaults of the struct.
    return ReadNumber(*it, "attack", env.attack, env.attack, error, p) &&
           ReadNumber(*it, "decay", env.decay, env.decay, error, p) &&
           ReadNumber(*it, "sustain", env.sustain, env.sustain, error, p) &&
           ReadNumber(*it, "release", env.release, env.release, error, p);
}

// Optional vibrato and frequency modulation of a note.
struct Modulation {
    // The depth is in hundredths of a semitone, the rate in cycles per second and the delay in
    // seconds.
    float vibratoRate = 0, vibratoCents = 0, vibratoDelay = 0;
    float fmRatio = 0, fmIndex = 0, fmIndexTo = 0;
};

bool ReadModulation(const nlohmann::json& d, Modulation& m, std::string& error,
                    const std::string& path) {
    if (const auto it = d.find("vibrato"); it != d.end()) {
        if (!it->is_object()) return Fail(error, path + "/vibrato", "expected an object");
        const std::string p = path + "/vibrato";
        if (!ReadNumber(*it, "rate", 5.0f, m.vibratoRate, error, p) ||
            !ReadNumber(*it, "depth", 0.0f, m.vibratoCents, error, p) ||
            !ReadNumber(*it, "delay", 0.0f, m.vibratoDelay, error, p))
            return false;
    }
    if (const auto it = d.find("fm"); it != d.end()) {
        if (!it->is_object()) return Fail(error, path + "/fm", "expected an object");
        const std::string p = path + "/fm";
        // The order matters: "indexTo" falls back to the index read just before it, which gives a
        // constant depth.
        if (!ReadNumber(*it, "ratio", 1.0f, m.fmRatio, error, p) ||
            !ReadNumber(*it, "index", 0.0f, m.fmIndex, error, p) ||
            !ReadNumber(*it, "indexTo", m.fmIndex, m.fmIndexTo, error, p))
            return false;
        // AddNote takes a ratio of 0 to mean no modulation, so a description that asks for it must
        // give a positive one.
        if (m.fmRatio <= 0) return Fail(error, p + "/ratio", "must be above 0");
    }
    return true;
}

}  // namespace

// Adds the sound to `out` from sample `start`, growing it as needed. A frequency of 0 or less
// keeps the description's own pitch, and a negative hold keeps its own duration. Layers rendered
// before a failing one stay in `out`, so callers drop the buffer on false.
bool SoundSynth::AddNote(const nlohmann::json& d, int sampleRate, size_t start, float frequency,
                         float holdSeconds, float gain, std::vector<float>& out, std::string& error,
                         const std::string& path) {
    if (!d.is_object()) return Fail(error, path, "expected a sound description (an object)");
    // A group reads only its volume and its layers. Volumes multiply down the nesting, so a layer
    // at 0.4 in a group at 0.5 plays at 0.2, while pitch, start and hold pass on unchanged.
    if (const auto layers = d.find("layers"); layers != d.end()) {
        if (!layers->is_array()) return Fail(error, path + "/layers", "expected an array");
        float volume = 1;
        if (!ReadNumber(d, "volume", 1.0f, volume, error, path)) return false;
        for (size_t i = 0; i < layers->size(); ++i)
            if (!AddNote((*layers)[i], sampleRate, start, frequency, holdSeconds, gain * volume,
                         out, error, path + "/layers/" + std::to_string(i)))
                return false;
        return true;
    }
    Wave wave{};
    if (!ReadWave(d, wave, error, path)) return false;
    float f0 = 0, f1 = 0, hold = 0, volume = 1, delay = 0, lp0 = 0, lp1 = 0, hp0 = 0, hp1 = 0;
    float duty = 0.5f, detune = 0;
    Envelope env;
    Modulation mod;
    // A "lowpass" or "highpass" left at 0 means that filter is off.
    if (!ReadNumber(d, "frequency", 440.0f, f0, error, path) ||
        !ReadNumber(d, "duration", 0.1f, hold, error, path) ||
        !ReadNumber(d, "volume", 1.0f, volume, error, path) ||
        !ReadNumber(d, "delay", 0.0f, delay, error, path) ||
        !ReadNumber(d, "lowpass", 0.0f, lp0, error, path) ||
        !ReadNumber(d, "highpass", 0.0f, hp0, error, path) ||
        !ReadNumber(d, "duty", 0.5f, duty, error, path) ||
        !ReadNumber(d, "detune", 0.0f, detune, error, path) || !ReadEnvelope(d, env, error, path) ||
        !ReadModulation(d, mod, error, path))
        return false;
    // Read after "frequency" because it falls back to it, which means no glide.
    if (!ReadNumber(d, "sweepTo", f0, f1, error, path)) return false;
    // A description that falls from 200 to 100 Hz, played at 440, falls to 220. f1 must be worked
    // out first, while f0 still holds the description's pitch, and the test on f0 avoids dividing
    // by zero.
    if (frequency > 0 && f0 > 0) {
        // A sequenced note keeps the description's glide as a ratio.
        f1 = frequency * (f1 / f0);
        f0 = frequency;
    }
    // Applied after the note's pitch has replaced the description's, so layers of one instrument
    // can still differ in pitch. The value is in cents: 1200 doubles both ends of the glide.
    if (detune != 0) {
        const float ratio = std::pow(2.0f, detune / 1200.0f);
        f0 *= ratio;
        f1 *= ratio;
    }
    if (!ReadNumber(d, "lowpassTo", lp0, lp1, error, path) ||
        !ReadNumber(d, "highpassTo", hp0, hp1, error, path))
        return false;
    if (holdSeconds >= 0) hold = holdSeconds;
    // The glide below takes a ratio of the two pitches and a root of it, so both must be positive.
    if (f0 <= 0 || f1 <= 0) return Fail(error, path + "/frequency", "must be above 0 Hz");
    // A negative time could not be turned into an unsigned sample count.
    if (hold < 0 || delay < 0) return Fail(error, path + "/duration", "must not be negative");
    if (duty <= 0 || duty >= 1) return Fail(error, path + "/duty", "must lie between 0 and 1");

    // The release comes on top of the hold: 0.1 + 0.02 seconds at 44100 Hz makes 5292 samples.
    const float total = hold + std::max(0.0f, env.release);
    // The epsilon keeps float noise in `total` from adding a sample.
    const auto count =
        static_cast<size_t>(std::ceil(static_cast<double>(total) * sampleRate - 1e-2));
    const size_t first = start + static_cast<size_t>(delay * static_cast<float>(sampleRate));
    // Grows but does not shrink or clear, so earlier layers stay underneath.
    if (out.size() < first + count) out.resize(first + count, 0.0f);

    // The seed depends on the starting pitch, so noise layers at different frequencies do not
    // repeat each other's samples.
    NoiseSource noise{0x9E3779B9u ^ static_cast<uint32_t>(f0 * 1000.0f)};
    const double rate = sampleRate;
    // Exponential glides as a constant ratio per sample.
    const double samplesTotal = std::max(1.0, static_cast<double>(total) * rate);
    // From 800 to 200 Hz the pitch passes 400 halfway, equal musical steps in equal times. The
    // glide spans the release too, so it arrives only as the sound ends.
    const double pitchStep = std::pow(static_cast<double>(f1) / f0, 1.0 / samplesTotal);
    const double cutoffStep =
        lp0 > 0 ? std::pow(static_cast<double>(lp1) / lp0, 1.0 / samplesTotal) : 1.0;
    // A fixed cutoff keeps its first coefficient, which spares an exponential per sample.
    const bool cutoffGlides = lp0 > 0 && lp1 != lp0;
    auto alphaFor = [rate](double cutoff) {
        // The share of the gap to the input that the low-pass closes per sample: about 0.133 for
        // 1000 Hz at a rate of 44100.
        return static_cast<float>(1.0 - std::exp(-2.0 * std::numbers::pi * cutoff / rate));
    };
    // A one-pole high-pass: y = k (y' + x - x'), k = RC / (RC + dt).
    auto highFor = [rate](double cutoff) {
        return static_cast<float>(1.0 / (1.0 + 2.0 * std::numbers::pi * cutoff / rate));
    };
    const double highStep =
        hp0 > 0 ? std::pow(static_cast<double>(hp1) / hp0, 1.0 / samplesTotal) : 1.0;
    const bool highGlides = hp0 > 0 && hp1 != hp0;
    double f = f0, cutoff = lp0, highCut = hp0, phase = 0, modPhase = 0;
    float alpha = lp0 > 0 ? alphaFor(cutoff) : 1.0f;
    float k = hp0 > 0 ? highFor(highCut) : 0.0f;
    float filtered = 0, highOut = 0, highIn = 0;
    const float* const sine = SineTable();
    // Modulation works on sine voices only; for other waves an "fm" field is checked but has no
    // effect.
    const bool fm = wave == Wave::Sine && mod.fmRatio > 0 && (mod.fmIndex > 0 || mod.fmIndexTo > 0);
    for (size_t i = 0; i < count; ++i) {
        const float t = static_cast<float>(static_cast<double>(i) / rate);
        float s;
        if (fm) {
            // Phase modulation by a sine at `ratio` times the pitch, its depth gliding.
            const double index = mod.fmIndex + (mod.fmIndexTo - mod.fmIndex) *
                                                   (static_cast<double>(i) / samplesTotal);
            // The index is in radians and the phase in cycles, hence the division. The shifted
            // phase can fall below 0 or pass 1, so it is wrapped before the table lookup.
            s = Sine(sine, Wrap(phase + index / (2.0 * std::numbers::pi) * Sine(sine, modPhase)));
        } else {
            s = Oscillator(wave, phase, duty, sine, noise);
        }
        // The part of a cycle covered per sample, about 0.01 for 440 Hz at 44100.
        double step = f / rate;
        // Vibrato bends only this sample's step and leaves `f` alone, so it does not build up in
        // the glide. At a depth of 20, the swing is 10 cents a tenth of a second after the delay.
        if (mod.vibratoCents != 0 && t > mod.vibratoDelay) {
            // Eases in over a fifth of a second after its delay.
            const double depth = mod.vibratoCents * std::min(1.0, (t - mod.vibratoDelay) / 0.2);
            step *= std::pow(
                2.0, depth / 1200.0 * std::sin(2.0 * std::numbers::pi * mod.vibratoRate * t));
        }
        phase += step;
        if (phase >= 1) phase = Wrap(phase);
        if (fm) {
            // Uses the step after vibrato, so the modulator follows each bend and the ratio holds.
            modPhase += step * mod.fmRatio;
            if (modPhase >= 1) modPhase = Wrap(modPhase);
        }
        // Stepped after use, so the first sample sounds at exactly f0.
        f *= pitchStep;
        if (lp0 > 0) {
            filtered += alpha * (s - filtered);
            s = filtered;
            if (cutoffGlides) {
                cutoff *= cutoffStep;
                alpha = alphaFor(cutoff);
            }
        }
        if (hp0 > 0) {
            // Needs the input and output of the sample before, so highIn takes the new input only
            // afterwards, and before `s` is replaced by the output.
            highOut = k * (highOut + s - highIn);
            highIn = s;
            s = highOut;
            if (highGlides) {
                highCut *= highStep;
                k = highFor(highCut);
            }
        }
        // The envelope comes after the filters, so their lag cannot smear the attack or the end of
        // the release.
        out[first + i] += s * env.Level(t, hold) * volume * gain;
    }
    return true;
}

AudioClipPtr SoundSynth::Render(const std::string& name, const nlohmann::json& description,
                                std::string* error) {
    std::string message;
    auto fail = [&]() -> AudioClipPtr {
        if (error) *error = message;
        return nullptr;
    };
    if (description.is_object() && description.contains("sequence")) {
        AudioClipPtr clip = MusicSequencer::Render(name, description["sequence"], &message);
        if (!clip) {
            // The sequencer's paths start at the sequence, so "/tempo: ..." becomes
            // "/sequence/tempo: ..." seen from the whole description.
            message = "/sequence" + message;
            return fail();
        }
        return clip;
    }
    int rate = kDefaultSampleRate;
    if (description.is_object() && description.contains("sampleRate")) {
        if (!description["sampleRate"].is_number_integer() || description["sampleRate"] <= 0) {
            message = "/sampleRate: expected a positive integer";
            return fail();
        }
        rate = description["sampleRate"].get<int>();
    }
    std::vector<float> samples;
    // Frequency 0 and hold -1 select the description's own pitch and duration.
    if (!AddNote(description, rate, 0, 0, -1, 1.0f, samples, message)) return fail();
    // Layers add up and may pass full level together, so the limit is applied to the finished sum.
    for (float& s : samples)
        s = std::clamp(s, -1.0f, 1.0f);
    return AudioClip::Create(name, rate, 1, std::move(samples));
}

}  // namespace engine
