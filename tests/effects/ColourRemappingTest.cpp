// The colour swap table, the gradient mapper and the cat's random colour.

#include <gtest/gtest.h>

#include <filesystem>
#include <memory>
#include <set>

#include "effects/ColorSwap.h"
#include "effects/GradientMapper.h"
#include "effects/RandomCatColor.h"
#include "engine/core/Log.h"
#include "engine/core/Random.h"
#include "engine/render/Material.h"
#include "engine/render/RenderSystem.h"
#include "engine/render/Sprite.h"
#include "engine/render/SpriteRenderer.h"
#include "engine/render/Texture2D.h"
#include "engine/testing/TestHarness.h"
#include "game/GameComponents.h"
#include "support/TempFolder.h"

using engine::Color;
using engine::Color32;
using engine::GameObject;
using engine::testing::TestHarness;
namespace fs = std::filesystem;

namespace {

// Registration comes before each test so that scenes can name the components. The tests build
// their own harnesses because some need a different resource folder.
class ColourRemapping : public ::testing::Test {
protected:
    void SetUp() override { Brambury::RegisterGameComponents(); }
};

// An engine whose resource folder holds texture folders of ramps: "One" with one ramp, "Two"
// with two, "Five" with five; each ramp one flat colour (its index in red).
struct RampFolders {
    // Declared before the harness, so it is destroyed after it and the files outlast the engine
    // that reads them.
    testing_support::TempFolder root;
    // Held by pointer because it can be built only once the ramps are written and the config
    // points at them.
    std::unique_ptr<TestHarness> h;
    RampFolders() {
        for (const auto& [folder, count] : {std::pair{"One", 1}, {"Two", 2}, {"Five", 5}}) {
            const fs::path dir = root / "Resources" / "Ramps" / folder;
            fs::create_directories(dir);
            for (int i = 0; i < count; ++i) {
                // 8 × 4 pixels of four bytes, all at 255. Only the red byte of each pixel is then
                // changed, so ramp 2 is (80, 255, 255, 255) throughout and any one pixel tells
                // which ramp it is.
                std::vector<uint8_t> rgba(8 * 4 * 4, 255);
                for (size_t p = 0; p < rgba.size(); p += 4)
                    rgba[p] = static_cast<uint8_t>(i * 40);
                // With one-digit numbers the order of the file names is the order of the indices,
                // so the last ramp by name is also the one with the highest red.
                engine::WritePng(dir / ("ramp_" + std::to_string(i) + ".png"), rgba.data(), 8, 4);
            }
        }
        engine::EngineConfig c;
        c.assetsDir = root.path();
        h = std::make_unique<TestHarness>(c);
    }
};

// A cat with a gradient-mapped body and a plain accessory.
GameObject& Cat(TestHarness& h, const std::string& folder) {
    GameObject& cat = h.Create("Player");
    auto& colour = cat.AddComponent<Brambury::RandomCatColor>();
    // Relative to the Resources folder. It is set after the component is added, so the caller has
    // to run a Step afterwards before looking at the colour.
    colour.texturesPath = "Ramps/" + folder;
    GameObject& body = h.Create("cat_dummy", &cat.transform());
    auto& sr = body.AddComponent<engine::SpriteRenderer>();
    sr.sprite = engine::Sprite::Create(std::make_shared<engine::Texture2D>(2, 2), {0, 0, 2, 2},
                                       {0.5f, 0.5f}, 2);
    sr.sharedMaterial = std::make_shared<engine::Material>("Custom/GradientMap");
    sr.sharedMaterial->name = "CatGradientMap";
    GameObject& hat = h.Create("hat", &body.transform());
    auto& hatRenderer = hat.AddComponent<engine::SpriteRenderer>();
    // The hat uses the body's sprite, so the sprite can't be what keeps it from being recoloured.
    // Its material has another name and not the gradient-map shader.
    hatRenderer.sprite = sr.sprite;
    hatRenderer.sharedMaterial = std::make_shared<engine::Material>();
    hatRenderer.sharedMaterial->name = "Hat";
    return cat;
}

// Returns a borrowed pointer, null if the body has no map yet. The material holds the texture and
// a new colour may replace it, so fetch it again after each change instead of keeping it.
const engine::Texture2D* BodyMap(GameObject& cat) {
    auto* sr =
        cat.transform().Find("cat_dummy")->gameObject().GetComponent<engine::SpriteRenderer>();
    return sr->sharedMaterial->GetTexture("_GradientMap").get();
}

}  // namespace

