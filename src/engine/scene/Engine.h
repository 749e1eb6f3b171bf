#pragma once
// The frame driver: the one place that decides when game code runs. Everything below is a
// promise the game's components rely on.
//
// A frame (RunFrame):
//  1. The frame begins (systems' BeginFrame): bodies go back to their physics poses (when a Start
//     or a fixed step is to read them), the audio mixes this frame's time, input is polled.
//  2. Start pass: Start of every enabled component that has not started; components created
//     during the pass start in the same pass (the pass repeats until none is left). A component
//     created or enabled later in the frame starts in the next frame's start pass.
//  3. Fixed steps, while accumulated game time holds one (Time::fixedDeltaTime = 0.02 s, at most
//     kMaxFixedStepsPerFrame): FixedUpdate callbacks, then each system's FixedStep (the physics
//     step and the trigger and contact callbacks it produced).
//     Then systems' AfterFixedSteps (interpolated poses for drawing and per-frame code).
//  4. Replies (systems' DeliverReplies: outside services, sounds that ended), interface events
//     (DispatchInterfaceEvents), then Update callbacks.
//  5. Routines due this frame resume, in the order they were started; tweens advance, in
//     creation order.
//  6. Animators advance (systems' Animate).
//  7. LateUpdate callbacks.
//  8. Cameras render (systems' Render).
//  9. End of frame: routines waiting for it resume; systems' EndOfFrame; the destroy pass;
//     delayed destroys that are due; a requested scene load.
//
// The systems, one per slot, and what each does at each step; within a step they run in slot
// order (SystemSlot). The engine makes the first three; the game installs the rest
// (Brambury::InstallGameSystems).
//
//   Physics        1 bodies back on their physics poses; 3 the step and its contact events,
//                  then the interpolated poses
//   Animation      6 animators advance
//   Audio          1 mixes this frame's time; 4 callbacks of sounds that ended; 9 the capture file
//   Input          1 polls SDL, the input script and the test pointer
//   Interface      4 clicks, toggles, slider and scroll changes
//   BuiltInPlayer  9 plans its next press
//   Services       4 replies of outside services
//   Rendering      8 draws the cameras; 9 render targets go back to the pool
//
// Order within every pass: the component type's execution order (lower first), then scene
// order (depth-first objects, then component order on the object). Update, FixedUpdate and
// LateUpdate reach only components that have started and are enabled on an active object.
//
// Life cycle:
//  - Awake once, when the object is first active in the hierarchy (even if the component is
//    disabled); OnEnable each time it becomes enabled in an active hierarchy; Start once, in the
//    next start pass; OnDisable each time it stops being enabled and active; OnDestroy once.
//  - Loading a scene builds every object, then runs Awake for every active component, then
//    OnEnable for every one of them (each in pass order); Start runs in the first frame.
//  - Instantiate and AddComponent on a live object: Awake and OnEnable at once.
//  - Deactivating an object disables its components and stops their routines (at their next
//    wait); disabling a component alone leaves its routines running.
//  - Destroy takes effect in the destroy pass; until then the target answers. The pass disables
//    the subtree, then destroys what is still in it (a disable handler may move children out,
//    and they survive); objects destroyed during the pass are handled in the same pass.
//  - A scene load tears the old scene down completely (disable and destroy for everything),
//    drops its routines and tweens, and keeps Time::timeScale, statics and loaded templates.

#include <exception>
#include <filesystem>
#include <memory>
#include <nlohmann/json_fwd.hpp>
#include <string>
#include <vector>

#include "engine/routine/Routine.h"
#include "engine/scene/Object.h"

