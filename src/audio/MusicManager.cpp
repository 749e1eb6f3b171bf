/*
 * Runs a playlist as a coroutine that Start launches once the audio source is looked up. The
 * routine sets a clip, plays it and polls the source each frame until it falls silent, then moves
 * on. With two clips A and B and 2 repeats, the order is A A B B, then A again.
 */
#include "audio/MusicManager.h"

#include "engine/audio/AudioSource.h"
#include "engine/core/Log.h"
#include "engine/scene/ComponentRegistry.h"
#include "engine/scene/GameObject.h"

namespace BramburyAudio {

void MusicManager::Register() {
    engine::ComponentRegistry::Register<MusicManager>("MusicManager")
        .Field("repeats", &MusicManager::repeats)
        .Field("audioClips", &MusicManager::audioClips);
}

void MusicManager::Start() {
    audioSource = GetComponent<engine::AudioSource>();
    StartCoroutine(playAudioSequentially());
}

engine::Routine MusicManager::playAudioSequentially() {
    co_await engine::NextFrame();
    if (!audioSource || audioClips.empty() || repeats < 1) {
        engine::Log::Warning(
            "MusicManager on {}: nothing to play (an audio source, clips and repeats of at least 1 "
            "are needed)",
            name());
        co_return;
    }
    bool playedThisPass = false;
    for (size_t i = 0;; i = (i + 1) % audioClips.size()) {
        // Each pass judges itself afresh, so clips that played in an earlier pass do not hide one
        // in which none does.
        if (i == 0) playedThisPass = false;
        for (int r = 0; r < repeats; ++r) {
            engine::AudioSource* source = audioSource.get();
            if (!source) co_return;
            source->setClip(audioClips[i]);
            source->Play();
            // A clip that is not playing right after the start ends the wait at once.
            while (source->isPlaying()) {
                playedThisPass = true;
                co_await engine::NextFrame();
                // The source may have been destroyed during the frame's wait, so the pointer is
                // fetched again before use.
                source = audioSource.get();
                if (!source) co_return;
            }
        }
        // Without this exit, a pass in which no clip plays would never reach a co_await, and the
        // loop would hang the frame.
        if (i + 1 == audioClips.size() && !playedThisPass) {
            engine::Log::Warning("MusicManager on {}: none of its clips plays; the playlist stops",
                                 name());
            co_return;
        }
    }
}

}  // namespace BramburyAudio