TEST_F(ColourRemapping, AColourSwapTableHasRedObjectEntriesAndTheLineColourOnly) {
    TestHarness h;
    ASSERT_TRUE(h.LoadSceneJson(R"({"scene": "Swap", "objects": [
        {"name": "Dude", "components": [
            {"type": "SpriteRenderer", "sprite": "art/people/dude_down"},
            {"type": "ColorSwap", "line1": "#1f2a44", "bg1": "#00ff00"}]}]})"));
    auto* swap = h.scene().Find("Dude")->GetComponent<Brambury::ColorSwap>();
    // Ready right after loading, without a Step.
    const engine::Texture2D* table = swap->colorSwapTex();
    ASSERT_NE(table, nullptr);
    EXPECT_EQ(table->width(), 256);
    EXPECT_EQ(table->height(), 1);
    EXPECT_EQ(table->filterMode, engine::FilterMode::Point);
    // The expected line colour goes through the same float-to-byte conversion as engine colours
    // do, so the comparison doesn't depend on how that rounds.
    const Color32 red{255, 0, 0, 255},
        line = Color32::From(engine::Color(0x1f / 255.0f, 0x2a / 255.0f, 0x44 / 255.0f, 1));
    for (int i = 0; i < 256; ++i) {
        // What the sprite is drawn with: the uploaded table.
        const Color32 entry = table->appliedPixels()[static_cast<size_t>(i)];
        // Only these four entries are filled. The scene also sets bg1 to green, and every other
        // entry must still be fully transparent, which shows that the value has no effect on the
        // table.
        if (i == 152 || i == 155 || i == 169)
            EXPECT_EQ(entry, red) << i;
        else if (i == 158)
            EXPECT_EQ(entry, line) << i;
        else
            EXPECT_EQ(entry, (Color32{0, 0, 0, 0})) << i << ": bg colours are not applied";
    }
    auto* sr = h.scene().Find("Dude")->GetComponent<engine::SpriteRenderer>();
    EXPECT_EQ(sr->sharedMaterial->GetTexture("_SwapTex").get(), table) << "on its own material";
    // 0x336699 splits into 0x33 = 51, 0x66 = 102 and 0x99 = 153, and over 255 these are 0.2, 0.4
    // and 0.6. The alpha is the second argument here, while the version taking three numbers gives
    // 1.
    EXPECT_EQ(Brambury::ColorSwap::ColorFromInt(0x336699, 0.5f), (Color{0.2f, 0.4f, 0.6f, 0.5f}));
    EXPECT_EQ(Brambury::ColorSwap::ColorFromIntRGB(51, 102, 153), (Color{0.2f, 0.4f, 0.6f, 1}));
}

TEST_F(ColourRemapping, AGradientMapOfWidth128TakesColumnIAtIOver128) {
    TestHarness h;
    ASSERT_TRUE(h.LoadSceneJson(R"({"scene": "Map", "objects": [
        {"name": "Sprite", "components": [
            {"type": "SpriteRenderer", "sprite": "art/cat/idle",
             "material": {"shader": "Custom/GradientMap",
                          "textures": {"_GradientMap": "art/GradientMap/Cat/Current/00_ginger"}}},
            {"type": "GradientMapper", "testing": true, "gradientMapDimensions": [128, 4],
             "gradient": {"keys": [[0, "#000000"], [1, "#ffffff"]]}}]},
        {"name": "Shared", "components": [{"type": "SpriteRenderer", "sprite": "art/cat/idle"}]}]})"));
    auto* mapper = h.scene().Find("Sprite")->GetComponent<Brambury::GradientMapper>();
    h.Step();
    ASSERT_NE(mapper->texture, nullptr);
    EXPECT_EQ(mapper->texture->width(), 128);
    EXPECT_EQ(mapper->texture->height(), 4);
    // The gradient runs from black to white, so the red of a column is simply its position: column
    // 64 is 0.5 and column 127 is about 0.992, or 253 as a byte. The first and last rows are both
    // checked, as every row should hold the same ramp.
    for (int i : {0, 1, 64, 127})
        for (int y : {0, 3})
            EXPECT_EQ(mapper->texture->GetPixel(i, y).r,
                      Color32::From(Color(i / 128.0f, 0, 0, 1)).r)
                << "column " << i;
    EXPECT_LT(mapper->texture->GetPixel(127, 0).r, 255) << "the last column is 127/128, not 1";
    auto* sr = h.scene().Find("Sprite")->GetComponent<engine::SpriteRenderer>();
    // The generated texture has taken the place of the one that the scene gave the material.
    EXPECT_EQ(sr->sharedMaterial->GetTexture("_GradientMap"), mapper->texture);

    // Regenerated every frame while testing; with it off, nothing more happens.
    const auto first = mapper->texture;
    h.Step();
    EXPECT_NE(mapper->texture, first);
    mapper->testing = false;
    const auto last = mapper->texture;
    h.Step(3);
    EXPECT_EQ(mapper->texture, last);
}