namespace engine {

class Component;
class GameObject;
class Scene;
class TransformObserver;
class TweenManager;

/// The place of each system in the frame (see the table above): systems run in this order
/// within every step they take part in, whatever order they were added in.
enum class SystemSlot {
    Physics,
    Animation,
    Audio,
    Input,
    Interface,
    BuiltInPlayer,
    Services,
    Rendering
};

/// A subsystem the frame driver calls at fixed points of the frame. Each hook is named by its
/// place in the frame.
class EngineSystem {
public:
    virtual ~EngineSystem() = default;
    /// Step 1, before anything else of the frame.
    virtual void BeginFrame() {}
    /// Step 3, once per fixed step, after the FixedUpdate callbacks.
    virtual void FixedStep(float /*dt*/) {}
    /// Once a frame after the fixed steps (none or several), before replies and Update:
    /// physics writes interpolated poses here.
    virtual void AfterFixedSteps() {}
    /// Step 4: replies reach the main thread here. In headless runs a request made in frame N
    /// is answered before frame N + 1 goes on (lockstep).
    virtual void DeliverReplies() {}
    /// Step 4, after the replies: clicks, toggles, slider and scroll changes.
    virtual void DispatchInterfaceEvents() {}
    /// Step 6.
    virtual void Animate() {}
    /// Step 8.
    virtual void Render() {}
    /// Step 9, after the routines waiting for the end of the frame, before the destroy pass.
    virtual void EndOfFrame() {}
    /// Before the old scene's objects are torn down.
    virtual void SceneUnloading(Scene&) {}
    /// After a new scene's objects are built, before they are activated.
    virtual void SceneBuilt(Scene&) {}
};

struct EngineConfig {
    std::filesystem::path assetsDir = BRAMBURY_ASSETS_DIR;
    /// Headless: fixed 1/60 s frames, outside services in lockstep.
    bool headless = true;
};

class Engine {
public:
    static constexpr int kMaxFixedStepsPerFrame = 8;
    static constexpr float kHeadlessFrameTime = 1.0f / 60.0f;

    explicit Engine(EngineConfig config = {});
    ~Engine();
    Engine(const Engine&) = delete;
    Engine& operator=(const Engine&) = delete;

    /// The running engine (one per process at a time).
    static Engine& Get();
    static Engine* TryGet();
    /// The running engine's assets folder, else the one the build knows.
    static std::filesystem::path AssetsDir();

    const EngineConfig& config() const { return config_; }
    bool headless() const { return config_.headless; }
    Scene& scene() { return *scene_; }

    /// Loads a scene now (between frames; asked for during a frame, at its end): by name from
    /// assets/scenes/<name>.json, or a path ending in .json. On failure the current scene stays
    /// and `error` says why.
    bool LoadScene(const std::string& nameOrFile, std::string* error = nullptr);
    bool LoadSceneFromJson(const nlohmann::json& doc, const std::string& sourceName,
                           std::string* error = nullptr);
    /// Replaces the scene by an empty one of that name.
    void LoadEmptyScene(const std::string& name = "Empty");
    /// Loads a scene at the end of this frame.
    void RequestSceneLoad(std::string name);
    std::filesystem::path ScenePath(const std::string& name) const;

    /// One frame of `unscaledDeltaTime` real seconds (see the header comment).
    void RunFrame(float unscaledDeltaTime);

    /// Adds the system of a slot (at most one per slot).
    template <class T>
    T& AddSystem(SystemSlot slot, std::unique_ptr<T> system) {
        T& ref = *system;
        InsertSystem(slot, std::move(system));
        return ref;
    }
    template <class T>
    T* GetSystem() const {
        // Asked many times a frame (the input, every canvas's screen size): the answer is kept
        // per type and thread until this engine's set of systems changes (systems are only
        // ever added).
        struct Kept {
            uint64_t engine = 0;
            size_t systems = 0;
            T* system = nullptr;
        };
        thread_local Kept kept;
        if (kept.engine == serial_ && kept.systems == systems_.size()) return kept.system;
        T* found = nullptr;
        for (const auto& s : systems_)
            if (auto* t = dynamic_cast<T*>(s.system.get())) {
                found = t;
                break;
            }
        kept = {serial_, systems_.size(), found};
        return found;
    }

    RoutineScheduler& routines() { return *routines_; }
    TweenManager& tweens() { return *tweens_; }

    /// Changes with every scene load: replies of outside services remember the one they were
    /// asked in, and a reply for an unloaded scene is dropped.
    uint64_t sceneGeneration() const { return sceneGeneration_; }

    void Quit() { quitRequested_ = true; }
    bool quitRequested() const { return quitRequested_; }

    /// At the start of a frame (systems' BeginFrame): whether game code runs before systems'
    /// AfterFixedSteps, in the start pass or in a fixed step.
    bool GameCodeBeforeAfterFixedSteps() const;
    /// Whether the fixed step running now is the frame's last: only systems' AfterFixedSteps
    /// follow it before per-frame code (false outside fixed steps).
    bool lastFixedStep() const { return lastFixedStep_; }

