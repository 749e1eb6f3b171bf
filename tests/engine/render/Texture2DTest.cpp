#include <gtest/gtest.h>

#include "engine/render/Texture2D.h"

using namespace engine;

TEST(Texture2D, WritesShowOnlyAfterApplyWithYUpFromTheBottom) {
    Texture2D t(4, 2);
    const Color32 red{255, 0, 0, 255};
    t.SetPixel(0, 0, red);  // bottom-left
    EXPECT_EQ(t.GetPixel(0, 0), red);
    EXPECT_EQ(t.version(), 0u);
    // Back ends see the applied pixels, top row first: bottom-left is the first of row 1.
    EXPECT_EQ(t.appliedPixels()[4], Color32{});
    t.Apply();
    EXPECT_EQ(t.version(), 1u);
    EXPECT_EQ(t.appliedPixels()[4], red);
    EXPECT_EQ(t.appliedPixels()[0], Color32{});
    // Out of range: reads transparent, writes nothing.
    t.SetPixel(9, 9, red);
    EXPECT_EQ(t.GetPixel(-1, 0), Color32{});
    const auto all = t.GetPixels32();
    ASSERT_EQ(all.size(), 8u);
    EXPECT_EQ(all[0], red);  // bottom row first
    EXPECT_FALSE(t.SetPixels32({red}));
}

TEST(Texture2D, LoadsRasterisedArtByResourcePathOnce) {
    std::string error;
    auto sofa = Texture2D::Load("art/room/sofa", &error);
    ASSERT_TRUE(sofa) << error;
    EXPECT_EQ(sofa->width(), 260);
    EXPECT_EQ(sofa->height(), 140);
    EXPECT_EQ(Texture2D::Load("art/room/sofa"), sofa);
    // The sofa's wooden foot, bottom-left, is opaque; the corner above the arm is clear.
    EXPECT_EQ(sofa->GetPixel(40, 5).a, 255);
    EXPECT_EQ(sofa->GetPixel(1, 139).a, 0);
    EXPECT_FALSE(Texture2D::Load("art/../secret", &error));
    EXPECT_NE(error.find("leaves the resource folder"), std::string::npos);
    // The same loaded file by an absolute path, plain or after "art/": refused all the same.
    const std::string absolute = std::string(BRAMBURY_ART_OUT_DIR) + "/room/sofa";
    for (const std::string& path :
         {absolute, "art/" + absolute, std::string("art/room/../room/sofa")}) {
        error.clear();
        EXPECT_FALSE(Texture2D::Load(path, &error)) << path;
        EXPECT_NE(error.find("leaves the resource folder"), std::string::npos) << path;
    }
}
