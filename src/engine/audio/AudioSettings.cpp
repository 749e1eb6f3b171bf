/*
 * Reads the mix clock from the current audio system's device; the sample rate is a constant
 * needing no system.
 */
#include "engine/audio/AudioSettings.h"

#include "engine/audio/AudioSystem.h"

namespace engine::AudioSettings {

double dspTime() {
    AudioSystem* audio = AudioSystem::Current();
    return audio ? audio->device().dspTime() : 0.0;
}

int outputSampleRate() {
    return AudioMixerDevice::kSampleRate;
}

}  // namespace engine::AudioSettings
