#pragma once
// The built-in player of `--autoplay`: it presses start, waits until a launch is possible,
// picks a pull with the help of the launch arc (aiming to land on furniture further right),
// drags with the real pointer input and releases. It drives the same input path a person does.
// At the end of a run it answers the revive offer, yes and no in turn, watches every
// advertisement to its end (closing a rewarded one once it may), and takes the defeat screen's
// video. A run that stops getting further (hops on one piece, a cat pressed into a side no launch
// gets out of, a cat that never comes to rest) first gets riskier launches, then is left as a
// person would: the pause menu's restart, or where that would take its last lives the pause
// menu's home, and start again. Each launch and press is logged with the game clock ("Autoplay
// at 12.3 s: ...").
//
// Its cost stays small in every frame: what it looks at every frame is held by reference
// (KnownObject), and the search for a pull is spread over the frames the cat comes to rest in,
// a bounded number of prediction casts a frame (kCastsPerFrame).

#include <cstddef>
#include <cstdint>
#include <memory>
#include <string>
#include <vector>

#include "engine/core/Math.h"
#include "engine/scene/Engine.h"
#include "engine/scene/Object.h"

namespace engine {
class Collider2D;
class GameObject;
class Rigidbody2D;
class Scene;
}  // namespace engine

namespace Brambury {

class GameManager;
class PlayerControllerPerspective;

class AutoPlayer : public engine::EngineSystem {
public:
    /// An object looked at every frame, by name or scene path (or by tag), answered as the
    /// scene's finders answer: active() as GameObject::Find and FindWithTag (active objects
    /// only), any() as Scene::Find with inactive ones. The answer is kept until the scene's
    /// structure moves on (Engine::structureVersion: objects made or deleted, activation,
    /// names, another scene), so a frame in which nothing changed asks the scene nothing. A
    /// name is then asked of the scene's name index; a tag needs a walk, made only when the
    /// object held no longer answers to it. An object the destroy pass has begun on is never
    /// returned.
    class KnownObject {
    public:
        enum class By { Path, Tag };
        explicit KnownObject(std::string nameOrPath, By by = By::Path);
        KnownObject(const KnownObject&) = delete;
        KnownObject& operator=(const KnownObject&) = delete;
        /// The object while it is active in the hierarchy, else null.
        engine::GameObject* active() { return Get(false); }
        /// The object, active or not, else null.
        engine::GameObject* any() { return Get(true); }
        /// Times the scene was asked so far (a look-up by name, or a walk for a tag).
        int lookups() const { return lookups_; }
        /// Walks of the scene among them (tags only).
        int walks() const { return walks_; }

    private:
        struct Answer {
            const engine::Engine* engine = nullptr;
            const engine::Scene* scene = nullptr;
            uint64_t version = 0;
            engine::Ref<engine::GameObject> object;
        };
        engine::GameObject* Get(bool includeInactive);
        /// The scene's answer now.
        engine::GameObject* Ask(const engine::Scene& scene, bool includeInactive);
        /// A tagged object held from before that still answers, so no walk is needed.
        bool StillTagged(const engine::GameObject* go, const engine::Scene& scene,
                         bool includeInactive) const;

        const std::string name_;
        const By by_;
        /// Kept answers, without and with inactive objects.
        Answer answers_[2];
        int lookups_ = 0;
        int walks_ = 0;
    };

    /// Where a predicted flight first meets a solid collider.
    struct Landing {
        /// Centre of the cat's box when it touches.
        engine::Vec2 centre;
        /// The cat's velocity at that moment (units per second).
        engine::Vec2 velocity;
        /// It comes down on a top face (not a side or an underside).
        bool top = false;
        /// That surface ends the run.
        bool deadly = false;
        /// World bounds of the surface met.
        engine::Bounds surface;
    };

