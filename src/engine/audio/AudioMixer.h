#pragma once
// The mixer: a tree of groups (Master -> Music, Fx) whose volumes are exposed as named float
// parameters in decibels ("MainVolume", "MusicVolume", "FxVolume"), read and written by name:
//
//   group->audioMixer().SetFloat("MusicVolume", SettingsManager::LinearToDecibel(0.5f));
//
// The main mixer is described in assets/audio/mixer.json and made once per process; its
// parameter values survive scene reloads (the audio system resets them when an engine starts).
// Several groups may expose the same parameter: setting it sets them all (the effects volume
// also governs effects played outside the main mix, which a duck of "MainVolume" leaves alone).

#include <memory>
#include <string>
#include <vector>

#include "engine/audio/AudioMixerGroup.h"
#include "engine/tween/Tween.h"

namespace engine {

class AudioMixer {
public:
    /// At or below this a group is silent (a slider at 0 gives -144 dB).
    static constexpr float kSilenceDb = -80.0f;
    /// The loudest a group may be set to.
    static constexpr float kMaxDb = 20.0f;

    explicit AudioMixer(std::string name) : name_(std::move(name)) {}
    AudioMixer(const AudioMixer&) = delete;
    AudioMixer& operator=(const AudioMixer&) = delete;

    /// The process's mixer, built on first use from assets/audio/mixer.json (Master, Music and
    /// Fx exposing "MainVolume", "MusicVolume" and "FxVolume" when the file is missing).
    static AudioMixer& Main();
    /// A group of the main mixer by name ("Music") or "<mixer>/<group>"; null when unknown.
    static AudioMixerGroup* FindGroupByPath(const std::string& path);

    const std::string& name() const { return name_; }
    /// Adds a group under `parent` (null: a root) whose volume is exposed as `parameter` (may be
    /// empty). Set-up only: never while sounds play through this mixer.
    AudioMixerGroup& AddGroup(const std::string& name, AudioMixerGroup* parent,
                              const std::string& parameter);
    AudioMixerGroup* FindGroup(const std::string& name) const;
    /// The first root group (where sounds without a group go).
    AudioMixerGroup* master() const;

    /// Sets an exposed parameter in decibels, on every group exposing it; false (and nothing
    /// changes) when no parameter has that name. Main thread.
    bool SetFloat(const std::string& parameter, float db);
    /// Reads an exposed parameter in decibels into `db` (from the first group exposing it); false
    /// when no parameter has that name (`db` is then untouched).
    bool GetFloat(const std::string& parameter, float& db) const;
    /// Moves an exposed parameter from its current value to `db` over `seconds` of game time
    /// (default easing; SetUpdate(true) on the result for real time). An unknown name gives an
    /// inert tween and a warning.
    Tween TweenFloat(const std::string& parameter, float db, float seconds);
    /// Every group back to 0 dB.
    void ResetParameters();

private:
    struct Parameter {
        std::string name;
        AudioMixerGroup* group;
    };
    const Parameter* FindParameter(const std::string& name) const;

    std::string name_;
    std::vector<std::unique_ptr<AudioMixerGroup>> groups_;
    std::vector<Parameter> parameters_;
};

}  // namespace engine
