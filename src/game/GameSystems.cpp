#include "game/GameSystems.h"

#include "engine/audio/AudioClip.h"
#include "engine/audio/AudioSystem.h"
#include "engine/input/InputSystem.h"
#include "engine/render/NullRenderer.h"
#include "engine/render/RenderSystem.h"
#include "engine/scene/Engine.h"
#include "engine/ui/EventSystem.h"
#include "platform/services/ServiceQueue.h"
#include "player/AutoPlayer.h"

namespace Brambury {

GameSystems InstallGameSystems(engine::Engine& engine, GameSystemsOptions options) {
    engine::InstallInput(engine).pollSdlEvents = options.pollSdlEvents;
    engine::InstallInterface(engine);
    AutoPlayer* autoPlayer = options.autoplay ? &AutoPlayer::Install(engine) : nullptr;
    platform::ServiceReplies::Install(engine);
    if (!options.renderer)
        options.renderer = std::make_unique<engine::NullRenderer>(engine::Vec2{1280, 720});
    engine::RenderSystem& render = engine::InstallRendering(engine, std::move(options.renderer));
    bool audioOutOk = true;
    if (!options.audioOut.empty()) {
        auto* audio = engine.GetSystem<engine::AudioSystem>();
        audioOutOk = audio && audio->device().StartCapture(options.audioOut);
    }
    // A sound made on first use costs the frame it is first heard in and keeps its memory for
    // good after that anyway.
    if (options.loadSounds) engine::AudioClip::LoadDescribed();
    return {render, autoPlayer, audioOutOk};
}

}  // namespace Brambury
