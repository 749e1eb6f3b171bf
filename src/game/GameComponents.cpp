/*
 * Fills the component registry in a single pass: the engine's types first, then the platform's,
 * then the game's, through the static Register of each class. Those methods give the registry a
 * name for the type and, where it has them, its settable fields. A guard flag makes the pass run
 * once per process, so callers need not know whether another has been here before. A new component
 * needs its header included above and a line in the function below.
 */
#include "game/GameComponents.h"

#include "audio/MusicBuilder.h"
#include "audio/MusicManager.h"
#include "audio/MusicScript.h"
#include "audio/PlayFX.h"
#include "audio/PlayFXAtTime.h"
#include "audio/PlayFXKeep.h"
#include "audio/PlayFXMuteMusic.h"
#include "audio/PlayFxOnCollision.h"
#include "audio/PlayFxOnImpact.h"
#include "effects/BlackCameraShader.h"
#include "effects/CloudMove.h"
#include "effects/ColorSwap.h"
#include "effects/DudeScript.h"
#include "effects/FloatScirpt.h"
#include "effects/Follow.h"
#include "effects/GradientMapper.h"
#include "effects/HumanScript.h"
#include "effects/PictureFall.h"
#include "effects/QuickGlow.h"
#include "effects/RandomCatColor.h"
#include "effects/ReplacementShaderEffect.h"
#include "effects/ShakeCamera.h"
#include "effects/SimpleBlur.h"
#include "engine/EngineComponents.h"
#include "flow/BackKeyController.h"
#include "flow/ButtonBinding.h"
#include "flow/ConfirmationDialog.h"
#include "flow/DisplayText.h"
#include "flow/EventButton.h"
#include "flow/EventManager.h"
#include "flow/GameManager.h"
#include "flow/LoadingScreenController.h"
#include "flow/PauseMenu.h"
#include "flow/PauseMenuController.h"
#include "flow/ScreenInfo.h"
#include "flow/ScrollToAlpha.h"
#include "flow/ScrollbarFill.h"
#include "flow/SetScore.h"
#include "flow/SettingsManager.h"
#include "flow/ShowOnClick.h"
#include "flow/TutorialController.h"
#include "online/AdsBootstrap.h"
#include "online/DefeatScreenManager.h"
#include "online/RankingController.h"
#include "online/ReviveDialogManager.h"
#include "online/RewardedAdsPlacement.h"
#include "online/TableItemController.h"
#include "online/VideoAdsPlacement.h"
#include "online/WaitingInternetDialog.h"
#include "platform/PlatformComponents.h"
#include "player/AimMarker.h"
#include "player/ArcDots.h"
#include "player/Camera2DFollow.h"
#include "player/DragEvent.h"
#include "player/GroundDetector.h"
#include "player/LandingFeel.h"
#include "player/LaunchArcRenderer.h"
#include "player/PlayerAnimationEvents.h"
#include "player/PlayerAnimationManager.h"
#include "player/PlayerController.h"
#include "player/PlayerControllerPerspective.h"
#include "player/PlayerStats.h"
#include "stage/AccessoriesScript.h"
#include "stage/BackgroundSync.h"
#include "stage/InitObjectPool.h"
#include "stage/ObstacleManager.h"
#include "stage/Restarter.h"
#include "stage/RestarterRoom.h"
#include "stage/RoomGenerator.h"
#include "stage/RoomManager.h"
#include "stage/ScarfTrail.h"
#include "stage/SpawnBreakable.h"
#include "stage/SpawnDrone.h"
#include "stage/SpawnNextBG.h"
#include "stage/StreamStarter.h"
#include "stage/TrailingCollector.h"
#include "stage/WallStyle.h"

