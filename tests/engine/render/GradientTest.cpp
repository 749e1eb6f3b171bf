/*
 * Checks how a gradient picks colours between its keys, and how a folder of textures is loaded in
 * order and shared with single loads.
 */
#include "engine/render/Gradient.h"

#include <gtest/gtest.h>

#include "engine/render/Texture2D.h"
#include "engine/testing/TestHarness.h"

using namespace engine;

TEST(Gradient, BlendsBetweenKeysOrHoldsEachKeyBackToTheOneBefore) {
    Gradient g;
    g.keys = {{0.25f, {0, 0, 0, 1}}, {0.75f, {1, 0.5f, 0, 0}}};
    EXPECT_EQ(g.Evaluate(0), (Color{0, 0, 0, 1})) << "before the first key";
    // 0.5 is halfway from 0.25 to 0.75, so each channel, alpha included, is the mean of the two
    // keys.
    EXPECT_EQ(g.Evaluate(0.5f), (Color{0.5f, 0.25f, 0, 0.5f}));
    EXPECT_EQ(g.Evaluate(1), (Color{1, 0.5f, 0, 0})) << "after the last";
    g.mode = Gradient::Mode::Fixed;
    EXPECT_EQ(g.Evaluate(0.5f), (Color{1, 0.5f, 0, 0}));
    // A time exactly on a key takes that key's colour, not the next one's.
    EXPECT_EQ(g.Evaluate(0.25f), (Color{0, 0, 0, 1}));
}

TEST(Texture2D, LoadAllReadsAFolderOfArtInNameOrder) {
    engine::testing::TestHarness h;
    const auto ramps = Texture2D::LoadAll("art/GradientMap/Cat/Current");
    ASSERT_GE(ramps.size(), 6u) << "five colours to draw from and the reference ramp";
    // The strict comparison also rules out two textures with the same name.
    for (size_t i = 1; i < ramps.size(); ++i)
        EXPECT_LT(ramps[i - 1]->name, ramps[i]->name);
    EXPECT_EQ(ramps.front(), Texture2D::Load(ramps.front()->name)) << "the one cached copy";
    EXPECT_TRUE(Texture2D::LoadAll("art/no/such/folder").empty());
    EXPECT_TRUE(Texture2D::LoadAll("../outside").empty());
}