TEST_F(ColourRemapping, AGradientMapperWithoutASpriteRendererSaysSoAndGoes) {
    TestHarness h;
    ASSERT_TRUE(h.LoadSceneJson(R"({"scene": "Bare", "objects": [
        {"name": "Bare", "components": [{"type": "GradientMapper", "testing": true}]}]})"));
    // The message is there as soon as the scene is loaded, but the component is looked for only
    // after a Step, by which time its removal has been carried out.
    EXPECT_TRUE(engine::Log::RingContains(
        "No sprite renderer on this game object! Removing GradientMapper"));
    h.Step();
    EXPECT_EQ(h.scene().Find("Bare")->GetComponent<Brambury::GradientMapper>(), nullptr);
}

TEST_F(ColourRemapping, TheCatsColourIsNeverTheFoldersLastRampAndOnlyGradientMapSpritesChange) {
    RampFolders ramps;
    TestHarness& h = *ramps.h;
    engine::Random::InitState(3);
    // Takes the first number for seed 3 and seeds again, so the generator is back at its start
    // before any cat exists. The last line of the test expects that same number after all the
    // draws.
    const uint32_t engineNext = [] {
        engine::Random::InitState(3);
        const uint32_t v = engine::Random::NextUInt();
        engine::Random::InitState(3);
        return v;
    }();
    // One ramp: always it. Two: always the first.
    for (const auto& [folder, expectedRed] : {std::pair{"One", 0}, {"Two", 0}}) {
        GameObject& cat = Cat(h, folder);
        h.Step();
        for (int i = 0; i < 20; ++i) {
            ASSERT_NE(BodyMap(cat), nullptr);
            EXPECT_EQ(BodyMap(cat)->GetPixel(0, 0).r, expectedRed) << folder;
            cat.GetComponent<Brambury::RandomCatColor>()->RandomizeColor();
        }
        auto* hat = cat.transform()
                        .Find("cat_dummy/hat")
                        ->gameObject()
                        .GetComponent<engine::SpriteRenderer>();
        EXPECT_EQ(hat->sharedMaterial->GetTexture("_GradientMap"), nullptr) << "keeps its colours";
        // The Step lets the destruction finish, so the next folder's cat isn't created beside an
        // old one of the same name.
        engine::Destroy(cat);
        h.Step();
    }
    // Five: the first four, each in turn over enough draws, never the fifth.
    GameObject& cat = Cat(h, "Five");
    h.Step();
    std::set<int> seen;
    for (int i = 0; i < 200; ++i) {
        // Dividing the red by 40 gives the ramp's index back: 120 is ramp 3. The excluded fifth
        // ramp would show up as 160 / 40 = 4.
        seen.insert(BodyMap(cat)->GetPixel(0, 0).r / 40);
        cat.GetComponent<Brambury::RandomCatColor>()->RandomizeColor();
    }
    EXPECT_EQ(seen, (std::set<int>{0, 1, 2, 3}));
    // Drawn from a stream of its own: the engine's sequence (the furniture) is where it was.
    EXPECT_EQ(engine::Random::NextUInt(), engineNext);
}
