#pragma once
// The audio system's clock and output format, read by game code.

namespace engine {

namespace AudioSettings {
/// Seconds of sound mixed since the engine started: samples mixed / output rate. Headless it
/// advances by exactly each frame's unscaled time (to the sample); with a sound device it follows
/// the device. 0 when no audio system runs.
double dspTime();
/// Output samples per second (48000).
int outputSampleRate();
}  // namespace AudioSettings

}  // namespace engine
