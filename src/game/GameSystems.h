#pragma once
// The game's systems beside the engine's own, installed once per engine by the game, its tests
// and its benchmarks alike.

#include <filesystem>
#include <memory>

#include "engine/render/Renderer.h"

namespace engine {
class Engine;
class RenderSystem;
}  // namespace engine

namespace Brambury {

class AutoPlayer;

struct GameSystemsOptions {
    /// Draws the cameras; null: the null renderer at 1280x720 (nothing drawn).
    std::unique_ptr<engine::Renderer> renderer;
    /// Read SDL's events (a window exists).
    bool pollSdlEvents = false;
    /// The built-in player plays.
    bool autoplay = false;
    /// Write what the mixer produces to this WAV file (empty: none); headless, on the engine
    /// clock, so a run's sound is repeatable for a seed and a script.
    std::filesystem::path audioOut;
    /// Make every sound of the game before the first frame (the program does; tests that play
    /// a sound or two need not wait for all of them).
    bool loadSounds = false;
};

struct GameSystems {
    engine::RenderSystem& render;
    /// Null unless asked for.
    AutoPlayer* autoPlayer;
    /// False when an audio file was asked for and cannot be written (the log says why).
    bool audioOutOk;
};

/// Installs input, the interface's events, the built-in player when asked, the replies of
/// outside services and rendering, in that order of their frame steps; starts writing the
/// sound to `audioOut` and makes every sound when asked.
GameSystems InstallGameSystems(engine::Engine& engine, GameSystemsOptions options);

}  // namespace Brambury
