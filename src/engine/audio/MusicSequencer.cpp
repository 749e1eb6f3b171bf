/*
 * Turns a song written as note lists into one clip that can loop. Render reads the tempo and each
 * instrument's pan and sends, then walks the song pattern by pattern, parses the tokens of each
 * track, has SoundSynth::AddNote play each pitch into a scratch buffer, and mixes that into the
 * output and the mono echo and reverb sends. The effects run once over the whole piece after the
 * last note, because they need the finished sends. What rings past the last beat is then folded
 * onto the start, and clamping comes last.
 */
#include "engine/audio/MusicSequencer.h"

#include <algorithm>
#include <cctype>
#include <cmath>
#include <map>
#include <nlohmann/json.hpp>
#include <numbers>
#include <sstream>
#include <utility>
#include <vector>

#include "engine/audio/SoundSynth.h"

namespace engine {

// Parses a letter, an optional accidental and an octave number, and returns 0 as soon as a part
// does not fit, which ReadPitches takes as a bad name. "C#5" gives semitone 1 and octave 5, so
// MIDI note 73 and about 554.4 Hz.
float MusicSequencer::NoteFrequency(const std::string& note) {
    // Indexed by letter from 'A', while octave numbers change at C, so A and B hold the highest
    // values.
    static const int kSemitone[7] = {9, 11, 0, 2, 4, 5, 7};  // A B C D E F G from C
    if (note.size() < 2) return 0;
    const char letter = static_cast<char>(std::toupper(static_cast<unsigned char>(note[0])));
    if (letter < 'A' || letter > 'G') return 0;
    int semitone = kSemitone[letter - 'A'];
    size_t i = 1;
    // An accidental may leave the range 0 to 11 without harm, since the octave stays that of the
    // letter: "B#3" is 48 + 12 = 60, the same key as "C4".
    if (note[i] == '#') {
        ++semitone;
        ++i;
    } else if (note[i] == 'b') {
        --semitone;
        ++i;
    }
    // A name that ends after its accidental, such as "C#", has no octave and is refused.
    if (i >= note.size()) return 0;
    int octave = 0;
    bool negative = false;
    if (note[i] == '-') {
        negative = true;
        ++i;
    }
    if (i >= note.size()) return 0;
    for (; i < note.size(); ++i) {
        if (!std::isdigit(static_cast<unsigned char>(note[i]))) return 0;
        octave = octave * 10 + (note[i] - '0');
    }
    if (negative) octave = -octave;
    // Equal temperament around A4 = 440 Hz (MIDI note 69).
    const int midi = (octave + 1) * 12 + semitone;
    // "A4" gives (4 + 1) * 12 + 9 = 69, so the exponent is 0 and the result exactly 440.
    return static_cast<float>(440.0 * std::pow(2.0, (midi - 69) / 12.0));
}

namespace {

// Where a track's notes go: its place between the speakers and how much it sends to the echo
// and the reverb.
struct Routing {
    // The gains apply to stereo output only; a mono mix adds the note as it is.
    float left = 1, right = 1;
    float echo = 0, reverb = 0;
};

// An absent send leaves `out` at the caller's default and counts as success; a negative or
// non-numeric one is an error.
bool ReadSend(const nlohmann::json& j, const char* key, float& out) {
    if (!j.contains(key)) return true;
    if (!j[key].is_number()) return false;
    out = j[key].get<float>();
    return out >= 0;
}

// A ping-pong echo: the first repeat on the left, the next on the right, and so on, each
// `feedback` times the one before.
void AddEcho(const std::vector<float>& send, int delay, float feedback, float volume,
             std::vector<float>& out, bool stereo) {
    // A delay shorter than one sample has no buffer to run through and would make the modulo below
    // divide by zero.
    if (delay <= 0) return;
    // Two circular buffers of one delay each: a cell read at frame n was written at frame n -
    // delay.
    std::vector<float> left(static_cast<size_t>(delay), 0.0f), right(left);
    const size_t frames = out.size() / (stereo ? 2 : 1);
    for (size_t n = 0; n < frames; ++n) {
        // The cell is read before it is overwritten further down; the other order would lose the
        // delay.
        const size_t i = n % static_cast<size_t>(delay);
        const float l = left[i], r = right[i];
        if (stereo) {
            out[2 * n] += volume * l;
            out[2 * n + 1] += volume * r;
        } else {
            out[n] += volume * (l + r);
        }
        const float x = n < send.size() ? send[n] : 0.0f;
        // New sound enters on the left only and each side feeds the other, which makes the repeats
        // alternate. With a delay of 100 and feedback 0.5, a click of 1 at frame 0 returns as 1 on
        // the left at 100, 0.5 on the right at 200 and 0.25 on the left at 300.
        left[i] = x + feedback * r;
        right[i] = feedback * l;
    }
}

// A small room: four damped comb filters and two all-passes per side (Schroeder and Moorer's
// design, as Freeverb tunes it), the right side slightly longer than the left for width.
class Reverb {
public:
    Reverb(int rate, float size, float damping) {
        static const int kCombs[] = {1116, 1277, 1422, 1557};
        static const int kAllPasses[] = {556, 341};
        // The line lengths are in samples at 44100 Hz, so they are scaled to keep the same times
        // at other rates: 1116 becomes 558 at 22050 Hz.
        const double scale = rate / 44100.0;
        // Feedback runs from 0.7 to 0.98. It must stay below 1, or the combs would not die away.
        feedback_ = 0.7f + 0.28f * std::clamp(size, 0.0f, 1.0f);
        damping_ = std::clamp(damping, 0.0f, 1.0f);
        for (int side = 0; side < 2; ++side) {
            for (int c : kCombs)
                combs_[side].push_back(Line(static_cast<int>((c + 23 * side) * scale)));
            for (int a : kAllPasses)
                allPasses_[side].push_back(Line(static_cast<int>((a + 23 * side) * scale)));
        }
    }
    // One input sample in, one sample per side out.
    void Process(float in, float& left, float& right) {
        float* outs[2] = {&left, &right};
        for (int side = 0; side < 2; ++side) {
            float sum = 0;
            for (Line& c : combs_[side]) {
                // A comb emits its oldest sample, smooths it into `store`, and writes that back
                // with the new input. The smoothing dulls the high notes a little more on each
                // pass, and a damping of 1 would hold `store` at zero.
                const float y = c.buffer[c.at];
                c.store = y * (1 - damping_) + c.store * damping_;
                c.buffer[c.at] = in * 0.25f + c.store * feedback_;
                c.at = (c.at + 1) % c.buffer.size();
                sum += y;
            }
            // The all-passes run one after the other on the summed combs, each taking the previous
            // one's output through `sum`, and blur the separate repeats into a denser tail.
            for (Line& a : allPasses_[side]) {
                const float b = a.buffer[a.at];
                a.buffer[a.at] = sum + b * 0.5f;
                a.at = (a.at + 1) % a.buffer.size();
                sum = b - sum;
            }
            *outs[side] = sum;
        }
    }

private:
    struct Line {
        // At least one sample, so that a very low rate cannot leave an empty buffer for the modulo
        // in Process.
        explicit Line(int length) : buffer(static_cast<size_t>(std::max(1, length)), 0.0f) {}
        std::vector<float> buffer;
        size_t at = 0;
        float store = 0;
    };
    std::vector<Line> combs_[2], allPasses_[2];
    float feedback_, damping_;
};

// Runs over the whole of `out` and feeds silence once the send has ended, so the tail is only as
// long as the room the caller has already made in `out`.
void AddReverb(const std::vector<float>& send, int rate, float size, float damping, float volume,
               std::vector<float>& out, bool stereo) {
    Reverb reverb(rate, size, damping);
    const size_t frames = out.size() / (stereo ? 2 : 1);
    for (size_t n = 0; n < frames; ++n) {
        float l = 0, r = 0;
        reverb.Process(n < send.size() ? send[n] : 0.0f, l, r);
        if (stereo) {
            out[2 * n] += volume * l;
            out[2 * n + 1] += volume * r;
        } else {
            out[n] += volume * 0.5f * (l + r);
        }
    }
}

// A token's pitch part: one note, a chord ("C4+E4+G4"), "x" (the instrument's own pitch, 0) or
// "R" (nothing). False when a name is no note.
bool ReadPitches(const std::string& text, std::vector<float>& out) {
    // A rest succeeds with an empty list, so Render plays nothing for it but still moves on by its
    // length.
    out.clear();
    if (text == "R") return true;
    if (text == "x") {
        out.push_back(0);
        return true;
    }
    size_t begin = 0;
    // The `<=` lets a trailing "+" yield one last empty name, which is then refused: "C4+" fails
    // instead of passing as "C4".
    while (begin <= text.size()) {
        const size_t plus = text.find('+', begin);
        const std::string note =
            text.substr(begin, plus == std::string::npos ? std::string::npos : plus - begin);
        const float f = MusicSequencer::NoteFrequency(note);
        if (f <= 0) return false;
        out.push_back(f);
        if (plus == std::string::npos) break;
        begin = plus + 1;
    }
    return true;
}

}  // namespace

AudioClipPtr MusicSequencer::Render(const std::string& name, const nlohmann::json& seq,
                                    std::string* error) {
    // Callers may pass no `error`, in which case only the null result tells of the failure.
    auto fail = [&](const std::string& path, const std::string& what) -> AudioClipPtr {
        if (error) *error = path + ": " + what;
        return nullptr;
    };
    if (!seq.is_object()) return fail("", "expected an object");
    const int rate = seq.value("sampleRate", SoundSynth::kDefaultSampleRate);
    if (rate <= 0) return fail("/sampleRate", "must be above 0");
    if (!seq.contains("tempo") || !seq["tempo"].is_number() || seq["tempo"].get<float>() <= 0)
        return fail("/tempo", "expected beats per minute above 0");
    const double beatSeconds = 60.0 / seq["tempo"].get<double>();
    const float gate = seq.value("gate", 0.9f);
    const bool stereo = seq.value("stereo", false);
    const int channels = stereo ? 2 : 1;
    // Holds the returned object, or an empty one when the field is absent, alive until the
    // function ends.
    const auto& instruments = seq.value("instruments", nlohmann::json::object());
    const auto& patterns = seq.value("patterns", nlohmann::json::object());
    if (!seq.contains("song") || !seq["song"].is_array())
        return fail("/song", "expected an array of pattern names");

    // Each track's routing, read once.
    std::map<std::string, Routing> routes;
    for (const auto& [track, instrument] : instruments.items()) {
        Routing r;
        // Pan 0 gives an angle of 45 degrees and a gain of 1 on both sides; pan 1 gives 90
        // degrees, so 0 on the left and about 1.414 on the right.
        float pan = 0;
        if (instrument.contains("pan")) {
            if (!instrument["pan"].is_number() || std::abs(instrument["pan"].get<float>()) > 1)
                return fail("/instruments/" + track + "/pan", "expected a number from -1 to 1");
            pan = instrument["pan"].get<float>();
        }
        // Equal power, scaled so that a centred track keeps its level on both sides.
        const double angle = (pan + 1) * std::numbers::pi / 4;
        r.left = stereo ? static_cast<float>(std::cos(angle) * std::numbers::sqrt2) : 1.0f;
        r.right = stereo ? static_cast<float>(std::sin(angle) * std::numbers::sqrt2) : 1.0f;
        if (!ReadSend(instrument, "echo", r.echo) || !ReadSend(instrument, "reverb", r.reverb))
            return fail("/instruments/" + track, "echo and reverb are sends of 0 or more");
        routes[track] = r;
    }

    // `out` is interleaved when stereo, while the sends and `note` hold one sample per frame.
    // Sizes and offsets therefore need `channels` for `out` only.
    std::vector<float> out, echoSend, reverbSend, note;
    std::vector<float> pitches;
    double songBeat = 0;
    std::string message;
    for (size_t si = 0; si < seq["song"].size(); ++si) {
        const auto& entry = seq["song"][si];
        const std::string spath = "/song/" + std::to_string(si);
        if (!entry.is_string()) return fail(spath, "expected a pattern name");
        const std::string patternName = entry.get<std::string>();
        if (!patterns.contains(patternName))
            return fail(spath, "no pattern \"" + patternName + "\"");
        const auto& pattern = patterns[patternName];
        const std::string ppath = "/patterns/" + patternName;
        if (!pattern.contains("beats") || !pattern["beats"].is_number())
            return fail(ppath + "/beats", "expected a number");
        // Tracks of a pattern sound together, so each one starts again from songBeat.
        for (const auto& [track, notes] : pattern.items()) {
            if (track == "beats") continue;
            const std::string tpath = ppath + "/" + track;
            // This check also guarantees that the lookup in `routes` below finds an entry made
            // earlier.
            if (!instruments.contains(track)) return fail(tpath, "no instrument \"" + track + "\"");
            if (!notes.is_string()) return fail(tpath, "expected a note list");
            const auto& instrument = instruments[track];
            const Routing& route = routes[track];
            std::istringstream tokens(notes.get<std::string>());
            std::string token;
            double beat = songBeat;
            while (tokens >> token) {
                // "<pitch>[:<beats>][@<velocity>]"
                float velocity = 1;
                const size_t at = token.find('@');
                if (at != std::string::npos) {
                    try {
                        velocity = std::stof(token.substr(at + 1));
                    } catch (...) {
                        return fail(tpath, "bad velocity in \"" + token + "\"");
                    }
                    if (velocity < 0) return fail(tpath, "bad velocity in \"" + token + "\"");
                }
                const std::string body = token.substr(0, at);
                const size_t colon = body.find(':');
                double length = 1;
                const std::string pitch = body.substr(0, colon);
                if (colon != std::string::npos) {
                    try {
                        length = std::stod(body.substr(colon + 1));
                    } catch (...) {
                        return fail(tpath, "bad length in \"" + token + "\"");
                    }
                }
                if (!ReadPitches(pitch, pitches)) return fail(tpath, "bad note \"" + token + "\"");
                // Computed from the absolute beat rather than by adding up sample counts, so
                // rounding does not pile up. At tempo 120 and 44100 Hz, beat 3 starts at frame
                // 66150.
                const auto start = static_cast<size_t>(beat * beatSeconds * rate);
                for (float frequency : pitches) {
                    // A negative hold tells AddNote to use the instrument's own duration, as "x"
                    // notes need. Otherwise the gate shortens the note: 2 beats at tempo 120 with
                    // a gate of 0.9 are held for 0.9 seconds.
                    const float hold =
                        frequency <= 0 ? -1.0f : static_cast<float>(length * beatSeconds * gate);
                    // AddNote adds to what the buffer holds, so the previous note must be cleared
                    // first. The separate buffer lets one rendering go to the mix and both sends
                    // at different levels.
                    note.clear();
                    if (!SoundSynth::AddNote(instrument, rate, 0, frequency, hold, velocity, note,
                                             message, "/instruments/" + track)) {
                        if (error) *error = message;
                        return nullptr;
                    }
                    const size_t end = start + note.size();
                    // A release may reach past the pattern or the song, so the mix grows with the
                    // notes and is cut to length at the end.
                    if (out.size() < end * channels) out.resize(end * channels, 0.0f);
                    for (size_t i = 0; i < note.size(); ++i) {
                        if (stereo) {
                            out[2 * (start + i)] += note[i] * route.left;
                            out[2 * (start + i) + 1] += note[i] * route.right;
                        } else {
                            out[start + i] += note[i];
                        }
                    }
                    // The sends take the note before panning, so a track's pan does not shift its
                    // echo or reverb.
                    for (auto [send, amount] :
                         {std::pair{&echoSend, route.echo}, std::pair{&reverbSend, route.reverb}}) {
                        if (amount <= 0) continue;
                        if (send->size() < end) send->resize(end, 0.0f);
                        for (size_t i = 0; i < note.size(); ++i)
                            (*send)[start + i] += note[i] * amount;
                    }
                }
                // Advances once per token, outside the pitch loop, so that the notes of a chord
                // share one start.
                beat += length;
            }
            // The small margin forgives rounding in sums of fractional lengths. A track shorter
            // than its pattern is allowed and is silent for the rest.
            if (beat - songBeat > pattern["beats"].get<double>() + 1e-9)
                return fail(tpath, "lasts " + std::to_string(beat - songBeat) +
                                       " beats, longer than the pattern");
        }
        songBeat += pattern["beats"].get<double>();
    }
    // The piece lasts exactly its beats; what rings on past the end (releases, the echo, the
    // reverb's tail) is added at the start, so the piece loops without a click.
    const auto length = static_cast<size_t>(songBeat * beatSeconds * rate);
    if (const auto echo = seq.find("echo"); echo != seq.end() && !echoSend.empty()) {
        const float seconds = echo->value("seconds", 0.0f);
        // The upper limit keeps the repeats fading and the tail finite; at 0.95 it takes 135
        // repeats.
        const float feedback = std::clamp(echo->value("feedback", 0.3f), 0.0f, 0.95f);
        // Long enough for the repeats to die away below -60 dB.
        const double repeats = feedback > 0 ? std::ceil(-3.0 / std::log10(feedback)) : 1.0;
        // With feedback 0.5, repeats is ceil(9.97) = 10, and 0.5 to the tenth is just under a
        // thousandth. At 0.5 seconds and 44100 Hz the tail is then 22050 * 11 = 242550 frames.
        const auto tail = static_cast<size_t>(seconds * rate * (repeats + 1));
        // Must come before AddEcho, which fills the frames `out` already has and does not extend
        // it.
        out.resize(std::max(out.size(), (length + tail) * channels), 0.0f);
        AddEcho(echoSend, static_cast<int>(seconds * rate), feedback, echo->value("volume", 0.3f),
                out, stereo);
    }
    if (const auto reverb = seq.find("reverb"); reverb != seq.end() && !reverbSend.empty()) {
        // The reverb gets a fixed four seconds to ring out, whatever its size.
        const size_t tail = static_cast<size_t>(rate) * 4;
        out.resize(std::max(out.size(), (length + tail) * channels), 0.0f);
        AddReverb(reverbSend, rate, reverb->value("size", 0.5f), reverb->value("damping", 0.5f),
                  reverb->value("volume", 0.3f), out, stereo);
    }
    echoSend = {};
    reverbSend = {};
    const size_t frames = out.size() / channels;
    // In a piece of 1000 frames, frame 1200 is added to frame 200 and frame 2300 to frame 300, so
    // a tail longer than the piece wraps several times. The test on `length` avoids a modulo by
    // zero for an empty song.
    for (size_t i = length; i < frames && length > 0; ++i)
        for (int c = 0; c < channels; ++c)
            out[(i % length) * channels + c] += out[i * channels + c];
    // Cuts off the tail just folded in, or pads with silence when the last notes end before the
    // last beat.
    out.resize(length * channels, 0.0f);
    // Clamped only now, because overlapping notes, effects and the folded tail can each push a
    // sample past full level.
    for (float& v : out)
        v = std::clamp(v, -1.0f, 1.0f);
    return AudioClip::Create(name, rate, channels, std::move(out));
}

}  // namespace engine
