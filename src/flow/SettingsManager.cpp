/*
 * The sliders hold linear volume and the mixers hold decibels, so each crossing goes through
 * LinearToDecibel or DecibelToLinear. Awake copies the mixer levels into the sliders and then
 * subscribes to them; from there on a slider change is written to its mixer.
 */
#include "flow/SettingsManager.h"

#include <cmath>

#include "engine/audio/AudioMixer.h"
#include "engine/audio/AudioMixerGroup.h"
#include "engine/scene/ComponentRegistry.h"
#include "engine/ui/Slider.h"

namespace Brambury {

void SettingsManager::Register() {
    engine::ComponentRegistry::Register<SettingsManager>("SettingsManager")
        .Field("musicVolumeScroll", &SettingsManager::musicVolumeScroll)
        .Field("fxVolumeScroll", &SettingsManager::fxVolumeScroll)
        .Field("musicMixer", &SettingsManager::musicMixer)
        .Field("fxMixer", &SettingsManager::fxMixer);
}

float SettingsManager::LinearToDecibel(float linear) {
    // The logarithm of 0 is minus infinity, so silence needs a finite value of its own. An input
    // of 1 gives 0 dB and 0.1 gives -20 dB.
    return linear == 0 ? -144.0f : 20.0f * std::log10(linear);
}

float SettingsManager::DecibelToLinear(float dB) {
    // -20 dB gives 0.1; the -144 dB of silence comes back as about 0.00000006, not exactly 0.
    return std::pow(10.0f, dB / 20.0f);
}

void SettingsManager::SetMixerToScroll(engine::AudioMixerGroup* mixer, const std::string& param,
                                       float value) {
    if (mixer) mixer->audioMixer().SetFloat(param, LinearToDecibel(value));
}

float SettingsManager::ReadMixer(engine::AudioMixerGroup* mixer, const std::string& param) {
    float db = 0;
    // The fallback of 0 dB turns into 1 in DecibelToLinear, not into silence.
    if (!mixer || !mixer->audioMixer().GetFloat(param, db)) return 0;
    return db;
}

void SettingsManager::Awake() {
    // Set before the listeners below are attached, so loading a level does not run this
    // component's own handlers.
    if (musicVolumeScroll)
        musicVolumeScroll->setValue(DecibelToLinear(ReadMixer(musicMixer, "MusicVolume")));
    if (fxVolumeScroll) fxVolumeScroll->setValue(DecibelToLinear(ReadMixer(fxMixer, "FxVolume")));
    // The handlers read the slider's current value, not the one passed with the change.
    if (musicVolumeScroll)
        musicVolumeScroll->onValueChanged.AddListener(*this, [this](float) {
            if (musicVolumeScroll)
                SetMixerToScroll(musicMixer, "MusicVolume", musicVolumeScroll->value());
        });
    if (fxVolumeScroll)
        fxVolumeScroll->onValueChanged.AddListener(*this, [this](float) {
            if (fxVolumeScroll) SetMixerToScroll(fxMixer, "FxVolume", fxVolumeScroll->value());
        });
}

}  // namespace Brambury