    /// How far the run has got: the farthest the cat has been, and the launches and frames of
    /// play since it last got a unit further. The cat moved back to a spawn point or a revive's
    /// piece starts the count again.
    class Progress {
    public:
        enum class Verdict {
            Going,
            /// Launches keep leaving the cat where it was: time to take a risk.
            Pinned,
            /// Nothing gets it further: time to leave the run.
            Trapped,
        };
        /// Launches without progress after which the plan takes a risk.
        static constexpr int kPinnedLaunches = 3;
        /// Launches without progress after which the run is left.
        static constexpr int kTrappedLaunches = 8;
        /// Frames of play without progress after which the run is left, launches or not.
        static constexpr int kTrappedFrames = 30 * 60;
        /// How much further the cat must get to count as progress (units).
        static constexpr float kStep = 1.0f;
        /// A move this long in one frame is no flight but a reset (units).
        static constexpr float kJump = 2.0f;

        /// A frame of play with the cat at `x`.
        void Frame(float x);
        /// A launch was made.
        void Launch() { ++launches_; }
        /// Forgets the run: the next frame starts a new count.
        void Reset() {
            started_ = false;
            launches_ = frames_ = 0;
        }
        Verdict verdict() const;
        int launchesWithout() const { return launches_; }
        int framesWithout() const { return frames_; }

    private:
        bool started_ = false;
        float best_ = 0, last_ = 0;
        int launches_ = 0, frames_ = 0;
    };

    AutoPlayer();
    ~AutoPlayer() override;

    /// Pulls planned and launched so far.
    int launches() const { return launches_; }
    /// Revive offers answered so far, yes and no in turn.
    int reviveAnswers() const { return reviveAnswers_; }
    /// Sets the answer to the first revive offer, otherwise drawn from the seed at that offer.
    void SetFirstReviveAnswer(bool yes) { firstAnswerYes_ = yes ? 1 : 0; }
    /// Decides at the end of each frame; the pointer events it queues take effect in the next
    /// frame's input step.
    void EndOfFrame() override;

    /// The bounds of the colliders a cast can meet but those of one body, for a first test of
    /// a swept box that is much cheaper than a cast: a box that overlaps none of them (widened by
    /// more than a cast's contact skin, and moving bodies by more than they move in a step)
    /// meets nothing. Colliders without a body are taken again only when objects come or go;
    /// those of bodies are read again each time.
    class Obstacles {
    public:
        /// Takes the colliders of the running scene, passing over those of `self`; again only
        /// what may have changed since the last time.
        void Collect(const engine::Rigidbody2D* self);
        /// Whether the box from `lo` to `hi` may meet a collider.
        bool MayMeet(engine::Vec2 lo, engine::Vec2 hi) const;
        /// The colliders taken.
        size_t size() const { return fixed_.size() + moving_.size(); }

    private:
        struct Box {
            engine::Vec2 lo, hi;
        };
        struct Moving {
            engine::Ref<engine::Collider2D> collider;
            Box box;
        };
        void TakeAll(const engine::Rigidbody2D* self);
        std::vector<Box> fixed_;  // by their left edges
        float widest_ = 0;
        std::vector<Moving> moving_;
        // What the fixed ones were taken from.
        const engine::Scene* scene_ = nullptr;
        size_t objects_ = 0;
        engine::Ref<engine::GameObject> firstRoot_;
        const engine::Rigidbody2D* self_ = nullptr;
        bool taken_ = false;
    };

    /// Follows a launch at `velocity` from `start` (a box of `size`) under the world's gravity
    /// and returns where it first meets a collider on the default casts, passing over the
    /// colliders of the body `self`. False when nothing is met within a few seconds of flight.
    /// Adds the casts it made to `casts`; with `obstacles` (taken this frame, passing over
    /// `self`), steps that cannot meet any are not cast.
    static bool PredictLanding(engine::Vec2 start, engine::Vec2 size, engine::Vec2 velocity,
                               const engine::Rigidbody2D* self, Landing& landing,
                               int* casts = nullptr, const Obstacles* obstacles = nullptr);
    /// The box a flight of a cat of `catSize` from `at` is followed with: a little wider than the
    /// cat, so that it does not clip corners the cat would catch on, and as tall as the cat; but
    /// no bigger than the room around the cat (narrower beside a neighbour, lower where it would
    /// touch what the cat stands on), as a box that starts inside something meets it at once,
    /// whichever way the flight goes.
    static engine::Vec2 FlightBox(engine::Vec2 at, engine::Vec2 catSize,
                                  const engine::Rigidbody2D* self);
    /// Where the cat comes to rest after `landing`: the impact takes friction × the fall speed
    /// off the forward speed, and what is left slides out against the surface's friction.
    static float RestX(const Landing& landing, float friction);

