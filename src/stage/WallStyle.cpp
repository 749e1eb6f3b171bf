/*
 * Dress() picks a look for a tile and applies it: the room's set, then the window's place, then
 * paper, trim, window and decorations. The set is remembered in state shared by all tiles, so
 * tiles of one room have to be dressed in a row to match. All draws come from one shared stream,
 * so adding, dropping or reordering a draw changes every later look. `windowLeft_` has to be set
 * before Apply(), because paper, window and decorations are all placed from it. The reader at the
 * end loads a set from JSON.
 */
#include "stage/WallStyle.h"

#include <algorithm>
#include <cmath>
#include <nlohmann/json.hpp>

#include "engine/core/Log.h"
#include "engine/core/SeededStream.h"
#include "engine/render/Material.h"
#include "engine/render/Sprite.h"
#include "engine/render/SpriteRenderer.h"
#include "engine/scene/GameObject.h"
#include "engine/scene/Transform.h"

namespace StageGenerator {

namespace {
// Created on first use and then kept for the whole process, so a look depends on how many draws
// came before it, also from earlier scenes.
engine::RandomStream& Draws() {
    static engine::SeededStream stream(0x5A11u);
    return stream.get();
}

// The room whose set was picked last, its set and the set of the room before it. Rooms are
// built one after another along the chain, so the one before is the neighbour.
struct RoomSets {
    engine::Ref<engine::GameObject> room;
    // -1 means no set yet; PickSet() then excludes nothing.
    int current = -1;
    int previous = -1;
};
RoomSets& Rooms() {
    static RoomSets rooms;
    return rooms;
}

// Null when the path finds nothing or the object has no SpriteRenderer; callers skip that part of
// the tile.
engine::SpriteRenderer* RendererAt(engine::Transform& tile, std::string_view path) {
    engine::Transform* t = tile.Find(path);
    return t ? t->gameObject().GetComponent<engine::SpriteRenderer>() : nullptr;
}
}  // namespace

void WallStyle::Register() {
    engine::ComponentRegistry::Register<WallStyle>("WallStyle")
        .RequiredField("sets", &WallStyle::sets)
        .Field("windowSpots", &WallStyle::windowSpots)
        .Field("windowSize", &WallStyle::windowSize)
        .Field("windowBottom", &WallStyle::windowBottom)
        .Field("tileSize", &WallStyle::tileSize)
        .Field("slotWidth", &WallStyle::slotWidth);
}

// Returns an index into `sets`, different from `exclude` when there are at least two. With a
// single set it returns 0 without drawing, so neighbours then share it.
int WallStyle::PickSet(int exclude) {
    const int n = static_cast<int>(sets.size());
    if (n <= 1) return 0;
    if (exclude < 0 || exclude >= n) return Draws().Range(0, n);
    // Uniform over the others.
    const int k = Draws().Range(0, n - 1);
    // Steps over the excluded index: with n = 4 and `exclude` = 1, the draws 0, 1, 2 become 0, 2,
    // 3.
    return k >= exclude ? k + 1 : k;
}

void WallStyle::Dress(engine::GameObject& room) {
    if (sets.empty()) return;
    RoomSets& rooms = Rooms();
    // Later tiles of the same room skip this and reuse the set. The range check matters because
    // the shared index may come from a tile with a longer `sets` list.
    if (rooms.room.get() != &room || rooms.current < 0 ||
        rooms.current >= static_cast<int>(sets.size())) {
        rooms.previous = rooms.current;
        rooms.current = PickSet(rooms.previous);
        rooms.room = &room;
    }
    applied_ = rooms.current;
    const WallSet& set = sets[static_cast<size_t>(applied_)];
    // Drawn for each tile, so windows may differ within a room. Without spots the window sits at
    // the left edge.
    windowLeft_ = windowSpots.empty() ? 0
                                      : windowSpots[static_cast<size_t>(Draws().Range(
                                            0, static_cast<int>(windowSpots.size())))];
    Apply(set);
}

void WallStyle::Apply(const WallSet& set) {
    LayPaper(set);
    for (std::string_view trim : {"skirting", "roof", "window/frame"})
        if (engine::SpriteRenderer* r = RendererAt(transform(), trim))
            r->sharedMaterial = set.palette;
    if (engine::Transform* window = transform().Find("window")) {
        const engine::Vec3 at = window->localPosition();
        // The window is placed by its centre: left edge 6 and width 3 give x = 7.5.
        window->setLocalPosition({windowLeft_ + windowSize.x * 0.5f, at.y, at.z});
    }
    Hang(set);
}

// Splits the tile into four rectangles around the opening. The side pieces run the full height and
// the other two only span the window, so none overlap. With the default sizes and the window at 1:
// left is 1 x 8, right 6 x 8, above 3 x 2 and below 3 x 3.
void WallStyle::LayPaper(const WallSet& set) {
    const float wx0 = windowLeft_, wx1 = windowLeft_ + windowSize.x;
    const float wy0 = windowBottom, wy1 = windowBottom + windowSize.y;
    struct Piece {
        const char* name;
        float x0, y0, x1, y1;
    };
    const Piece pieces[] = {{"paper_left", 0, 0, wx0, tileSize.y},
                            {"paper_right", wx1, 0, tileSize.x, tileSize.y},
                            {"paper_above", wx0, wy1, wx1, tileSize.y},
                            {"paper_below", wx0, 0, wx1, wy0}};
    for (const Piece& p : pieces) {
        engine::SpriteRenderer* r = RendererAt(transform(), p.name);
        if (!r) continue;
        engine::Transform& t = r->transform();
        const float w = p.x1 - p.x0, h = p.y1 - p.y0;
        // A window flush with an edge leaves a piece without area, which is switched off. The
        // tolerance absorbs rounding, and a later dressing can switch the piece on again.
        r->gameObject().SetActive(w > 1e-3f && h > 1e-3f);
        if (!r->gameObject().activeSelf()) continue;
        // A set without a pattern keeps the piece's present sprite.
        if (set.pattern) r->sprite = set.pattern;
        r->sharedMaterial = set.paper;
        r->drawMode = engine::SpriteDrawMode::Tiled;
        r->size = {w, h};
        t.setLocalPosition({p.x0, p.y0, t.localPosition().z});
    }
}

void WallStyle::Hang(const WallSet& set) {
    engine::Transform* decor = transform().Find("decor");
    // Cleared before the early return, so hung() never reports an earlier dressing.
    hung_.clear();
    if (!decor) return;
    // Everything goes off first, or decorations of the previous dressing would stay up beside the
    // new ones.
    for (engine::Transform* child : decor->children())
        child->gameObject().SetActive(false);
    // The wall beside the window, in slots of `slotWidth`, each with one decoration of the set
    // (none twice on one tile).
    std::vector<std::string> left = set.decorations;
    const float spans[2][2] = {{0, windowLeft_}, {windowLeft_ + windowSize.x, tileSize.x}};
    for (const auto& span : spans) {
        // Whole slots only: with the defaults and the window at 1, the left span of 1 gives none
        // and the right span of 6 gives two. The small addend keeps a span a hair under 6 from
        // losing a slot.
        const int slots = static_cast<int>(std::floor((span[1] - span[0]) / slotWidth + 1e-3f));
        const float used = static_cast<float>(slots) * slotWidth;
        for (int i = 0; i < slots && !left.empty(); ++i) {
            const auto pick = static_cast<size_t>(Draws().Range(0, static_cast<int>(left.size())));
            const std::string name = left[pick];
            // Removed before the lookup, so a name missing on the tile is warned about once per
            // dressing and its slot stays bare.
            left.erase(left.begin() + static_cast<std::ptrdiff_t>(pick));
            engine::Transform* d = decor->Find(name);
            if (!d) {
                engine::Log::Warning("WallStyle: no decoration \"" + name + "\" on the tile");
                continue;
            }
            // The row of slots is centred in the span: from 4 to 10 with slots of 3, the centres
            // are 5.5 and 8.5.
            const float centre = span[0] + (span[1] - span[0] - used) * 0.5f +
                                 (static_cast<float>(i) + 0.5f) * slotWidth;
            const engine::Vec3 at = d->localPosition();
            d->setLocalPosition({centre, at.y, at.z});
            d->gameObject().SetActive(true);
            hung_.push_back(name);
        }
    }
}

}  // namespace StageGenerator

