#include "engine/audio/MusicSequencer.h"

#include <algorithm>
#include <cctype>
#include <cmath>
#include <nlohmann/json.hpp>
#include <sstream>

#include "engine/audio/SoundSynth.h"

namespace engine {

float MusicSequencer::NoteFrequency(const std::string& note) {
    static const int kSemitone[7] = {9, 11, 0, 2, 4, 5, 7};  // A B C D E F G from C
    if (note.size() < 2) return 0;
    const char letter = static_cast<char>(std::toupper(static_cast<unsigned char>(note[0])));
    if (letter < 'A' || letter > 'G') return 0;
    int semitone = kSemitone[letter - 'A'];
    size_t i = 1;
    if (note[i] == '#') {
        ++semitone;
        ++i;
    } else if (note[i] == 'b') {
        --semitone;
        ++i;
    }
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
    return static_cast<float>(440.0 * std::pow(2.0, (midi - 69) / 12.0));
}

AudioClipPtr MusicSequencer::Render(const std::string& name, const nlohmann::json& seq,
                                    std::string* error) {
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
    const auto& instruments = seq.value("instruments", nlohmann::json::object());
    const auto& patterns = seq.value("patterns", nlohmann::json::object());
    if (!seq.contains("song") || !seq["song"].is_array())
        return fail("/song", "expected an array of pattern names");

    std::vector<float> out;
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
        for (const auto& [track, notes] : pattern.items()) {
            if (track == "beats") continue;
            const std::string tpath = ppath + "/" + track;
            if (!instruments.contains(track)) return fail(tpath, "no instrument \"" + track + "\"");
            if (!notes.is_string()) return fail(tpath, "expected a note list");
            const auto& instrument = instruments[track];
            std::istringstream tokens(notes.get<std::string>());
            std::string token;
            double beat = songBeat;
            while (tokens >> token) {
                const size_t colon = token.find(':');
                double length = 1;
                std::string pitch = token;
                if (colon != std::string::npos) {
                    pitch = token.substr(0, colon);
                    try {
                        length = std::stod(token.substr(colon + 1));
                    } catch (...) {
                        return fail(tpath, "bad length in \"" + token + "\"");
                    }
                }
                if (pitch != "R") {
                    float frequency = 0;  // "x": the instrument's own pitch
                    if (pitch != "x") {
                        frequency = NoteFrequency(pitch);
                        if (frequency <= 0) return fail(tpath, "bad note \"" + token + "\"");
                    }
                    const auto start = static_cast<size_t>(beat * beatSeconds * rate);
                    const float hold =
                        pitch == "x" ? -1.0f : static_cast<float>(length * beatSeconds * gate);
                    if (!SoundSynth::AddNote(instrument, rate, start, frequency, hold, 1.0f, out,
                                             message, "/instruments/" + track)) {
                        if (error) *error = message;
                        return nullptr;
                    }
                }
                beat += length;
            }
            if (beat - songBeat > pattern["beats"].get<double>() + 1e-9)
                return fail(tpath, "lasts " + std::to_string(beat - songBeat) +
                                       " beats, longer than the pattern");
        }
        songBeat += pattern["beats"].get<double>();
    }
    // The piece lasts exactly its beats; releases past the end ring on at the start, so the
    // piece loops without a click.
    const auto length = static_cast<size_t>(songBeat * beatSeconds * rate);
    for (size_t i = length; i < out.size() && length > 0; ++i)
        out[i % length] += out[i];
    out.resize(length, 0.0f);
    for (float& s : out)
        s = std::clamp(s, -1.0f, 1.0f);
    return AudioClip::Create(name, rate, 1, std::move(out));
}

}  // namespace engine
