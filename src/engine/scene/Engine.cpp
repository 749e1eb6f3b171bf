/*
 * Runs the game loop for one scene and owns what that loop drives: the scene, the routines, the
 * tweens and the systems installed by slot. Objects and components change state through dirty
 * flags and queues: a refresh sets live flags and fires Awake, OnEnable or OnDisable, new
 * components wait in a start queue, and destroyed ones wait in a destroy queue. RunFrame drains
 * those queues at set points and rebuilds the pass lists before it walks them. A scene load asked
 * for during a frame is held until the frame is over, so no pass loses the scene it is iterating.
 */
#include "engine/scene/Engine.h"

#include <algorithm>
#include <atomic>
#include <fstream>
#include <nlohmann/json.hpp>
#include <stdexcept>

#include "engine/EngineComponents.h"
#include "engine/anim/AnimatorSystem.h"
#include "engine/audio/AudioSystem.h"
#include "engine/core/JsonFile.h"
#include "engine/core/Log.h"
#include "engine/core/Time.h"
#include "engine/physics/PhysicsSystem.h"
#include "engine/scene/GameObject.h"
#include "engine/scene/Scene.h"
#include "engine/scene/SceneLoader.h"
#include "engine/scene/SceneWalk.h"
#include "engine/tween/Tween.h"

