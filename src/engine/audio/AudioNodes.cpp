/*
 * Keeps one process-wide table of audio node definitions and turns a play request by name into a
 * call on the running AudioSystem. The table fills itself from nodes.json on the first Find or
 * Define, and its mutex guards each lookup and change. A play request goes from name to Find to
 * AudioSystem::PlayNode, and the other play overloads funnel into the one that takes a string. No
 * playback state lives here: handles, owners and pending callbacks belong to AudioSystem, so
 * without one the stop calls do nothing and the queries answer false.
 */
#include "engine/audio/AudioNodes.h"

#include <fstream>
#include <map>
#include <mutex>
#include <nlohmann/json.hpp>

#include "engine/audio/AudioSystem.h"
#include "engine/core/JsonFile.h"
#include "engine/core/Log.h"
#include "engine/render/Camera.h"
#include "engine/scene/Engine.h"

namespace engine {

namespace {

struct NodeTable {
    std::mutex mutex;
    std::filesystem::path file;  // the nodes.json read last
    std::map<std::string, AudioNodeDefinition, std::less<>> nodes;
};

// Built on first use, so static initialisers elsewhere can call Find or Define without depending
// on initialisation order.
NodeTable& Table() {
    static NodeTable table;
    return table;
}

// Fills `out` from one entry of the list, or returns false with the reason in `error`; `out` may
// then be half filled and must be dropped. Absent optional fields keep the defaults of
// AudioNodeDefinition. Field errors start with a slash so that the prefix LoadOnce adds gives a
// full path, as in "/nodes/ButtonClick/volume: expected a number".
bool ReadDefinition(const std::string& name, const nlohmann::json& j, AudioNodeDefinition& out,
                    std::string& error) {
    out = {};
    out.name = name;
    if (!j.is_object()) {
        error = "expected an object";
        return false;
    }
    const auto clips = j.find("clips");
    if (clips == j.end() || !clips->is_array() || clips->empty()) {
        error = "/clips: expected a non-empty array of sound names";
        return false;
    }
    for (const auto& c : *clips) {
        if (!c.is_string()) {
            error = "/clips: expected sound names";
            return false;
        }
        out.clips.push_back(c.get<std::string>());
    }
    if (const auto v = j.find("volume"); v != j.end()) {
        if (!v->is_number()) {
            error = "/volume: expected a number";
            return false;
        }
        out.volume = v->get<float>();
    }
    if (const auto p = j.find("pitch"); p != j.end()) {
        if (p->is_number()) {
            // One number makes both ends equal, so each play has exactly that pitch. A pair may
            // come in either order: [1.05, 0.95] is stored as pitchMin 0.95 and pitchMax 1.05, as
            // AudioSystem::NextPitch expects the lower end first.
            out.pitchMin = out.pitchMax = p->get<float>();
        } else if (p->is_array() && p->size() == 2 && (*p)[0].is_number() && (*p)[1].is_number()) {
            out.pitchMin = std::min((*p)[0].get<float>(), (*p)[1].get<float>());
            out.pitchMax = std::max((*p)[0].get<float>(), (*p)[1].get<float>());
        } else {
            error = "/pitch: expected a number or [low, high]";
            return false;
        }
    }
    out.group = j.value("group", std::string());
    out.loop = j.value("loop", false);
    return true;
}

// Reads the running engine's nodes.json once (under the table's lock); an engine with another
// asset folder reads its own.
void LoadOnce(NodeTable& table) {
    const auto file = Engine::AssetsDir() / "audio" / "nodes.json";
    if (file == table.file) return;
    // Remembered before the read, so a missing or broken file is reported once and not tried again
    // at every lookup.
    table.file = file;
    nlohmann::json doc;
    std::string error;
    if (!ReadJsonFile(file, "audio node list", doc, error)) {
        Log::Warning(error);
        return;
    }
    try {
        for (const auto& [name, j] : doc.at("nodes").items()) {
            AudioNodeDefinition def;
            std::string error;
            if (!ReadDefinition(name, j, def, error)) {
                Log::Error("{}: /nodes/{}{}", file.string(), name, error);
                // A rejected entry costs only itself: the loop goes on with the next one.
                continue;
            }
            table.nodes.emplace(name, std::move(def));  // a Define made earlier wins
        }
    } catch (const std::exception& e) {
        Log::Error("{}: not an audio node list: {}", file.string(), e.what());
    }
}

}  // namespace

// The pointer is used after the lock is released. It stays valid because a std::map never moves
// its elements and nothing here erases one; a later Define of the same name overwrites the
// definition it points to.
const AudioNodeDefinition* AudioNodes::Find(const std::string& node) {
    NodeTable& table = Table();
    std::lock_guard lock(table.mutex);
    LoadOnce(table);
    const auto it = table.nodes.find(node);
    return it == table.nodes.end() ? nullptr : &it->second;
}

void AudioNodes::Define(AudioNodeDefinition definition) {
    NodeTable& table = Table();
    std::lock_guard lock(table.mutex);
    LoadOnce(table);
    std::string name = definition.name;
    table.nodes[name] = std::move(definition);
}

// An empty name returns quietly, since a field set to none is normal, while an unknown name is
// logged. Whenever the returned handle is empty, `onComplete` is dropped without being called, so
// a caller that waits for it must check the handle.
AudioNodeHandle AudioNodes::Play(const std::string& node, GameObject& owner,
                                 std::function<void()> onComplete) {
    if (node.empty()) return {};
    const AudioNodeDefinition* def = Find(node);
    if (!def) {
        Log::Error("no audio node {}", node);
        return {};
    }
    AudioSystem* audio = AudioSystem::Current();
    if (!audio) {
        Log::Error("audio node {} played without an audio system", node);
        return {};
    }
    return audio->PlayNode(*def, owner, std::move(onComplete));
}

AudioNodeHandle AudioNodes::Play(const AudioNode& node, GameObject& owner,
                                 std::function<void()> onComplete) {
    return Play(node.name, owner, std::move(onComplete));
}

// The camera's object becomes the owner, so the sound ends silently if that object is destroyed.
AudioNodeHandle AudioNodes::PlayOnMainCamera(const AudioNode& node,
                                             std::function<void()> onComplete) {
    if (node.empty()) return {};
    Camera* camera = Camera::main();
    if (!camera) return {};
    return Play(node, camera->gameObject(), std::move(onComplete));
}

void AudioNodes::Stop(AudioNodeHandle handle) {
    if (AudioSystem* audio = AudioSystem::Current()) audio->StopNode(handle);
}

void AudioNodes::Stop(const std::string& node, GameObject& owner) {
    if (AudioSystem* audio = AudioSystem::Current()) audio->StopNodes(node, owner);
}

bool AudioNodes::IsPlaying(AudioNodeHandle handle) {
    AudioSystem* audio = AudioSystem::Current();
    return audio && audio->IsNodePlaying(handle);
}

bool AudioNodes::IsPlaying(const std::string& node, const GameObject& owner) {
    AudioSystem* audio = AudioSystem::Current();
    return audio && audio->IsNodePlaying(node, owner);
}

// Checking the name here makes a misspelt node a load error at its field's path, rather than a log
// line at the first play. The check calls Find, so it may be what reads nodes.json.
bool FieldTraits<AudioNode>::Read(AudioNode& out, const Json& j, LoadContext& ctx,
                                  const std::string& path) {
    if (j.is_null()) {
        out = {};
        return true;
    }
    if (!j.is_string())
        return ctx.Fail(path, "expected an audio node name, found " + detail::JsonTypeName(j));
    out.name = j.get<std::string>();
    if (!AudioNodes::Find(out.name)) return ctx.Fail(path, "no audio node \"" + out.name + "\"");
    return true;
}

}  // namespace engine
