#pragma once
// Plays an animator controller (AnimatorController.h) on its object: parameters, a state
// machine per layer, clips sampled onto the transforms and AnimationTargets of the object and
// the children its curves name.
//
// When things happen. The AnimatorSystem advances every enabled animator on an active object
// once a frame, in the animate step (Engine.h step 6), in scene order, by Time::deltaTime (or
// Time::unscaledDeltaTime for UnscaledTime) × speed. One update of a layer:
//  1. On the first update after the animator was enabled, the default state is entered (or
//     the state of a Play asked for before it).
//  2. A Play asked for since the last update is applied.
//  3. Time advances: the current state's normalised time grows by seconds × state speed / clip
//     length; the clip's events whose time was passed fire (see below); a crossfade goes on;
//     the current state's behaviours hear OnStateUpdate.
//  4. Transitions are evaluated once, unless a crossfade is running: Any State transitions
//     first, then the current state's, each in file order; the first whose conditions all hold
//     (and whose exit time, if it has one, was reached) is taken in this update: the triggers
//     it tested are reset, the old state's behaviours hear OnStateExit, then the new state is
//     entered at the transition's offset (its behaviours hear OnStateEnter).
//  5. The layers' poses are written (later layers override earlier ones).
// So a bool set in frame N's Update (or anywhere before the animate step) changes the state in
// frame N's animate step; set after it (LateUpdate, a routine at the end of the frame), in
// frame N + 1's.
//
// Entering a state (by default, transition or Play) restarts its clip at the entry time and
// fires the events that lie exactly there. Afterwards an event fires when an update's advance
// passes over its time or lands on it (the interval (before, after] of clip time), so it fires
// once per pass, also when a long frame jumps over it; a looping clip fires it again each loop.
// Time jumps made by Play fire nothing. Events belong to the current state: a state being
// faded out fires none.
//
// Pose: a property is written only while a playing clip has a curve for it (nothing is reset to
// a default value). Transform values are local and are written only when they change, through
// the transform's setters (the engine's transform observer sees them). Colour, alpha and sprite
// go to every component of the target object implementing AnimationTarget, when they differ from
// what this animator handed over last or a state was entered since. A missing child is skipped.
//
// Disabling the animator (or deactivating its object) resets it, unless keepStateOnDisable:
// when enabled again it starts over in the default state with the default parameter values.
// Parameters set while it is disabled are kept for that restart.

#include <array>
#include <cstdint>
#include <limits>
#include <memory>
#include <set>
#include <string>
#include <string_view>
#include <vector>

#include "engine/anim/AnimatorController.h"
#include "engine/anim/StateMachineBehaviour.h"
#include "engine/scene/Component.h"
#include "engine/scene/ComponentRegistry.h"

namespace engine {

enum class AnimatorUpdateMode {
    /// Game time: frozen at Time::timeScale 0.
    Normal,
    /// Real time: dialogs and the pause menu animate while the game is paused.
    UnscaledTime,
};

template <>
struct FieldTraits<AnimatorUpdateMode> {
    /// "Normal" or "UnscaledTime".
    static bool Read(AnimatorUpdateMode& out, const Json& j, LoadContext& ctx,
                     const std::string& path);
    static void Copy(AnimatorUpdateMode& dst, const AnimatorUpdateMode& src, const CloneMap&) {
        dst = src;
    }
};

/// What GetCurrentAnimatorStateInfo answers about a layer's state.
struct AnimatorStateInfo {
    std::string name;
    /// Animator::StringToHash of the state's name, and of "Layer name.state name".
    int nameHash = 0;
    int fullPathHash = 0;
    /// Passes of the clip played so far: 0.5 halfway through the first, 1 at its end; it goes
    /// on growing past 1 (a non-looping clip holds its last pose there).
    float normalizedTime = 0;
    /// Seconds of one pass at speed 1 (1 for a state without a clip).
    float length = 0;
    /// The state's own speed factor.
    float speed = 1;
    bool loop = false;
    /// The short name, or "Layer name.state name".
    bool IsName(std::string_view stateName) const;
};

class Animator : public Component {
public:
    /// Registers the component type "Animator" and its fields.
    static void Register();

    /// Resource path of the controller ("Animators/cat"). Changing it takes effect at the next
    /// update (the state machine starts over); never change it from a state behaviour.
    std::string controller;
    AnimatorUpdateMode updateMode = AnimatorUpdateMode::Normal;
    /// Multiplies the time every state advances by (0 freezes it, e.g. to scrub with Play);
    /// transitions are still evaluated at speed 0.
    float speed = 1;
    /// Keep state and parameters while disabled instead of starting over.
    bool keepStateOnDisable = false;

    /// FNV-1a hash of a state or parameter name, as stored in AnimatorStateInfo.
    static int StringToHash(std::string_view name);

    // Parameters. An unknown name or a wrong type logs a warning and does nothing.
    void SetBool(std::string_view name, bool value);
    /// False for an unknown name.
    bool GetBool(std::string_view name) const;
    /// Sets a trigger: it stays set until a transition testing it is taken (which resets it)
    /// or ResetTrigger.
    void SetTrigger(std::string_view name);
    /// Clears a trigger that no transition took yet.
    void ResetTrigger(std::string_view name);
    void SetFloat(std::string_view name, float value);
    /// 0 for an unknown name.
    float GetFloat(std::string_view name) const;

