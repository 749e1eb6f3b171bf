/*
 * Runs a controller's state machine on one object and writes the resulting pose to it. Advance
 * steps the layers in order: enter, apply a requested Play, move time, fire events, call
 * behaviours, take a transition. The layers are then sampled, blended while fading, laid over each
 * other and applied to transforms and animation targets. Behaviours, events and targets run
 * foreign code that may disable the animator, so stillRunning() is asked after such calls, and a
 * reset or reload is held back while updating_ is set. Parameters, layers and behaviours are lists
 * indexed in parallel with the loaded controller's data.
 */
#include "engine/anim/Animator.h"

#include <cmath>
#include <nlohmann/json.hpp>
#include <optional>
#include <utility>

#include "engine/anim/AnimationTarget.h"
#include "engine/anim/AnimatorSystem.h"
#include "engine/anim/StateBehaviourRegistry.h"
#include "engine/core/Log.h"
#include "engine/resources/Resources.h"
#include "engine/scene/Engine.h"
#include "engine/scene/GameObject.h"

namespace engine {

namespace {
// Slack against rounding, applied to normalised times as well as to seconds.
constexpr double kTimeEpsilon = 1e-6;
// A frame far longer than a clip wraps it at most this many times for its events.
constexpr int kMaxLoopsPerUpdate = 64;

// Where a state's clip is at normalised time n, in clip seconds.
float ClipTime(const AnimatorStateData& state, double n) {
    // Without a clip, or with one of no length, there is nothing to scale, and the first keys are
    // used.
    if (!state.clip || state.clip->length <= 0) return 0;
    const double length = state.clip->length;
    // Subtracting the floor wraps negative times too. With a length of 2, n = 2.25 gives 0.5 and n
    // = -0.25 gives 1.5; a whole number lands on 0, not on the end.
    if (state.clip->loop) return static_cast<float>((n - std::floor(n)) * length);
    return static_cast<float>(std::clamp(n, 0.0, 1.0) * length);
}
}  // namespace

bool FieldTraits<AnimatorUpdateMode>::Read(AnimatorUpdateMode& out, const Json& j, LoadContext& ctx,
                                           const std::string& path) {
    // A value that is not a string simply compares unequal and ends in the error branch.
    if (j == "Normal") {
        out = AnimatorUpdateMode::Normal;
    } else if (j == "UnscaledTime") {
        out = AnimatorUpdateMode::UnscaledTime;
    } else {
        return ctx.Fail(path, "expected \"Normal\" or \"UnscaledTime\", found " + j.dump());
    }
    return true;
}

bool AnimatorStateInfo::IsName(std::string_view stateName) const {
    // One hash is enough for both spellings, as a state keeps the hash of its short name and of
    // its full path.
    const int hash = Animator::StringToHash(stateName);
    return hash == nameHash || hash == fullPathHash;
}

void Animator::Register() {
    ComponentRegistry::Register<Animator>("Animator")
        .Field("controller", &Animator::controller)
        .Field("updateMode", &Animator::updateMode)
        .Field("speed", &Animator::speed)
        .Field("keepStateOnDisable", &Animator::keepStateOnDisable);
}

int Animator::StringToHash(std::string_view name) {
    // This is 32-bit FNV-1a. The arithmetic is unsigned, so overflow wraps by definition, and the
    // result is reinterpreted as an int that may be negative.
    uint32_t h = 2166136261u;
    for (const char c : name) {
        // The cast keeps bytes above 127 from being sign-extended where char is signed, which
        // would change the hash between platforms.
        h ^= static_cast<uint8_t>(c);
        h *= 16777619u;
    }
    return static_cast<int>(h);
}

// ---------------------------------------------------------------- life cycle

void Animator::Awake() {
    EnsureController();
}

void Animator::OnEnable() {
    // Every engine has the system (its constructor adds it).
    if (Engine* engine = Engine::TryGet())
        if (auto* system = engine->GetSystem<AnimatorSystem>()) system->Add(*this);
}

void Animator::OnDisable() {
    if (Engine* engine = Engine::TryGet())
        if (auto* system = engine->GetSystem<AnimatorSystem>()) system->Remove(*this);
    // Leaving here keeps states, times, parameters and the record of applied values, so the
    // animator resumes where it stopped.
    if (keepStateOnDisable) return;
    // Mid-update a callback is still running on our behaviours: reset once it returns.
    if (updating_) {
        // Advance carries the reset out as its last step.
        resetPending_ = true;
    } else {
        ResetRuntime();
    }
}

bool Animator::EnsureController() {
    // Never mid-update: the behaviours being called belong to the loaded controller.
    if (updating_ || (loadTried_ && loadedPath_ == controller)) return controller_ != nullptr;
    // Recorded before loading, so a path that failed is not tried again on each update. Assigning
    // another path to controller makes the next call load anew.
    loadTried_ = true;
    loadedPath_ = controller;
    // Everything indexed by the old controller goes with it, including the old behaviours and a
    // Play still waiting on a layer.
    controller_ = nullptr;
    layers_.clear();
    parameters_.clear();
    if (controller.empty()) return false;
    controller_ = AnimatorController::Load(controller);  // logs its own failure
    if (!controller_) return false;
    layers_.resize(controller_->layers.size());
    for (size_t li = 0; li < layers_.size(); ++li) {
        const auto& states = controller_->layers[li].states;
        // One list per state, indexed like the controller's states. The behaviours are created for
        // this animator, so they can hold state of their own; a description that yields none is
        // left out.
        layers_[li].behaviours.resize(states.size());
        LoadContext ctx(controller_->path, Resources::TemplateStore());
        for (size_t si = 0; si < states.size(); ++si)
            for (const Json& desc : states[si].behaviours)
                if (auto b = StateBehaviourRegistry::Create(desc, ctx, "behaviours"))
                    layers_[li].behaviours[si].push_back(std::move(b));
    }
    // Fills parameters_ from the defaults, which has to happen before a setter or a condition
    // indexes it.
    ResetRuntime();
    return true;
}

void Animator::ResetRuntime() {
    resetPending_ = false;
    applied_.clear();
    if (!controller_) return;
    parameters_.clear();
    // Same order as in the controller, because conditions and ParameterIndex refer to parameters
    // by position.
    for (const auto& p : controller_->parameters)
        parameters_.push_back(p.defaultValue);
    for (Layer& layer : layers_) {
        // Makes the next update enter a state afresh, with its behaviours and events, as on the
        // first run.
        layer.entered = false;
        layer.current = {};
        layer.fadingFrom = {};
        layer.fadeElapsed = 0;
        layer.fadeDuration = 0;
        // A Play asked for while disabled still applies after the restart.
    }
}

// ---------------------------------------------------------------- parameters

int Animator::ParameterIndex(std::string_view parameterName, AnimatorParameterType type,
                             const char* op) const {
    if (!controller_) {
        Log::Warning("Animator on \"{}\": {}(\"{}\") without a controller", name(), op,
                     parameterName);
        return -1;
    }
    // The index is good for parameters_ as well as for the controller's list. The op text passed
    // in serves the log messages alone.
    const int i = controller_->FindParameter(parameterName);
    if (i < 0) {
        Log::Warning("Animator on \"{}\": parameter \"{}\" does not exist", name(), parameterName);
        return -1;
    }
    // Types must match exactly: SetBool on a trigger is refused, although both are stored as
    // floats.
    if (controller_->parameters[static_cast<size_t>(i)].type != type) {
        Log::Warning("Animator on \"{}\": {} on parameter \"{}\" of another type", name(), op,
                     parameterName);
        return -1;
    }
    return i;
}

void Animator::SetBool(std::string_view parameterName, bool value) {
    EnsureController();
    const int i = ParameterIndex(parameterName, AnimatorParameterType::Bool, "SetBool");
    // Bools and triggers share the float storage as 1 and 0, which lets ConditionsHold test all
    // types alike.
    if (i >= 0) parameters_[static_cast<size_t>(i)] = value ? 1.0f : 0.0f;
}

bool Animator::GetBool(std::string_view parameterName) const {
    // Loading on demand changes the object even in a getter, hence the cast. A read before the
    // first update then sees the default and not a missing controller.
    const_cast<Animator*>(this)->EnsureController();
    const int i = ParameterIndex(parameterName, AnimatorParameterType::Bool, "GetBool");
    return i >= 0 && parameters_[static_cast<size_t>(i)] != 0;
}

void Animator::SetTrigger(std::string_view parameterName) {
    EnsureController();
    const int i = ParameterIndex(parameterName, AnimatorParameterType::Trigger, "SetTrigger");
    // Stays set until a transition that tests it is taken, or until ResetTrigger or a reset of the
    // animator.
    if (i >= 0) parameters_[static_cast<size_t>(i)] = 1;
}

void Animator::ResetTrigger(std::string_view parameterName) {
    EnsureController();
    const int i = ParameterIndex(parameterName, AnimatorParameterType::Trigger, "ResetTrigger");
    if (i >= 0) parameters_[static_cast<size_t>(i)] = 0;
}

void Animator::SetFloat(std::string_view parameterName, float value) {
    EnsureController();
    const int i = ParameterIndex(parameterName, AnimatorParameterType::Float, "SetFloat");
    if (i >= 0) parameters_[static_cast<size_t>(i)] = value;
}

float Animator::GetFloat(std::string_view parameterName) const {
    const_cast<Animator*>(this)->EnsureController();
    const int i = ParameterIndex(parameterName, AnimatorParameterType::Float, "GetFloat");
    return i >= 0 ? parameters_[static_cast<size_t>(i)] : 0.0f;
}

// ---------------------------------------------------------------- Play and queries

void Animator::Play(std::string_view state, int layer, float normalizedTime) {
    EnsureController();
    // Warned about here because the overload taking a hash returns silently without a controller.
    if (!controller_) {
        Log::Warning("Animator on \"{}\": Play(\"{}\") without a controller", name(), state);
        return;
    }
    Play(StringToHash(state), layer, normalizedTime);
}

void Animator::Play(int stateHash, int layer, float normalizedTime) {
    EnsureController();
    if (!controller_) return;
    const int count = static_cast<int>(layers_.size());
    // A negative layer searches from the first one up and stops at the first match. Layer 1 of 3
    // runs from 1 to min(2, 3), a single pass; layer 5 of 3 makes no pass and ends in the warning.
    for (int li = layer < 0 ? 0 : layer; li < (layer < 0 ? count : std::min(layer + 1, count));
         ++li) {
        const int state = controller_->layers[static_cast<size_t>(li)].FindStateByHash(stateHash);
        if (state < 0) continue;
        // Just noted here and carried out in the layer's update, so a behaviour may call Play from
        // its own callback. A second call for the same layer before then replaces the first.
        layers_[static_cast<size_t>(li)].pending = {true, state, normalizedTime};
        return;
    }
    Log::Warning("Animator on \"{}\": no state with hash {} on layer {}", name(), stateHash, layer);
}

AnimatorStateInfo Animator::InfoFor(int layerIndex, const StateTime& st) const {
    AnimatorStateInfo info;
    if (!controller_) return info;
    const auto& layer = controller_->layers[static_cast<size_t>(layerIndex)];
    // Before the layer has entered a state, the default state is reported, so callers get a valid
    // name and length.
    const int s = st.state >= 0 ? st.state : layer.defaultState;
    const AnimatorStateData& state = layer.states[static_cast<size_t>(s)];
    info.name = state.name;
    info.nameHash = state.nameHash;
    info.fullPathHash = state.fullPathHash;
    // Not wrapped: 2.5 on a looping state means halfway through the third pass.
    info.normalizedTime = static_cast<float>(st.normalizedTime);
    info.length = state.Duration();
    info.speed = state.speed;
    info.loop = state.loop();
    return info;
}

AnimatorStateInfo Animator::GetCurrentAnimatorStateInfo(int layer) const {
    if (!controller_ || layer < 0 || layer >= layerCount()) return {};
    return InfoFor(layer, layers_[static_cast<size_t>(layer)].current);
}

bool Animator::IsInTransition(int layer) const {
    if (!controller_ || layer < 0 || layer >= layerCount()) return false;
    // A state left behind in fadingFrom is what marks a fade; there is no separate flag.
    return layers_[static_cast<size_t>(layer)].fadingFrom.state >= 0;
}

int Animator::layerCount() const {
    return controller_ ? static_cast<int>(layers_.size()) : 0;
}

// ---------------------------------------------------------------- the update

void Animator::Advance(float deltaSeconds) {
    // The updating_ test stops a callback from starting a second update inside this one.
    if (!isActiveAndEnabled() || updating_) return;
    if (!EnsureController()) return;
    // A negative speed makes time run backwards.
    const double seconds = static_cast<double>(deltaSeconds) * speed;
    updating_ = true;
    for (int li = 0; li < layerCount() && stillRunning(); ++li)
        UpdateLayer(li, seconds);
    if (stillRunning()) {
        // Sampled once the layers have moved, so a transition taken in this update already shows
        // in its pose.
        SamplePose();
        ApplyPose();
    }
    updating_ = false;
    // No callback is on the stack any more, so clearing the layers cannot pull state from under
    // one.
    if (resetPending_) ResetRuntime();
}

void Animator::UpdateLayer(int li, double seconds) {
    Layer& layer = layers_[static_cast<size_t>(li)];
    const AnimatorLayerData& data = controller_->layers[static_cast<size_t>(li)];
    // 1. default state
    if (!layer.entered) {
        layer.entered = true;
        // A Play asked for before the first update replaces the default state.
        int state = data.defaultState;
        double at = 0;
        if (layer.pending.active) {
            state = layer.pending.state;
            // A time that is not finite means "keep the current time" in Play. There is none yet,
            // so the state starts at 0.
            if (std::isfinite(layer.pending.normalizedTime)) at = layer.pending.normalizedTime;
            // Cleared before Enter, so that a Play made by a callback in there survives and is
            // picked up by the next step.
            layer.pending = {};
        }
        Enter(li, state, at);
        if (!stillRunning()) return;
    }
    // 2. Play
    if (layer.pending.active) {
        ApplyPlay(li);
        if (!stillRunning()) return;
    }
    // 3. time
    const double before = layer.current.normalizedTime;
    // A state entered just above moves on by this update's time as well.
    const double after =
        AdvanceState(data.states[static_cast<size_t>(layer.current.state)], layer.current, seconds);
    // Covers the time after before, up to and including after. An event exactly at the start was
    // due on entry or in the previous update and must not fire twice.
    FireEventsBetween(data.states[static_cast<size_t>(layer.current.state)], before, after);
    if (!stillRunning()) return;
    if (layer.fadingFrom.state >= 0) {
        // The state being left keeps moving so the blend does not freeze, but its events and
        // behaviours stay quiet, as it has already been exited.
        AdvanceState(data.states[static_cast<size_t>(layer.fadingFrom.state)], layer.fadingFrom,
                     seconds);
        // The absolute value lets a fade finish when speed is negative. The state's own speed
        // plays no part in it.
        layer.fadeElapsed += std::fabs(seconds);
        // Dropping the old state ends the fade, and transitions are looked at again in this same
        // update.
        if (layer.fadeElapsed + kTimeEpsilon >= layer.fadeDuration) layer.fadingFrom = {};
    }
    const AnimatorStateInfo info = InfoFor(li, layer.current);
    for (auto& b : layer.behaviours[static_cast<size_t>(layer.current.state)]) {
        b->OnStateUpdate(*this, info, li);
        if (!stillRunning()) return;
    }
    // 4. transitions
    if (layer.fadingFrom.state < 0)
        if (const AnimatorTransition* t = FindTransition(li, before, after)) TakeTransition(li, *t);
}

double Animator::AdvanceState(const AnimatorStateData& state, StateTime& st, double seconds) {
    // Normalised time counts passes: 0.1 seconds at state speed 2 over a duration of 0.5 adds 0.4.
    st.normalizedTime += seconds * state.speed / state.Duration();
    return st.normalizedTime;
}

void Animator::ApplyPlay(int li) {
    Layer& layer = layers_[static_cast<size_t>(li)];
    const PendingPlay play = layer.pending;
    // Taken off before the callbacks run, so a Play they ask for is kept for the next update.
    layer.pending = {};
    // Play cuts a running fade short, even when it names the current state.
    layer.fadingFrom = {};
    const bool keepTime = !std::isfinite(play.normalizedTime);
    // Playing the current state only moves its time: it is neither exited nor entered, and events
    // at the new time do not fire.
    if (play.state == layer.current.state) {
        if (!keepTime) layer.current.normalizedTime = play.normalizedTime;
        return;
    }
    Exit(li);
    if (!stillRunning()) return;
    Enter(li, play.state, keepTime ? 0.0 : play.normalizedTime);
}

void Animator::Enter(int li, int state, double normalizedTime) {
    Layer& layer = layers_[static_cast<size_t>(li)];
    // Set before the callbacks, so a behaviour that asks for the current state gets the new one.
    layer.current = {state, normalizedTime};
    // The record is shared by the layers, so entering a state on one makes the colour, alpha and
    // sprite values of the others be handed over again too.
    applied_.clear();  // a new state writes its values afresh
    const AnimatorStateInfo info = InfoFor(li, layer.current);
    for (auto& b : layer.behaviours[static_cast<size_t>(state)]) {
        b->OnStateEnter(*this, info, li);
        if (!stillRunning()) return;
    }
    // Events exactly at the starting time are fired here, since FireEventsBetween leaves out the
    // start of its range.
    FireEventsAt(controller_->layers[static_cast<size_t>(li)].states[static_cast<size_t>(state)],
                 normalizedTime);
}

void Animator::Exit(int li) {
    Layer& layer = layers_[static_cast<size_t>(li)];
    if (layer.current.state < 0) return;
    // Taken while the old state is still current, so the caller must change the state after this
    // method and not before.
    const AnimatorStateInfo info = InfoFor(li, layer.current);
    for (auto& b : layer.behaviours[static_cast<size_t>(layer.current.state)]) {
        b->OnStateExit(*this, info, li);
        if (!stillRunning()) return;
    }
}

// ---------------------------------------------------------------- events

void Animator::FireEvent(const AnimationEvent& event) {
    // The insertion runs only when nobody handled the event, and succeeds once per operation name,
    // so a looping clip does not flood the log.
    if (AnimationEvents::Send(gameObject(), event) == 0 &&
        warnedEvents_.insert(event.operation).second)
        Log::Warning("Animator on \"{}\": no component here handles animation event \"{}\"", name(),
                     event.operation);
}

void Animator::FireEventsAt(const AnimatorStateData& state, double normalizedTime) {
    if (!state.clip || state.clip->events.empty()) return;
    const AnimationClip& clip = *state.clip;
    // ClipTime clamps, so entering a clip that does not loop at 1.5 would land on its end and fire
    // the events there. Outside 0..1 nothing is due.
    if (!clip.loop && (normalizedTime < -kTimeEpsilon || normalizedTime > 1 + kTimeEpsilon)) return;
    const double at = ClipTime(state, normalizedTime);
    for (const AnimationEvent& e : clip.events) {
        if (std::fabs(e.time - at) > kTimeEpsilon) continue;
        FireEvent(e);
        if (!stillRunning()) return;
    }
}

void Animator::FireEventsBetween(const AnimatorStateData& state, double from, double to) {
    // Time that stands still or runs backwards fires nothing.
    if (!state.clip || state.clip->events.empty() || !(to > from)) return;
    const AnimationClip& clip = *state.clip;
    const double length = clip.length;
    if (length <= 0) return;  // a zero-length clip fires only when entered
    // Clip seconds on an unwrapped time line: pass k covers [k, k + 1] × length.
    const double t0 = from * length, t1 = to * length;
    // Fires the events of one pass that fall in the range. It returns false when a callback has
    // stopped the animator, and the remaining passes must then be skipped.
    auto fireIn = [&](double passStart) {
        for (const AnimationEvent& e : clip.events) {
            const double t = passStart + e.time;
            if (t > t1 + kTimeEpsilon) break;  // events are sorted
            if (t > t0 + kTimeEpsilon) {
                FireEvent(e);
                if (!stillRunning()) return false;
            }
        }
        return true;
    };
    // The single pass starts at 0, and once time has run past the clip's last event nothing falls
    // in the range any more.
    if (!clip.loop) {
        fireIn(0);
        return;
    }
    // With length 2, going from 0.75 to 2.25 is the range 1.5 to 4.5 in passes 0 to 2. An event at
    // 0.5 is skipped in pass 0 and fires at 2.5 and 4.5.
    const double firstPass = std::floor(t0 / length);
    const double lastPass = std::min(std::floor(t1 / length), firstPass + kMaxLoopsPerUpdate);
    for (double k = firstPass; k <= lastPass; k += 1)
        if (!fireIn(k * length)) return;
}

// ---------------------------------------------------------------- transitions

bool Animator::ConditionsHold(const AnimatorTransition& t) const {
    using M = AnimatorCondition::Mode;
    // Conditions are joined by "and". An empty list holds, which lets a transition depend on its
    // exit time alone.
    for (const AnimatorCondition& c : t.conditions) {
        const float v = parameters_[static_cast<size_t>(c.parameter)];
        const bool ok = c.mode == M::If        ? v != 0
                        : c.mode == M::IfNot   ? v == 0
                        : c.mode == M::Greater ? v > c.threshold
                                               : v < c.threshold;
        if (!ok) return false;
    }
    return true;
}

const AnimatorTransition* Animator::FindTransition(int li, double before, double after) const {
    const Layer& layer = layers_[static_cast<size_t>(li)];
    const AnimatorLayerData& data = controller_->layers[static_cast<size_t>(li)];
    const AnimatorStateData& current = data.states[static_cast<size_t>(layer.current.state)];
    // The order in the data is the priority: the first transition that is due and whose conditions
    // hold is taken.
    for (const AnimatorTransition& t : data.transitions) {
        if (t.from == AnimatorTransition::kAnyState) {
            // Without this, a condition that stays true would re-enter the same state again and
            // again.
            if (t.to == layer.current.state && !t.canTransitionToSelf) continue;
        } else if (t.from != layer.current.state) {
            continue;
        }
        if (t.hasExitTime) {
            const double e = t.exitTime;
            bool reached;
            // Here the total time counts, so once reached the exit time stays reached and the
            // transition can wait for its conditions. An exit time of 1.5 on a looping state means
            // one and a half passes after time 0.
            if (!current.loop() || e >= 1) {
                reached = after + kTimeEpsilon >= e;
            } else {
                // A looping state reaches a fractional exit time once per pass.
                const double k = std::floor(before - e + kTimeEpsilon) + 1;
                // k is the first pass whose exit moment lies after before. For exit time 0.75 and
                // a step from 1.7 to 1.8, k is floor(0.95) + 1 = 1, and 1.75 is within the step.
                // If the conditions fail at that moment, the next chance comes one pass later.
                // Negative passes do not count.
                reached = k >= 0 && k + e <= after + kTimeEpsilon;
            }
            if (!reached) continue;
        }
        if (ConditionsHold(t)) return &t;
    }
    return nullptr;
}

void Animator::TakeTransition(int li, const AnimatorTransition& t) {
    // Triggers first, so a callback below may set them again.
    for (const AnimatorCondition& c : t.conditions)
        if (controller_->parameters[static_cast<size_t>(c.parameter)].type ==
            AnimatorParameterType::Trigger)
            parameters_[static_cast<size_t>(c.parameter)] = 0;
    Layer& layer = layers_[static_cast<size_t>(li)];
    // A copy, because Enter overwrites the current state while the fade still needs the old state
    // and its time.
    const StateTime from = layer.current;
    Exit(li);
    if (!stillRunning()) return;
    // With no duration the change is a hard cut. No older fade can be left over, since UpdateLayer
    // looks for transitions only when none is running.
    if (t.duration > 0) {
        layer.fadingFrom = from;
        layer.fadeElapsed = 0;
        layer.fadeDuration = t.duration;
    }
    Enter(li, t.to, t.offset);
}

// ---------------------------------------------------------------- pose

void Animator::TakeLayer(AnimationPose& layer) {
    // Laid over nothing, the layer is the pose as it is: no copy of every value and its path.
    if (pose_.values.empty()) {
        // The swap leaves the layer's pose empty, so callers must not read it afterwards. They
        // clear it before its next use anyway.
        std::swap(pose_.values, layer.values);
    } else {
        pose_.Overlay(layer);
    }
}

void Animator::SamplePose() {
    pose_.Clear();
    for (int li = 0; li < layerCount(); ++li) {
        const Layer& layer = layers_[static_cast<size_t>(li)];
        const AnimatorLayerData& data = controller_->layers[static_cast<size_t>(li)];
        if (layer.current.state < 0) continue;
        auto sample = [&](const StateTime& st, AnimationPose& into) {
            const AnimatorStateData& state = data.states[static_cast<size_t>(st.state)];
            // A state without a clip adds nothing, so the layers below show through.
            if (state.clip) state.clip->Sample(ClipTime(state, st.normalizedTime), into);
        };
        layerPose_.Clear();
        sample(layer.current, layerPose_);
        if (layer.fadingFrom.state >= 0) {
            fromPose_.Clear();
            sample(layer.fadingFrom, fromPose_);
            // After 0.1 of 0.4 seconds the weight is 0.25, a quarter of the way to the new state.
            const float weight = layer.fadeDuration > 0
                                     ? static_cast<float>(std::clamp(
                                           layer.fadeElapsed / layer.fadeDuration, 0.0, 1.0))
                                     : 1.0f;
            // Blended into the old state's pose, because weight 0 must give the old state and 1
            // the new one.
            fromPose_.BlendTowards(layerPose_, weight);
            TakeLayer(fromPose_);
        } else {
            TakeLayer(layerPose_);
        }
    }
}

GameObject* Animator::TargetOf(const std::string& path) {
    const Engine* engine = Engine::TryGet();
    const uint64_t version = engine ? engine->structureVersion() : 0;
    PathTarget* target = nullptr;
    for (PathTarget& t : pathTargets_)
        if (t.path == path) target = &t;
    if (!target) target = &pathTargets_.emplace_back(PathTarget{path, 0, nullptr});
    // The child found, or the fact that there is none, is kept until the scene's structure version
    // changes. A new entry starts at 0, which differs from a real version and forces the first
    // search; without an engine the search runs each time.
    if (version == 0 || target->version != version) {
        Transform* child = transform().Find(path);
        target->object = child ? &child->gameObject() : nullptr;
        target->version = version;
    }
    return target->object.get();
}

void Animator::ApplyPose() {
    using P = AnimatedProperty;
    // The pose's values by target and property, in one pass (a pose holds each pair once),
    // targets in the order they first appear.
    PoseTargets& targets = poseTargets_;
    // The entries point into pose_.values, so the pose must not change until the loop below is
    // done. The updating_ flag keeps a nested Advance from doing that.
    targets.clear();
    for (const auto& v : pose_.values) {
        PoseTarget* into = nullptr;
        for (PoseTarget& t : targets)
            if (*t.path == v.path) into = &t;
        if (!into) {
            into = &targets.emplace_back();
            into->path = &v.path;
        }
        // The property serves as the slot number, so the lookups below need no search.
        into->values[static_cast<size_t>(v.property)] = &v;
    }
    for (const PoseTarget& target : targets) {
        const std::string* path = target.path;
        GameObject* go = &gameObject();
        if (!path->empty()) {
            go = TargetOf(*path);
            if (!go) {
                // Logged once per path. The other targets are still applied.
                if (warnedPaths_.insert(*path).second)
                    Log::Warning("Animator on \"{}\": no child \"{}\" to animate", name(), *path);
                continue;
            }
        }
        Transform& tr = go->transform();
        auto get = [&](P property) { return target.values[static_cast<size_t>(property)]; };
        // Starts from the transform's present value, so axes without a curve keep what other code
        // gave them. A y curve at 5 turns (1, 2, 3) into (1, 5, 3), and any tells whether a curve
        // took part at all.
        auto substitute = [&](Vec3 v, P x, P y, P z, bool& any) {
            float* axes[] = {&v.x, &v.y, &v.z};
            const P properties[] = {x, y, z};
            for (int i = 0; i < 3; ++i)
                if (const auto* found = get(properties[i])) {
                    *axes[i] = found->value;
                    any = true;
                }
            return v;
        };
        bool any = false;
        const Vec3 position =
            substitute(tr.localPosition(), P::PositionX, P::PositionY, P::PositionZ, any);
        // Writing an unchanged position is skipped, so a pose that stands still does not touch the
        // transform.
        if (any && !(position == tr.localPosition())) tr.setLocalPosition(position);
        any = false;
        const Vec3 scale = substitute(tr.localScale(), P::ScaleX, P::ScaleY, P::ScaleZ, any);
        if (any && !(scale == tr.localScale())) tr.setLocalScale(scale);
        any = false;
        // Turning the rotation into angles is the dear part: only for a clip that turns it.
        const bool turns = get(P::RotationX) || get(P::RotationY) || get(P::RotationZ);
        const Vec3 euler =
            turns ? substitute(tr.localEulerAngles(), P::RotationX, P::RotationY, P::RotationZ, any)
                  : Vec3{};
        if (any) {
            const Quat rotation = Quat::Euler(euler);
            // Compared as rotations and not as angles, because different angles can mean the same
            // turn, such as 0 and 360.
            if (Quat::Angle(rotation, tr.localRotation()) > 1e-3f) tr.setLocalRotation(rotation);
        }

        const auto* r = get(P::ColorR);
        const auto* g = get(P::ColorG);
        const auto* b = get(P::ColorB);
        const auto* a = get(P::ColorA);
        const auto* alpha = get(P::Alpha);
        const auto* sprite = get(P::Sprite);
        // A target with transform curves alone gets no entry in applied_ and no search for
        // components.
        if (!r && !g && !b && !a && !alpha && !sprite) continue;
        Applied* last = nullptr;
        // One record per path holds what was last handed over, and the comparisons below are made
        // against it.
        for (auto& entry : applied_)
            if (entry.path == *path) last = &entry;
        if (!last) {
            applied_.emplace_back();
            applied_.back().path = *path;
            last = &applied_.back();
        }
        // Looked up once, and only when something is handed over.
        std::optional<std::vector<AnimationTarget*>> found;
        auto targets = [&]() -> const std::vector<AnimationTarget*>& {
            if (!found) found = go->GetComponents<AnimationTarget>();
            return *found;
        };
        if (r || g || b || a) {
            // Channels without a curve keep the last colour handed over, or white at first. A lone
            // alpha channel at 0.5 thus gives white at half opacity.
            Color c = last->hasColor ? last->color : Color::white();
            if (r) c.r = r->value;
            if (g) c.g = g->value;
            if (b) c.b = b->value;
            if (a) c.a = a->value;
            if (!last->hasColor || !(c == last->color)) {
                // Recorded before the calls, so the value counts as handed over even if a target
                // stops the animator. The record outlives such a stop, since the reset waits for
                // the end of Advance.
                last->hasColor = true;
                last->color = c;
                for (AnimationTarget* t : targets())
                    t->SetAnimatedColor(c);
            }
        }
        if (!stillRunning()) return;
        // Compared exactly, so even a tiny change is passed on, while a held value costs no call.
        if (alpha && (!last->hasAlpha || alpha->value != last->alpha)) {
            last->hasAlpha = true;
            last->alpha = alpha->value;
            for (AnimationTarget* t : targets())
                t->SetAnimatedAlpha(alpha->value);
        }
        if (!stillRunning()) return;
        // The flag is needed besides the comparison, so that a first frame with an empty path is
        // still handed over.
        if (sprite && (!last->hasSprite || sprite->sprite != last->sprite)) {
            last->hasSprite = true;
            last->sprite = sprite->sprite;
            for (AnimationTarget* t : targets())
                t->SetAnimatedSprite(sprite->sprite);
        }
        if (!stillRunning()) return;
    }
}

}  // namespace engine
