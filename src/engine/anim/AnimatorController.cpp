/*
 * Turns an animator controller's JSON document into the parameters, clips and layers that an
 * Animator plays, and keeps loaded controllers so that animators naming the same path share one.
 * Load resolves a resource path to a file and hands the parsed JSON to FromJson, which lets a
 * ControllerReader walk it from the top down. The reading order matters: names are turned into
 * indices or pointers on the spot, so parameters and clips come before layers, and a layer's
 * states before its transitions. The first failure ends the walk with a message kept in the
 * LoadContext, and the half-built controller is dropped.
 */
#include "engine/anim/AnimatorController.h"

#include <algorithm>
#include <fstream>
#include <map>
#include <nlohmann/json.hpp>

#include "engine/anim/Animator.h"
#include "engine/anim/StateBehaviourRegistry.h"
#include "engine/core/JsonFile.h"
#include "engine/core/Log.h"
#include "engine/resources/Resources.h"
#include "engine/scene/Scene.h"

namespace engine {

// Compares exact names and returns an index into states, or -1. The reader also calls it while the
// layer is still being filled, when it sees just the states read so far.
int AnimatorLayerData::FindState(std::string_view stateName) const {
    for (size_t i = 0; i < states.size(); ++i)
        if (states[i].name == stateName) return static_cast<int>(i);
    return -1;
}

// One hash may stand for the short name or the "Layer name.state name" form, so both are compared.
// If several states match, the first in file order wins.
int AnimatorLayerData::FindStateByHash(int hash) const {
    for (size_t i = 0; i < states.size(); ++i)
        if (states[i].nameHash == hash || states[i].fullPathHash == hash)
            return static_cast<int>(i);
    return -1;
}

// The index returned is what a condition stores in its parameter field, so the order of parameters
// must not change once conditions have been read.
int AnimatorController::FindParameter(std::string_view parameterName) const {
    for (size_t i = 0; i < parameters.size(); ++i)
        if (parameters[i].name == parameterName) return static_cast<int>(i);
    return -1;
}

// ---------------------------------------------------------------- reading

struct ControllerReader {
    // Filled in place as the walk goes on, so after a failed read it holds only part of the
    // document.
    AnimatorController& c;
    LoadContext& ctx;
    // Clips of the document's "clips" table by name, for states that refer to one. The pointers
    // don't own: c.clips_ does. A clip written directly inside a state isn't entered here, so
    // other states can't name it.
    std::map<std::string, const AnimationClip*> namedClips;

    // Fails on a key outside the list, so a misspelt optional key stops the load instead of being
    // ignored. A missing key passes; callers check for the ones they require.
    static bool Only(const Json& j, std::initializer_list<std::string_view> keys, LoadContext& ctx,
                     const std::string& path, const char* what) {
        if (!j.is_object()) return ctx.Fail(path, std::string(what) + " must be an object");
        for (const auto& [key, _] : j.items()) {
            bool known = false;
            for (auto k : keys)
                known = known || key == k;
            if (!known) return ctx.Fail(path + "/" + key, std::string("unknown key in ") + what);
        }
        return true;
    }

    bool Parameters(const Json& j, const std::string& path) {
        if (!j.is_array()) return ctx.Fail(path, "expected an array of parameters");
        for (size_t i = 0; i < j.size(); ++i) {
            const std::string p = path + "/" + std::to_string(i);
            const Json& desc = j[i];
            if (!Only(desc, {"name", "type", "default"}, ctx, p, "a parameter")) return false;
            AnimatorParameter param;
            if (!desc.contains("name") ||
                !FieldTraits<std::string>::Read(param.name, desc["name"], ctx, p + "/name"))
                return ctx.Fail(p + "/name", "a parameter needs a name");
            // The new parameter is appended only at the end of the loop body, so this search finds
            // earlier ones and never the parameter itself.
            if (c.FindParameter(param.name) >= 0)
                return ctx.Fail(p + "/name", "parameter \"" + param.name + "\" is defined twice");
            const std::string type = desc.value("type", std::string("bool"));
            if (type == "bool") {
                param.type = AnimatorParameterType::Bool;
            } else if (type == "trigger") {
                param.type = AnimatorParameterType::Trigger;
            } else if (type == "float") {
                param.type = AnimatorParameterType::Float;
            } else {
                return ctx.Fail(p + "/type", "a parameter is a \"bool\", \"trigger\" or \"float\"");
            }
            if (desc.contains("default")) {
                const Json& d = desc["default"];
                if (param.type == AnimatorParameterType::Float) {
                    if (!FieldTraits<float>::Read(param.defaultValue, d, ctx, p + "/default"))
                        return false;
                } else {
                    bool on = false;
                    if (!FieldTraits<bool>::Read(on, d, ctx, p + "/default")) return false;
                    // Bools and triggers share the float storage of the other parameters: true
                    // becomes 1, false becomes 0.
                    param.defaultValue = on ? 1.0f : 0.0f;
                }
            }
            c.parameters.push_back(std::move(param));
        }
        return true;
    }

