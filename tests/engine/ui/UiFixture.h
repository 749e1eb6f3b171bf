/*
 * Sets up an engine in which a UI scene can be built or loaded, stepped frame by frame and
 * clicked. The constructor registers the component types, then installs rendering, input and the
 * interface in that order. Load reads a scene and runs one frame, after which Get finds components
 * by object path. Click spreads a press and its release over two frames.
 */
#pragma once

#include <gtest/gtest.h>

#include <memory>
#include <string>

#include "engine/EngineComponents.h"
#include "engine/input/InputSystem.h"
#include "engine/input/TestPointer.h"
#include "engine/render/NullRenderer.h"
#include "engine/render/RenderSystem.h"
#include "engine/scene/GameObject.h"
#include "engine/testing/TestHarness.h"
#include "engine/ui/EventSystem.h"

namespace engine::uitest {

// An engine with rendering (for the screen size), input and the event system.
struct UiFixture {
    engine::testing::TestHarness h;
    NullRenderer* null = nullptr;
    EventSystem* events = nullptr;

    explicit UiFixture(Vec2 screen = {1280, 720}) {
        RegisterEngineComponents();
        auto r = std::make_unique<NullRenderer>(screen);
        // Taken before the move, since ownership then passes on and the unique_ptr is left empty.
        // Tests use it to resize the output and count triangles.
        null = r.get();
        InstallRendering(h.engine(), std::move(r));
        InstallInput(h.engine());
        events = &InstallInterface(h.engine());
    }
    ::testing::AssertionResult Load(const std::string& file) {
        std::string error;
        if (!h.LoadSceneFile(std::string(BRAMBURY_TESTS_DIR "/engine/ui/data/") + file, &error))
            return ::testing::AssertionFailure() << error;
        h.Step();
        return ::testing::AssertionSuccess();
    }
    template <class T>
    T& Get(const std::string& path) {
        GameObject* go = GameObject::Find(path);
        EXPECT_NE(go, nullptr) << path;
        T* t = go ? go->GetComponent<T>() : nullptr;
        EXPECT_NE(t, nullptr) << path;
        return *t;
    }
    // A press in one frame and the release in the next.
    void Click(Vec2 screen) {
        TestPointer::Down(screen);
        h.Step();
        TestPointer::Up();
        h.Step();
    }
};

}  // namespace engine::uitest