namespace engine {
bool FieldTraits<StageGenerator::WallSet>::Read(StageGenerator::WallSet& out, const Json& j,
                                                LoadContext& ctx, const std::string& path) {
    if (!j.is_object())
        return ctx.Fail(path, "expected a wall set object, found " + detail::JsonTypeName(j));
    // Filled aside and moved out at the end, so a failed read leaves `out` as it was. Absent keys
    // keep their defaults, while an unknown key is an error.
    StageGenerator::WallSet set;
    for (const auto& [key, value] : j.items()) {
        const std::string at = path + "/" + key;
        bool ok = true;
        if (key == "name")
            ok = FieldTraits<std::string>::Read(set.name, value, ctx, at);
        else if (key == "pattern")
            ok = FieldTraits<std::shared_ptr<Sprite>>::Read(set.pattern, value, ctx, at);
        else if (key == "palette")
            ok = FieldTraits<std::shared_ptr<Material>>::Read(set.palette, value, ctx, at);
        else if (key == "paper")
            ok = FieldTraits<std::shared_ptr<Material>>::Read(set.paper, value, ctx, at);
        else if (key == "decorations")
            ok = FieldTraits<std::vector<std::string>>::Read(set.decorations, value, ctx, at);
        else
            return ctx.Fail(at, "unknown wall set key \"" + key + "\"");
        if (!ok) return false;
    }
    out = std::move(set);
    return true;
}
}  // namespace engine