    bool Clips(const Json& j, const std::string& path) {
        if (!j.is_object()) return ctx.Fail(path, "\"clips\" maps clip names to clips");
        for (const auto& [name, desc] : j.items()) {
            auto clip = std::make_unique<AnimationClip>();
            clip->name = name;
            if (!AnimationClip::Read(*clip, desc, ctx, path + "/" + name)) return false;
            // The raw pointer is taken before the unique_ptr moves into c.clips_. The clip stays
            // at its address on the heap, so the pointer survives the move and later growth of the
            // vector.
            namedClips[name] = clip.get();
            c.clips_.push_back(std::move(clip));
        }
        return true;
    }

    // Reads one state and appends it to the layer once all its parts were accepted. A clip is
    // optional, and is either a name from "clips" or a whole clip description in place.
    bool State(AnimatorLayerData& layer, const Json& desc, const std::string& p) {
        if (!Only(desc, {"name", "clip", "speed", "behaviours"}, ctx, p, "a state")) return false;
        AnimatorStateData state;
        if (!desc.contains("name") || !desc["name"].is_string())
            return ctx.Fail(p + "/name", "a state needs a name");
        state.name = desc["name"].get<std::string>();
        // "Any State" is reserved because a transition's "from" uses it to mean whatever state is
        // current; a real state of that name could not be told apart from it.
        if (state.name == "Any State" || layer.FindState(state.name) >= 0)
            return ctx.Fail(p + "/name", "state name \"" + state.name + "\" is taken");
        state.nameHash = Animator::StringToHash(state.name);
        // State "Idle" in layer "Base Layer" hashes the text "Base Layer.Idle", so the layer's
        // name must be set before its states are read.
        state.fullPathHash = Animator::StringToHash(layer.name + "." + state.name);
        if (desc.contains("clip")) {
            const Json& clip = desc["clip"];
            if (clip.is_string()) {
                auto it = namedClips.find(clip.get<std::string>());
                if (it == namedClips.end())
                    return ctx.Fail(p + "/clip", "no clip named " + clip.dump() + " in \"clips\"");
                state.clip = it->second;
            } else {
                auto inPlace = std::make_unique<AnimationClip>();
                inPlace->name = state.name;
                if (!AnimationClip::Read(*inPlace, clip, ctx, p + "/clip")) return false;
                state.clip = inPlace.get();
                c.clips_.push_back(std::move(inPlace));
            }
        }
        if (desc.contains("speed") &&
            !FieldTraits<float>::Read(state.speed, desc["speed"], ctx, p + "/speed"))
            return false;
        if (desc.contains("behaviours")) {
            const Json& list = desc["behaviours"];
            if (!list.is_array()) return ctx.Fail(p + "/behaviours", "expected an array");
            for (size_t i = 0; i < list.size(); ++i) {
                // Made once here so that a bad type or field fails the load, not an animator.
                if (!StateBehaviourRegistry::Create(list[i], ctx,
                                                    p + "/behaviours/" + std::to_string(i)))
                    return false;
                // The JSON itself is kept, not the instance made above, because each animator
                // creates its own behaviours from it.
                state.behaviours.push_back(list[i]);
            }
        }
        layer.states.push_back(std::move(state));
        return true;
    }

