#pragma once
// One group of a mixer (Master, Music, Fx): a gain in decibels applied to every sound routed to
// it and to its child groups. Groups live as long as the process (the mixer thread reads them),
// so a plain pointer to one never dangles.

#include <atomic>
#include <string>

#include "engine/scene/ComponentRegistry.h"

namespace engine {

class AudioMixer;

class AudioMixerGroup {
public:
    AudioMixerGroup(AudioMixer& mixer, std::string name, AudioMixerGroup* parent)
        : mixer_(&mixer), name_(std::move(name)), parent_(parent) {}

    const std::string& name() const { return name_; }
    /// The mixer this group belongs to (its exposed parameters are read and set there).
    AudioMixer& audioMixer() const { return *mixer_; }
    /// The group this one feeds into; null for the master group.
    AudioMixerGroup* parent() const { return parent_; }

    /// This group's own volume in decibels (0 = unchanged).
    float volumeDb() const { return volumeDb_; }
    /// Sets the volume in decibels; at or below AudioMixer::kSilenceDb the group is silent, above
    /// AudioMixer::kMaxDb it is held there. Main thread.
    void SetVolumeDb(float db);
    /// The linear gain of this group times that of every group above it. Any thread.
    float EffectiveGain() const;

private:
    AudioMixer* mixer_;
    std::string name_;
    AudioMixerGroup* parent_;
    float volumeDb_ = 0;
    std::atomic<float> gain_{1.0f};
};

/// A mixer group field in a scene or prefab file: "Music" (a group of the main mixer) or
/// "MainMixer/Music"; null for the master group's default routing. An unknown group is a load
/// error.
template <>
struct FieldTraits<AudioMixerGroup*> {
    static bool Read(AudioMixerGroup*& out, const Json& j, LoadContext& ctx,
                     const std::string& path);
    static void Copy(AudioMixerGroup*& dst, AudioMixerGroup* const& src, const CloneMap&) {
        dst = src;
    }
};

}  // namespace engine
