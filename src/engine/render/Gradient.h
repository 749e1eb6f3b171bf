#pragma once

#include <vector>

#include "engine/core/Math.h"
#include "engine/scene/ComponentRegistry.h"

namespace engine {

/// A colour gradient over 0..1: keys of a time and a colour (alpha included). Between keys the
/// colour is blended linearly, or held (fixed: each key's colour reaches back to the key
/// before); before the first key the first colour, after the last the last.
struct Gradient {
    struct Key {
        float time = 0;
        Color color;
    };
    enum class Mode { Blend, Fixed };
    /// In increasing time.
    std::vector<Key> keys{{0, Color::white()}, {1, Color::white()}};
    Mode mode = Mode::Blend;

    Color Evaluate(float t) const;
};

/// A gradient in a scene file: { "keys": [[0, "#1b1b1b"], [0.5, "#e8843c"], [1, "#ffffff"]],
/// "mode": "blend" | "fixed" } (keys sorted by time when read).
template <>
struct FieldTraits<Gradient> {
    static bool Read(Gradient& out, const Json& j, LoadContext& ctx, const std::string& path);
    static void Copy(Gradient& dst, const Gradient& src, const CloneMap&) { dst = src; }
};

}  // namespace engine
