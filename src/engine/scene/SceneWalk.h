#pragma once
// The one walk over a subtree, in scene order: an object, then its children in order. Every
// finder, loader and life-cycle pass goes through it.

#include <cstddef>
#include <type_traits>

namespace engine {

/// What a visitor wants next.
enum class Walk { Continue, SkipChildren, Stop };

/// Visits `root` and everything below it in scene order (`Node` is a game object). The visitor
/// may add children to the object it is at (they are visited too) and returns what to do next;
/// a visitor returning void visits everything. Returns false when a visitor stopped the walk.
template <class Node, class F>
bool VisitSubtree(Node& root, F&& visit) {
    Walk next = Walk::Continue;
    if constexpr (std::is_void_v<decltype(visit(root))>)
        visit(root);
    else
        next = visit(root);
    if (next == Walk::Stop) return false;
    if (next == Walk::SkipChildren) return true;
    // An index loop: the visitor may add children.
    for (size_t i = 0; i < root.transform().childCount(); ++i)
        if (!VisitSubtree(root.transform().GetChild(i)->gameObject(), visit)) return false;
    return true;
}

}  // namespace engine
