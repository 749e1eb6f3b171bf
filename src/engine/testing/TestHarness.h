#pragma once
// Drives an engine in virtual time for tests: build a scene from a file, from JSON text or from
// code, step frames of a fixed length, read the log ring. Nothing here sleeps.

#include <memory>
#include <nlohmann/json.hpp>
#include <string>

#include "engine/core/Log.h"
#include "engine/core/Time.h"
#include "engine/scene/Engine.h"
#include "engine/scene/GameObject.h"
#include "engine/scene/Scene.h"

namespace engine::testing {

class TestHarness {
public:
    explicit TestHarness(EngineConfig config = {}) : engine_(std::make_unique<Engine>(config)) {
        Log::ClearRing();
    }
    Engine& engine() { return *engine_; }
    Scene& scene() { return engine_->scene(); }

    /// Loads a scene file; fails the calling test (through the return value) with the error.
    bool LoadSceneFile(const std::string& path, std::string* error = nullptr) {
        return engine_->LoadScene(path, error);
    }
    bool LoadSceneJson(const std::string& text, std::string* error = nullptr) {
        return engine_->LoadSceneFromJson(nlohmann::json::parse(text), "<test>", error);
    }
    /// An object made by code in the running scene, created and enabled at once.
    GameObject& Create(const std::string& name, Transform* parent = nullptr) {
        return CreateGameObject(name, parent);
    }
    /// Runs `frames` frames of `frameSeconds` real seconds each.
    void Step(int frames = 1, float frameSeconds = Engine::kHeadlessFrameTime) {
        for (int i = 0; i < frames; ++i)
            engine_->RunFrame(frameSeconds);
    }

private:
    std::unique_ptr<Engine> engine_;
};

}  // namespace engine::testing
