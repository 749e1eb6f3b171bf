/*
 * Advances the mix once a frame and keeps the list of nodes whose end has yet to be reported.
 * PlayNode starts a device voice and adds an entry; the stop calls silence the voice but only mark
 * the entry; DeliverReplies later removes finished entries and runs their callbacks. nodes_ has no
 * lock, so these calls belong on the main thread.
 */
#include "engine/audio/AudioSystem.h"

#include <algorithm>

#include "engine/audio/AudioMixer.h"
#include "engine/core/Log.h"
#include "engine/core/Time.h"
#include "engine/scene/GameObject.h"

namespace engine {

AudioSystem::AudioSystem(bool headless) {
    // The main mixer is made here, on the main thread, before any mixing thread reads it.
    AudioMixer::Main().ResetParameters();
    device_ = std::make_unique<AudioMixerDevice>(headless);
}

AudioSystem::~AudioSystem() = default;

AudioSystem* AudioSystem::Current() {
    Engine* engine = Engine::TryGet();
    return engine ? engine->GetSystem<AudioSystem>() : nullptr;
}

void AudioSystem::BeginFrame() {
    device_->Advance(Time::unscaledDeltaTime);
}

// Compares identity, with both sides brought to the Object base.
bool AudioSystem::PlayingNode::PlaysOn(const GameObject& o) const {
    return onComplete.owner().get() == static_cast<const Object*>(&o);
}

void AudioSystem::DeliverReplies() {
    // Sounds stopped since the last frame first (in the order they were stopped), then those
    // that ended in the mix (in the order they ended).
    std::vector<uint64_t> finished;
    for (const PlayingNode& n : nodes_)
        if (n.stopped) finished.push_back(n.id);
    // A voice that no entry holds, such as one started by an AudioSource, would match nothing
    // here. Entries already marked stopped are passed over so that none is listed twice.
    for (AudioMixerDevice::VoiceId voice : device_->TakeEnded())
        for (const PlayingNode& n : nodes_)
            if (n.voice == voice && !n.stopped) finished.push_back(n.id);

    std::vector<OwnedCall<>> callbacks;
    // Goes by id, because each erase shifts the vector and would invalidate pointers or indexes
    // into it.
    for (uint64_t id : finished) {
        auto it = std::find_if(nodes_.begin(), nodes_.end(),
                               [id](const PlayingNode& n) { return n.id == id; });
        if (it == nodes_.end()) continue;
        callbacks.push_back(std::move(it->onComplete));
        nodes_.erase(it);
    }
    // An owner gone: its sound stops, and nobody is told.
    std::erase_if(nodes_, [this](const PlayingNode& n) {
        if (n.onComplete.owner()) return false;
        device_->Stop(n.voice);
        return true;
    });
    // Run last, when nodes_ is no longer being walked: a callback may play or stop nodes, which
    // changes the list. A node it stops is reported at the next reply step.
    for (auto& callback : callbacks)
        callback();
}

void AudioSystem::EndOfFrame() {
    device_->FlushCapture();
}

void AudioSystem::SceneUnloading(Scene&) {
    // Every owner dies with the scene; so do its sounds and their callbacks.
    for (const PlayingNode& n : nodes_)
        device_->Stop(n.voice);
    // Handles to these nodes now find no entry and count as not playing; ids are not reused.
    nodes_.clear();
}

// A xorshift step. The state must never be 0, which would repeat for ever; from a nonzero start it
// can't get there. Clip choice and pitch draw from this same sequence.
uint32_t AudioSystem::NextBits() {
    pitchState_ ^= pitchState_ << 13;
    pitchState_ ^= pitchState_ >> 17;
    pitchState_ ^= pitchState_ << 5;
    return pitchState_;
}

float AudioSystem::NextPitch(float low, float high) {
    if (high <= low) return low;
    // Takes 24 bits, as many as a float holds exactly, so u runs from 0 to 1 with both ends
    // possible. For 0.95 to 1.05, a u of 0.5 gives pitch 1.0.
    const float u = static_cast<float>(NextBits() & 0xFFFFFF) / static_cast<float>(0xFFFFFF);
    return low + (high - low) * u;
}

AudioNodeHandle AudioSystem::PlayNode(const AudioNodeDefinition& node, GameObject& owner,
                                      std::function<void()> onComplete) {
    if (node.clips.empty()) {
        Log::Error("audio node {} has no clips", node.name);
        return {};
    }
    // A single clip uses up no draw; with three clips, a draw of 7 picks index 1.
    const size_t pick = node.clips.size() == 1 ? 0 : NextBits() % node.clips.size();
    AudioClipPtr clip = AudioClip::Load(node.clips[pick]);
    if (!clip) {
        Log::Error("audio node {}: sound {} can't be played", node.name, node.clips[pick]);
        return {};
    }
    VoiceParameters parameters;
    parameters.clip = std::move(clip);
    parameters.volume = node.volume;
    parameters.pitch = NextPitch(node.pitchMin, node.pitchMax);
    parameters.loop = node.loop;
    if (!node.group.empty()) {
        parameters.group = AudioMixer::FindGroupByPath(node.group);
        if (!parameters.group)
            Log::Warning("audio node {}: no mixer group {}; playing on the master", node.name,
                         node.group);
    }
    const AudioMixerDevice::VoiceId voice = device_->Play(parameters);
    // The device started nothing, so no entry is added and the callback never runs.
    if (voice == 0) return {};
    const uint64_t id = nextNodeId_++;
    // The owner is stored even when the callback is empty: PlaysOn and the check for destroyed
    // owners both need it.
    nodes_.push_back({id, node.name, voice, {owner, std::move(onComplete)}});
    return {id};
}

// The entry stays until DeliverReplies, so the callback never runs inside the caller's Stop.
void AudioSystem::StopNode(AudioNodeHandle handle) {
    for (PlayingNode& n : nodes_)
        if (n.id == handle.id && !n.stopped) {
            device_->Stop(n.voice);
            n.stopped = true;
        }
}

void AudioSystem::StopNodes(const std::string& node, GameObject& owner) {
    for (PlayingNode& n : nodes_)
        if (!n.stopped && n.node == node && n.PlaysOn(owner)) {
            device_->Stop(n.voice);
            n.stopped = true;
        }
}

// An entry can outlast its sound until the next reply step, hence the question to the device.
bool AudioSystem::IsNodePlaying(AudioNodeHandle handle) const {
    for (const PlayingNode& n : nodes_)
        if (n.id == handle.id) return !n.stopped && device_->Status(n.voice).playing;
    return false;
}

bool AudioSystem::IsNodePlaying(const std::string& node, const GameObject& owner) const {
    for (const PlayingNode& n : nodes_)
        if (!n.stopped && n.node == node && n.PlaysOn(owner) && device_->Status(n.voice).playing)
            return true;
    return false;
}

}  // namespace engine