    // Resolves the parameter's name to its index, then checks that the mode fits the parameter's
    // type.
    bool Condition(AnimatorCondition& cond, const Json& desc, const std::string& p) {
        if (!Only(desc, {"parameter", "mode", "threshold"}, ctx, p, "a condition")) return false;
        if (!desc.contains("parameter") || !desc["parameter"].is_string())
            return ctx.Fail(p + "/parameter", "a condition names a parameter");
        const std::string name = desc["parameter"].get<std::string>();
        cond.parameter = c.FindParameter(name);
        if (cond.parameter < 0) return ctx.Fail(p + "/parameter", "no parameter \"" + name + "\"");
        const auto type = c.parameters[static_cast<size_t>(cond.parameter)].type;
        // Without a mode a condition means If, which suits a bool or trigger. A float parameter
        // therefore has to spell out Greater or Less.
        const std::string mode = desc.value("mode", std::string("If"));
        using M = AnimatorCondition::Mode;
        if (mode == "If") {
            cond.mode = M::If;
        } else if (mode == "IfNot") {
            cond.mode = M::IfNot;
        } else if (mode == "Greater") {
            cond.mode = M::Greater;
        } else if (mode == "Less") {
            cond.mode = M::Less;
        } else {
            return ctx.Fail(p + "/mode", "a condition's mode is If, IfNot, Greater or Less");
        }
        // Greater and Less go with floats and nothing else, If and IfNot with the rest, except
        // that a trigger takes If alone. For example, IfNot on a trigger passes the first test
        // (false equals false) but fails the second.
        const bool numeric = cond.mode == M::Greater || cond.mode == M::Less;
        if (numeric != (type == AnimatorParameterType::Float) ||
            (type == AnimatorParameterType::Trigger && cond.mode != M::If))
            return ctx.Fail(p + "/mode",
                            "mode " + mode + " does not suit parameter \"" + name + "\"");
        if (desc.contains("threshold") &&
            !FieldTraits<float>::Read(cond.threshold, desc["threshold"], ctx, p + "/threshold"))
            return false;
        return true;
    }

    // All states of the layer are known by now, so a transition may name states in any order, but
    // none of another layer.
    bool Transition(AnimatorLayerData& layer, const Json& desc, const std::string& p) {
        if (!Only(desc,
                  {"from", "to", "conditions", "hasExitTime", "exitTime", "duration", "offset",
                   "canTransitionToSelf"},
                  ctx, p, "a transition"))
            return false;
        AnimatorTransition t;
        // Only "from" may be "Any State". As "to" it goes on to FindState, which can't find it
        // because State refuses that name, so the load fails.
        auto stateIndex = [&](const char* key, int& out, bool mayBeAny) {
            if (!desc.contains(key) || !desc[key].is_string())
                return ctx.Fail(p + "/" + key, std::string("a transition needs \"") + key + "\"");
            const std::string name = desc[key].get<std::string>();
            if (mayBeAny && name == "Any State") {
                out = AnimatorTransition::kAnyState;
                return true;
            }
            out = layer.FindState(name);
            if (out < 0)
                return ctx.Fail(p + "/" + key, "no state \"" + name + "\" in layer " + layer.name);
            return true;
        };
        if (!stateIndex("from", t.from, true) || !stateIndex("to", t.to, false)) return false;
        if (desc.contains("conditions")) {
            const Json& list = desc["conditions"];
            if (!list.is_array()) return ctx.Fail(p + "/conditions", "expected an array");
            for (size_t i = 0; i < list.size(); ++i) {
                AnimatorCondition cond;
                if (!Condition(cond, list[i], p + "/conditions/" + std::to_string(i))) return false;
                t.conditions.push_back(cond);
            }
        }
        // A missing key counts as success and leaves the field at its initial value. The field's
        // own type picks the FieldTraits that reads it.
        auto read = [&](const char* key, auto& field) {
            return !desc.contains(key) || FieldTraits<std::decay_t<decltype(field)>>::Read(
                                              field, desc[key], ctx, p + "/" + key);
        };
        if (!read("hasExitTime", t.hasExitTime) || !read("exitTime", t.exitTime) ||
            !read("duration", t.duration) || !read("offset", t.offset) ||
            !read("canTransitionToSelf", t.canTransitionToSelf))
            return false;
        if (t.duration < 0) return ctx.Fail(p + "/duration", "must not be negative");
        if (t.exitTime < 0) return ctx.Fail(p + "/exitTime", "must not be negative");
        // Would fire on every update.
        if (t.conditions.empty() && !t.hasExitTime)
            return ctx.Fail(p, "a transition needs a condition or an exit time");
        // Together with the check above, this means an Any State transition always has at least
        // one condition.
        if (t.from == AnimatorTransition::kAnyState && t.hasExitTime)
            return ctx.Fail(p + "/hasExitTime", "an Any State transition has no exit time");
        layer.transitions.push_back(std::move(t));
        return true;
    }

