#include "player/AutoPlayer.h"

#include <fmt/format.h>

#include <algorithm>
#include <cmath>
#include <iterator>
#include <vector>

#include "engine/core/Log.h"
#include "engine/core/Random.h"
#include "engine/core/Time.h"
#include "engine/input/InputSystem.h"
#include "engine/physics/BoxCollider2D.h"
#include "engine/physics/Collider2D.h"
#include "engine/physics/Physics2D.h"
#include "engine/physics/Rigidbody2D.h"
#include "engine/render/Camera.h"
#include "engine/scene/GameObject.h"
#include "engine/scene/Layers.h"
#include "engine/scene/Scene.h"
#include "engine/scene/SceneWalk.h"
#include "flow/GameManager.h"
#include "player/PlayerControllerPerspective.h"
#include "player/PlayerStats.h"
#include "stage/RestarterRoom.h"

namespace Brambury {

namespace {
constexpr int kDragFrames = 12;  // a pull takes a fifth of a second, as a hand's would
constexpr int kLookFrames = 45;  // a dialog's button is pressed after three quarters of a second
constexpr const char* kInformationOk = "UI/InformationDialog/Panel/BtnOK";
constexpr const char* kWaitingForNetwork = "UI/WaitingInternetDialog/Panel";
constexpr int kLeaveFrames = 600;
constexpr int kStartRetryFrames =
    4 * 60;  // a step of leaving a run whose button never shows is given up
constexpr int kStillFramesNeeded = 20;
// A cat at rest this many frames that has all but stopped is planned for; one that moved more
// than kStillMoves since is planned for again.
constexpr int kPlanAfterFrames = 4;
constexpr float kSettledSpeed = 0.1f;
constexpr float kStillMoves = 0.1f;
constexpr float kStep = 0.04f;      // prediction step, seconds (each a swept cast)
constexpr float kMaxFlight = 3.0f;  // seconds of flight looked at
// The first test of a prediction step widens colliders by more than a cast's contact skin, and
// those of bodies by more than a body moves in a step.
constexpr float kSkinMargin = 0.1f;
constexpr float kMovingMargin = 0.5f;
constexpr float kBoxShrink = 0.9f;
constexpr float kSideMargin = 0.1f;
constexpr size_t kEscapeChecks = 24;  // best landing spots checked for a way on from there
constexpr float kSameSpot = 0.25f;    // landings this close share their ways on
constexpr float kLowest = -5.0f;
constexpr float kClearance = 0.05f;       // lifts a box off the surface it touches
constexpr float kSlideMargin = 0.5f;      // how much further than guessed a landing may slide
constexpr float kSurfaceFriction = 0.4f;  // the furniture's: colliders' default

engine::InputSystem* Input() {
    return engine::Engine::Get().GetSystem<engine::InputSystem>();
}

bool IsDeadly(const engine::GameObject& go) {
    for (const engine::GameObject* o = &go; o; o = o->parent())
        for (const auto* hazard : o->GetComponents<StageGenerator::RestarterRoom>())
            if (hazard->enabled()) return true;
    return false;
}

// A breakable knick-knack: the cat knocks it away, so it neither holds the cat up nor stops it.
bool IsLoose(const engine::GameObject& go) {
    for (const engine::GameObject* o = &go; o; o = o->parent())
        if (o->CompareTag("movable") || o->CompareTag("Shatterable")) return true;
    return false;
}

// The pause menu's restart costs two lives, its home one (and a game come back to with none
// left has one): the restart while it leaves a life, else home.
bool RestartLeavesALife(const GameManager& gm) {
    return gm.GetLives() > 2;
}

// The pull (down and to the left, for a launch up and to the right) at an angle and length.
engine::Vec2 Pull(float angleDeg, float length) {
    const float a = angleDeg * engine::kDeg2Rad;
    return {-std::cos(a) * length, -std::sin(a) * length};
}

}  // namespace

struct AutoPlayer::Plan {
    engine::Vec2 pull;
    float score = 0;
    bool safe = false;      // lands on a harmless top face
    engine::Vec2 rest;      // where the cat would come to rest
    engine::Vec2 farthest;  // where it rests if it slides further than guessed
};

AutoPlayer::KnownObject::KnownObject(std::string nameOrPath, By by)
    : name_(std::move(nameOrPath)), by_(by) {}

bool AutoPlayer::KnownObject::StillTagged(const engine::GameObject* go, const engine::Scene& scene,
                                          bool includeInactive) const {
    return go && !go->isDestroying() && &go->scene() == &scene && go->CompareTag(name_) &&
           (includeInactive || go->activeInHierarchy());
}

engine::GameObject* AutoPlayer::KnownObject::Ask(const engine::Scene& scene, bool includeInactive) {
    ++lookups_;
    if (by_ == By::Path) return scene.Find(name_, includeInactive);
    ++walks_;
    if (!includeInactive) return scene.FindWithTag(name_);
    engine::GameObject* found = nullptr;
    scene.ForEachObject([&](engine::GameObject& go) {
        if (!found && go.CompareTag(name_)) found = &go;
    });
    return found;
}

engine::GameObject* AutoPlayer::KnownObject::Get(bool includeInactive) {
    const engine::Engine& engine = engine::Engine::Get();
    const engine::Scene& scene = engine::Scene::Current();
    const uint64_t version = engine.structureVersion();
    Answer& kept = answers_[includeInactive ? 1 : 0];
    const bool current = kept.engine == &engine && kept.scene == &scene && kept.version == version;
    // A tag is no part of the structure, so the held object is asked whether it still has it.
    const bool tagged = by_ == By::Tag && StillTagged(kept.object.get(), scene, includeInactive);
    if (by_ == By::Tag ? !tagged && (!current || kept.object) : !current) {
        kept.object = Ask(scene, includeInactive);
    }
    kept.engine = &engine;
    kept.scene = &scene;
    kept.version = version;
    engine::GameObject* go = kept.object.get();
    return go && !go->isDestroying() ? go : nullptr;
}

namespace {
// The screen is up.
bool Covered(AutoPlayer::KnownObject& screen) {
    const engine::GameObject* go = screen.any();
    return go && go->activeInHierarchy();
}
}  // namespace

AutoPlayer::AutoPlayer()
    : waitingForNetwork_(kWaitingForNetwork),
      loadingScreen_("UI/LoadingScreen/Screen"),
      gameManager_("GameManagerFull"),
      advertisement_("Advertisement"),
      recordScreen_("BtnPlayAgain"),
      reviveScreen_("ReviveScreen"),
      defeatScreen_("DefeatScreen"),
      informationOk_(kInformationOk),
      startButton_("BtnStart"),
      pauseButton_("BtnPause"),
      playerManager_("PlayerManager"),
      cat_("Player", KnownObject::By::Tag) {}

AutoPlayer& AutoPlayer::Install(engine::Engine& engine) {
    if (auto* existing = engine.GetSystem<AutoPlayer>()) return *existing;
    return engine.AddSystem(engine::SystemSlot::BuiltInPlayer, std::make_unique<AutoPlayer>());
}

void AutoPlayer::Click(const std::string& element) {
    auto* input = Input();
    const auto at = engine::InputSystem::ResolveClick(element);
    if (!input || !at) return;
    input->QueuePointerDown(*at);
    input->QueuePointerUp();
    engine::Log::Info(fmt::format("Autoplay at {:.1f} s: press {}", engine::Time::time, element));
}

bool AutoPlayer::PressAfterAMoment(const char* element) {
    // The moment is counted over frames in a row that look for this one element, so an element
    // that goes and comes back, or a look that is not made every frame, waits its moment again.
    if (!engine::InputSystem::ResolveClick(element)) {
        looking_.clear();
        return false;
    }
    const int64_t frame = engine::Time::frameCount;
    if (looking_ != element || lookFrame_ != frame - 1) {
        looking_ = element;
        lookFrames_ = 0;
    }
    lookFrame_ = frame;
    if (++lookFrames_ < kLookFrames) return false;
    Click(element);
    looking_.clear();
    return true;
}

void AutoPlayer::Progress::Frame(float x) {
    if (!started_ || std::fabs(x - last_) > kJump) {
        started_ = true;
        best_ = x;
        launches_ = frames_ = 0;
    } else if (x > best_ + kStep) {
        best_ = x;
        launches_ = frames_ = 0;
    } else {
        ++frames_;
    }
    last_ = x;
}

AutoPlayer::Progress::Verdict AutoPlayer::Progress::verdict() const {
    if (launches_ >= kTrappedLaunches || frames_ >= kTrappedFrames) return Verdict::Trapped;
    if (launches_ >= kPinnedLaunches) return Verdict::Pinned;
    return Verdict::Going;
}

bool AutoPlayer::Escape(GameManager& gm) {
    if (leave_ == Leave::None) return false;
    // A button that never shows (a screen came in between) ends the attempt; the count of
    // frames without progress goes on and starts another.
    if (++leaveFrames_ > kLeaveFrames) {
        leave_ = Leave::None;
        return false;
    }
    auto next = [this](Leave step) {
        leave_ = step;
        leaveFrames_ = 0;
    };
    switch (leave_) {
        case Leave::Pause:
            if (PressAfterAMoment("BtnPause"))
                next(RestartLeavesALife(gm) ? Leave::Restart : Leave::Home);
            break;
        case Leave::Restart:
            if (PressAfterAMoment("BtnRestart")) next(Leave::None);
            break;
        case Leave::Home:
            if (PressAfterAMoment("BtnHome")) next(Leave::Confirm);
            break;
        case Leave::Confirm:
            if (PressAfterAMoment("BtnOK")) next(Leave::None);
            break;
        case Leave::None:
            break;
    }
    return true;
}

bool AutoPlayer::AnswerEndOfRun(const GameManager* gm) {
    // The advertisement covers everything: watched to the end, then closed when it lets us.
    if (advertisement_.active()) {
        PressAfterAMoment("BtnCloseAd");
        return true;
    }
    enum Screen { kRecord = 1, kRevive = 2, kDefeat = 4 };
    const int up = (recordScreen_.active() ? kRecord : 0) | (reviveScreen_.active() ? kRevive : 0) |
                   (defeatScreen_.active() ? kDefeat : 0);
    // A screen answered stays answered while it is up: what the press began goes on and the
    // screen goes by itself. The next one may come in the very frame the last one goes (the
    // defeat screen after a declined revive), so each is answered on its own.
    answered_ &= up;
    const int waiting = up & ~answered_;
    if (waiting & kRecord) {
        // Play again while it can (it costs two lives), else home.
        if (PressAfterAMoment(gm && gm->GetLives() > 1 ? "BtnPlayAgain" : "BtnRecordHome"))
            answered_ |= kRecord;
    } else if (waiting & kRevive) {
        // Yes and no in turn; which comes first is the seed's.
        if (reviveAnswers_ == 0 && firstAnswerYes_ < 0)
            firstAnswerYes_ = engine::Random::Range(0, 2);
        const char* answer = (reviveAnswers_ + firstAnswerYes_) % 2 == 1 ? "BtnYes" : "BtnNo";
        if (PressAfterAMoment(answer)) {
            ++reviveAnswers_;
            answered_ |= kRevive;
        }
    } else if (waiting & kDefeat) {
        if (PressAfterAMoment("BtnWatchVideo")) answered_ |= kDefeat;
    }
    return up != 0;
}

namespace {
// A box from a collider's bounds, widened by `margin` on every side.
template <class Box>
Box Widened(const engine::Collider2D& collider, float margin) {
    const engine::Bounds b = collider.bounds();
    return {{b.min().x - margin, b.min().y - margin}, {b.max().x + margin, b.max().y + margin}};
}
}  // namespace

void AutoPlayer::Obstacles::TakeAll(const engine::Rigidbody2D* self) {
    fixed_.clear();
    moving_.clear();
    widest_ = 0;
    const uint32_t mask = engine::Physics2D::defaultCastMask();
    engine::Scene& scene = engine::Scene::Current();
    for (engine::GameObject* root : scene.roots()) {
        engine::VisitSubtree(*root, [&](engine::GameObject& go) {
            if (!go.activeInHierarchy()) return engine::Walk::SkipChildren;
            // Casts meet the layers of the mask only (layers past the table's last are kept).
            const int layer = go.layer();
            if (layer >= 0 && layer < engine::kMaxLayers && (mask & (1u << layer)) == 0)
                return engine::Walk::Continue;
            for (const auto& component : go.components()) {
                auto* collider = engine::Collider2D::Of(*component);
                if (!collider || collider->isTrigger() || !collider->isActiveAndEnabled()) continue;
                const engine::Rigidbody2D* body = collider->attachedRigidbody();
                if (body && body == self) continue;
                if (body) {
                    // A body's fixture is at its physics pose, its transform drawn between two.
                    moving_.push_back({collider, Widened<Box>(*collider, kMovingMargin)});
                    continue;
                }
                const Box box = Widened<Box>(*collider, kSkinMargin);
                fixed_.push_back(box);
                widest_ = std::max(widest_, box.hi.x - box.lo.x);
            }
            return engine::Walk::Continue;
        });
    }
    std::sort(fixed_.begin(), fixed_.end(),
              [](const Box& a, const Box& b) { return a.lo.x < b.lo.x; });
    scene_ = &scene;
    objects_ = scene.objectCount();
    firstRoot_ = scene.roots().empty() ? nullptr : scene.roots().front();
    self_ = self;
    taken_ = true;
}

void AutoPlayer::Obstacles::Collect(const engine::Rigidbody2D* self) {
    const engine::Scene& scene = engine::Scene::Current();
    const engine::GameObject* first = scene.roots().empty() ? nullptr : scene.roots().front();
    if (!taken_ || scene_ != &scene || objects_ != scene.objectCount() || !(firstRoot_ == first) ||
        self_ != self) {
        TakeAll(self);
        return;
    }
    for (Moving& m : moving_) {
        const engine::Collider2D* collider = m.collider.get();
        if (collider && collider->isActiveAndEnabled())
            m.box = Widened<Box>(*collider, kMovingMargin);
        else
            m.box = {{1, 1}, {0, 0}};  // gone: meets nothing
    }
}

bool AutoPlayer::Obstacles::MayMeet(engine::Vec2 lo, engine::Vec2 hi) const {
    auto overlaps = [&](const Box& box) {
        return box.hi.x >= lo.x && box.lo.x <= hi.x && box.lo.y <= hi.y && box.hi.y >= lo.y;
    };
    for (const Moving& m : moving_)
        if (overlaps(m.box)) return true;
    // Only boxes whose left edge lies within the widest box's width of `lo` can reach it.
    auto it = std::lower_bound(fixed_.begin(), fixed_.end(), lo.x - widest_,
                               [](const Box& box, float x) { return box.lo.x < x; });
    for (; it != fixed_.end() && it->lo.x <= hi.x; ++it)
        if (overlaps(*it)) return true;
    return false;
}

bool AutoPlayer::PredictLanding(engine::Vec2 start, engine::Vec2 size, engine::Vec2 velocity,
                                const engine::Rigidbody2D* self, Landing& landing, int* casts,
                                const Obstacles* obstacles) {
    const engine::Vec2 g = engine::Physics2D::gravity();
    // Box2D's steps take the new velocity for the whole step, so a body falls behind the exact
    // parabola by half a step's worth of gravity each second: a few centimetres by the top of a
    // launch, what decides whether it clears a corner.
    const float lag = 0.5f * engine::Time::fixedDeltaTime * kStep;
    engine::Vec2 p = start, v = velocity;
    for (float t = 0; t < kMaxFlight; t += kStep) {
        const engine::Vec2 next = p + v * kStep + g * (0.5f * kStep * kStep + lag);
        const engine::Vec2 d = next - p;
        const float length = d.magnitude();
        const engine::Vec2 half = size * 0.5f;
        const bool open =
            obstacles &&
            !obstacles->MayMeet({std::min(p.x, next.x) - half.x, std::min(p.y, next.y) - half.y},
                                {std::max(p.x, next.x) + half.x, std::max(p.y, next.y) + half.y});
        if (length > 1e-5f && !open) {
            // The cat's own box, where it stands now, is not in the way of its flight.
            if (casts) ++*casts;
            const auto hit = engine::Physics2D::BoxCast(p, size, 0, d / length, length,
                                                        engine::Physics2D::defaultCastMask(), self);
            if (hit && !IsLoose(hit.collider->gameObject())) {
                landing.centre = p + d / length * hit.distance;
                landing.velocity = v + g * (kStep * hit.fraction);
                landing.top = hit.normal.y > 0.7f;
                landing.deadly = IsDeadly(hit.collider->gameObject());
                landing.surface = hit.collider->bounds();
                return true;
            }
        }
        p = next;
        v += g * kStep;
        if (p.y < kLowest) break;  // below every floor
    }
    return false;
}

float AutoPlayer::RestX(const Landing& landing, float friction) {
    if (friction <= 0) return landing.centre.x;
    const float vx = landing.velocity.x;
    const float left = std::max(0.0f, std::fabs(vx) - friction * std::fabs(landing.velocity.y));
    const float g = std::fabs(engine::Physics2D::gravity().y);
    const float slide = g > 0 ? left * left / (2 * friction * g) : 0.0f;
    return landing.centre.x + std::copysign(slide, vx);
}

engine::Vec2 AutoPlayer::FlightBox(engine::Vec2 at, engine::Vec2 catSize,
                                   const engine::Rigidbody2D* self) {
    for (float height : {catSize.y, catSize.y * kBoxShrink}) {
        for (float margin : {kSideMargin, 0.0f}) {
            const engine::Vec2 size{catSize.x + margin, height};
            if (!engine::Physics2D::BoxCast(at, size, 0, {1, 0}, 0,
                                            engine::Physics2D::defaultCastMask(), self))
                return size;
        }
    }
    return catSize * kBoxShrink;
}

// A plan is made over several frames (the cat waits at rest meanwhile), a few launches'
// predictions a frame, so that no frame takes the whole search: the candidates, then the ways
// on from the best landings.
struct AutoPlayer::Planning {
    engine::Vec3 catPos;
    engine::Vec2 catSize, launchBox, guessBox;
    float catFriction = kSurfaceFriction;
    float multiplier = 1;
    engine::Ref<engine::Rigidbody2D> body;
    /// The frame of the last step: a plan not carried on in the next frame starts again.
    int64_t lastFrame = -1;
    /// Prediction casts made so far this frame.
    int casts = 0;
    /// This frame's colliders, for the first test of each prediction step.
    Obstacles obstacles;

