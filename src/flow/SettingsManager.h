#pragma once

#include <string>

#include "engine/scene/Component.h"
#include "engine/scene/GameObject.h"

namespace engine {
class Slider;
class AudioMixerGroup;
}  // namespace engine

namespace Brambury {

/// Keeps the settings screen's volume sliders and the audio mixer in step.
class SettingsManager : public engine::Component {
public:
    engine::Ref<engine::Slider> musicVolumeScroll;
    engine::Ref<engine::Slider> fxVolumeScroll;
    engine::AudioMixerGroup* musicMixer = nullptr;
    engine::AudioMixerGroup* fxMixer = nullptr;

    /// 0 is silence (-144 dB); otherwise 20 log10.
    static float LinearToDecibel(float linear);
    static float DecibelToLinear(float dB);
    /// Sets the exposed parameter of the group's mixer to the slider value in decibels.
    static void SetMixerToScroll(engine::AudioMixerGroup* mixer, const std::string& param,
                                 float value);
    /// The parameter of the group's mixer in decibels; 0 when it cannot be read.
    static float ReadMixer(engine::AudioMixerGroup* mixer, const std::string& param);

    void Awake() override;
    static void Register();
};

}  // namespace Brambury
