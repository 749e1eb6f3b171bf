#pragma once
// Named sounds defined in data and played on a scene object: "play this node on that object,
// tell me when it is done". assets/audio/nodes.json:
//
//   { "nodes": { "ButtonClick": { "clips": ["click"], "volume": 0.8,
//                                 "pitch": [0.95, 1.05], "group": "Fx" } } }
//
// clips: sound names (AudioClip::Load), one picked at random per play; volume linear; pitch a
// random range (both ends included) or one number; group a mixer group (default the master);
// loop (default false).
//
// The completion callback runs on the main thread, at the frame's service-reply step (frame
// step 4) of the frame whose mixing reached the clip's end, in the order the sounds ended. It
// also runs when the sound is stopped (so a ducked mix is always restored), and never when the
// owner object is gone: a sound whose owner is destroyed stops silently.

#include <cstdint>
#include <functional>
#include <string>
#include <vector>

#include "engine/audio/AudioNode.h"

namespace engine {

class GameObject;

/// A node being played; stays valid (and inert) once the sound is over.
struct AudioNodeHandle {
    uint64_t id = 0;
    explicit operator bool() const { return id != 0; }
};

/// One node's definition.
struct AudioNodeDefinition {
    std::string name;
    std::vector<std::string> clips;
    float volume = 1;
    float pitchMin = 1, pitchMax = 1;
    /// A mixer group name; empty for the master group.
    std::string group;
    bool loop = false;
};

class AudioNodes {
public:
    /// Plays `node` on `owner`; `onComplete` (may be empty) runs when it ends (see above). An
    /// unknown node or one whose clips can't be loaded plays nothing, logs an error and returns
    /// an empty handle (no callback). Needs a running engine with its audio system.
    static AudioNodeHandle Play(const std::string& node, GameObject& owner,
                                std::function<void()> onComplete = {});
    static AudioNodeHandle Play(const AudioNode& node, GameObject& owner,
                                std::function<void()> onComplete = {});
    /// Plays `node` on the main camera's object, where the game's interface and event sounds
    /// live; nothing (an empty handle) when the node is empty or there is no main camera.
    static AudioNodeHandle PlayOnMainCamera(const AudioNode& node,
                                            std::function<void()> onComplete = {});
    /// Stops one playing node (its callback runs at the next reply step). Nothing when over.
    static void Stop(AudioNodeHandle handle);
    /// Stops every playing instance of `node` on `owner`.
    static void Stop(const std::string& node, GameObject& owner);
    static void Stop(const AudioNode& node, GameObject& owner) { Stop(node.name, owner); }
    /// True until the sound has ended or been stopped.
    static bool IsPlaying(AudioNodeHandle handle);
    /// True while some instance of `node` plays on `owner`.
    static bool IsPlaying(const std::string& node, const GameObject& owner);

    /// The definition of `node`, from nodes.json (read once per process) or Define; null if none.
    static const AudioNodeDefinition* Find(const std::string& node);
    /// Adds or replaces a definition (tests, nodes made by code).
    static void Define(AudioNodeDefinition definition);
};

}  // namespace engine
