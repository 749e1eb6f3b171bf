// The run controller's end of a run: the death routine, the end-of-run decision, restarts,
// the revive and the scene reload.

#include <cmath>

#include "effects/RandomCatColor.h"
#include "engine/anim/Animator.h"
#include "engine/core/Log.h"
#include "engine/core/Time.h"
#include "engine/physics/BoxCollider2D.h"
#include "engine/physics/Physics2D.h"
#include "engine/physics/Rigidbody2D.h"
#include "engine/render/Camera.h"
#include "engine/render/SpriteRenderer.h"
#include "engine/scene/Engine.h"
#include "engine/scene/SceneWalk.h"
#include "engine/ui/CanvasGroup.h"
#include "flow/GameManager.h"
#include "flow/ScreenInfo.h"
#include "flow/SetScore.h"
#include "player/PlayerControllerPerspective.h"
#include "player/PlayerStats.h"
#include "stage/RoomManager.h"

namespace Brambury {

namespace {
engine::Animator* PlayerAnimator(engine::GameObject* player) {
    return player ? player->GetComponentInChildren<engine::Animator>(true) : nullptr;
}

// Still in one of the rooms of the chain (without a chain of rooms, nothing goes away).
bool InLiveRoom(const engine::GameObject& piece, const StageGenerator::RoomManager* rooms) {
    if (!piece.activeInHierarchy()) return false;
    if (!rooms) return true;
    const engine::GameObject* chain = rooms->roomsObject();
    for (const engine::GameObject* o = piece.parent(); o; o = o->parent())
        if (o == chain) return true;
    return false;
}

// A piece to stand on: drawn, and no part of it deadly.
bool Standable(const engine::GameObject& piece) {
    return PlayerStats::IsSafe(piece) && piece.GetComponentInChildren<engine::SpriteRenderer>();
}

// The spawn point still stands on a safe piece of a live room.
bool SpawnPointStands(const engine::GameObject& spawn, const StageGenerator::RoomManager* rooms) {
    const engine::Vec3 at = spawn.transform().position();
    const engine::RaycastHit2D hit =
        engine::Physics2D::BoxCast({at.x, at.y}, {0.68f, 0.1f}, 0, {0, -1}, 5);
    if (!hit || !hit.collider->gameObject().CompareTag("obstacle")) return false;
    engine::GameObject& piece = PlayerStats::PieceOf(hit.collider->gameObject());
    return Standable(piece) && InLiveRoom(piece, rooms);
}

// The safe piece of the live rooms nearest behind `x`, else the nearest ahead of it.
engine::GameObject* NearestSafePiece(const StageGenerator::RoomManager* rooms, float x) {
    engine::GameObject* chain = rooms ? rooms->roomsObject() : nullptr;
    if (!chain) return nullptr;
    engine::GameObject *behind = nullptr, *ahead = nullptr;
    engine::VisitSubtree(*chain, [&](engine::GameObject& go) {
        if (!go.activeInHierarchy()) return engine::Walk::SkipChildren;
        if (!go.CompareTag("obstacle")) return engine::Walk::Continue;
        // A piece: its parts are no pieces of their own.
        if (Standable(go)) {
            const float px = go.transform().position().x;
            engine::GameObject*& best = px <= x ? behind : ahead;
            if (!best || std::fabs(px - x) < std::fabs(best->transform().position().x - x))
                best = &go;
        }
        return engine::Walk::SkipChildren;
    });
    return behind ? behind : ahead;
}
}  // namespace

engine::Routine GameManager::GameOver() {
    const float maxDistance = dataManager ? dataManager->userData.maxDistance : 0.0f;
    const int lives = dataManager ? dataManager->userData.lives : 0;
    return GameOver(distance, maxDistance, lives);
}

engine::Routine GameManager::GameOver(float runDistance, float maxDistance, int lives) {
    // The values are kept from the moment the routine is made.
    engine::Ref<GameManager> self = this;
    engine::Ref<engine::Animator> animator = PlayerAnimator(player.get());
    dying_ = true;
    co_await engine::WaitForSeconds(1.0f);
    GameManager* gm = self.get();
    if (!gm) co_return;
    gm->dying_ = false;
    // A restart during the wait cleared "death": nothing more, not even the total distance.
    if (!animator || !animator->GetBool("death")) co_return;
    if (!gm->playerDataLoaded()) {
        engine::Log::Warning("A run ended before the player data was loaded: nothing is decided");
        co_return;
    }
    if (runDistance > 100 && runDistance <= maxDistance && runDistance >= 0.7f * maxDistance &&
        !gm->revived) {
        gm->ShowReviveScreen();
    } else {
        gm->ShowEndScreen(maxDistance, lives);
    }
    engine::Log::Info(fmt::format("Run ended at distance {}", static_cast<int>(runDistance)));
    if (gm->dataManager) gm->dataManager->UpdateTotalDistance(runDistance);
}

void GameManager::ShowEndScreen() {
    if (!playerDataLoaded()) return;
    ShowEndScreen(dataManager->userData.maxDistance, dataManager->userData.lives);
}

void GameManager::ShowEndScreen(float maxDistance, int lives) {
    // Lives and record of a store still loading are zeros, not the player's.
    if (!playerDataLoaded()) return;
    engine::GameObject* screen = nullptr;
    if (distance > maxDistance) {
        SetRecord(distance);
        screen = victoryScreen.get();
    } else if (lives >= 2) {
        ResetPlayer(false);
    } else {
        SubtractLife();
        screen = defeatScreen.get();
    }
    if (screen) ShowGameOverScreen(*screen);
}

void GameManager::ShowGameOverScreen(engine::GameObject& screen) {
    for (auto* group : screen.GetComponentsInChildren<engine::CanvasGroup>(true))
        group->blocksRaycasts = true;
    screen.SetActive(true);
    if (auto* score = screen.GetComponent<SetScore>()) score->SetScoreValue(distance);
}

void GameManager::ShowReviveScreen() {
    if (reviveScreen) reviveScreen->SetActive(true);
}

void GameManager::ResetGameOverScreens() {
    if (victoryScreen) HideEndScreen(*victoryScreen);
    if (defeatScreen) HideEndScreen(*defeatScreen);
}

void GameManager::HideEndScreen(engine::GameObject& screen) {
    if (PopOutEndScreen(screen)) StartCoroutine(DeactivateAfterPop(&screen));
}

bool GameManager::PopOutEndScreen(engine::GameObject& screen) {
    auto* animator = screen.GetComponent<engine::Animator>();
    const engine::AnimatorController* states = animator ? animator->runtimeController() : nullptr;
    if (!screen.activeInHierarchy() || !states || states->layers.front().FindState("out") < 0) {
        screen.SetActive(false);
        return false;
    }
    // A second tap on its button while it leaves would restart the run again.
    for (auto* group : screen.GetComponentsInChildren<engine::CanvasGroup>())
        group->blocksRaycasts = false;
    // A dialog whose "enabled" bool leads it in and out would come straight back from a
    // played "out"; one already leaving keeps its pop-out going.
    if (states->FindParameter("enabled") >= 0)
        animator->SetBool("enabled", false);
    else
        animator->Play("out");
    return true;
}

engine::Routine GameManager::DeactivateAfterPop(engine::Ref<engine::GameObject> screen) {
    co_await engine::WaitForSecondsRealtime(END_SCREEN_OUT_SECONDS);
    if (screen) screen->SetActive(false);
}

void GameManager::ResetPlayer(bool resetLives) {
    if (resetLives) {
        if (playerDataLoaded()) dataManager->ResetLives();
    } else {
        SubtractLife();
    }
    if (roomManager) {
        // Out of physics until the new first room stands and puts the cat on its spawn point.
        if (auto* body = player ? player->GetComponent<engine::Rigidbody2D>() : nullptr)
            body->setSimulated(false);
        roomManager->Reset();
    }
    ResetGameOverScreens();
    ResetPlayerChar(true);
    if (engine::Camera* camera = engine::Camera::main())
        camera->transform().setPosition(cameraPositions[1]);
}

void GameManager::ResetPlayerChar(bool resetToSpawnPoint) {
    if (!player) return;
    if (auto* body = player->GetComponentInChildren<engine::Rigidbody2D>(true)) {
        body->setIsKinematic(false);
        body->setVelocity({0, 0});
    }
    engine::Animator* animator = PlayerAnimator(player.get());
    if (auto* stats = player->GetComponent<PlayerStats>()) stats->faceRight = true;
    if (resetToSpawnPoint) {
        revived = false;
        if (engine::GameObject* spawn = engine::GameObject::Find("SpawnPoint"))
            player->transform().setPosition(spawn->transform().position());
        if (auto* colour = player->GetComponentInChildren<RandomCatColor>(true))
            colour->RandomizeColor();
    }
    if (animator) {
        animator->SetBool("revive", false);
        animator->SetBool("spawn", true);
        animator->SetBool("pre_death", false);
        animator->SetBool("death", false);
        animator->SetBool("jump", false);
    }
    dying_ = false;
    StartCoroutine(EnableInputs());
}

engine::Routine GameManager::EnableInputs() {
    co_await engine::NextFrame();
    if (screenInfo) screenInfo->gameObject().SetActive(true);
    if (playerController) playerController->SetInputEnabled(true);
}

engine::Routine GameManager::SetPlayerLastPosition() {
    engine::Ref<GameManager> self = this;
    if (engine::Animator* animator = PlayerAnimator(player.get())) {
        animator->SetBool("spawn", false);
        animator->SetBool("revive", true);
    }
    co_await engine::WaitForSeconds(1.0f);
    GameManager* gm = self.get();
    if (!gm || !gm->player) co_return;
    // The last piece the cat stood on that is safe, not the last obstacle it was above: that
    // is often the deadly floor or a hot plate, and a revive there would kill it at once. With
    // that piece gone, the spawn point; but the rooms go from the back, so when the piece's
    // room was collected the spawn point's went before it, and the cat would fall onto the
    // deadly floor there: then the nearest safe piece of the rooms still standing.
    auto* stats = gm->player->GetComponent<PlayerStats>();
    const StageGenerator::RoomManager* rooms = gm->roomManager.get();
    engine::GameObject* piece = stats ? stats->LastSafeObstacle() : nullptr;
    if (piece && !InLiveRoom(*piece, rooms)) piece = nullptr;
    engine::GameObject* spawn = engine::GameObject::Find("SpawnPoint");
    if (!piece && !(spawn && SpawnPointStands(*spawn, rooms)))
        piece = NearestSafePiece(rooms, gm->player->transform().position().x);
    auto* sprite = piece ? piece->GetComponentInChildren<engine::SpriteRenderer>() : nullptr;
    auto* collider = gm->player->GetComponentInChildren<engine::BoxCollider2D>();
    if (piece && sprite && collider) {
        const engine::Vec3 position =
            piece->transform().position() +
            engine::Vec3{0, sprite->bounds().size().y + 0.5f * collider->bounds().size().y, 0};
        gm->player->transform().setPosition(position);
        engine::Log::Info("Revive on: " + piece->name());
    } else if (spawn) {
        gm->player->transform().setPosition(spawn->transform().position());
        engine::Log::Info("Revive on: SpawnPoint");
    } else {
        engine::Log::Warning("Nowhere to revive on: the run goes on from where the cat is");
    }
    gm->revived = true;
    gm->ResetPlayerChar(false);
}

void GameManager::SubtractLife() {
    if (!playerDataLoaded()) return;
    dataManager->SubtractUserLife();
    engine::Log::Info(fmt::format("Life taken, {} left", dataManager->GetLives()));
}

void GameManager::SetRecord(float runDistance) {
    if (!playerDataLoaded()) return;
    engine::Log::Info(fmt::format("New record: {}", static_cast<int>(runDistance)));
    dataManager->SetRecord(runDistance);
}

void GameManager::RestartGame() {
    SubtractLife();
    ResetPlayer(false);
}

void GameManager::PlayAgainButton() {
    if (GetLives() > 1) RestartGame();
}

void GameManager::ReloadScene() {
    engine::Time::timeScale = 1;
    gameStarted = false;
    SubtractLife();
    engine::SceneManager::LoadScene("BramburyMain");
}

}  // namespace Brambury