    /// Hears of every transform that code moves: the physics system, registered when the engine
    /// makes it.
    TransformObserver* transformObserver() const { return transformObserver_; }

    /// Runs a handler of component `c` (`what` names it in the log): an exception it throws is
    /// logged and the frame goes on, since one broken handler must not take the game down. The
    /// life-cycle passes and the physics system's contact events call handlers through it.
    template <class F>
    static void Guard(const Component& c, const char* what, F&& call) {
        try {
            call();
        } catch (const std::exception& e) {
            ReportFailure(c, what, e.what());
        } catch (...) {
            ReportFailure(c, what, nullptr);
        }
    }

    // ---- used by GameObject, Component and the loader ----
    void Destroy(GameObject& object, float delaySeconds);
    void Destroy(Component& component);
    /// Recomputes activation below `root` and runs the resulting life-cycle calls.
    void RefreshSubtree(GameObject& root);
    void RefreshComponent(Component& component);
    /// Scene order or the set of components changed: the pass lists are made again.
    void MarkStructureDirty() {
        structureDirty_ = true;
        ++structureVersion_;
    }
    /// Activation, an enabled flag or a name changed, the order and the set of components
    /// stayed: lists made from the scene are made again (structureVersion), while the pass lists
    /// are only filtered again, and only when a component with Update, FixedUpdate or
    /// LateUpdate came or went (RefreshComponent).
    void MarkStateChanged() { ++structureVersion_; }
    /// Grows with every change of scene order, activation, names or the set of live
    /// components, so a list made from the scene (a canvas's graphics) is kept until this moves
    /// on.
    uint64_t structureVersion() const { return structureVersion_; }
    /// Awake then OnEnable for everything active below the roots (scene load, Instantiate).
    void ActivateTrees(const std::vector<GameObject*>& roots);
    /// RefreshSubtree for several roots as one pass (one order across all of them).
    void RefreshTrees(const std::vector<GameObject*>& roots);

private:
    struct SystemEntry {
        SystemSlot slot;
        std::unique_ptr<EngineSystem> system;
    };
    void InsertSystem(SystemSlot slot, std::unique_ptr<EngineSystem> system);
    static void ReportFailure(const Component& c, const char* what, const char* error);
    struct DelayedDestroy {
        Ref<GameObject> target;
        double dueTime;
    };
    void StartPass();
    void RebuildPassLists();
    void DestroyPass();
    /// Awake once, when the component's object is first active.
    void AwakeIfDue(Component& c);
    void DestroyObjectNow(GameObject& go);
    void DestroyComponentNow(Component& c);
    void UnloadScene();
    void ResetClock();
    template <class F>
    void ForEachSystem(F&& f) {
        for (auto& s : systems_)
            f(*s.system);
    }

    EngineConfig config_;
    /// Tells engines apart, even one made where another was (GetSystem's kept answers).
    const uint64_t serial_;
    std::unique_ptr<RoutineScheduler> routines_;
    std::unique_ptr<TweenManager> tweens_;
    std::unique_ptr<Scene> scene_;
    std::vector<SystemEntry> systems_;
    TransformObserver* transformObserver_ = nullptr;
    std::vector<Ref<Component>> pendingStart_;
    std::vector<Component*> updateList_, fixedList_, lateList_;
    /// Every component with that callback, live or not, in pass order; the pass lists are the
    /// live ones among them.
    std::vector<Component*> updateAll_, fixedAll_, lateAll_;
    bool structureDirty_ = true;
    bool liveDirty_ = true;  // a component with a callback came or went
    uint64_t structureVersion_ = 1;
    std::vector<Ref<Object>> destroyQueue_;
    std::vector<DelayedDestroy> delayed_;
    std::string requestedScene_;
    bool quitRequested_ = false;
    uint64_t sceneGeneration_ = 0;
    bool inFrame_ = false;
    double fixedAccumulator_ = 0;
    bool lastFixedStep_ = false;
};

namespace SceneManager {
/// Loads the scene at the end of the frame (the old one is torn down first).
void LoadScene(const std::string& name);
}  // namespace SceneManager

}  // namespace engine
