#pragma once

#include <memory>
#include <string>

#include "engine/scene/ComponentRegistry.h"
#include "engine/ui/Graphic.h"

namespace engine {

class Sprite;

/// How an Image covers its rectangle: whole, or cut to a fraction (a progress bar).
enum class ImageType { Simple, Filled };
/// Which way a filled image grows.
enum class FillMethod { Horizontal, Vertical };

/// A sprite stretched over the element's rectangle, or flat colour without one.
class Image : public Graphic {
public:
    static void Register();

    /// Stretched over the rectangle; null draws flat colour.
    std::shared_ptr<Sprite> sprite;
    /// Keep the sprite's proportions, centred in the rectangle, instead of stretching it.
    bool preserveAspect = false;
    /// Filled shows only `fillAmount` of the image (sprite and rectangle cut alike).
    ImageType type = ImageType::Simple;
    FillMethod fillMethod = FillMethod::Horizontal;
    /// 0 grows from the left (or bottom), 1 from the right (or top).
    int fillOrigin = 0;
    /// 0..1 of the image shown when filled.
    float fillAmount = 1;

    void Populate(std::vector<UiQuad>& out, float pixelsPerUnit) override;
    void SetAnimatedSprite(const std::string& spritePath) override;
};

/// "simple" or "filled".
template <>
struct FieldTraits<ImageType> {
    static bool Read(ImageType& out, const Json& j, LoadContext& ctx, const std::string& path);
    static void Copy(ImageType& dst, const ImageType& src, const CloneMap&) { dst = src; }
};

/// "horizontal" or "vertical".
template <>
struct FieldTraits<FillMethod> {
    static bool Read(FillMethod& out, const Json& j, LoadContext& ctx, const std::string& path);
    static void Copy(FillMethod& dst, const FillMethod& src, const CloneMap&) { dst = src; }
};

}  // namespace engine
