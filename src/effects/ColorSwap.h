#pragma once

#include <array>
#include <memory>

#include "engine/core/Math.h"
#include "engine/scene/Component.h"
#include "engine/scene/Object.h"

namespace engine {
class SpriteRenderer;
class Texture2D;
}  // namespace engine

namespace Brambury {

/// Recolours one sprite through a 256-entry colour table ("_SwapTex" of the sprite's own
/// material): a pixel whose red value is an entry's index takes that entry's colour, where the
/// entry is not transparent (the table is applied on the CPU, see engine::MaterialBake). When
/// created it makes the table and fills the object entries with red and the line entry with
/// `line1`.
class ColorSwap : public engine::Component {
public:
    /// Table entries by what they colour (several names share an entry).
    enum class SwapIndex {
        bg_1 = 222,
        bg_2 = 251,
        bg_3 = 252,
        obj_1 = 152,
        obj_2 = 155,
        obj_3 = 158,
        obj_4 = 158,
        obj_5 = 158,
        obj_6 = 158,
        obj_7 = 158,
        obj_8 = 169,
        line_1 = 158
    };
    static constexpr int kTableSize = 256;

    /// Scene-set; only `line1` is applied.
    engine::Color bg1, bg2, bg3, line1;

    /// Finds the sprite renderer, makes the table, fills it and uploads it.
    void Awake() override;
    /// A transparent black 256 × 1 table (point filtering), uploaded and bound as "_SwapTex".
    void InitColorSwapTex();
    /// Sets one entry; it shows once the table is next uploaded (Apply).
    void SwapColor(SwapIndex index, engine::Color color);
    /// Red from bits 16–23 of `c`, green 8–15, blue 0–7, each over 255.
    static engine::Color ColorFromInt(int c, float alpha = 1.0f);
    static engine::Color ColorFromIntRGB(int r, int g, int b);

    /// The table (null before InitColorSwapTex).
    const engine::Texture2D* colorSwapTex() const { return mColorSwapTex.get(); }
    /// The colours set, by entry.
    const std::array<engine::Color, kTableSize>& spriteColors() const { return mSpriteColors; }
    static void Register();

private:
    std::shared_ptr<engine::Texture2D> mColorSwapTex;
    std::array<engine::Color, kTableSize> mSpriteColors{};
    engine::Ref<engine::SpriteRenderer> mSpriteRenderer;
};

}  // namespace Brambury
