#pragma once

#include "engine/core/Math.h"
#include "engine/scene/Component.h"

namespace engine {

/// Stacks the active children that have a RectTransform from the top down (a leaderboard's
/// rows): each child is anchored to the top, keeps its own height and, when
/// `childForceExpandWidth` is set, spans the width inside the padding. With `fitHeight` the
/// group's own height becomes that of its rows (a scroll view's content). The layout is
/// redone in LateUpdate every frame, so rows added during a frame are placed before it is
/// drawn; call Rebuild to place them at once (before setting a scroll position).
class VerticalLayoutGroup : public Component {
public:
    static void Register();

    /// Space kept inside the edges, canvas units.
    float paddingTop = 0, paddingBottom = 0, paddingLeft = 0, paddingRight = 0;
    /// Space between two rows, canvas units.
    float spacing = 0;
    /// Stretch every row across the width (inside the padding).
    bool childForceExpandWidth = true;
    /// Make this object's height (sizeDelta.y) the rows' total, padding included.
    bool fitHeight = false;

    /// Places the rows now.
    void Rebuild();
    void LateUpdate() override { Rebuild(); }
};

}  // namespace engine
