#pragma once
// Sounds made from a description instead of a recording (assets/audio/sounds.json):
//
//   { "wave": "square", "frequency": 1400, "sweepTo": 700, "duration": 0.05,
//     "envelope": { "attack": 0.002, "decay": 0.02, "sustain": 0.4, "release": 0.03 },
//     "volume": 0.5 }
//
// wave: sine, square, saw, triangle or noise. frequency and sweepTo in Hz (the pitch glides
// exponentially from one to the other over the note); duration in seconds is how long the note
// is held (attack, decay, then sustain), the release follows it. Optional: "lowpass" and
// "lowpassTo" (Hz, a one-pole filter gliding like the pitch; softens noise into a swoosh),
// "highpass" and "highpassTo" (Hz, the same for a one-pole high-pass; thins noise into a hat),
// "duty" (the high part of a square's period, 0..1, default 0.5), "detune" (cents),
// "vibrato" ({"rate": Hz, "depth": cents, "delay": seconds}), "fm" (a sine's phase modulated by
// a sine at "ratio" times its pitch, by "index" radians gliding linearly to "indexTo": bells
// and electric pianos), "delay" (seconds of silence before the note), "layers" (an array of
// such descriptions mixed together, each with its own fields), "sampleRate" (default 44100). A
// description with a "sequence" is a piece of music (MusicSequencer).

#include <string>
#include <vector>

#include <nlohmann/json_fwd.hpp>

#include "engine/audio/AudioClip.h"

namespace engine {

class SoundSynth {
public:
    static constexpr int kDefaultSampleRate = 44100;

    /// Renders the description to a mono clip named `name`. Null and `error` set ("path: what")
    /// when a field is missing or wrong.
    static AudioClipPtr Render(const std::string& name, const nlohmann::json& description,
                               std::string* error = nullptr);

    /// Adds one note of `description` into `out` (mono, `sampleRate`) starting at sample
    /// `start`, growing `out` as needed; `frequency` > 0 replaces the description's own and
    /// `holdSeconds` >= 0 its duration (the sequencer plays instruments this way). False and
    /// `error` set on a bad description.
    static bool AddNote(const nlohmann::json& description, int sampleRate, size_t start,
                        float frequency, float holdSeconds, float gain, std::vector<float>& out,
                        std::string& error, const std::string& jsonPath = "");
};

}  // namespace engine
