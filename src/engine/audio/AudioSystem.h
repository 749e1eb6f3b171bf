#pragma once
// The audio system: owns the mixer device, mixes on the engine clock when no sound device runs,
// and delivers the ends of audio nodes to their callbacks on the main thread.
//
// Frame hooks: input step (1) mixes this frame's unscaled time when on the engine clock, so a
// sound started in frame N has played one frame's worth when frame N + 1's code runs; the
// service-reply step (4) runs node completion callbacks; the end of the frame (9) writes the
// capture file. Sounds run on unscaled time: they go on while the game is paused (time
// scale 0), as the pause menu's clicks must.

#include <cstdint>
#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "engine/audio/AudioMixerDevice.h"
#include "engine/audio/AudioNodes.h"
#include "engine/scene/Engine.h"
#include "engine/scene/OwnedCall.h"

namespace engine {

class AudioSystem : public EngineSystem {
public:
    /// `headless`: no sound device is opened; the engine clock drives the mix. Resets the main
    /// mixer's parameters to 0 dB.
    explicit AudioSystem(bool headless);
    ~AudioSystem() override;

    /// The running engine's audio system; null when there is none.
    static AudioSystem* Current();
    AudioMixerDevice& device() { return *device_; }

    void BeginFrame() override;
    void DeliverReplies() override;
    void EndOfFrame() override;
    void SceneUnloading(Scene& scene) override;

    // Audio nodes (AudioNodes forwards here).
    AudioNodeHandle PlayNode(const AudioNodeDefinition& node, GameObject& owner,
                             std::function<void()> onComplete);
    void StopNode(AudioNodeHandle handle);
    void StopNodes(const std::string& node, GameObject& owner);
    bool IsNodePlaying(AudioNodeHandle handle) const;
    bool IsNodePlaying(const std::string& node, const GameObject& owner) const;
    /// Nodes playing or waiting for their callback.
    size_t nodeCount() const { return nodes_.size(); }

private:
    struct PlayingNode {
        uint64_t id;
        std::string node;
        AudioMixerDevice::VoiceId voice;
        /// Belongs to the object the sound plays on (empty function: nobody is told).
        OwnedCall<> onComplete;
        bool stopped = false;  // waiting for its callback
        bool PlaysOn(const GameObject& o) const;
    };
    uint32_t NextBits();
    float NextPitch(float low, float high);

    std::unique_ptr<AudioMixerDevice> device_;
    std::vector<PlayingNode> nodes_;
    uint64_t nextNodeId_ = 1;
    uint32_t pitchState_ = 0x2545F491u;  // its own sequence: sounds never shift the game's draws
};

}  // namespace engine
