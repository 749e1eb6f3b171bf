/*
 * Every colour goes through SwapColor, which writes it both to a plain array and to the table
 * texture. Awake first creates and binds the table, then sets the entries, and uploads them
 * together with one Apply. Code that calls SwapColor later has to see to its own upload.
 */
#include "effects/ColorSwap.h"

#include "engine/core/Log.h"
#include "engine/render/Material.h"
#include "engine/render/SpriteRenderer.h"
#include "engine/render/Texture2D.h"
#include "engine/scene/ComponentRegistry.h"
#include "engine/scene/GameObject.h"

namespace Brambury {

void ColorSwap::Register() {
    engine::ComponentRegistry::Register<ColorSwap>("ColorSwap")
        .Field("bg1", &ColorSwap::bg1)
        .Field("bg2", &ColorSwap::bg2)
        .Field("bg3", &ColorSwap::bg3)
        .Field("line1", &ColorSwap::line1);
}

void ColorSwap::Awake() {
    mSpriteRenderer = GetComponent<engine::SpriteRenderer>();
    InitColorSwapTex();
    const engine::Color red{1, 0, 0, 1};
    // obj_3 to obj_7 are all entry 158, so this loop writes that entry five times.
    for (SwapIndex i : {SwapIndex::obj_1, SwapIndex::obj_2, SwapIndex::obj_3, SwapIndex::obj_4,
                        SwapIndex::obj_5, SwapIndex::obj_6, SwapIndex::obj_7, SwapIndex::obj_8})
        SwapColor(i, red);
    // line_1 is entry 158 too, so this must follow the loop: line1 replaces the red there, and
    // only 152, 155 and 169 stay red.
    SwapColor(SwapIndex::line_1, line1);
    mColorSwapTex->Apply();
}

void ColorSwap::InitColorSwapTex() {
    auto table = std::make_shared<engine::Texture2D>(kTableSize, 1);
    table->filterMode = engine::FilterMode::Point;
    table->name = "colour swap table";
    // A new texture is transparent black already.
    table->Apply();
    if (mSpriteRenderer)
        mSpriteRenderer->material().SetTexture("_SwapTex", table);
    else
        engine::Log::Warning("ColorSwap: no sprite renderer on " + gameObject().name());
    // Keeps the array in step with the new, empty table.
    mSpriteColors.fill(engine::Color::clear());
    mColorSwapTex = std::move(table);
}

void ColorSwap::SwapColor(SwapIndex index, engine::Color color) {
    const int i = static_cast<int>(index);
    mSpriteColors[static_cast<size_t>(i)] = color;
    // Before the table exists only the array takes the colour, and InitColorSwapTex clears it
    // again.
    if (mColorSwapTex) mColorSwapTex->SetPixel(i, 0, engine::Color32::From(color));
}

engine::Color ColorSwap::ColorFromInt(int c, float alpha) {
    const auto channel = [c](int shift) {
        return static_cast<float>((c >> shift) & 0xff) / 255.0f;
    };
    // For example 0xFF8000 gives 255, 128 and 0, so about (1, 0.502, 0).
    return {channel(16), channel(8), channel(0), alpha};
}

engine::Color ColorSwap::ColorFromIntRGB(int r, int g, int b) {
    // Nothing is clamped: 0 to 255 maps to 0 to 1, and values outside go beyond.
    return {static_cast<float>(r) / 255.0f, static_cast<float>(g) / 255.0f,
            static_cast<float>(b) / 255.0f, 1.0f};
}

}  // namespace Brambury
