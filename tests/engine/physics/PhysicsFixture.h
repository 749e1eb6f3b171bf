#pragma once
// Shared set-up of the physics tests: an engine in virtual time with the recorder registered.

#include <gtest/gtest.h>

#include <filesystem>
#include <stdexcept>
#include <string>

#include "ContactRecorder.h"
#include "engine/physics/BoxCollider2D.h"
#include "engine/physics/Rigidbody2D.h"
#include "engine/testing/TestHarness.h"

namespace physics_test {

struct PhysicsFixture {
    engine::testing::TestHarness h;
    PhysicsFixture() { ContactRecorder::Register(); }

    bool Load(const std::string& file) {
        std::string error;
        // Beside this header, so the path needs no other test folder to exist.
        const auto path = std::filesystem::path(__FILE__).parent_path() / "data" / file;
        const bool ok = h.LoadSceneFile(path.string(), &error);
        EXPECT_TRUE(ok) << error;
        return ok;
    }
    engine::GameObject& Obj(const std::string& name) {
        engine::GameObject* go = h.scene().Find(name, true);
        if (!go) throw std::runtime_error("no object " + name);
        return *go;
    }
    ContactRecorder& Rec(const std::string& name) {
        return *Obj(name).GetComponent<ContactRecorder>();
    }
    engine::Rigidbody2D& Body(const std::string& name) {
        return *Obj(name).GetComponent<engine::Rigidbody2D>();
    }
    /// Steps until `seconds` of game time have passed (60 frames a second).
    void Run(float seconds) { h.Step(static_cast<int>(seconds * 60 + 0.5f)); }
};

}  // namespace physics_test
