/*
 * Draws the preview line's points as a pool of sprite objects, parented to this object. Each
 * LateUpdate makes the dots still lacking, then places, scales and fades those in use and switches
 * off the surplus, so a shorter arc leaves dots ready for a longer one.
 */
#include "player/ArcDots.h"

#include "engine/render/LineRenderer.h"
#include "engine/render/Sprite.h"
#include "engine/render/SpriteRenderer.h"
#include "engine/scene/ComponentRegistry.h"
#include "engine/scene/GameObject.h"
#include "player/LaunchArcRenderer.h"

namespace Brambury {

void ArcDots::Register() {
    engine::ComponentRegistry::Register<ArcDots>("ArcDots")
        .Field("dot", &ArcDots::dot)
        .Field("startScale", &ArcDots::startScale)
        .Field("endScale", &ArcDots::endScale)
        .Field("startAlpha", &ArcDots::startAlpha)
        .Field("endAlpha", &ArcDots::endAlpha)
        .Field("sortingOrder", &ArcDots::sortingOrder);
}

void ArcDots::Awake() {
    arc = GetComponent<LaunchArcRenderer>();
    line = GetComponent<engine::LineRenderer>();
}

void ArcDots::Hide() {
    for (auto& d : dots_)
        if (d && d->gameObject().activeSelf()) d->gameObject().SetActive(false);
}

void ArcDots::LateUpdate() {
    if (!arc || !line || !dot || !arc->showing()) {
        Hide();
        return;
    }
    // The first point is the cat itself; the dots start one step out.
    const int count = line->positionCount() - 1;
    // The pool only grows. `dot` and `sortingOrder` are copied when a dot is made, so later
    // changes reach new dots only. An empty line gives a count of -1: nothing is made and the loop
    // below hides every dot.
    while (static_cast<int>(dots_.size()) < count) {
        engine::GameObject& go = engine::CreateGameObject("arc_dot", &transform());
        auto& sprite = go.AddComponent<engine::SpriteRenderer>();
        sprite.sprite = dot;
        sprite.sortingOrder = sortingOrder;
        dots_.emplace_back(&sprite);
    }
    for (int i = 0; i < static_cast<int>(dots_.size()); ++i) {
        engine::SpriteRenderer* sprite = dots_[static_cast<size_t>(i)].get();
        // An empty reference keeps its slot, so the other dots stay matched to their points.
        if (!sprite) continue;
        engine::GameObject& go = sprite->gameObject();
        if (i >= count) {
            go.SetActive(false);
            continue;
        }
        // With five dots, the third has t = 2 / 4 = 0.5, so by default scale 0.75 and alpha 0.625.
        // A single dot takes t = 0, which avoids dividing by zero.
        const float t = count > 1 ? static_cast<float>(i) / static_cast<float>(count - 1) : 0;
        go.SetActive(true);
        go.transform().setPosition(line->WorldPoint(static_cast<size_t>(i) + 1));
        const float scale = startScale + (endScale - startScale) * t;
        go.transform().setLocalScale({scale, scale, 1});
        sprite->color = {1, 1, 1, startAlpha + (endAlpha - startAlpha) * t};
    }
}

}  // namespace Brambury
