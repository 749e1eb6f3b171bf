#pragma once
// An animator controller: parameters, layers of states with clips, and the transitions between
// them. Loaded from assets/Resources/<path>.json by resource path ("Animators/cat"), once per
// process (it survives scene reloads, like templates), and shared by every animator using it.
//
//   { "parameters": [ {"name": "enabled", "type": "bool", "default": false},
//                     {"name": "fade_in", "type": "trigger"},
//                     {"name": "speedX", "type": "float", "default": 0} ],
//     "clips": { "in": { "length": 0.25, "loop": false,
//                        "curves": [ {"property": "localScale", "path": "panel",
//                                     "keys": [[0, [0.8, 0.8]], [0.25, [1, 1]]]},
//                                    {"property": "alpha", "keys": [[0, 0], [0.25, 1]]},
//                                    {"property": "sprite", "frames": [[0, "Sprites/a"]]} ],
//                        "events": [ {"time": 0.25, "operation": "OnShown", "string": "x"} ] } },
//     "layers": [ { "name": "Base Layer", "defaultState": "hidden",
//                   "states": [ {"name": "in", "clip": "in", "speed": 1,
//                                "behaviours": [ {"type": "PlaySoundOnEnter", "node": "pop"} ]} ],
//                   "transitions": [ {"from": "hidden", "to": "in",
//                                     "conditions": [ {"parameter": "enabled", "mode": "If"} ],
//                                     "hasExitTime": false, "exitTime": 1, "duration": 0,
//                                     "offset": 0} ] } ] }
//
// Curve properties: "position", "localScale", "rotation" (local Euler degrees) and their axes
// ("position.x", "rotation.z"); vector keys carry [x, y] (z left alone) or [x, y, z], and a
// single number sets every axis. "color" keys are "#rrggbb(aa)" or [r, g, b(, a)]; "alpha" is a
// number; "sprite" frames hold a sprite path until the next frame. Keys are linear. A curve's
// "path" names a child below the animated object ("" or absent: the object itself). A clip
// without "length" ends at its last key or event.
//
// A state's "clip" is the name of a clip in "clips" or a clip object written in place; a state
// without a clip lasts one second and animates nothing. Condition modes: "If" / "IfNot" (bool;
// "If" is the default and the only mode of a trigger), "Greater" / "Less" with "threshold"
// (float). A transition "from": "Any State" may leave any state of its layer; it does not
// re-enter the state it leads to unless "canTransitionToSelf" is true. Every transition needs a
// condition or an exit time. "duration" (seconds, 0 = instant) crossfades; "offset" is the
// destination's starting normalised time.

#include <memory>
#include <string>
#include <string_view>
#include <vector>

#include "engine/anim/AnimationClip.h"

namespace engine {

enum class AnimatorParameterType { Bool, Trigger, Float };

struct AnimatorParameter {
    /// Unique within the controller.
    std::string name;
    AnimatorParameterType type = AnimatorParameterType::Bool;
    /// Bools and triggers: 0 or 1.
    float defaultValue = 0;
};

struct AnimatorCondition {
    enum class Mode { If, IfNot, Greater, Less };
    /// Index into AnimatorController::parameters.
    int parameter = 0;
    Mode mode = Mode::If;
    /// Compared against by Greater and Less.
    float threshold = 0;
};

struct AnimatorTransition {
    /// Index of the source state in its layer; kAnyState for "Any State".
    int from = 0;
    /// Index of the destination state in its layer.
    int to = 0;
    /// All must hold.
    std::vector<AnimatorCondition> conditions;
    /// When true the transition also waits for exitTime.
    bool hasExitTime = false;
    /// Normalised time of the source state (1 = the end of its clip's first pass).
    float exitTime = 1;
    /// Crossfade length in seconds of animator time; 0 switches at once.
    float duration = 0;
    /// Normalised time the destination starts at.
    float offset = 0;
    /// For Any State transitions: may re-enter the state the layer is already in.
    bool canTransitionToSelf = false;
    /// `from` of an Any State transition.
    static constexpr int kAnyState = -1;
};

struct AnimatorStateData {
    /// Unique within its layer.
    std::string name;
    /// Animator::StringToHash of the name, and of "Layer name.state name".
    int nameHash = 0, fullPathHash = 0;
    /// Null for an empty state.
    const AnimationClip* clip = nullptr;
    /// Multiplies the animator's speed for this state.
    float speed = 1;
    /// Specs of the state's behaviours ({"type": ..., fields}), checked at load; each animator
    /// makes its own instances from them.
    std::vector<Json> behaviours;
    /// Seconds one pass of the state takes at speed 1 (an empty or zero-length clip: 1 s).
    float Duration() const { return clip && clip->length > 0 ? clip->length : 1.0f; }
    /// The clip loops.
    bool loop() const { return clip && clip->loop; }
};

struct AnimatorLayerData {
    /// "Base Layer" for the first layer unless the file names it.
    std::string name;
    std::vector<AnimatorStateData> states;
    /// In file order; Any State transitions are tried before the current state's own.
    std::vector<AnimatorTransition> transitions;
    /// Entered when the animator starts; the first state unless "defaultState" names one.
    int defaultState = 0;
    /// Index of the state, or -1.
    int FindState(std::string_view name) const;
    /// Index of the state whose name or full path hashes to `hash`, or -1.
    int FindStateByHash(int hash) const;
};

class AnimatorController {
public:
    /// The resource path it was loaded by (or the file name given to FromJson).
    std::string path;
    /// Shared by every layer.
    std::vector<AnimatorParameter> parameters;
    /// At least one; later layers override the values of earlier ones.
    std::vector<AnimatorLayerData> layers;

    /// Index of the parameter, or -1.
    int FindParameter(std::string_view name) const;

    /// The controller at <path>.json under the resource folder, loaded on first use and kept
    /// for the process; null (with `error` set and logged) when missing or broken. A failed
    /// load is tried again on the next call.
    static const AnimatorController* Load(const std::string& path, std::string* error = nullptr);
    /// Reads a controller document; `file` names it in errors.
    static std::unique_ptr<AnimatorController> FromJson(const Json& doc, const std::string& file,
                                                        std::string* error);

private:
    std::vector<std::unique_ptr<AnimationClip>> clips_;
    friend struct ControllerReader;
};

}  // namespace engine
