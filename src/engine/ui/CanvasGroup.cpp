/*
 * Folds the enabled groups from an object up to the root into one answer. Alphas multiply, while
 * the two flags combine with a logical and, so a single false on the way up decides. Values are
 * read from the groups on each call and nothing is kept.
 */
#include "engine/ui/CanvasGroup.h"

#include "engine/scene/ComponentRegistry.h"
#include "engine/scene/GameObject.h"

namespace engine {

void CanvasGroup::Register() {
    ComponentRegistry::Register<CanvasGroup>("CanvasGroup")
        .Field("alpha", &CanvasGroup::alpha)
        .Field("interactable", &CanvasGroup::interactable)
        .Field("blocksRaycasts", &CanvasGroup::blocksRaycasts);
}

namespace {
template <class F>
void ForEachGroup(const GameObject& object, F&& f) {
    for (const GameObject* o = &object; o; o = o->parent())
        for (CanvasGroup* g : o->GetComponents<CanvasGroup>())
            if (g->isActiveAndEnabled()) f(*g);
}
}  // namespace

float CanvasGroup::AlphaOf(const GameObject& object) {
    float a = 1;
    // Nested groups at 0.5 and 0.4 give 0.2; without an enabled group the result stays 1.
    ForEachGroup(object, [&](const CanvasGroup& g) { a *= g.alpha; });
    return a;
}

bool CanvasGroup::AllowsInteraction(const GameObject& object) {
    bool ok = true;
    ForEachGroup(object, [&](const CanvasGroup& g) { ok = ok && g.interactable; });
    return ok;
}

bool CanvasGroup::BlocksRaycasts(const GameObject& object) {
    bool ok = true;
    ForEachGroup(object, [&](const CanvasGroup& g) { ok = ok && g.blocksRaycasts; });
    return ok;
}

}  // namespace engine
