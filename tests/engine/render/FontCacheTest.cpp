/*
 * Checks that fonts are opened once per file and size, that failures are remembered, and that
 * world labels take their fonts from the shared cache. The tests watch the cache's size, the start
 * count of SDL2_ttf and the log ring.
 */
#include "engine/render/FontCache.h"

#include <SDL_ttf.h>
#include <gtest/gtest.h>

#include "engine/core/Log.h"
#include "engine/render/NullRenderer.h"
#include "engine/render/RenderSystem.h"
#include "engine/render/TextMesh.h"
#include "engine/testing/TestHarness.h"
#include "engine/ui/Text.h"

using namespace engine;

TEST(FontCache, OpensEachFileAndSizeOnceAndClosesThemAllOnClear) {
    // TTF_WasInit returns a count of starts, and another cache may already hold one, so the checks
    // compare against this value instead of zero.
    const int ttfBefore = TTF_WasInit();
    {
        FontCache cache;
        TTF_Font* regular = cache.Get(Text::kFontFile, 20);
        ASSERT_NE(regular, nullptr);
        EXPECT_EQ(TTF_WasInit(), ttfBefore + 1) << "the cache holds one start of SDL2_ttf";
        EXPECT_EQ(cache.Get(Text::kFontFile, 20), regular);
        EXPECT_NE(cache.Get(Text::kFontFile, 21), regular);
        EXPECT_NE(cache.Get(Text::kBoldFontFile, 20), regular);
        EXPECT_EQ(cache.size(), 3u);
        cache.Clear();
        EXPECT_EQ(cache.size(), 0u);
        EXPECT_EQ(TTF_WasInit(), ttfBefore);
        // Reopening a font also leaves the destructor something to release, which the check after
        // the scope needs.
        ASSERT_NE(cache.Get(Text::kFontFile, 20), nullptr) << "a cleared cache opens again";
    }
    EXPECT_EQ(TTF_WasInit(), ttfBefore) << "a destroyed cache gives its start back";
}

TEST(FontCache, AMissingFileIsNullAndLoggedOnce) {
    FontCache cache;
    Log::ClearRing();
    EXPECT_EQ(cache.Get("/nonexistent/NoSuchFont.ttf", 20), nullptr);
    // A different size of the same missing file must not log again: the failure is reported per
    // file, not per size.
    EXPECT_EQ(cache.Get("/nonexistent/NoSuchFont.ttf", 30), nullptr);
    EXPECT_EQ(Log::CountInRing(LogLevel::Error, "NoSuchFont.ttf"), 1u);
    EXPECT_NE(cache.Get(Text::kFontFile, 20), nullptr) << "other files still open";
}

TEST(FontCache, WorldLabelsDrawWithTheSharedCache) {
    FontCache::Shared().Clear();
    engine::testing::TestHarness h;
    InstallRendering(h.engine(), std::make_unique<NullRenderer>());
    auto& label = h.Create("Label").AddComponent<TextMesh>();
    label.text = "Brambury";
    label.fontSize = 40;
    // Measuring the text is enough to open its font, with no frame stepped. The size check below
    // depends on this call.
    ASSERT_GT(label.textSize().x, 0);
    EXPECT_EQ(FontCache::Shared().size(), 1u);
    const size_t before = FontCache::Shared().size();
    FontCache::Shared().Get(TextMesh::kFontFile, 40);
    EXPECT_EQ(FontCache::Shared().size(), before) << "the label's font is the cached one";
}
