#include "player/AutoPlayer.h"

#include <cmath>

#include "engine/core/Log.h"
#include "engine/core/Random.h"
#include "engine/input/InputSystem.h"
#include "engine/physics/BoxCollider2D.h"
#include "engine/physics/Physics2D.h"
#include "engine/physics/Rigidbody2D.h"
#include "engine/render/Camera.h"
#include "engine/scene/GameObject.h"
#include "flow/GameManager.h"
#include "player/PlayerControllerPerspective.h"
#include "player/PlayerStats.h"

namespace Brambury {

namespace {
constexpr int kDragFrames = 12;  // a pull takes a fifth of a second, as a hand's would
constexpr int kStillFramesNeeded = 20;
constexpr float kStep = 0.02f;      // prediction step, seconds
constexpr float kMaxFlight = 4.0f;  // seconds of flight looked at

engine::InputSystem* Input() {
    return engine::Engine::Get().GetSystem<engine::InputSystem>();
}

bool IsDeadly(const engine::GameObject& go) {
    for (const engine::GameObject* o = &go; o; o = o->parent())
        for (const auto& c : o->components())
            if (c->typeInfo().name == "RestarterRoom" && c->enabled()) return true;
    return false;
}
}  // namespace

AutoPlayer& AutoPlayer::Install(engine::Engine& engine) {
    if (auto* existing = engine.GetSystem<AutoPlayer>()) return *existing;
    return engine.AddSystem(std::make_unique<AutoPlayer>());
}

void AutoPlayer::Click(const std::string& element) {
    auto* input = Input();
    const auto at = engine::InputSystem::ResolveClick(element);
    if (!input || !at) return;
    input->QueuePointerDown(*at);
    input->QueuePointerUp();
}

bool AutoPlayer::PredictLanding(engine::Vec2 start, engine::Vec2 size, engine::Vec2 velocity,
                                engine::Vec2& landing, bool& hitTop, bool& deadly) {
    const engine::Vec2 g = engine::Physics2D::gravity();
    engine::Vec2 p = start, v = velocity;
    for (float t = 0; t < kMaxFlight; t += kStep) {
        const engine::Vec2 next = p + v * kStep + g * (0.5f * kStep * kStep);
        const engine::Vec2 d = next - p;
        const float length = d.magnitude();
        // Casts begin once the box has left the cat's own collider.
        if (length > 1e-5f && (p - start).magnitude() > size.magnitude()) {
            const auto hit = engine::Physics2D::BoxCast(p, size, 0, d / length, length);
            if (hit) {
                landing = hit.point;
                // On top when the box meets the collider's upper face, coming down.
                hitTop = v.y < 0 && hit.point.y >= hit.collider->bounds().max().y - 0.05f;
                deadly = IsDeadly(hit.collider->gameObject());
                return true;
            }
        }
        p = next;
        v += g * kStep;
    }
    return false;
}

bool AutoPlayer::PlanPull() {
    engine::GameObject* manager = engine::GameObject::Find("PlayerManager");
    auto* controller = manager ? manager->GetComponent<PlayerControllerPerspective>() : nullptr;
    engine::GameObject* cat = engine::GameObject::FindWithTag("Player");
    engine::Camera* camera = engine::Camera::main();
    if (!controller || !cat || !camera) return false;
    const engine::Vec3 catPos = cat->transform().position();
    auto* box = cat->GetComponent<engine::BoxCollider2D>();
    const engine::Vec2 size = box ? box->size() : engine::Vec2{0.6f, 0.5f};

    // Try pulls down and to the left (a launch up and to the right); keep the best landing.
    float bestScore = -1e9f;
    engine::Vec2 bestPull{-1.0f, -1.0f};
    for (float angle = 25; angle <= 75; angle += 5) {
        for (float length = 0.8f; length <= PlayerControllerPerspective::MAX_MAGNITUDE;
             length += 0.2f) {
            const float a = angle * engine::kDeg2Rad;
            const engine::Vec2 pull{-std::cos(a) * length, -std::sin(a) * length};
            const engine::Vec2 velocity = -pull * controller->forceMultiplier;
            engine::Vec2 landing;
            bool top = false, deadly = false;
            if (!PredictLanding(catPos.xy(), size * 0.9f, velocity, landing, top, deadly)) continue;
            float score = landing.x - catPos.x;
            if (!top) score -= 5;
            if (deadly) score -= 50;
            score += engine::Random::Range(0.0f, 0.5f);  // a little variety between runs
            if (score > bestScore) {
                bestScore = score;
                bestPull = pull;
            }
        }
    }
    // World points: the follow camera may still be moving, so the screen points are found
    // again each frame of the drag.
    pressWorld_ = catPos;
    pullWorld_ = catPos + engine::Vec3{bestPull, 0};
    return true;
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
        dragging_ = false;
        return;
    }
    ++dragFrame_;
}

void AutoPlayer::EndOfFrame() {
    // The end-of-run screens: play again after a record, decline a revive, stop at defeat.
    if (engine::GameObject::Find("BtnPlayAgain")) {
        Click("BtnPlayAgain");
        return;
    }
    if (engine::GameObject::Find("BtnNo")) {
        Click("BtnNo");
        return;
    }
    if (engine::GameObject::Find("DefeatScreen")) return;
    if (dragging_) {
        Drag();
        return;
    }
    engine::GameObject* gmObject = engine::GameObject::Find("GameManagerFull");
    auto* gm = gmObject ? gmObject->GetComponent<GameManager>() : nullptr;
    if (!gm || !gm->playerDataLoaded()) return;
    if (!GameManager::gameStarted) {
        // On the menu: a moment's look, then start.
        if (engine::GameObject::Find("BtnStart") && ++menuFrames_ > 30) {
            Click("BtnStart");
            menuFrames_ = 0;
        }
        return;
    }
    engine::GameObject* manager = engine::GameObject::Find("PlayerManager");
    auto* controller = manager ? manager->GetComponent<PlayerControllerPerspective>() : nullptr;
    engine::GameObject* cat = engine::GameObject::FindWithTag("Player");
    auto* body = cat ? cat->GetComponent<engine::Rigidbody2D>() : nullptr;
    // The launch controller takes a drag only while the cat may jump.
    auto* stats = cat ? cat->GetComponent<PlayerStats>() : nullptr;
    const bool still = stats && body && (stats->canJump || body->velocity() == engine::Vec2{});
    stillFrames_ = still ? stillFrames_ + 1 : 0;
    if (controller && controller->inputEnabled && stillFrames_ >= kStillFramesNeeded &&
        PlanPull()) {
        dragFrame_ = 0;
        dragging_ = true;
        stillFrames_ = 0;
    }
}

}  // namespace Brambury