namespace engine {

namespace {
// Non-owning; set by the constructor and cleared at the very end of the destructor.
Engine* g_engine = nullptr;

// The sort is stable, so components of equal order keep the scene order they arrive in: orders 0,
// -5, 0 become the second, then the first, then the third.
void SortForPass(std::vector<Component*>& list) {
    std::stable_sort(list.begin(), list.end(), [](const Component* a, const Component* b) {
        return a->typeInfo().executionOrder < b->typeInfo().executionOrder;
    });
}
}  // namespace

namespace {
// Incremented before use, so the first engine gets serial 1 and a later engine in the same process
// gets a different one.
std::atomic<uint64_t> g_engineSerial{0};
}  // namespace

Engine::Engine(EngineConfig config) : config_(std::move(config)), serial_(++g_engineSerial) {
    // Thrown before g_engine is touched, and a constructor that throws runs no destructor, so the
    // running engine stays registered.
    if (g_engine) throw std::logic_error("only one engine may run at a time");
    g_engine = this;
    RegisterEngineComponents();
    ResetClock();
    routines_ = std::make_unique<RoutineScheduler>();
    tweens_ = std::make_unique<TweenManager>();
    scene_ = std::make_unique<Scene>("Empty");
    // Points into an object that systems_ owns, which is why the destructor nulls it before
    // clearing systems_.
    transformObserver_ = &AddSystem(SystemSlot::Physics, std::make_unique<PhysicsSystem>());
    AddSystem(SystemSlot::Animation, std::make_unique<AnimatorSystem>());
    AddSystem(SystemSlot::Audio, std::make_unique<AudioSystem>(config_.headless));
}

// Keeps systems_ sorted by slot with at most one system per slot. The search stops at the first
// entry not below the new slot, which is either the duplicate or the place to insert before.
void Engine::InsertSystem(SystemSlot slot, std::unique_ptr<EngineSystem> system) {
    auto at = std::find_if(systems_.begin(), systems_.end(),
                           [slot](const SystemEntry& e) { return e.slot >= slot; });
    if (at != systems_.end() && at->slot == slot)
        throw std::logic_error("a system for this slot is already installed");
    systems_.insert(at, SystemEntry{slot, std::move(system)});
}

Engine::~Engine() {
    // Unloading comes first because it still calls the systems, routines and tweens, and the
    // handlers it triggers may call Get(), so g_engine is cleared last.
    UnloadScene();
    transformObserver_ = nullptr;
    systems_.clear();
    tweens_.reset();
    routines_.reset();
    g_engine = nullptr;
}

void Engine::ReportFailure(const Component& c, const char* what, const char* error) {
    if (error) {
        Log::Error(fmt::format("{} of {} on \"{}\" failed: {}", what, c.typeInfo().name,
                               c.gameObject().name(), error));
    } else {
        Log::Error(fmt::format("{} of {} on \"{}\" failed", what, c.typeInfo().name,
                               c.gameObject().name()));
    }
}

Engine& Engine::Get() {
    if (!g_engine) throw std::logic_error("no engine is running");
    return *g_engine;
}

Engine* Engine::TryGet() {
    return g_engine;
}

// Also works with no engine running, falling back to the directory fixed at build time.
std::filesystem::path Engine::AssetsDir() {
    return g_engine ? g_engine->config_.assetsDir : std::filesystem::path(BRAMBURY_ASSETS_DIR);
}

void Engine::ResetClock() {
    Time::deltaTime = 0;
    Time::unscaledDeltaTime = 0;
    // 0.02 s gives 50 fixed steps per second of game time.
    Time::fixedDeltaTime = 0.02f;
    Time::timeScale = 1;
    Time::time = 0;
    Time::unscaledTime = 0;
    Time::fixedTime = 0;
    Time::frameCount = 0;
    Time::fixedStepFraction = 0;
    Time::inFixedTimeStep = false;
    fixedAccumulator_ = 0;
}

// ---------------------------------------------------------------- scenes

std::filesystem::path Engine::ScenePath(const std::string& name) const {
    // A name with the extension is taken as a path as it stands; "level1" becomes
    // scenes/level1.json under the assets directory. A bare ".json" is only five characters long,
    // so it counts as a name.
    if (name.size() > 5 && name.ends_with(".json")) return name;
    return config_.assetsDir / "scenes" / (name + ".json");
}

// During a frame, true means only that the load was queued: error is not written, and a later
// failure reaches the log alone.
bool Engine::LoadScene(const std::string& nameOrFile, std::string* error) {
    if (inFrame_) {
        // Never tear the scene down under the pass that is running.
        RequestSceneLoad(nameOrFile);
        return true;
    }
    const auto path = ScenePath(nameOrFile);
    Json doc;
    std::string message;
    if (!ReadJsonFile(path, "scene file", doc, message)) {
        if (error) *error = message;
        Log::Error(message);
        return false;
    }
    return LoadSceneFromJson(doc, path.string(), error);
}

bool Engine::LoadSceneFromJson(const Json& doc, const std::string& sourceName, std::string* error) {
    // Build into a fresh scene first, so a broken file leaves the running one untouched.
    auto next = std::make_unique<Scene>("Loading", /*live=*/false);
    std::vector<GameObject*> roots;
    std::string message;
    // Built with no engine side effects: objects are activated below, all at once.
    if (!SceneLoader::BuildScene(doc, sourceName, *next, roots, message)) {
        if (error) *error = message;
        Log::Error(message);
        return false;
    }
    // Nothing before this point touches the running scene. From here on the old one is gone, so no
    // step that can reject the file may be moved below.
    UnloadScene();
    scene_ = std::move(next);
    // Must precede ActivateTrees: RefreshTrees treats every object of a scene that is not live as
    // inactive, so no Awake would run.
    scene_->live_ = true;
    // Systems learn of the scene before any Awake or OnEnable in it runs.
    ForEachSystem([&](EngineSystem& s) { s.SceneBuilt(*scene_); });
    ActivateTrees(scene_->roots());
    return true;
}

void Engine::LoadEmptyScene(const std::string& name) {
    UnloadScene();
    scene_ = std::make_unique<Scene>(name);
    ForEachSystem([&](EngineSystem& s) { s.SceneBuilt(*scene_); });
}

// Holds one name, so the last request wins. It is consumed at the end of RunFrame; one made
// between frames waits until the next frame finishes.
void Engine::RequestSceneLoad(std::string name) {
    requestedScene_ = std::move(name);
}

// Tears down in dependency order: the systems are told while the scene is whole, then the destroy
// pass runs the OnDisable and OnDestroy handlers. Routines and tweens are cleared after that,
// which also removes any those handlers started.
void Engine::UnloadScene() {
    if (!scene_) return;
    ForEachSystem([&](EngineSystem& s) { s.SceneUnloading(*scene_); });
    const std::vector<GameObject*> roots = scene_->roots();
    for (GameObject* root : roots)
        Destroy(*root, 0);
    delayed_.clear();
    DestroyPass();
    routines_->Clear();
    tweens_->Clear();
    // The pass lists hold raw component pointers, so they are emptied along with the scene that
    // owned the components.
    pendingStart_.clear();
    updateList_.clear();
    fixedList_.clear();
    lateList_.clear();
    updateAll_.clear();
    fixedAll_.clear();
    lateAll_.clear();
    structureDirty_ = true;
    scene_.reset();
    ++sceneGeneration_;
}

namespace SceneManager {
void LoadScene(const std::string& name) {
    Engine::Get().RequestSceneLoad(name);
}
}  // namespace SceneManager

// ---------------------------------------------------------------- the frame

void Engine::RunFrame(float unscaledDeltaTime) {
    inFrame_ = true;
    ++Time::frameCount;
    Time::unscaledDeltaTime = unscaledDeltaTime;
    Time::deltaTime = unscaledDeltaTime * Time::timeScale;
    Time::unscaledTime += unscaledDeltaTime;
    Time::time += Time::deltaTime;

    // 1. the frame begins
    ForEachSystem([](EngineSystem& s) { s.BeginFrame(); });

    // 2. start pass
    StartPass();

    // 3. fixed steps on accumulated game time
    fixedAccumulator_ += Time::deltaTime;
    int steps = 0;
    const float frameDelta = Time::deltaTime;
    // With 0.05 s accumulated and a step of 0.02, two steps run (cap permitting) and 0.01 stays
    // for later frames. The 1e-7 lets a step run when rounding leaves the sum just short of it.
    while (fixedAccumulator_ + 1e-7 >= Time::fixedDeltaTime && steps < kMaxFixedStepsPerFrame) {
        fixedAccumulator_ -= Time::fixedDeltaTime;
        ++steps;
        Time::inFixedTimeStep = true;
        // Code inside a step reads the fixed step as deltaTime; the frame's own value is put back
        // after each step.
        Time::deltaTime = Time::fixedDeltaTime;
        Time::fixedTime += Time::fixedDeltaTime;
        RebuildPassLists();
        for (Component* c : fixedList_)
            if (c->live_ && c->started_) Guard(*c, "FixedUpdate", [c] { c->FixedUpdate(); });
        // The accumulator is not touched inside a step, so the step knows whether one follows.
        lastFixedStep_ =
            !(fixedAccumulator_ + 1e-7 >= Time::fixedDeltaTime && steps < kMaxFixedStepsPerFrame);
        ForEachSystem([](EngineSystem& s) { s.FixedStep(Time::fixedDeltaTime); });
        lastFixedStep_ = false;
        Time::inFixedTimeStep = false;
        Time::deltaTime = frameDelta;
    }
    if (steps == kMaxFixedStepsPerFrame) fixedAccumulator_ = 0;  // too far behind: drop the rest
    // How far game time is into the next step: 0.01 left of 0.02 gives 0.5. The clamp also covers
    // an accumulator that the tolerance above let slip just below zero.
    Time::fixedStepFraction =
        static_cast<float>(std::clamp(fixedAccumulator_ / Time::fixedDeltaTime, 0.0, 1.0));
    ForEachSystem([](EngineSystem& s) { s.AfterFixedSteps(); });

    // 4. replies, interface events, Update
    ForEachSystem([](EngineSystem& s) { s.DeliverReplies(); });
    ForEachSystem([](EngineSystem& s) { s.DispatchInterfaceEvents(); });
    RebuildPassLists();
    // The flags are checked again because an earlier handler may have disabled a component after
    // the list was built. One enabled after the start pass has not started yet, so its Update
    // waits for a later frame.
    for (Component* c : updateList_)
        if (c->live_ && c->started_) Guard(*c, "Update", [c] { c->Update(); });

    // 5. routines, then tweens
    routines_->Tick();
    tweens_->Tick();

    // 6. animators
    ForEachSystem([](EngineSystem& s) { s.Animate(); });

    // 7. LateUpdate
    RebuildPassLists();
    for (Component* c : lateList_)
        if (c->live_ && c->started_) Guard(*c, "LateUpdate", [c] { c->LateUpdate(); });

    // 8. render
    ForEachSystem([](EngineSystem& s) { s.Render(); });

    // 9. end of frame
    routines_->TickEndOfFrame();
    ForEachSystem([](EngineSystem& s) { s.EndOfFrame(); });
    DestroyPass();
    // The index advances only when an entry stays, since erasing moves the next one into its
    // place. Destroy with no delay just queues, so delayed_ does not change under the loop; the
    // second DestroyPass then carries out what came due.
    for (size_t i = 0; i < delayed_.size();) {
        if (!delayed_[i].target) {
            delayed_.erase(delayed_.begin() + static_cast<long>(i));
        } else if (Time::time + 1e-6 >= delayed_[i].dueTime) {
            GameObject* go = delayed_[i].target.get();
            delayed_.erase(delayed_.begin() + static_cast<long>(i));
            Destroy(*go, 0);
        } else {
            ++i;
        }
    }
    DestroyPass();
    inFrame_ = false;
    // inFrame_ must already be false here, or LoadScene would queue the name again. The name is
    // taken out first, so a request made by an Awake during this load is kept for the next frame.
    if (!requestedScene_.empty()) {
        const std::string name = std::move(requestedScene_);
        requestedScene_.clear();
        LoadScene(name);
    }
}

// Valid only after RunFrame has set this frame's deltaTime and before it adds that to the
// accumulator; later the same time would be counted twice.
bool Engine::GameCodeBeforeAfterFixedSteps() const {
    if (!pendingStart_.empty()) return true;
    // The fixed-step loop's first test, on the time this frame adds.
    return fixedAccumulator_ + Time::deltaTime + 1e-7 >= Time::fixedDeltaTime;
}

void Engine::StartPass() {
    // Repeats until nothing new is waiting: components made by a Start start in this pass too.
    while (!pendingStart_.empty()) {
        RebuildPassLists();  // fresh scene order for sorting
        std::vector<Component*> batch;
        for (const auto& ref : pendingStart_)
            if (Component* c = ref.get()) batch.push_back(c);
        // Emptied before any Start runs, so components enabled by a Start gather in a new batch
        // for the next round of the loop.
        pendingStart_.clear();
        std::stable_sort(batch.begin(), batch.end(), [](const Component* a, const Component* b) {
            if (a->typeInfo().executionOrder != b->typeInfo().executionOrder)
                return a->typeInfo().executionOrder < b->typeInfo().executionOrder;
            return a->sceneOrder_ < b->sceneOrder_;
        });
        for (Component* c : batch) {
            // Cleared even when the start is skipped; otherwise RefreshComponent would take the
            // component for queued and never queue it again.
            c->pendingStart_ = false;
            // A component disabled before its start waits for its next enable.
            if (c->started_ || !c->live_) continue;
            c->started_ = true;
            Guard(*c, "Start", [c] { c->Start(); });
        }
    }
}

// Works in two stages. A structure change renumbers the scene and rebuilds the full lists; a mere
// change of live state only filters them again, which avoids walking the scene and sorting.
void Engine::RebuildPassLists() {
    if (!scene_) return;
    if (structureDirty_) {
        structureDirty_ = false;
        liveDirty_ = true;
        updateAll_.clear();
        fixedAll_.clear();
        lateAll_.clear();
        int order = 0;
        scene_->ForEachObject([&](GameObject& go) {
            for (const auto& c : go.components_) {
                c->sceneOrder_ = order++;
                const ComponentTypeInfo& t = *c->type_;
                if (t.hasUpdate) updateAll_.push_back(c.get());
                if (t.hasFixedUpdate) fixedAll_.push_back(c.get());
                if (t.hasLateUpdate) lateAll_.push_back(c.get());
            }
        });
        SortForPass(updateAll_);
        SortForPass(fixedAll_);
        SortForPass(lateAll_);
    }
    if (!liveDirty_) return;
    liveDirty_ = false;
    // Filtering keeps the order: the live ones stay in pass order.
    const auto live = [](const std::vector<Component*>& all, std::vector<Component*>& out) {
        out.clear();
        for (Component* c : all)
            if (c->live_) out.push_back(c);
    };
    live(updateAll_, updateList_);
    live(fixedAll_, fixedList_);
    live(lateAll_, lateList_);
}

// ---------------------------------------------------------------- activation

void Engine::ActivateTrees(const std::vector<GameObject*>& roots) {
    RefreshTrees(roots);
}

void Engine::RefreshSubtree(GameObject& root) {
    RefreshTrees({&root});
}

// All flags are set before any handler runs, and components of all the given trees are sorted
// together, so execution order holds across trees. Every due Awake gets its turn before the enable
// round starts.
void Engine::RefreshTrees(const std::vector<GameObject*>& roots) {
    // 1. New activation flags for every subtree, so handlers see a consistent state.
    std::vector<Component*> components;
    for (GameObject* root : roots)
        VisitSubtree(*root, [&](GameObject& go) {
            // Parents come first: theirs is already new.
            const GameObject* parent = go.parent();
            const bool parentActive = parent ? parent->activeInHierarchy_ : true;
            go.activeInHierarchy_ =
                parentActive && go.activeSelf_ && !go.destroyed_ && go.scene_->live();
            for (const auto& c : go.components_)
                components.push_back(c.get());
        });
    SortForPass(components);
    MarkStateChanged();

    // 2. Awake, then OnEnable or OnDisable; each re-checks its condition, since an earlier
    //    handler may have changed the state.
    std::vector<Ref<Component>> refs(components.begin(), components.end());
    for (auto& ref : refs)
        if (Component* c = ref.get()) AwakeIfDue(*c);
    for (auto& ref : refs)
        if (Component* c = ref.get()) RefreshComponent(*c);
}

// Needs an active object but not an enabled component, so a disabled component still gets Awake.
// The flag is set before the call, so a refresh triggered from inside Awake cannot run it twice.
void Engine::AwakeIfDue(Component& c) {
    if (c.awoken_ || !c.gameObject_->activeInHierarchy_ || c.destroyed_) return;
    c.awoken_ = true;
    Guard(c, "Awake", [&c] { c.Awake(); });
}

// Acts only when the wanted state differs from live_, so repeated calls fire no extra handlers.
// live_ changes before the handler is called, which keeps a nested refresh from firing it again.
void Engine::RefreshComponent(Component& c) {
    GameObject& go = *c.gameObject_;
    AwakeIfDue(c);
    const bool shouldBeLive = c.enabled_ && go.activeInHierarchy_ && c.awoken_ && !c.destroyed_;
    const ComponentTypeInfo& type = *c.type_;
    const bool inPasses = type.hasUpdate || type.hasFixedUpdate || type.hasLateUpdate;
    if (shouldBeLive && !c.live_) {
        c.live_ = true;
        MarkStateChanged();
        liveDirty_ = liveDirty_ || inPasses;
        if (!c.started_ && !c.pendingStart_) {
            c.pendingStart_ = true;
            pendingStart_.push_back(&c);
        }
        Guard(c, "OnEnable", [&c] { c.OnEnable(); });
    } else if (!shouldBeLive && c.live_) {
        c.live_ = false;
        MarkStateChanged();
        liveDirty_ = liveDirty_ || inPasses;
        // Disabling only the component leaves its routines running; they stop when its object
        // becomes inactive.
        if (!go.activeInHierarchy_) routines_->StopAll(c);
        Guard(c, "OnDisable", [&c] { c.OnDisable(); });
    } else if (!go.activeInHierarchy_) {
        // A component that was already disabled has no OnDisable due, but may still have routines
        // to stop.
        routines_->StopAll(c);
    }
}

// ---------------------------------------------------------------- destroy

void Engine::Destroy(GameObject& object, float delaySeconds) {
    if (delaySeconds > 0) {
        delayed_.push_back({&object, Time::time + delaySeconds});
        return;
    }
    destroyQueue_.push_back(Ref<Object>(static_cast<Object*>(&object)));
}

void Engine::Destroy(Component& component) {
    destroyQueue_.push_back(Ref<Object>(static_cast<Object*>(&component)));
}

void Engine::DestroyPass() {
    // Handlers may destroy more; those are handled in this same pass.
    for (size_t i = 0; i < destroyQueue_.size(); ++i) {
        Object* target = destroyQueue_[i].get();
        if (!target) continue;
        if (auto* go = dynamic_cast<GameObject*>(target)) {
            DestroyObjectNow(*go);
        } else if (auto* c = dynamic_cast<Component*>(target)) {
            DestroyComponentNow(*c);
        }
    }
    destroyQueue_.clear();
}

void Engine::DestroyObjectNow(GameObject& go) {
    Ref<GameObject> self = &go;
    // Disable the subtree. No snapshot of it is kept: a disable handler may move children out
    // (a pooled piece going home), and what it moves out survives.
    go.destroyed_ = true;
    RefreshSubtree(go);
    if (!self) return;

    // Destroy what is still in the subtree.
    std::vector<GameObject*> doomed;
    VisitSubtree(go, [&](GameObject& g) {
        g.destroyed_ = true;
        g.activeInHierarchy_ = false;
        doomed.push_back(&g);
    });
    MarkStructureDirty();
    std::vector<Ref<Component>> components;
    for (GameObject* g : doomed)
        for (const auto& c : g->components_)
            components.push_back(c.get());
    for (auto& ref : components) {
        Component* c = ref.get();
        if (!c) continue;
        c->destroyed_ = true;
        // Catches a component that is live again, or newly live, after the disable step, so it
        // gets OnDisable before OnDestroy.
        if (c->live_) RefreshComponent(*c);
        routines_->StopAll(*c);
        // A component that never awoke gets no OnDestroy.
        if (c->awoken_) Guard(*c, "OnDestroy", [c] { c->OnDestroy(); });
    }
    // Children first, so no object outlives its parent pointer.
    Scene& scene = go.scene();
    for (auto it = doomed.rbegin(); it != doomed.rend(); ++it)
        scene.DeleteObject(*it);
    MarkStructureDirty();
}

void Engine::DestroyComponentNow(Component& c) {
    Ref<Component> self = &c;
    c.destroyed_ = true;
    RefreshComponent(c);
    routines_->StopAll(c);
    // Checked after each handler, since the handler may itself have caused the component to be
    // deleted.
    if (!self) return;
    if (c.awoken_) Guard(c, "OnDestroy", [&c] { c.OnDestroy(); });
    if (!self) return;
    auto& list = c.gameObject_->components_;
    // Erasing the owning pointer frees the component, so c must not be used after this.
    std::erase_if(list, [&](const std::unique_ptr<Component>& p) { return p.get() == &c; });
    MarkStructureDirty();
}

}  // namespace engine
