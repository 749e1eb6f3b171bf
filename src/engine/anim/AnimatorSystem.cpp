/*
 * Advances the enabled animators once per frame in scene order. Animators enter and leave the live
 * set through Add and Remove; Ordered sorts that set and reuses the result until the set or the
 * engine's structure version changes. Animate walks a copy of the sorted list and hands each
 * animator game or unscaled frame time.
 */
#include "engine/anim/AnimatorSystem.h"

#include <algorithm>

#include "engine/anim/Animator.h"
#include "engine/core/Time.h"
#include "engine/scene/GameObject.h"

namespace engine {

namespace {
// Depth-first scene order as a sortable key: sibling indices from the root down, then the
// component's place on its object.
std::vector<int> SceneOrderKey(const Animator& animator) {
    std::vector<int> key;
    for (const Transform* t = &animator.transform(); t; t = t->parent())
        key.push_back(t->GetSiblingIndex());
    // The walk above ran from the object up to its root, but the sort compares from the front, so
    // the root's index has to come first.
    std::reverse(key.begin(), key.end());
    const auto& components = animator.gameObject().components();
    for (size_t i = 0; i < components.size(); ++i)
        if (components[i].get() == &animator) key.push_back(static_cast<int>(i));
    return key;
}
}  // namespace

void AnimatorSystem::Add(Animator& animator) {
    // A second Add of a live animator is ignored, so it is not advanced twice in one frame.
    for (const auto& ref : live_)
        if (ref.get() == &animator) return;
    live_.emplace_back(&animator);
    orderedAt_ = 0;
}

void AnimatorSystem::Remove(Animator& animator) {
    std::erase_if(live_, [&](const Ref<Animator>& ref) { return ref.get() == &animator || !ref; });
    orderedAt_ = 0;
}

const std::vector<Ref<Animator>>& AnimatorSystem::Ordered() {
    const Engine* engine = Engine::TryGet();
    const uint64_t version = engine ? engine->structureVersion() : 0;
    // Without an engine the version is 0, which never counts as a match, so the order is then
    // rebuilt on each call.
    if (version != 0 && orderedAt_ == version) return ordered_;
    // Dead refs go first, because the loop below dereferences what is left.
    std::erase_if(live_, [](const Ref<Animator>& ref) { return !ref; });
    std::vector<std::pair<std::vector<int>, Ref<Animator>>> order;
    order.reserve(live_.size());
    for (const auto& ref : live_)
        order.emplace_back(SceneOrderKey(*ref), ref);
    if (order.size() > 1)
        std::stable_sort(order.begin(), order.end(),
                         [](const auto& a, const auto& b) { return a.first < b.first; });
    ordered_.clear();
    for (auto& [key, ref] : order)
        ordered_.push_back(std::move(ref));
    orderedAt_ = version;
    return ordered_;
}

void AnimatorSystem::Animate() {
    if (live_.empty()) return;
    // A copy: animation events may enable and disable animators (which remakes the order).
    snapshot_ = Ordered();
    for (const auto& ref : snapshot_) {
        Animator* a = ref.get();
        // An event of an earlier animator in this pass may have destroyed or disabled this one.
        if (!a || !a->isActiveAndEnabled()) continue;
        a->Advance(a->updateMode == AnimatorUpdateMode::UnscaledTime ? Time::unscaledDeltaTime
                                                                     : Time::deltaTime);
    }
}

}  // namespace engine
