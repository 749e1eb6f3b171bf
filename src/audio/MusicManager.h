#pragma once

#include <vector>

#include "engine/audio/AudioClip.h"
#include "engine/routine/Routine.h"
#include "engine/scene/Component.h"
#include "engine/scene/Object.h"

namespace engine {
class AudioSource;
}

namespace BramburyAudio {

/// A playlist on the audio source of its object: each clip `repeats` times in a row, then the
/// next, wrapping from the last back to the first, for as long as the object is active.
class MusicManager : public engine::Component {
public:
    /// Plays of each clip before the next; below 1 nothing plays.
    int repeats = 1;
    /// The playlist, in order.
    std::vector<engine::AudioClipPtr> audioClips;
    /// The audio source on the same object, taken when the component starts.
    engine::Ref<engine::AudioSource> audioSource;

    void Start() override;
    /// The playlist's routine: a frame's wait, then clip after clip, each waited out frame by
    /// frame. It stops (with a warning) instead of spinning when nothing can play: no source, an
    /// empty list, `repeats` below 1, or a whole pass over the list in which no clip played.
    engine::Routine playAudioSequentially();
    static void Register();
};

}  // namespace BramburyAudio
