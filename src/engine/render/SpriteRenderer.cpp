#include "engine/render/SpriteRenderer.h"

#include <algorithm>
#include <cmath>
#include <nlohmann/json.hpp>

#include "engine/render/Camera.h"
#include "engine/render/Material.h"
#include "engine/render/Sprite.h"
#include "engine/render/Texture2D.h"
#include "engine/render/WorldPose.h"
#include "engine/scene/Transform.h"

namespace engine {

namespace {
// Guards against a tiny sprite tiled across a huge area: at most this many tiles a row or a
// column are drawn (of those on screen, when the view is known).
constexpr int kMaxTilesPerAxis = 512;

// Tiles needed to cover `area`, uncapped (up to an int's range).
long long WholeTileCount(float area, float tile) {
    if (tile <= 0 || area <= 0) return 0;
    // A sliver of less than a thousandth of a tile is rounding, not a tile.
    const double n = std::ceil(static_cast<double>(area) / tile - 1e-3);
    return static_cast<long long>(std::clamp(n, 0.0, 2e9));
}

int TileCount(float area, float tile) {
    return static_cast<int>(std::min<long long>(kMaxTilesPerAxis, WholeTileCount(area, tile)));
}

// The tiles [first, last) of a row of `count` tiles of size `tile` from `from` that meet
// [lo, hi], one more on each side for rounding (the batch drops what lies off screen).
void TileRange(float from, float tile, long long count, float lo, float hi, long long& first,
               long long& last) {
    const double a = std::floor((static_cast<double>(lo) - from) / tile) - 1;
    const double b = std::floor((static_cast<double>(hi) - from) / tile) + 2;
    first = static_cast<long long>(std::clamp(a, 0.0, static_cast<double>(count)));
    last = static_cast<long long>(
        std::clamp(b, static_cast<double>(first), static_cast<double>(count)));
    last = std::min(last, first + kMaxTilesPerAxis);
}
}  // namespace

void SpriteRenderer::Register() {
    ComponentRegistry::Register<SpriteRenderer>("SpriteRenderer")
        .Field("sprite", &SpriteRenderer::sprite)
        .Field("color", &SpriteRenderer::color)
        .Field("flipX", &SpriteRenderer::flipX)
        .Field("flipY", &SpriteRenderer::flipY)
        .Field("drawMode", &SpriteRenderer::drawMode)
        .Field("size", &SpriteRenderer::size)
        .Field("sortingOrder", &Drawable::sortingOrder)
        .Field("material", &Drawable::sharedMaterial);
}

void SpriteRenderer::SetAnimatedSprite(const std::string& spritePath) {
    if (spritePath.empty()) {
        sprite.reset();
        return;
    }
    if (sprite && sprite->name == spritePath) return;
    auto texture = Texture2D::Load(spritePath);
    if (!texture) return;
    const Rect whole(0, 0, static_cast<float>(texture->width()),
                     static_cast<float>(texture->height()));
    auto frame = sprite ? Sprite::Create(texture, whole, sprite->pivot(), sprite->pixelsPerUnit())
                        : Sprite::Create(texture, whole);
    frame->name = spritePath;
    sprite = std::move(frame);
}

Vec2 SpriteRenderer::drawSize() const {
    if (drawMode == SpriteDrawMode::Tiled && size.x > 0 && size.y > 0) return size;
    return sprite ? sprite->size() : Vec2{};
}

Rect SpriteRenderer::LocalRect() const {
    const Vec2 s = drawSize();
    const Vec2 pivot = sprite ? sprite->pivot() : Vec2{0.5f, 0.5f};
    return {-pivot.x * s.x, -pivot.y * s.y, s.x, s.y};
}

int SpriteRenderer::QuadCount() const {
    if (!sprite) return 0;
    if (drawMode == SpriteDrawMode::Simple) return 1;
    const Vec2 area = drawSize(), tile = sprite->size();
    return TileCount(area.x, tile.x) * TileCount(area.y, tile.y);
}

Bounds SpriteRenderer::bounds() const {
    return BoundsAt(WorldPose::Of(transform()));
}

Bounds SpriteRenderer::BoundsAt(const WorldPose& t) const {
    Rect r = LocalRect();
    if (flipX) r.x = -r.xMax();
    if (flipY) r.y = -r.yMax();
    Vec3 lo{INFINITY, INFINITY, INFINITY}, hi{-INFINITY, -INFINITY, -INFINITY};
    for (Vec2 c : {Vec2{r.xMin(), r.yMin()}, Vec2{r.xMax(), r.yMin()}, Vec2{r.xMax(), r.yMax()},
                   Vec2{r.xMin(), r.yMax()}}) {
        const Vec3 w = t.TransformPoint(Vec3{c});
        lo = {std::min(lo.x, w.x), std::min(lo.y, w.y), std::min(lo.z, w.z)};
        hi = {std::max(hi.x, w.x), std::max(hi.y, w.y), std::max(hi.z, w.z)};
    }
    if (!sprite) lo = hi = t.position;
    return {(lo + hi) * 0.5f, (hi - lo) * 0.5f};
}

bool SpriteRenderer::PlaceInView(const DrawBatcher& batch, float& depth) {
    // One walk up the hierarchy serves the culling, the depth and the drawing of this pass.
    const WorldPose pose = WorldPose::Of(transform());
    const Camera& camera = batch.camera();
    if (!batch.projection().MayShow(BoundsAt(pose), camera.nearClipPlane, camera.farClipPlane))
        return false;
    depth = batch.projection().WorldToScreenPoint(pose.position).z;
    pose_ = pose;
    posePass_ = batch.pass();
    return true;
}

void SpriteRenderer::AddTile(DrawBatcher& batch, const WorldPose& t, const Texture2D* texture,
                             Rect local, float uFrac, float vFrac, Color tint) {
    // A cut tile shows the sprite's left / bottom part.
    const float uL = sprite->uLeft(), uR = uL + (sprite->uRight() - uL) * uFrac;
    const float vB = sprite->vBottom(), vT = vB + (sprite->vTop() - vB) * vFrac;
    // Flipping mirrors the drawing about the pivot, as a negative scale would.
    const float fx = flipX ? -1.0f : 1.0f, fy = flipY ? -1.0f : 1.0f;
    const DrawBatcher::Corners corners{t.TransformPoint({fx * local.xMin(), fy * local.yMin(), 0}),
                                       t.TransformPoint({fx * local.xMax(), fy * local.yMin(), 0}),
                                       t.TransformPoint({fx * local.xMax(), fy * local.yMax(), 0}),
                                       t.TransformPoint({fx * local.xMin(), fy * local.yMax(), 0})};
    const DrawBatcher::Uvs uvs{Vec2{uL, vB}, Vec2{uR, vB}, Vec2{uR, vT}, Vec2{uL, vT}};
    batch.AddWorldQuad(texture, corners, uvs, tint, blendMode());
}

void SpriteRenderer::Draw(DrawBatcher& batch) {
    if (!sprite || !sprite->texture()) return;
    Color tint = color;
    if (sharedMaterial) tint = tint * sharedMaterial->color();
    if (tint.a <= 0) return;
    const Texture2D* texture = TextureToDraw(sprite->texture(), batch);
    const Rect area = LocalRect();
    const WorldPose pose = posePass_ == batch.pass() ? pose_ : WorldPose::Of(transform());
    if (drawMode == SpriteDrawMode::Simple) {
        AddTile(batch, pose, texture, area, 1, 1, tint);
        return;
    }
    const Vec2 tile = sprite->size();
    long long nx = WholeTileCount(area.width, tile.x), ny = WholeTileCount(area.height, tile.y);
    long long x0 = 0, y0 = 0;
    Rect view;
    if (batch.VisibleLocalRect(pose, view)) {
        // Only the tiles on screen: a strip grown along a whole run stays as cheap as the view.
        // Flipping mirrors the tiles about the pivot, so the view is mirrored into their frame.
        const float lx = flipX ? -view.xMax() : view.xMin(),
                    hx = flipX ? -view.xMin() : view.xMax();
        const float ly = flipY ? -view.yMax() : view.yMin(),
                    hy = flipY ? -view.yMin() : view.yMax();
        long long x1 = 0, y1 = 0;
        TileRange(area.xMin(), tile.x, nx, lx, hx, x0, x1);
        TileRange(area.yMin(), tile.y, ny, ly, hy, y0, y1);
        nx = x1;
        ny = y1;
    } else {
        nx = std::min<long long>(nx, kMaxTilesPerAxis);
        ny = std::min<long long>(ny, kMaxTilesPerAxis);
    }
    for (long long iy = y0; iy < ny; ++iy) {
        const float ty = area.yMin() + static_cast<float>(iy) * tile.y;
        const float h = std::min(tile.y, area.yMax() - ty);
        for (long long ix = x0; ix < nx; ++ix) {
            const float tx = area.xMin() + static_cast<float>(ix) * tile.x;
            const float w = std::min(tile.x, area.xMax() - tx);
            AddTile(batch, pose, texture, {tx, ty, w, h}, w / tile.x, h / tile.y, tint);
        }
    }
}

bool FieldTraits<SpriteDrawMode>::Read(SpriteDrawMode& out, const Json& j, LoadContext& ctx,
                                       const std::string& path) {
    if (j == "simple") {
        out = SpriteDrawMode::Simple;
    } else if (j == "tiled") {
        out = SpriteDrawMode::Tiled;
    } else {
        return ctx.Fail(path, "expected \"simple\" or \"tiled\", found " + j.dump());
    }
    return true;
}

}  // namespace engine
