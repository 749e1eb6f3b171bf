#include <gtest/gtest.h>

#include <memory>

#include "engine/render/Sprite.h"
#include "engine/render/SpriteRenderer.h"
#include "engine/render/Texture2D.h"
#include "engine/testing/TestHarness.h"

using namespace engine;
using engine::testing::TestHarness;

// An animator's sprite frames swap the picture and keep where it stands.
TEST(SpriteFrames, AFrameKeepsThePivotAndScaleOfTheSpriteItReplaces) {
    TestHarness h;
    auto& sr = h.Create("cat").AddComponent<SpriteRenderer>();
    sr.sprite = Sprite::Create(Texture2D::Load("art/cat/idle"), {0, 0, 120, 96}, {0.5f, 0}, 50);
    sr.sprite->name = "art/cat/idle";

    sr.SetAnimatedSprite("art/cat/crouch");
    ASSERT_TRUE(sr.sprite);
    EXPECT_EQ(sr.sprite->name, "art/cat/crouch");
    EXPECT_EQ(sr.sprite->pivot(), (Vec2{0.5f, 0}));
    EXPECT_FLOAT_EQ(sr.sprite->pixelsPerUnit(), 50);
    EXPECT_NEAR(sr.drawSize().x, 130 / 50.0f, 1e-5f);  // the whole crouch picture
    EXPECT_NEAR(sr.drawSize().y, 80 / 50.0f, 1e-5f);

    const Sprite* crouch = sr.sprite.get();
    sr.SetAnimatedSprite("art/cat/crouch");  // its own path: nothing changes
    EXPECT_EQ(sr.sprite.get(), crouch);
    sr.SetAnimatedSprite("art/cat/no_such_picture");  // a failed load keeps the picture
    EXPECT_EQ(sr.sprite.get(), crouch);
    sr.SetAnimatedSprite("");
    EXPECT_FALSE(sr.sprite);
    sr.SetAnimatedSprite("art/cat/jump");  // nothing to keep: centred, 100 pixels a unit
    ASSERT_TRUE(sr.sprite);
    EXPECT_EQ(sr.sprite->pivot(), (Vec2{0.5f, 0.5f}));
    EXPECT_NEAR(sr.drawSize().x, 1.4f, 1e-5f);
}