    enum class Stage { Candidates, Spots, Done };
    Stage stage = Stage::Candidates;
    int candidate = 0;  // the next of the angle × length grid
    std::vector<Plan> plans;
    // The search for a landing with a way on: the plan looked at, whether its rest (0) or its
    // farthest (1) spot is being checked, and the next onward launch to try from there.
    size_t plan = 0;
    int point = 0;
    int onward = 0;
    std::vector<size_t> spots;
    size_t best = 0;
    bool anySafe = false;
};

namespace {
constexpr float kFirstAngle = 20, kLastAngle = 88, kAngleStep = 4;
constexpr float kFirstLength = 0.6f, kLengthStep = 0.2f;
constexpr int kAngles = static_cast<int>((kLastAngle - kFirstAngle) / kAngleStep) + 1;
constexpr int kLengths =
    static_cast<int>((PlayerControllerPerspective::MAX_MAGNITUDE + 1e-3f - kFirstLength) /
                     kLengthStep) +
    1;
constexpr float kOnwardAngles[] = {40.0f, 50.0f, 60.0f, 70.0f, 80.0f, 86.0f};
constexpr float kOnwardLengths[] = {1.2f, 1.6f, 2.0f};
constexpr int kOnwardPulls = std::size(kOnwardAngles) * std::size(kOnwardLengths);
}  // namespace

AutoPlayer::~AutoPlayer() = default;

bool AutoPlayer::Evaluate(Planning& p, engine::Vec2 from, engine::Vec2 size, engine::Vec2 pull,
                          Plan& plan) {
    // Where a launch from `from` with `pull` ends up, and how good that is: further right is
    // better; a side, a deadly surface or sliding off an edge is worse.
    const engine::Rigidbody2D* body = p.body.get();
    Landing landing;
    if (!PredictLanding(from, size, -pull * p.multiplier, body, landing, &p.casts, &p.obstacles))
        return false;
    plan.pull = pull;
    plan.safe = landing.top && !landing.deadly;
    float rest = landing.centre.x, farthest = rest;
    if (plan.safe) {
        // Box2D mixes two frictions as the root of their product.
        const float slide = RestX(landing, std::sqrt(p.catFriction * kSurfaceFriction)) - rest;
        const float dir = slide >= 0 ? 1.0f : -1.0f;
        // The slide is a guess: it may run on further, up to a taller neighbour.
        const float reach = std::fabs(slide) + kSlideMargin;
        ++p.casts;
        const auto wall =
            engine::Physics2D::BoxCast(landing.centre + engine::Vec2{0, kClearance}, size, 0,
                                       {dir, 0}, reach, engine::Physics2D::defaultCastMask(), body);
        const float room = wall && !IsLoose(wall.collider->gameObject()) ? wall.distance : reach;
        rest += dir * std::min(std::fabs(slide), room);
        farthest += dir * room;
    }
    // Clear of the surface it stands on.
    plan.rest = {rest, landing.centre.y + kClearance};
    plan.farthest = {farthest, plan.rest.y};
    plan.score = rest - from.x;
    if (landing.deadly) {
        plan.score -= 50;
    } else if (!landing.top) {
        plan.score -= 8;
    } else if (rest > landing.surface.max().x + 0.2f || rest < landing.surface.min().x - 0.2f) {
        plan.score -= 4;  // slides off the edge into who knows what
        plan.safe = false;
    }
    return true;
}

bool AutoPlayer::StartPlan(const PlayerControllerPerspective& controller,
                           const engine::GameObject& cat, const engine::Rigidbody2D& body) {
    if (!engine::Camera::main()) return false;
    auto p = std::make_unique<Planning>();
    p->catPos = cat.transform().position();
    auto* box = cat.GetComponent<engine::BoxCollider2D>();
    p->catSize = box ? box->size() : engine::Vec2{0.6f, 0.5f};
    p->catFriction = box ? box->friction() : kSurfaceFriction;
    p->multiplier = controller.forceMultiplier;
    p->body = const_cast<engine::Rigidbody2D*>(&body);
    // From where the cat is, the box fits the room beside it; from a guessed landing it keeps
    // its margin, so that a landing beside a taller piece has no way on.
    p->launchBox = FlightBox(p->catPos.xy(), p->catSize, &body);
    p->guessBox = {p->catSize.x + kSideMargin, p->catSize.y * kBoxShrink};
    p->plans.reserve(kAngles * kLengths);
    planning_ = std::move(p);
    return true;
}

bool AutoPlayer::ContinuePlan() {
    Planning& p = *planning_;
    p.casts = 0;
    if (p.stage == Planning::Stage::Done) return true;
    // Things move between frames: what may have moved is taken again for each frame's share.
    p.obstacles.Collect(p.body.get());
    auto spent = [&p, this] {
        lastFrameCasts_ = p.casts;
        return p.casts >= kCastsPerFrame;
    };
    if (p.stage == Planning::Stage::Candidates) {
        for (; p.candidate < kAngles * kLengths && !spent(); ++p.candidate) {
            const float angle =
                kFirstAngle + kAngleStep * static_cast<float>(p.candidate / kLengths);
            const float length =
                kFirstLength + kLengthStep * static_cast<float>(p.candidate % kLengths);
            Plan plan;
            if (!Evaluate(p, p.catPos.xy(), p.launchBox, Pull(angle, length), plan)) continue;
            plan.score += engine::Random::Range(0.0f, 0.3f);  // a little variety between runs
            p.plans.push_back(plan);
        }
        if (p.candidate < kAngles * kLengths) return false;
        if (p.plans.empty()) {
            lastFrameCasts_ = p.casts;
            planning_.reset();
            return false;
        }
        std::stable_sort(p.plans.begin(), p.plans.end(),
                         [](const Plan& a, const Plan& b) { return a.score > b.score; });
        p.stage = Planning::Stage::Spots;
    }
    // The best-scoring safe landing with a way on wins; failing that, the best safe one, and
    // failing that, the best of all. A landing is only good if the cat can go on from there:
    // pressed against the side of a taller piece, no launch up and to the right clears it.
    // Many pulls end on one spot; a spot is checked once.
    auto sameSpot = [](const Plan& a, const Plan& b) {
        return (a.rest - b.rest).magnitude() < kSameSpot &&
               (a.farthest - b.farthest).magnitude() < kSameSpot;
    };
    while (p.stage == Planning::Stage::Spots) {
        if (p.plan >= p.plans.size()) {
            p.stage = Planning::Stage::Done;
            break;
        }
        const Plan& plan = p.plans[p.plan];
        if (p.spots.empty() || p.spots.back() != p.plan) {
            // A plan first looked at.
            const bool seen = std::any_of(p.spots.begin(), p.spots.end(),
                                          [&](size_t i) { return sameSpot(p.plans[i], plan); });
            if (plan.safe && !p.anySafe) {
                p.anySafe = true;
                p.best = p.plan;
            }
            if (!plan.safe || seen) {
                ++p.plan;
                continue;
            }
            if (p.spots.size() >= kEscapeChecks) {
                p.stage = Planning::Stage::Done;
                break;
            }
            p.spots.push_back(p.plan);
        }
        if (spent()) return false;
        const engine::Vec2 from = p.point == 0 ? plan.rest : plan.farthest;
        const float angle = kOnwardAngles[p.onward / std::size(kOnwardLengths)];
        const float length = kOnwardLengths[p.onward % std::size(kOnwardLengths)];
        Plan next;
        const bool wayOn = Evaluate(p, from, p.guessBox, Pull(angle, length), next) && next.safe &&
                           next.rest.x > from.x + 0.5f;
        if (wayOn && p.point == 0) {
            p.point = 1;  // now from where it lands if it slides on
            p.onward = 0;
        } else if (wayOn) {
            p.best = p.plan;
            p.stage = Planning::Stage::Done;
        } else if (++p.onward == kOnwardPulls) {
            // No way on from this spot.
            ++p.plan;
            p.point = p.onward = 0;
        }
    }
    lastFrameCasts_ = p.casts;
    return true;
}

void AutoPlayer::FinishPlan(engine::Vec3 catPos) {
    Planning& p = *planning_;
    engine::Vec2 pull = p.plans[p.best].pull;
    // Launches that leave the cat where it was: hops on a piece whose safe ways on the plan
    // cannot see. Then it takes a risk: the farthest landing that is not deadly.
    if (progress_.verdict() != Progress::Verdict::Going) {
        const Plan* farthest = nullptr;
        for (const Plan& plan : p.plans)
            if (plan.score > -40 && plan.rest.x > p.catPos.x + 1 &&
                (!farthest || plan.rest.x > farthest->rest.x))
                farthest = &plan;
        if (farthest) pull = farthest->pull;
    }
    // World points: the follow camera may still be moving, so the screen points are found
    // again each frame of the drag.
    pressWorld_ = catPos;
    pullWorld_ = catPos + engine::Vec3{pull, 0};
    planning_.reset();
}

void AutoPlayer::Drag() {
    auto* input = Input();
    engine::Camera* camera = engine::Camera::main();
    if (!input || !camera) return;
    auto screen = [camera](engine::Vec3 world) {
        const engine::Vec3 s = camera->WorldToScreenPoint(world);
        return engine::Vec2{s.x, s.y};
    };
    if (dragFrame_ == 0) {
        input->QueuePointerDown(screen(pressWorld_));
    } else if (dragFrame_ <= kDragFrames) {
        const float t = static_cast<float>(dragFrame_) / kDragFrames;
        input->QueuePointerMove(screen(engine::Vec3::Lerp(pressWorld_, pullWorld_, t)));
    } else {
        input->QueuePointerUp();
        ++launches_;
        progress_.Launch();
        dragging_ = false;
        engine::Log::Info(fmt::format("Autoplay at {:.1f} s: launch", engine::Time::time));
        return;
    }
    ++dragFrame_;
}

void AutoPlayer::EndOfFrame() {
    lastFrameCasts_ = 0;
    // The game waits for the network under a dialog that takes every tap: a press now would be
    // lost, and the screen it was for taken as answered.
    if (Covered(waitingForNetwork_)) return;
    engine::GameObject* gmObject = gameManager_.active();
    auto* gm = gmObject ? gmObject->GetComponent<GameManager>() : nullptr;
    // The end-of-run screens: the record screen, the revive offer, the defeat screen and their
    // videos.
    if (AnswerEndOfRun(gm)) {
        // The run ended on its own: nothing left to leave.
        progress_.Reset();
        leave_ = Leave::None;
        return;
    }
    // A sign-in or a load of the player's data that failed says so in a dialog whose OK tries
    // again; nothing else goes on meanwhile.
    if (informationOk_.active() && engine::InputSystem::ResolveClick(kInformationOk)) {
        PressAfterAMoment(kInformationOk);
        return;
    }
    if (gm && Escape(*gm)) return;
    if (dragging_) {
        Drag();
        return;
    }
    // A stage without a run controller (the obstacle stream) is played from its first frame.
    if (gm) {
        if (!gm->playerDataLoaded()) return;
        if (!GameManager::gameStarted) {
            progress_.Reset();
            // On the menu (once the loading screen, which takes the taps, has gone): a moment's
            // look, then start.
            if (!Covered(loadingScreen_) && startButton_.active() && ++menuFrames_ > 30) {
                Click("BtnStart");
                // The press moves the camera to the run for 3 s; only one that did not take is
                // made again.
                menuFrames_ = -kStartRetryFrames;
            }
            return;
        }
        menuFrames_ = 0;
    }
    // A game paused (from its menu, say) neither takes a launch nor gets further: no frame of it
    // counts.
    if (engine::Time::timeScale == 0) return;
    engine::GameObject* manager = playerManager_.active();
    auto* controller = manager ? manager->GetComponent<PlayerControllerPerspective>() : nullptr;
    engine::GameObject* cat = cat_.active();
    auto* body = cat ? cat->GetComponent<engine::Rigidbody2D>() : nullptr;
    // The launch controller takes a drag only while the cat may jump.
    auto* stats = cat ? cat->GetComponent<PlayerStats>() : nullptr;
    const bool still = stats && body && (stats->canJump || body->velocity() == engine::Vec2{});
    stillFrames_ = still ? stillFrames_ + 1 : 0;
    // Pressed against the side of a taller piece, its feet touching that side, the cat may
    // launch again and again, only ever up and right into that side; on some pieces every safe
    // landing is the piece itself; and a cat wedged where it never comes to rest cannot launch
    // at all. No launch gets it further, for a person either. What a person does then: restart
    // from the pause menu, or go home and start again.
    if (gm && cat) {
        progress_.Frame(cat->transform().position().x);
        if (progress_.verdict() == Progress::Verdict::Trapped) {
            const bool restart = RestartLeavesALife(*gm);
            engine::Log::Info(fmt::format(
                "Autoplay at {:.1f} s: stuck at x {:.1f} ({} launches, {:.0f} s without getting "
                "further), {}",
                engine::Time::time, cat->transform().position().x, progress_.launchesWithout(),
                progress_.framesWithout() / 60.0f, restart ? "restarting the run" : "going home"));
            progress_.Reset();
            ++escapes_;
            if (pauseButton_.any()) {
                leave_ = Leave::Pause;
                leaveFrames_ = 0;
            } else if (restart) {
                gm->RestartGame();  // the pause menu's restart, where there is no pause menu
            }
            return;
        }
    }
    // The plan is made while the cat comes to rest, once it has all but stopped; the launch
    // waits for it to have been still for a moment, as before.
    const bool settled =
        stillFrames_ >= kStillFramesNeeded ||
        (stillFrames_ >= kPlanAfterFrames && body->velocity().magnitude() < kSettledSpeed);
    const bool canPlan = controller && controller->inputEnabled && settled;
    // A plan is carried on only while the cat waits where it began, frame after frame.
    if (planning_ && (!canPlan || planning_->body.get() != body ||
                      planning_->lastFrame != engine::Time::frameCount - 1 ||
                      (cat->transform().position() - planning_->catPos).magnitude() > kStillMoves))
        planning_.reset();
    if (canPlan && !planning_ && !StartPlan(*controller, *cat, *body)) return;
    if (!planning_) return;
    planning_->lastFrame = engine::Time::frameCount;
    if (ContinuePlan() && stillFrames_ >= kStillFramesNeeded) {
        FinishPlan(cat->transform().position());
        dragFrame_ = 0;
        dragging_ = true;
        stillFrames_ = 0;
    }
}

}  // namespace Brambury
