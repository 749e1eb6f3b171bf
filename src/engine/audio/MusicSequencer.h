#pragma once
// A piece of music from note lists in data (a "sequence" in assets/audio/sounds.json):
//
//   { "sampleRate": 44100, "tempo": 124, "gate": 0.9,
//     "instruments": { "lead": { synth description, "volume": 0.3 }, ... },
//     "patterns": { "A": { "beats": 16, "lead": "E5:1 G5:0.5 R:0.5 ...", "bass": "C3:2 ..." } },
//     "song": ["A", "A", "B"] }
//
// A note is "<name><octave>:<beats>" (C4 is middle C, sharps "#", flats "b"), "R:<beats>" is a
// rest, and an instrument whose description has its own frequency (drums) plays "x:<beats>".
// Notes joined by "+" sound together ("C4+E4+G4:2"); "@<velocity>" scales one ("x:0.5@0.4").
// Each pattern lasts its "beats"; the song plays its patterns one after the other.
//
// With "stereo": true the piece is a stereo clip and an instrument may have a "pan" (-1 left to
// 1 right). An instrument's "echo" and "reverb" (0 or more) send it to the piece's
// "echo": {"seconds", "feedback", "volume"} (repeats alternating left and right) and
// "reverb": {"size", "damping", "volume"} (a small room, 0..1 each).

#include <string>

#include <nlohmann/json_fwd.hpp>

#include "engine/audio/AudioClip.h"

namespace engine {

class MusicSequencer {
public:
    /// Renders the sequence to a clip, mono unless "stereo". Null and `error` ("path: what") on a
    /// bad sequence.
    static AudioClipPtr Render(const std::string& name, const nlohmann::json& sequence,
                               std::string* error = nullptr);
    /// The frequency in Hz of a note name such as "A4" (440) or "C#5"; 0 when it is not one.
    static float NoteFrequency(const std::string& note);
};

}  // namespace engine
