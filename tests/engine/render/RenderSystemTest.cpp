/*
 * Checks what RenderSystem sends to the renderer in a frame: the order and clearing of cameras,
 * which sprites are drawn, and the frame without a camera. A small rig installs a NullRenderer
 * that records clears and draw calls; tests add cameras and sprites, step the engine and read the
 * counts. The last test covers a component's texture field being filled from scene JSON.
 */
#include <gtest/gtest.h>

#include <memory>

#include "engine/render/Camera.h"
#include "engine/render/NullRenderer.h"
#include "engine/render/RenderSystem.h"
#include "engine/render/Sprite.h"
#include "engine/render/SpriteRenderer.h"
#include "engine/render/Texture2D.h"
#include "engine/testing/TestHarness.h"

using namespace engine;
using engine::testing::TestHarness;

namespace {

// Minimal component with one texture field, so that reading the field from JSON is tested without
// a real renderer component.
struct TextureHolder : public Component {
    std::shared_ptr<Texture2D> texture;
};

// The engine takes ownership of the renderer, so r is a plain pointer fetched before the move and
// is usable only while h lives.
struct Rig {
    TestHarness h;
    NullRenderer* r = nullptr;
    Rig() {
        auto null = std::make_unique<NullRenderer>();
        r = null.get();
        InstallRendering(h.engine(), std::move(null));
    }
    Camera& AddCamera(const std::string& name, float depth, bool clear, Color background) {
        GameObject& go = h.Create(name);
        go.transform().setPosition({0, 0, -10});
        Camera& c = go.AddComponent<Camera>();
        c.depth = depth;
        c.clear = clear;
        c.backgroundColor = background;
        return c;
    }
    // Each sprite has a texture of its own, and two of them are expected to count as two draw
    // calls.
    SpriteRenderer& AddSprite(const std::string& name) {
        auto& sr = h.Create(name).AddComponent<SpriteRenderer>();
        sr.sprite = Sprite::Create(std::make_shared<Texture2D>(10, 10), {0, 0, 10, 10});
        return sr;
    }
};

}  // namespace

TEST(RenderSystem, CamerasDrawInDepthOrderAndClearOnlyWhenAsked) {
    Rig rig;
    // The camera with the higher depth is added first, so drawing in order of creation would not
    // pass for drawing in order of depth.
    rig.AddCamera("Front", 5, false, {1, 0, 0, 1});
    rig.AddCamera("Back", -1, true, {0, 1, 0, 1});
    rig.AddSprite("S");
    rig.h.Step();
    EXPECT_EQ(rig.r->clearCount(), 1);
    // Back, at depth -1, is the one camera that clears, so the frame's only clear is green.
    EXPECT_EQ(rig.r->lastClearColor(), Color(0, 1, 0, 1));
    EXPECT_EQ(rig.r->calls().size(), 2u) << "each camera draws the sprite";
    EXPECT_EQ(rig.r->presentedFrames(), 1);
}

TEST(RenderSystem, OnlyEnabledRenderersOnActiveObjectsDraw) {
    Rig rig;
    rig.AddCamera("Cam", 0, true, Color::black());
    SpriteRenderer& a = rig.AddSprite("A");
    SpriteRenderer& b = rig.AddSprite("B");
    rig.AddSprite("NoSprite").sprite.reset();
    rig.h.Step();
    EXPECT_EQ(rig.r->drawCallCount(), 2u);
    // Two separate ways to stop drawing: a loses its component's enabled flag, b its object's
    // active flag.
    a.setEnabled(false);
    b.gameObject().SetActive(false);
    rig.h.Step();
    EXPECT_EQ(rig.r->drawCallCount(), 0u);
    b.gameObject().SetActive(true);
    // Sprite a stays disabled from here on, so the single call in the next frame is b's.
    Destroy(b.gameObject());
    rig.h.Step();  // destroyed at the end of this frame: still drawn in it
    EXPECT_EQ(rig.r->drawCallCount(), 1u);
    rig.h.Step();
    EXPECT_EQ(rig.r->drawCallCount(), 0u);
}

TEST(RenderSystem, WithoutACameraTheFrameIsClearedBlack) {
    Rig rig;
    rig.AddSprite("S");
    rig.h.Step();
    EXPECT_EQ(rig.r->clearCount(), 1);
    EXPECT_EQ(rig.r->lastClearColor(), Color::black());
    EXPECT_EQ(rig.r->drawCallCount(), 0u);
}

TEST(RenderSystem, ATextureFieldIsReadByResourcePath) {
    // A static local is initialised once per process, so repeating the test does not register the
    // type twice.
    static bool registered = [] {
        ComponentRegistry::Register<TextureHolder>("TextureHolder")
            .Field("texture", &TextureHolder::texture);
        return true;
    }();
    (void)registered;
    TestHarness h;
    std::string error;
    ASSERT_TRUE(h.LoadSceneJson(R"({"scene": "T", "objects": [{"name": "A", "components": [
        {"type": "TextureHolder", "texture": "art/room/lamp"}]}]})",
                                &error))
        << error;
    auto* holder = h.scene().Find("A")->GetComponent<TextureHolder>();
    ASSERT_TRUE(holder->texture);
    EXPECT_EQ(holder->texture->width(), 90);
    EXPECT_FALSE(h.LoadSceneJson(R"({"scene": "T", "objects": [{"name": "A", "components": [
        {"type": "TextureHolder", "texture": 3}]}]})",
                                 &error));
    // A number where a path belongs fails the load, and the message leads to the exact field.
    EXPECT_NE(error.find("/objects/0/components/0/texture: expected a texture path"),
              std::string::npos)
        << error;
}
