/*
 * Checks the recoloured copies that MaterialBake makes of a texture from a swap table or a
 * gradient map. The first two tests call the bake functions directly and compare pixels. The next
 * two run whole frames through a NullRenderer and read the texture id of the first draw call,
 * which tells whether the source, an earlier bake or a new one was drawn. The last two call
 * Resolve on separate MaterialBake objects and compare the returned pointers to see which bakes
 * are shared.
 */
#include <gtest/gtest.h>

#include <memory>

#include "engine/render/Camera.h"
#include "engine/render/Material.h"
#include "engine/render/MaterialBake.h"
#include "engine/render/NullRenderer.h"
#include "engine/render/RenderSystem.h"
#include "engine/render/Sprite.h"
#include "engine/render/SpriteRenderer.h"
#include "engine/render/Texture2D.h"
#include "engine/testing/TestHarness.h"

using namespace engine;
using engine::testing::TestHarness;

namespace {
// Builds a texture one pixel high, filled left to right from x 0, so that a test can write a
// source or a table as a list of colours.
std::shared_ptr<Texture2D> Row(std::initializer_list<Color32> pixels) {
    auto t = std::make_shared<Texture2D>(static_cast<int>(pixels.size()), 1);
    int x = 0;
    for (Color32 p : pixels)
        t->SetPixel(x++, 0, p);
    t->Apply();
    return t;
}
}  // namespace

TEST(MaterialBake, ColorSwapLooksUpTheRedChannelAndBlendsByTheTableAlpha) {
    // Pixels keyed by red: 0 swaps fully to green, 255 half-way to blue.
    auto table = std::make_shared<Texture2D>(256, 1);
    table->SetPixel(0, 0, {0, 255, 0, 255});
    table->SetPixel(255, 0, {0, 0, 255, 128});
    table->Apply();
    auto source = Row({{0, 10, 20, 200}, {255, 0, 0, 255}, {100, 100, 100, 255}});
    auto baked = MaterialBake::ColorSwap(*source, *table);
    EXPECT_EQ(baked->GetPixel(0, 0), (Color32{0, 255, 0, 200})) << "alpha stays the pixel's";
    // A table alpha of 128 keeps 127/255 of the pixel and takes 128/255 of the entry: red falls
    // from 255 to 127 and blue rises from 0 to 128.
    EXPECT_EQ(baked->GetPixel(1, 0), (Color32{127, 0, 128, 255}));
    EXPECT_EQ(baked->GetPixel(2, 0), (Color32{100, 100, 100, 255})) << "clear entry: unchanged";
}

TEST(MaterialBake, GradientMapLooksUpLuminance) {
    auto map = Row({{10, 0, 0, 255}, {0, 0, 250, 128}});  // dark to light
    auto source = Row({{0, 0, 0, 255}, {255, 255, 255, 200}});
    auto baked = MaterialBake::GradientMap(*source, *map);
    EXPECT_EQ(baked->GetPixel(0, 0), (Color32{10, 0, 0, 255}));
    // White picks the last texel of the map, and here the two alphas multiply: 200 * 128 / 255 is
    // about 100. The colour swap uses the table's alpha as a blend weight instead.
    EXPECT_EQ(baked->GetPixel(1, 0), (Color32{0, 0, 250, 100}));
}

TEST(MaterialBake, SpriteDrawsTheBakedCopyAndBakesAgainOnlyWhenSomethingChanges) {
    TestHarness h;
    auto null = std::make_unique<NullRenderer>();
    // The reference is taken before the renderer is moved into the engine, because the unique_ptr
    // is null afterwards.
    NullRenderer& r = *null;
    InstallRendering(h.engine(), std::move(null));
    GameObject& cam = h.Create("Cam");
    cam.transform().setPosition({0, 0, -10});
    cam.AddComponent<Camera>();
    auto source = Row({{0, 0, 0, 255}});
    auto& sr = h.Create("Cat").AddComponent<SpriteRenderer>();
    sr.sprite = Sprite::Create(source, {0, 0, 1, 1}, {0.5f, 0.5f}, 1);
    h.Step();
    EXPECT_EQ(r.calls().at(0).textureId, source->id()) << "no recolouring: the texture itself";

    // No entry is set, so the bake keeps the source's colours; it must still be drawn as a texture
    // with an id of its own.
    auto table = std::make_shared<Texture2D>(256, 1);
    sr.material().SetTexture("_SwapTex", table);
    h.Step();
    const uint64_t baked = r.calls().at(0).textureId;
    EXPECT_NE(baked, source->id());
    h.Step();
    EXPECT_EQ(r.calls().at(0).textureId, baked) << "nothing changed: no new bake";
    // The source's one pixel has red 0, so this is the entry it looks up.
    table->SetPixel(0, 0, {255, 0, 0, 255});
    table->Apply();
    h.Step();
    EXPECT_NE(r.calls().at(0).textureId, baked) << "the table changed";
}

