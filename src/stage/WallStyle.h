#pragma once

#include <memory>
#include <string>
#include <vector>

#include "engine/core/Math.h"
#include "engine/scene/Component.h"
#include "engine/scene/ComponentRegistry.h"
#include "engine/scene/Object.h"

namespace engine {
class GameObject;
class Material;
class Sprite;
}  // namespace engine

namespace StageGenerator {

/// One look a room's walls may have.
struct WallSet {
    std::string name;
    /// The wallpaper's repeating pattern (grey values, coloured by `paper`).
    std::shared_ptr<engine::Sprite> pattern;
    /// The gradient-map material of the paper (opaque: it is copied, not blended) ...
    std::shared_ptr<engine::Material> paper;
    /// ... and of the trim and the window frame. The art is drawn in grey values, the two
    /// share the set's palette of colours.
    std::shared_ptr<engine::Material> palette;
    /// Names of the objects under the tile's "decor" this set may hang.
    std::vector<std::string> decorations;
};

/// Dresses a background tile when a room takes it: the room's set of wallpaper, colours and
/// decorations, and the tile's own window place and decorations. Every tile of a room has the
/// room's set, and a room never has the set of the room built before it. The draws come from
/// a stream of their own, so the furniture a seed gives stays the same.
///
/// The tile (origin at its bottom-left, `tileSize` big) holds the paper pieces "paper_left",
/// "paper_right", "paper_above" and "paper_below" (tiled sprites around the window), the trim
/// ("skirting", "roof"), the "window" (its frame, and what drifts behind it) and "decor" with
/// one child per decoration. The pieces meet on whole pattern tiles, so the pattern runs on
/// across them.
class WallStyle : public engine::Component {
public:
    std::vector<WallSet> sets;
    /// Left edges the window may have, in tile units from the tile's left.
    std::vector<float> windowSpots{1, 6};
    /// The window's opening (width, height) and the height of its bottom edge.
    engine::Vec2 windowSize{3, 3};
    float windowBottom = 3;
    engine::Vec2 tileSize{10, 8};
    /// Width of the wall one decoration takes.
    float slotWidth = 3;

    /// Called by the room that has just placed this tile: picks the room's set when `room` is
    /// a new room, then this tile's window place and decorations, and applies them.
    void Dress(engine::GameObject& room);

    /// The set applied last (-1 before any).
    int setIndex() const { return applied_; }
    /// The window's left edge applied last.
    float windowLeft() const { return windowLeft_; }
    /// The decorations hung last.
    const std::vector<std::string>& hung() const { return hung_; }
    static void Register();

private:
    int PickSet(int exclude);
    void Apply(const WallSet& set);
    void LayPaper(const WallSet& set);
    void Hang(const WallSet& set);

    int applied_ = -1;
    float windowLeft_ = 0;
    std::vector<std::string> hung_;
};

}  // namespace StageGenerator

namespace engine {
/// { "name": "rose", "pattern": <sprite>, "paper": <material>, "palette": <material>,
///   "decorations": ["clock"] }
template <>
struct FieldTraits<StageGenerator::WallSet> {
    static bool Read(StageGenerator::WallSet& out, const Json& j, LoadContext& ctx,
                     const std::string& path);
    static void Copy(StageGenerator::WallSet& dst, const StageGenerator::WallSet& src,
                     const CloneMap&) {
        dst = src;
    }
};
}  // namespace engine
