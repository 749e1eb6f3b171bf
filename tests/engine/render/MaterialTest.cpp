/*
 * Checks how Material stores named properties, how a renderer gets a copy of its own, and how a
 * material is read from scene JSON. Renderers start out pointing at one shared Material; the first
 * call to material() replaces that pointer with a private copy, so later edits part ways. The
 * scene test loads a full material block, then one with an unknown key that has to be refused.
 */
#include <gtest/gtest.h>

#include <memory>

#include "engine/render/Material.h"
#include "engine/render/SpriteRenderer.h"
#include "engine/render/Texture2D.h"
#include "engine/testing/TestHarness.h"

using namespace engine;
using engine::testing::TestHarness;

TEST(Material, NamedPropertiesWithDefaults) {
    Material m("Custom/ColorSwap");
    EXPECT_EQ(m.shader, "Custom/ColorSwap");
    EXPECT_FALSE(m.HasProperty("_Size"));
    // Reading a property that was never set is allowed and gives a default: 0 for a float, white
    // for a colour, (1, 1) for a scale, null for a texture.
    EXPECT_FLOAT_EQ(m.GetFloat("_Size"), 0);
    EXPECT_EQ(m.GetColor("_Color"), Color::white());
    EXPECT_EQ(m.GetTextureScale("_MainTex"), Vec2(1, 1));
    EXPECT_EQ(m.GetTexture("_SwapTex"), nullptr);
    const uint64_t before = m.version();
    m.SetFloat("_Size", 2.5f);
    auto swap = std::make_shared<Texture2D>(256, 1);
    m.SetTexture("_SwapTex", swap);
    EXPECT_TRUE(m.HasProperty("_Size"));
    EXPECT_FLOAT_EQ(m.GetFloat("_Size"), 2.5f);
    EXPECT_EQ(m.GetTexture("_SwapTex"), swap);
    // Only growth is required, not a fixed step for each setter.
    EXPECT_GT(m.version(), before);
}

TEST(Material, RendererOwnInstanceLeavesTheSharedOneAlone) {
    TestHarness h;
    auto shared = std::make_shared<Material>();
    shared->setColor({1, 0, 0, 1});
    auto& a = h.Create("A").AddComponent<SpriteRenderer>();
    auto& b = h.Create("B").AddComponent<SpriteRenderer>();
    a.sharedMaterial = shared;
    b.sharedMaterial = shared;
    EXPECT_FALSE(a.hasOwnMaterial());

    a.material().setColor({0, 1, 0, 1});
    EXPECT_TRUE(a.hasOwnMaterial());
    // The call to material() has pointed a.sharedMaterial at the copy, so the field no longer
    // names the material that b uses.
    EXPECT_NE(a.sharedMaterial, shared);
    EXPECT_EQ(a.sharedMaterial->color(), Color(0, 1, 0, 1));
    EXPECT_EQ(shared->color(), Color(1, 0, 0, 1));
    EXPECT_EQ(b.sharedMaterial, shared);
    // Asking again gives the same instance, not another copy.
    Material* first = &a.material();
    EXPECT_EQ(&a.material(), first);
    // Changing the shared material reaches every renderer that still uses it.
    shared->SetFloat("_Size", 3);
    EXPECT_FLOAT_EQ(b.sharedMaterial->GetFloat("_Size"), 3);
    // The copy was made before _Size was set on the shared material, so it still reads the default
    // 0.
    EXPECT_FLOAT_EQ(a.sharedMaterial->GetFloat("_Size"), 0);
}

TEST(Material, ReadFromASceneFile) {
    TestHarness h;
    std::string error;
    ASSERT_TRUE(h.LoadSceneJson(R"({"scene": "T", "objects": [{"name": "A", "components": [{
        "type": "SpriteRenderer", "sprite": "art/room/wall",
        "material": {"shader": "Custom/GradientMap", "textures": {"_GradientMap": "art/room/floor"},
                     "floats": {"_Size": 1.5}, "colors": {"_Color": "#ff000080"},
                     "offsets": {"_MainTex": [0.5, 0]}}}]}]})",
                                &error))
        << error;
    auto* sr = h.scene().Find("A")->GetComponent<SpriteRenderer>();
    ASSERT_TRUE(sr->sharedMaterial);
    const Material& m = *sr->sharedMaterial;
    EXPECT_EQ(m.shader, "Custom/GradientMap");
    ASSERT_TRUE(m.GetTexture("_GradientMap"));
    // A real width shows that the path was resolved to a loaded picture.
    EXPECT_EQ(m.GetTexture("_GradientMap")->width(), 128);
    EXPECT_FLOAT_EQ(m.GetFloat("_Size"), 1.5f);
    // The last two hex digits of "#ff000080" are the alpha: 0x80 is 128, about 0.502.
    EXPECT_NEAR(m.color().a, 128 / 255.0f, 1e-3);
    EXPECT_EQ(m.mainTextureOffset(), Vec2(0.5f, 0));

    std::string bad;
    EXPECT_FALSE(h.LoadSceneJson(R"({"scene": "T", "objects": [{"name": "A", "components": [{
        "type": "SpriteRenderer", "material": {"glow": 1}}]}]})",
                                 &bad));
    // The error gives the JSON path of the unknown key, so the faulty place in a scene can be
    // found.
    EXPECT_NE(bad.find("/material/glow"), std::string::npos) << bad;
}
