/*
 * Keeps one play of the music tied to the component's active time: activation starts it,
 * deactivation stops it through the stored handle.
 */
#include "audio/MusicBuilder.h"

#include "engine/core/Log.h"
#include "engine/scene/ComponentRegistry.h"
#include "engine/scene/GameObject.h"

namespace Brambury {

void MusicBuilder::Register() {
    engine::ComponentRegistry::Register<MusicBuilder>("MusicBuilder")
        .RequiredField("mainMusic", &MusicBuilder::mainMusic);
}

void MusicBuilder::OnEnable() {
    // False only before Start has run, so the first activation does not play twice.
    if (started_) Play();
}

void MusicBuilder::Start() {
    started_ = true;
    Play();
}

void MusicBuilder::Play() {
    // Stopping first keeps a repeated call from leaving an earlier play running with its handle
    // lost.
    engine::AudioNodes::Stop(playing_);
    engine::GameObject* camera = engine::GameObject::FindWithTag("MainCamera");
    if (!camera) {
        engine::Log::Warning("MusicBuilder: no object tagged MainCamera to play the music on");
        return;
    }
    playing_ = engine::AudioNodes::Play(mainMusic, *camera);
}

void MusicBuilder::OnDisable() {
    engine::AudioNodes::Stop(playing_);
    playing_ = {};
}

}  // namespace Brambury
