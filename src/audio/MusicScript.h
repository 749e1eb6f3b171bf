#pragma once

#include "engine/scene/Component.h"
#include "engine/scene/Object.h"

namespace engine {
class AudioSource;
}

namespace Brambury {

/// Plays the clip of the audio source on its object as a chain of `chunkSize`-second chunks:
/// chunk 0 (the opening) once, then every chunk `chunkRepeat` times in a row, and the last one
/// for as long as the music runs. The clip is taken to have 44,100 samples a second.
class MusicScript : public engine::Component {
public:
    static constexpr int kSamplesPerSecond = 44100;

    /// The audio source on the same object; its clip is the piece.
    engine::Ref<engine::AudioSource> audioSource;
    /// Seconds in one chunk.
    int chunkSize = 15;
    /// Plays of each chunk before the next.
    int chunkRepeat = 2;
    /// Which play of the current chunk runs (from 1).
    int chunkCurrentRepeat = 1;
    /// The chunk the next change jumps to (chunk 0 is the opening).
    int currentChunk = 1;
    /// The last chunk's index: the clip's length in chunks, to the nearest whole number (a half
    /// going to the even one), less 1.
    int maxChunk = 0;
    /// Seconds the piece has played since the last change, on the audio system's clock.
    double currentTime = 0;

    /// Takes the source, counts the chunks and starts the piece from its beginning.
    void Awake() override;
    /// The chunk step, after every update of the frame.
    void LateUpdate() override;
    static void Register();

    /// The last chunk's index for a clip of `clipSeconds` cut into `chunkSize`-second chunks.
    static int LastChunk(float clipSeconds, int chunkSize);

private:
    void ChangeChunk();
    double lastDspTime_ = 0;
};

}  // namespace Brambury
