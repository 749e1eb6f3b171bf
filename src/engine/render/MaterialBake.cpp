/*
 * Recolours textures on the CPU and hands the drawing code a picture that already looks as the
 * material asks. A request first picks the kind of recolouring from the material, then looks in
 * the object's own short list of recent bakes, then in a process-wide table of bakes that are
 * still alive, and computes pixels when both miss. The short list holds the owning references,
 * while the process-wide table holds weak ones, so a bake dies once its last holder drops it. Keys
 * carry ids and versions, so a changed picture or material misses and is baked anew.
 */
#include "engine/render/MaterialBake.h"

#include <algorithm>
#include <map>
#include <mutex>
#include <string>
#include <tuple>
#include <vector>

#include "engine/render/Material.h"
#include "engine/render/Texture2D.h"

namespace engine {

namespace {
// Blends a towards b by t/255 in integers; adding 127 rounds to the nearest value. Mix(10, 200,
// 128) is (1270 + 25600 + 127) / 255 = 105, while t = 0 gives exactly a and t = 255 exactly b.
uint8_t Mix(uint8_t a, uint8_t b, uint8_t t) {
    return static_cast<uint8_t>((a * (255 - t) + b * t + 127) / 255);
}

// Column x of one row of the applied pixels (row 0 is the top).
Color32 Sample(const Texture2D& t, int x, int rowFromTop) {
    // Only the column is clamped: the caller must pass a valid row and a texture that is not
    // empty.
    const int cx = std::clamp(x, 0, t.width() - 1);
    return t.appliedPixels()[static_cast<size_t>(rowFromTop) * static_cast<size_t>(t.width()) +
                             static_cast<size_t>(cx)];
}

// Runs f once per pixel into a new texture of the same size; the source stays untouched. The byte
// cast relies on Color32 being four packed bytes in RGBA order.
template <class F>
std::shared_ptr<Texture2D> Map(const Texture2D& source, F&& f, const char* what) {
    const auto& src = source.appliedPixels();
    std::vector<Color32> out(src.size());
    std::transform(src.begin(), src.end(), out.begin(), f);
    auto baked = Texture2D::FromRgba(source.width(), source.height(),
                                     reinterpret_cast<const uint8_t*>(out.data()),
                                     source.name + " (" + what + ")");
    // Keeps the bake scaling with the same filter as the picture it replaces.
    baked->filterMode = source.filterMode;
    return baked;
}
}  // namespace

std::shared_ptr<Texture2D> MaterialBake::ColorSwap(const Texture2D& source,
                                                   const Texture2D& table) {
    const int bottom = table.height() - 1;
    return Map(
        source,
        [&](Color32 p) {
            // Red alone chooses the column, and the division rounds down: red 128 in a table 16
            // wide gives 128 * 15 / 255 = column 7. A table pixel with alpha 0 leaves the colour
            // as it was.
            const Color32 s = Sample(table, p.r * (table.width() - 1) / 255, bottom);
            return Color32{Mix(p.r, s.r, s.a), Mix(p.g, s.g, s.a), Mix(p.b, s.b, s.a), p.a};
        },
        "colour swap");
}

std::shared_ptr<Texture2D> MaterialBake::GradientMap(const Texture2D& source,
                                                     const Texture2D& map) {
    const int middle = map.height() / 2;
    return Map(
        source,
        [&](Color32 p) {
            // The weights add up to 1000 and the 500 rounds, so the result stays in 0..255. Pure
            // red gives (76245 + 500) / 1000 = 76, which is column 76 of a map 256 wide.
            const int luminance = (299 * p.r + 587 * p.g + 114 * p.b + 500) / 1000;
            const Color32 g = Sample(map, luminance * (map.width() - 1) / 255, middle);
            return Color32{g.r, g.g, g.b, static_cast<uint8_t>((p.a * g.a + 127) / 255)};
        },
        "gradient map");
}

std::shared_ptr<Texture2D> MaterialBake::Silhouette(const Texture2D& source) {
    return Map(
        source,
        [](Color32 p) {
            return Color32{255, 255, 255, p.a};
        },
        "silhouette");
}

// Swap and Gradient need a non-null map. Any other kind ends up as a silhouette, so callers must
// sort out None beforehand.
std::shared_ptr<Texture2D> MaterialBake::Shared(Kind kind, const Texture2D& source,
                                                const Texture2D* map) {
    // A bake depends on the two pictures alone; texture ids are never reused, so a source's
    // id and version name its pixels for good. A map is named by its pixels: every sprite that
    // makes its own table of the same colours (one per wall figure) shares one bake of each
    // picture instead of holding its own copy. Maps are small tables.
    using Key = std::tuple<int, uint64_t, uint32_t, int, std::string>;
    static std::mutex mutex;
    static std::map<Key, std::weak_ptr<Texture2D>> shared;
    static size_t sinceSweep = 0;
    std::string mapPixels;
    if (map)
        mapPixels.assign(reinterpret_cast<const char*>(map->appliedPixels().data()),
                         map->appliedPixels().size() * sizeof(Color32));
    // The width is part of the key because equal bytes can form different tables, such as 4 × 1
    // and 2 × 2.
    const Key key{static_cast<int>(kind), source.id(), source.version(), map ? map->width() : 0,
                  std::move(mapPixels)};
    // Held through the bake itself, so two threads asking for the same picture cannot both compute
    // it.
    std::lock_guard lock(mutex);
    // An entry whose texture has died fails to lock; the code then bakes again and overwrites it
    // below.
    if (const auto it = shared.find(key); it != shared.end())
        if (auto held = it->second.lock()) return held;
    auto baked = kind == Kind::Swap       ? ColorSwap(source, *map)
                 : kind == Kind::Gradient ? GradientMap(source, *map)
                                          : Silhouette(source);
    shared[key] = baked;
    // Dead entries still hold their key with its copy of the map's pixels, so every 64th new bake
    // clears them out.
    if (++sinceSweep >= 64) {
        sinceSweep = 0;
        std::erase_if(shared, [](const auto& entry) { return entry.second.expired(); });
    }
    return baked;
}

// The returned pointer is not owning: it lives as long as the source, or as long as some holder
// keeps the bake, which this object does until it evicts it.
const Texture2D* MaterialBake::Resolve(const std::shared_ptr<Texture2D>& source,
                                       const Material* material) {
    if (!source) return nullptr;
    Kind kind = Kind::None;
    std::shared_ptr<Texture2D> map;
    if (material) {
        // The order decides when several apply: a swap table wins over a gradient map, and both
        // win over the shader name.
        if ((map = material->GetTexture("_SwapTex")))
            kind = Kind::Swap;
        else if ((map = material->GetTexture("_GradientMap")))
            kind = Kind::Gradient;
        else if (material->shader.rfind("Silhouette", 0) == 0)
            kind = Kind::Silhouette;
    }
    // Past this point material is not null, since a kind is chosen only when there is one.
    if (kind == Kind::None) return source.get();
    Baked want;
    want.kind = kind;
    want.sourceId = source->id();
    want.sourceVersion = source->version();
    want.material = material;
    want.materialVersion = material->version();
    want.mapId = map ? map->id() : 0;
    want.mapVersion = map ? map->version() : 0;
    for (auto it = baked_.begin(); it != baked_.end(); ++it)
        if (it->kind == want.kind && it->sourceId == want.sourceId &&
            it->sourceVersion == want.sourceVersion && it->material == want.material &&
            it->materialVersion == want.materialVersion && it->mapId == want.mapId &&
            it->mapVersion == want.mapVersion) {
            // Moves the hit to the back and keeps the rest in order: a hit on B turns A B C D into
            // A C D B.
            std::rotate(it, it + 1, baked_.end());
            return baked_.back().texture.get();
        }
    want.texture = Shared(kind, *source, map.get());
    // A changed material or map makes the older bakes of this source stale for good.
    std::erase_if(baked_, [&](const Baked& b) {
        // Compares the material alone, so its outdated bakes of other sources go as well.
        return b.material == want.material && b.materialVersion != want.materialVersion;
    });
    // The front is the least recently used entry.
    if (baked_.size() >= kKept) baked_.erase(baked_.begin());
    baked_.push_back(std::move(want));
    return baked_.back().texture.get();
}

}  // namespace engine