// An animation swapping the sprite's picture back and forth bakes each picture once.
TEST(MaterialBake, FramesSwappedBackAndForthAreBakedOnce) {
    TestHarness h;
    auto null = std::make_unique<NullRenderer>();
    NullRenderer& r = *null;
    InstallRendering(h.engine(), std::move(null));
    h.Create("Cam").transform().setPosition({0, 0, -10});
    h.scene().Find("Cam")->AddComponent<Camera>();
    auto idle = Row({{10, 10, 10, 255}}), jump = Row({{200, 200, 200, 255}});
    auto& sr = h.Create("Cat").AddComponent<SpriteRenderer>();
    sr.material().SetTexture("_GradientMap", Row({{0, 0, 0, 255}, {255, 0, 0, 255}}));
    EXPECT_EQ(sr.material().name, " (Instance)") << "a renderer's own copy";
    std::vector<uint64_t> drawn;
    for (int i = 0; i < 4; ++i) {
        // A new Sprite is made for each frame over one of two textures, so a bake can be found
        // again by the texture but not by the sprite. Frames 0 and 2 show idle, frames 1 and 3
        // show jump.
        sr.sprite = Sprite::Create(i % 2 ? jump : idle, {0, 0, 1, 1}, {0.5f, 0.5f}, 1);
        h.Step();
        drawn.push_back(r.calls().at(0).textureId);
    }
    EXPECT_EQ(drawn[0], drawn[2]);
    EXPECT_EQ(drawn[1], drawn[3]);
    EXPECT_NE(drawn[0], drawn[1]);
}

// Sprites of one picture under one table draw one baked copy, whichever material holds the
// table; another table bakes its own.
TEST(MaterialBake, SpritesOfOnePictureUnderOneTableShareOneBake) {
    // Separate objects, so an equal pointer below means the bake is shared beyond the object that
    // made it.
    MaterialBake first, second, third;
    auto source = Row({{0, 0, 0, 255}, {255, 0, 0, 255}});
    auto table = std::make_shared<Texture2D>(256, 1);
    auto other = Row({{0, 0, 255, 255}});
    Material a("Sprites/Default"), b("Sprites/Default"), c("Sprites/Default");
    a.SetTexture("_SwapTex", table);
    b.SetTexture("_SwapTex", table);
    c.SetTexture("_SwapTex", other);
    const Texture2D* one = first.Resolve(source, &a);
    EXPECT_EQ(second.Resolve(source, &b), one);
    EXPECT_NE(third.Resolve(source, &c), one);
    table->SetPixel(0, 0, {255, 0, 0, 255});
    table->Apply();
    EXPECT_NE(second.Resolve(source, &b), one) << "the table changed: a new bake";
}

// Tables made apart with the same colours (each wall figure makes its own) share the bakes of
// one picture; a table of other colours, or one changed after, has its own.
TEST(MaterialBake, TablesOfTheSameColoursShareTheBakeOfOnePicture) {
    auto source = Row({{0, 0, 0, 255}, {158, 0, 0, 255}});
    // Each call makes a new texture, so a bake shared between two of these tables has to come from
    // equal contents, not from an equal address.
    const auto table = [](Color32 at158) {
        auto t = std::make_shared<Texture2D>(256, 1);
        t->SetPixel(158, 0, at158);
        t->Apply();
        return t;
    };
    const Color32 navy{31, 42, 68, 255}, red{255, 0, 0, 255};
    struct Case {
        const char* what;
        Color32 colour;
        bool shared;
    };
    const Case cases[] = {{"the same colours", navy, true}, {"other colours", red, false}};
    MaterialBake first;
    Material a("Sprites/Default");
    a.SetTexture("_SwapTex", table(navy));
    const Texture2D* one = first.Resolve(source, &a);
    // Two null results would compare equal below and pass for a shared bake.
    ASSERT_NE(one, nullptr);
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        MaterialBake second;
        Material b("Sprites/Default");
        auto own = table(c.colour);
        b.SetTexture("_SwapTex", own);
        const Texture2D* two = second.Resolve(source, &b);
        EXPECT_EQ(two == one, c.shared);
        // Pixel 1 has red 158 and its entry is opaque, so the baked blue is the entry's own: 68
        // for navy, 0 for red.
        EXPECT_EQ(two->appliedPixels()[1].b, c.colour.b) << "the bake is of its own colours";
        if (!c.shared) continue;
        // Editing one table after the bake was shared must move only its user to another bake; the
        // first material's table is untouched.
        own->SetPixel(158, 0, red);
        own->Apply();
        EXPECT_NE(second.Resolve(source, &b), one) << "changed after: its own bake";
        EXPECT_EQ(first.Resolve(source, &a), one) << "the first keeps its own";
    }
}