    bool Layer(const Json& desc, const std::string& p) {
        if (!Only(desc, {"name", "states", "transitions", "defaultState"}, ctx, p, "a layer"))
            return false;
        AnimatorLayerData layer;
        // The layer isn't in c.layers yet, so the size is its own index: unnamed layers become
        // "Base Layer", "Layer 1", "Layer 2".
        layer.name =
            desc.value("name", c.layers.empty() ? std::string("Base Layer")
                                                : "Layer " + std::to_string(c.layers.size()));
        if (!desc.contains("states") || !desc["states"].is_array() || desc["states"].empty())
            return ctx.Fail(p + "/states", "a layer needs at least one state");
        const Json& states = desc["states"];
        for (size_t i = 0; i < states.size(); ++i)
            if (!State(layer, states[i], p + "/states/" + std::to_string(i))) return false;
        if (desc.contains("defaultState")) {
            if (!desc["defaultState"].is_string())
                return ctx.Fail(p + "/defaultState", "expected a state name");
            // Looked up after the states were read, so the default may be any of them, not just
            // the first.
            layer.defaultState = layer.FindState(desc["defaultState"].get<std::string>());
            if (layer.defaultState < 0)
                return ctx.Fail(p + "/defaultState", "no such state in this layer");
        }
        if (desc.contains("transitions")) {
            const Json& list = desc["transitions"];
            if (!list.is_array()) return ctx.Fail(p + "/transitions", "expected an array");
            for (size_t i = 0; i < list.size(); ++i)
                if (!Transition(layer, list[i], p + "/transitions/" + std::to_string(i)))
                    return false;
        }
        // Any State transitions go first, each group in file order.
        std::stable_partition(
            layer.transitions.begin(), layer.transitions.end(),
            [](const AnimatorTransition& t) { return t.from == AnimatorTransition::kAnyState; });
        // File order Idle to Run, Any State to Hit, Run to Idle is now stored as Any State to Hit,
        // Idle to Run, Run to Idle. The animator takes the first transition that holds, so the
        // order within each group must survive.
        c.layers.push_back(std::move(layer));
        return true;
    }

    // The empty path stands for the document's root in error messages.
    bool Document(const Json& doc) {
        if (!Only(doc, {"parameters", "clips", "layers"}, ctx, "", "a controller")) return false;
        if (doc.contains("parameters") && !Parameters(doc["parameters"], "/parameters"))
            return false;
        if (doc.contains("clips") && !Clips(doc["clips"], "/clips")) return false;
        if (!doc.contains("layers") || !doc["layers"].is_array() || doc["layers"].empty())
            return ctx.Fail("/layers", "a controller needs at least one layer");
        for (size_t i = 0; i < doc["layers"].size(); ++i)
            if (!Layer(doc["layers"][i], "/layers/" + std::to_string(i))) return false;
        return true;
    }
};

// Builds a controller from parsed JSON without touching the cache. On failure it returns null and
// fills error if one was given; the caller owns the result.
std::unique_ptr<AnimatorController> AnimatorController::FromJson(const Json& doc,
                                                                 const std::string& file,
                                                                 std::string* error) {
    auto controller = std::make_unique<AnimatorController>();
    controller->path = file;
    LoadContext ctx(file, Resources::TemplateStore());
    ControllerReader reader{*controller, ctx, {}};
    if (!reader.Document(doc)) {
        if (error) *error = ctx.error();
        return nullptr;
    }
    return controller;
}

// The cache owns the controllers and this function never removes one, so the returned pointer can
// be held without owning it. Failures aren't cached: asking again reads the file again and logs
// again.
const AnimatorController* AnimatorController::Load(const std::string& path, std::string* error) {
    static std::map<std::string, std::unique_ptr<AnimatorController>, std::less<>> cache;
    if (auto it = cache.find(path); it != cache.end()) return it->second.get();
    auto fail = [&](const std::string& message) -> const AnimatorController* {
        if (error) *error = message;
        Log::Error(message);
        return nullptr;
    };
    if (path.empty()) return fail("no animator controller given");
    // Tested on the text before it is joined to the root, so two dots anywhere in the path are
    // refused, even within a name.
    if (path.find("..") != std::string::npos)
        return fail("resource path \"" + path + "\" leaves the resource folder");
    // "Animators/cat" becomes Animators/cat.json under the resource root.
    const auto file = Resources::Root() / (path + ".json");
    Json doc;
    std::string unread;
    if (!ReadJsonFile(file, "animator controller", doc, unread))
        return fail("no animator controller \"" + path + "\": " + unread);
    std::string message;
    auto controller = FromJson(doc, file.string(), &message);
    if (!controller) return fail(message);
    // FromJson stored the file name here; from now on it is the resource path, the same text as
    // the cache key.
    controller->path = path;
    // Taken before the move, which leaves controller null.
    const AnimatorController* out = controller.get();
    cache[path] = std::move(controller);
    return out;
}

}  // namespace engine