namespace Brambury {

// The one list of the game's component types.
void RegisterGameComponents() {
    // Shared by all calls in the process. The test and the assignment below are two separate
    // steps, so calls must not run at the same time on different threads.
    static bool done = false;
    if (done) return;
    // Set before the work, not after it, so a call made from inside one of the registrations below
    // would return at once and not start the list again.
    done = true;
    engine::RegisterEngineComponents();
    platform::RegisterPlatformComponents();
    EventManager::Register();
    GameManager::Register();
    ConfirmationDialog::Register();
    ButtonBinding::Register();
    EventButton::Register();
    RandomCatColor::Register();
    ScreenInfo::Register();
    // Registers a name and no fields: SetScore finds its text by object name in Start.
    SetScore::Register();
    DisplayText::Register();
    // Both of its references are registered as required, yet its methods still test them for null
    // before use.
    ScrollbarFill::Register();
    ScrollToAlpha::Register();
    // Its four fields are registered as optional, which fits its Awake: a missing slider is
    // skipped, and a missing mixer reads as 0 dB.
    SettingsManager::Register();
    TutorialController::Register();
    RankingController::Register();
    PlayerControllerPerspective::Register();
    Camera2DFollow::Register();
    PlayerStats::Register();
    GroundDetector::Register();
    LaunchArcRenderer::Register();
    ArcDots::Register();
    AimMarker::Register();
    LandingFeel::Register();
    PlayerAnimationManager::Register();
    PlayerAnimationEvents::Register();
    PlayerController::Register();
    DragEvent::Register();
    // These types live in the nested namespace StageGenerator, so their names must be qualified
    // here.
    StageGenerator::RoomManager::Register();
    StageGenerator::RoomGenerator::Register();
    StageGenerator::InitObjectPool::Register();
    StageGenerator::RestarterRoom::Register();
    StageGenerator::SpawnBreakable::Register();
    StageGenerator::SpawnDrone::Register();
    StageGenerator::AccessoriesScript::Register();
    // Lies outside StageGenerator, although its header sits in the same stage folder as its
    // neighbours'.
    ScarfTrail::Register();
    StageGenerator::TrailingCollector::Register();
    Follow::Register();
    LoadingScreenController::Register();
    WaitingInternetDialog::Register();
    // Scenery, colour and camera effects, and the obstacle stream.
    ColorSwap::Register();
    GradientMapper::Register();
    QuickGlow::Register();
    SimpleBlur::Register();
    ReplacementShaderEffect::Register();
    BlackCameraShader::Register();
    HumanScript::Register();
    DudeScript::Register();
    CloudMove::Register();
    FloatScirpt::Register();
    PictureFall::Register();
    StageGenerator::BackgroundSync::Register();
    // GroundSync, like DestroyBG and DestroyObstacles below, has no include named after it and
    // comes from a header listed for another type. Dropping an include therefore can remove more
    // than the type it is named for.
    StageGenerator::GroundSync::Register();
    StageGenerator::SpawnNextBG::Register();
    StageGenerator::DestroyBG::Register();
    StageGenerator::WallStyle::Register();
    StageGenerator::ObstacleManager::Register();
    StageGenerator::Restarter::Register();
    StageGenerator::DestroyObstacles::Register();
    StageGenerator::StreamStarter::Register();
    AdsBootstrap::Register();
    // This placement and the next share the abstract base AdsPlacement, which cannot be created
    // and so has no line of its own here.
    RewardedAdsPlacement::Register();
    VideoAdsPlacement::Register();
    ReviveDialogManager::Register();
    DefeatScreenManager::Register();
    TableItemController::Register();
    PauseMenuController::Register();
    PauseMenu::Register();
    ShowOnClick::Register();
    BackKeyController::Register();
    MusicBuilder::Register();
    // The one type on this list from BramburyAudio; the other audio types are in this namespace.
    BramburyAudio::MusicManager::Register();
    MusicScript::Register();
    PlayFxOnCollision::Register();
    PlayFxOnImpact::Register();
    // Sound triggers on animator states.
    PlayFX::Register();
    PlayFXKeep::Register();
    // Comes from the effects folder and stands here among the sound components.
    ShakeCamera::Register();
    PlayFXMuteMusic::Register();
    PlayFXAtTime::Register();
}

}  // namespace Brambury
