#pragma once

#include "engine/anim/AnimationTarget.h"
#include "engine/scene/Component.h"

namespace engine {

class GameObject;

/// Fades and locks a whole subtree of an interface (a dialog that animates in and out, a
/// loading screen): its alpha multiplies every graphic below it, and it can make the
/// selectables below non-interactable or let the pointer pass through. Groups nest (alphas
/// multiply). An animator's alpha curve on the group's object drives the group's alpha (and
/// not, in addition, a graphic on the same object).
class CanvasGroup : public Component, public AnimationTarget {
public:
    static void Register();

    /// 0 (invisible) to 1.
    float alpha = 1;
    /// False makes every selectable below ignore the pointer.
    bool interactable = true;
    /// False lets the pointer pass through every graphic below (they are not hit).
    bool blocksRaycasts = true;

    void SetAnimatedAlpha(float a) override { alpha = a; }

    /// The product of the alphas of the enabled groups on `object` and its ancestors.
    static float AlphaOf(const GameObject& object);
    /// False when an enabled group on `object` or above is not interactable.
    static bool AllowsInteraction(const GameObject& object);
    /// False when an enabled group on `object` or above does not block raycasts.
    static bool BlocksRaycasts(const GameObject& object);
};

}  // namespace engine
