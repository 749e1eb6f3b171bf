#include "audio/MusicScript.h"

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <limits>

#include "engine/audio/AudioSettings.h"
#include "engine/audio/AudioSource.h"
#include "engine/core/Log.h"
#include "engine/scene/ComponentRegistry.h"
#include "engine/scene/GameObject.h"

namespace Brambury {

void MusicScript::Register() {
    engine::ComponentRegistry::Register<MusicScript>("MusicScript")
        .Field("chunkSize", &MusicScript::chunkSize)
        .Field("chunkRepeat", &MusicScript::chunkRepeat);
}

int MusicScript::LastChunk(float clipSeconds, int chunkSize) {
    if (chunkSize <= 0) return 0;
    const double n = static_cast<double>(clipSeconds) / chunkSize;
    // nearbyint rounds halves to the even neighbour in the default rounding mode.
    return static_cast<int>(std::nearbyint(n)) - 1;
}

void MusicScript::Awake() {
    audioSource = GetComponent<engine::AudioSource>();
    if (!audioSource || !audioSource->clip()) {
        engine::Log::Error("MusicScript on {}: no audio source with a clip on the object", name());
        return;
    }
    // Clips are in memory once loaded: nothing more to ask of the engine before playing.
    maxChunk = LastChunk(audioSource->clip()->length(), chunkSize);
    audioSource->setTimeSamples(0);
    audioSource->Play();
    lastDspTime_ = engine::AudioSettings::dspTime();
}

void MusicScript::LateUpdate() {
    engine::AudioSource* source = audioSource.get();
    if (!source || !source->clip() || chunkSize <= 0) return;
    const double now = engine::AudioSettings::dspTime();
    if (source->timeSamples() > 0) currentTime += now - lastDspTime_;
    lastDspTime_ = now;
    // A last chunk shorter than a chunk runs out before the timer does: the change comes when
    // the piece has played to its end (stopped and rewound), or the music would end there.
    const bool ranOut = !source->isPlaying() && source->timeSamples() == 0;
    if (currentTime <= chunkSize && !ranOut) return;
    ChangeChunk();
}

void MusicScript::ChangeChunk() {
    engine::AudioSource& source = *audioSource;
    engine::Log::Info("Changing chunk: {}", currentChunk);
    const int64_t sample = static_cast<int64_t>(chunkSize) * currentChunk * kSamplesPerSecond;
    source.setTimeSamples(
        static_cast<int>(std::min<int64_t>(sample, std::numeric_limits<int>::max())));
    if (!source.isPlaying()) source.Play();
    if (chunkCurrentRepeat == chunkRepeat) {
        chunkCurrentRepeat = 1;
        if (currentChunk < maxChunk) currentChunk += 1;
    } else {
        chunkCurrentRepeat += 1;
    }
    currentTime = 0;
}

}  // namespace Brambury