    /// A plan is under way (it takes a few frames, the cat at rest meanwhile).
    bool planning() const { return planning_ != nullptr; }
    /// Prediction casts made by the plan in the last frame.
    int lastFrameCasts() const { return lastFrameCasts_; }
    /// The most casts a frame of planning may make before it stops for the frame; one more
    /// launch's prediction may finish past it.
    static constexpr int kCastsPerFrame = 300;
    /// Where the last pull was pressed: the cat's place when its plan began.
    engine::Vec3 lastPress() const { return pressWorld_; }

    /// Runs left because they were trapped (restarts and homes pressed for).
    int escapes() const { return escapes_; }

    /// Installs the built-in player into an engine.
    static AutoPlayer& Install(engine::Engine& engine);

private:
    void Click(const std::string& element);
    /// The end-of-run screens and the advertisement; true while one of them is up.
    bool AnswerEndOfRun(const GameManager* gm);
    /// Presses `element` once it has been on screen for a moment; true once pressed.
    bool PressAfterAMoment(const char* element);
    /// Leaves a trapped run through the pause menu; true while it is doing so.
    bool Escape(GameManager& gm);
    struct Plan;
    struct Planning;
    /// Begins picking a pull for the cat at rest; false when there is no camera to aim through.
    bool StartPlan(const PlayerControllerPerspective& controller, const engine::GameObject& cat,
                   const engine::Rigidbody2D& body);
    /// Carries the plan on for a frame; true once it is made.
    bool ContinuePlan();
    /// Picks the pull of the plan made, pressed on the cat at `catPos` (pressWorld_, pullWorld_).
    void FinishPlan(engine::Vec3 catPos);
    /// Predicts a launch from `from` with `pull` and scores it; false when it meets nothing.
    static bool Evaluate(Planning& planning, engine::Vec2 from, engine::Vec2 size,
                         engine::Vec2 pull, Plan& plan);
    void Drag();

    bool dragging_ = false;
    /// The plan under way, over frames; null when none is.
    std::unique_ptr<Planning> planning_;
    int lastFrameCasts_ = 0;
    int stillFrames_ = 0;
    int dragFrame_ = 0;
    int menuFrames_ = 0;
    engine::Vec3 pressWorld_, pullWorld_;
    int launches_ = 0;
    int reviveAnswers_ = 0;
    /// 1: the first offer gets yes, 0: no; -1: not drawn yet.
    int firstAnswerYes_ = -1;
    Progress progress_;
    /// The steps of leaving a trapped run: the pause button, then the menu's restart, or its
    /// home and the confirmation's OK.
    enum class Leave { None, Pause, Restart, Home, Confirm };
    Leave leave_ = Leave::None;
    /// Frames the step of leaving now under way has waited for its button.
    int leaveFrames_ = 0;
    int escapes_ = 0;
    /// The element now waiting for a press, the frames in a row it has been on screen, and the
    /// frame it was last seen.
    std::string looking_;
    int lookFrames_ = 0;
    int64_t lookFrame_ = -1;
    /// The end-of-run screens up now that were answered already (AnswerEndOfRun's bits).
    int answered_ = 0;
    /// What is looked at every frame.
    KnownObject waitingForNetwork_, loadingScreen_, gameManager_, advertisement_, recordScreen_,
        reviveScreen_, defeatScreen_, informationOk_, startButton_, pauseButton_, playerManager_,
        cat_;
};

}  // namespace Brambury
