/*
 * Forwards a component's identity queries to its game object, and its enabling and routines to the
 * engine. The queries use gameObject_ unchecked, so the component must already be attached.
 */
#include "engine/scene/Component.h"

#include "engine/scene/Engine.h"
#include "engine/scene/GameObject.h"

namespace engine {

Component::~Component() = default;

Transform& Component::transform() const {
    return gameObject_->transform();
}
const std::string& Component::name() const {
    return gameObject_->name();
}
const std::string& Component::tag() const {
    return gameObject_->tag();
}
bool Component::CompareTag(std::string_view tag) const {
    return gameObject_->CompareTag(tag);
}

void Component::setEnabled(bool on) {
    if (enabled_ == on) return;
    enabled_ = on;
    // When TryGet gives no engine, only the flag changes; otherwise the engine re-evaluates this
    // component.
    if (auto* engine = Engine::TryGet()) {
        engine->MarkStateChanged();
        engine->RefreshComponent(*this);
    }
}

RoutineHandle Component::StartCoroutine(Routine routine) {
    return Engine::Get().routines().Start(*this, std::move(routine));
}

void Component::StopCoroutine(RoutineHandle handle) {
    Engine::Get().routines().Stop(handle);
}

}  // namespace engine