    /// Asks for `state` (a name, or "Layer name.state name") on `layer` (-1: the first layer
    /// that has it), applied at the animator's next update, cancelling any crossfade.
    /// normalizedTime -infinity: a state that is not current is entered from 0, the current
    /// one keeps its time. A finite time on the current state moves its time there without
    /// leaving it (no exit or enter, no events): with speed 0 this scrubs the pose. A finite
    /// time on another state enters it at that time. An unknown state logs a warning.
    void Play(std::string_view state, int layer = -1,
              float normalizedTime = -std::numeric_limits<float>::infinity());
    /// The same, by StringToHash of the name or full path.
    void Play(int stateHash, int layer = -1,
              float normalizedTime = -std::numeric_limits<float>::infinity());

    /// The state `layer` is in: the one entered last (during a crossfade, the destination).
    /// Before the first update, the default state at time 0. Empty info without a controller.
    AnimatorStateInfo GetCurrentAnimatorStateInfo(int layer) const;
    /// True while a crossfade of `layer` runs (never for transitions of duration 0).
    bool IsInTransition(int layer) const;
    /// Layers of the loaded controller (0 without one).
    int layerCount() const;
    /// The loaded controller, or null (none given, or it failed to load).
    const AnimatorController* runtimeController() const { return controller_; }

    /// The first behaviour of type T on any state of this animator.
    template <class T>
    T* GetBehaviour() const {
        for (const auto& layer : layers_)
            for (const auto& state : layer.behaviours)
                for (const auto& b : state)
                    if (auto* t = dynamic_cast<T*>(b.get())) return t;
        return nullptr;
    }

    /// One update by `deltaSeconds` (multiplied by speed here) as described above. The
    /// AnimatorSystem calls it; tests may too. Does nothing unless enabled on an active object.
    void Advance(float deltaSeconds);

    /// Loads the controller.
    void Awake() override;
    /// Joins the AnimatorSystem's list.
    void OnEnable() override;
    /// Leaves the list and starts over (see the header comment).
    void OnDisable() override;

private:
    struct StateTime {
        int state = -1;
        double normalizedTime = 0;
    };
    struct PendingPlay {
        bool active = false;
        int state = -1;
        float normalizedTime = 0;
    };
    struct Layer {
        bool entered = false;
        StateTime current;
        StateTime fadingFrom;  // state -1 when no crossfade runs
        double fadeElapsed = 0;
        float fadeDuration = 0;
        PendingPlay pending;
        /// Per state, this animator's own instances.
        std::vector<std::vector<std::unique_ptr<StateMachineBehaviour>>> behaviours;
    };
    struct Applied {
        std::string path;
        bool hasColor = false, hasAlpha = false, hasSprite = false;
        Color color;
        float alpha = 1;
        std::string sprite;
    };

    bool EnsureController();
    void ResetRuntime();
    void UpdateLayer(int layerIndex, double seconds);
    void Enter(int layerIndex, int state, double normalizedTime);
    void Exit(int layerIndex);
    void ApplyPlay(int layerIndex);
    static double AdvanceState(const AnimatorStateData& state, StateTime& st, double seconds);
    void FireEventsBetween(const AnimatorStateData& state, double from, double to);
    void FireEventsAt(const AnimatorStateData& state, double normalizedTime);
    void FireEvent(const AnimationEvent& event);
    const AnimatorTransition* FindTransition(int layerIndex, double before, double after) const;
    bool ConditionsHold(const AnimatorTransition& t) const;
    void TakeTransition(int layerIndex, const AnimatorTransition& t);
    void SamplePose();
    /// Lays a layer's pose over pose_ (the layer's storage may be taken).
    void TakeLayer(AnimationPose& layer);
    void ApplyPose();
    AnimatorStateInfo InfoFor(int layerIndex, const StateTime& st) const;
    int ParameterIndex(std::string_view name, AnimatorParameterType type, const char* op) const;
    /// Live and not torn down by a callback.
    bool stillRunning() const { return isActiveAndEnabled() && !resetPending_; }

    const AnimatorController* controller_ = nullptr;
    std::string loadedPath_;
    bool loadTried_ = false;
    std::vector<float> parameters_;
    std::vector<Layer> layers_;
    AnimationPose pose_, layerPose_, fromPose_;
    std::vector<Applied> applied_;
    /// The object a curve's path names, looked up again only when the scene's structure or a
    /// name changed since (Engine::structureVersion); null when there is none.
    struct PathTarget {
        std::string path;
        uint64_t version = 0;
        Ref<GameObject> object;
    };
    GameObject* TargetOf(const std::string& path);
    /// ApplyPose's values of one target, by property; kept for its storage.
    struct PoseTarget {
        const std::string* path = nullptr;
        std::array<const AnimationPose::Value*, static_cast<size_t>(AnimatedProperty::Sprite) + 1>
            values{};
    };
    using PoseTargets = std::vector<PoseTarget>;
    PoseTargets poseTargets_;
    std::vector<PathTarget> pathTargets_;
    std::set<std::string, std::less<>> warnedEvents_, warnedPaths_;
    bool updating_ = false;
    bool resetPending_ = false;
};

}  // namespace engine
