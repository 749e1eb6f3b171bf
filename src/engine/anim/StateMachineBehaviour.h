#pragma once

namespace engine {

class Animator;
struct AnimatorStateInfo;

/// Code attached to a state of an animator controller (by registered class name, see
/// StateBehaviourRegistry.h); sound triggers hang here. Every animator gets its own instance
/// per state, made when it loads its controller, so an instance may keep state.
///
/// The callbacks run in the animate step of the frame (Engine.h step 6), from inside the
/// animator's update: they may set parameters (read by the next evaluation) and call Play
/// (applied at the animator's next update), but must not change the animator's controller.
class StateMachineBehaviour {
public:
    virtual ~StateMachineBehaviour() = default;
    /// The state was entered (after the previous state's OnStateExit).
    virtual void OnStateEnter(Animator& /*animator*/, const AnimatorStateInfo& /*state*/,
                              int /*layer*/) {}
    /// Once per animator update while the state is current, after its time advanced.
    virtual void OnStateUpdate(Animator& /*animator*/, const AnimatorStateInfo& /*state*/,
                               int /*layer*/) {}
    /// The state was left (before the next state's OnStateEnter).
    virtual void OnStateExit(Animator& /*animator*/, const AnimatorStateInfo& /*state*/,
                             int /*layer*/) {}
};

}  // namespace engine
