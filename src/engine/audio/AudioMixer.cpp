/*
 * Builds a tree of volume groups from a JSON description or a built-in default and resolves group
 * names and paths to groups. Named parameters map to raw group pointers, so setting or tweening
 * one ends in SetVolumeDb, which stores both the decibel value and a linear gain. The mixing code
 * picks that gain up through EffectiveGain without taking a lock. Groups are therefore added
 * during set-up, parents before children, and only their volumes change afterwards.
 */
#include "engine/audio/AudioMixer.h"

#include <algorithm>
#include <cmath>
#include <fstream>
#include <nlohmann/json.hpp>

#include "engine/core/JsonFile.h"
#include "engine/core/Log.h"
#include "engine/scene/Engine.h"

namespace engine {

// ---------------------------------------------------------------- groups

void AudioMixerGroup::SetVolumeDb(float db) {
    // A NaN would pass through the clamp and the power into the samples, so the old volume stays.
    if (std::isnan(db)) return;
    volumeDb_ = std::min(db, AudioMixer::kMaxDb);
    // 20 dB is a factor of ten: -20 dB gives 0.1, and the 20 dB limit gives 10. At -80 dB or below
    // the gain is exactly 0, which lets the device skip mixing the voice, while volumeDb_ keeps
    // the value set, such as -144. Relaxed order is enough because each gain stands alone and
    // publishes no other data.
    gain_.store(volumeDb_ <= AudioMixer::kSilenceDb ? 0.0f : std::pow(10.0f, volumeDb_ / 20.0f),
                std::memory_order_relaxed);
}

// Multiplies the gains from this group up to its root: Music at -20 dB under Master at -20 dB
// gives 0.1 * 0.1 = 0.01. One silent ancestor silences the whole branch.
float AudioMixerGroup::EffectiveGain() const {
    float gain = 1.0f;
    for (const AudioMixerGroup* g = this; g; g = g->parent_)
        gain *= g->gain_.load(std::memory_order_relaxed);
    return gain;
}

bool FieldTraits<AudioMixerGroup*>::Read(AudioMixerGroup*& out, const Json& j, LoadContext& ctx,
                                         const std::string& path) {
    if (j.is_null()) {
        out = nullptr;
        return true;
    }
    if (!j.is_string())
        return ctx.Fail(path, "expected a mixer group name, found " + detail::JsonTypeName(j));
    out = AudioMixer::FindGroupByPath(j.get<std::string>());
    if (!out) return ctx.Fail(path, "no mixer group \"" + j.get<std::string>() + "\"");
    return true;
}

// ---------------------------------------------------------------- the mixer

namespace {

// Each failure is logged and falls through to the built-in mix, so the result is never null and
// has a master. A mixer half built when an exception is thrown is discarded whole.
std::unique_ptr<AudioMixer> BuildMain() {
    const auto file = Engine::AssetsDir() / "audio" / "mixer.json";
    nlohmann::json doc;
    std::string error;
    if (!std::filesystem::exists(file)) {
        // The built-in mix below.
    } else if (!ReadJsonFile(file, "mixer description", doc, error)) {
        Log::Error(error);
    } else {
        try {
            auto mixer = std::make_unique<AudioMixer>(doc.value("name", "MainMixer"));
            for (const auto& g : doc.at("groups")) {
                AudioMixerGroup* parent = nullptr;
                if (g.contains("parent")) {
                    // Only groups already added are found, so a parent must be listed before its
                    // children. This also rules out cycles, which EffectiveGain would follow
                    // forever.
                    parent = mixer->FindGroup(g["parent"].get<std::string>());
                    if (!parent)
                        throw std::runtime_error("unknown parent group " + g["parent"].dump());
                }
                mixer->AddGroup(g.at("name").get<std::string>(), parent,
                                g.value("exposedAs", std::string()));
            }
            if (mixer->master()) return mixer;
            Log::Error("{}: the mixer has no groups", file.string());
        } catch (const std::exception& e) {
            Log::Error("{}: not a mixer description: {}", file.string(), e.what());
        }
    }
    auto mixer = std::make_unique<AudioMixer>("MainMixer");
    AudioMixerGroup& master = mixer->AddGroup("Master", nullptr, "MainVolume");
    mixer->AddGroup("Music", &master, "MusicVolume");
    mixer->AddGroup("Fx", &master, "FxVolume");
    return mixer;
}

}  // namespace

AudioMixer& AudioMixer::Main() {
    // Built once and never freed: the mixer thread may read its groups until the process ends.
    static AudioMixer* main = BuildMain().release();
    return *main;
}

// Splits at the first slash: with a mixer named "MainMixer", "MainMixer/Music" looks up "Music",
// and another prefix gives null.
AudioMixerGroup* AudioMixer::FindGroupByPath(const std::string& path) {
    AudioMixer& mixer = Main();
    const size_t slash = path.find('/');
    if (slash == std::string::npos) return mixer.FindGroup(path);
    if (path.substr(0, slash) != mixer.name()) return nullptr;
    return mixer.FindGroup(path.substr(slash + 1));
}

AudioMixerGroup& AudioMixer::AddGroup(const std::string& name, AudioMixerGroup* parent,
                                      const std::string& parameter) {
    // Each group has its own allocation, so pointers held by children, parameters and voices stay
    // valid when the vector grows.
    groups_.push_back(std::make_unique<AudioMixerGroup>(*this, name, parent));
    AudioMixerGroup& group = *groups_.back();
    if (!parameter.empty()) parameters_.push_back({parameter, &group});
    return group;
}

AudioMixerGroup* AudioMixer::FindGroup(const std::string& name) const {
    for (const auto& g : groups_)
        if (g->name() == name) return g.get();
    return nullptr;
}

AudioMixerGroup* AudioMixer::master() const {
    for (const auto& g : groups_)
        if (!g->parent()) return g.get();
    return nullptr;
}

// The result points into parameters_, so a later AddGroup may invalidate it.
const AudioMixer::Parameter* AudioMixer::FindParameter(const std::string& name) const {
    for (const auto& p : parameters_)
        if (p.name == name) return &p;
    return nullptr;
}

bool AudioMixer::SetFloat(const std::string& parameter, float db) {
    bool found = false;
    for (const Parameter& p : parameters_)
        if (p.name == parameter) {
            p.group->SetVolumeDb(db);
            found = true;
        }
    return found;
}

bool AudioMixer::GetFloat(const std::string& parameter, float& db) const {
    const Parameter* p = FindParameter(parameter);
    if (!p) return false;
    db = p->group->volumeDb();
    return true;
}

Tween AudioMixer::TweenFloat(const std::string& parameter, float db, float seconds) {
    std::vector<AudioMixerGroup*> groups;
    for (const Parameter& p : parameters_)
        if (p.name == parameter) groups.push_back(p.group);
    if (groups.empty()) {
        Log::Warning("mixer {} has no parameter \"{}\" to tween", name_, parameter);
        return Tween();
    }
    // The tween starts from the first group's volume, and its first step pulls the others to that
    // value. The setter holds raw group pointers, so the mixer must outlive the tween. Values move
    // in decibels, not gain: passing -40 dB on the way to -80 is already a gain of 0.01.
    return Tweens::To([first = groups.front()] { return first->volumeDb(); },
                      [groups](float v) {
                          for (AudioMixerGroup* g : groups)
                              g->SetVolumeDb(v);
                      },
                      db, seconds);
}

void AudioMixer::ResetParameters() {
    for (const auto& g : groups_)
        g->SetVolumeDb(0);
}

}  // namespace engine
