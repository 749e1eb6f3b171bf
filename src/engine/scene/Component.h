#pragma once

#include <string>
#include <type_traits>

#include "engine/routine/Routine.h"
#include "engine/scene/Object.h"

namespace engine {

class GameObject;
class Transform;
class Collider2D;
struct Collision2D;
struct ComponentTypeInfo;

/// Behaviour attached to a game object. The frame driver (engine/scene/Engine.h) calls the
/// life-cycle operations below at the moments it documents; a type overrides only what it
/// needs, and only types that override Update, FixedUpdate or LateUpdate are visited for them.
class Component : public Object {
public:
    Component() = default;
    ~Component() override;

    GameObject& gameObject() const { return *gameObject_; }
    Transform& transform() const;
    const std::string& name() const;
    const std::string& tag() const;
    bool CompareTag(std::string_view tag) const;

    bool enabled() const { return enabled_; }
    /// Disabling calls OnDisable but leaves this component's routines running.
    void setEnabled(bool on);
    /// Enabled, on an object active in the hierarchy, and created.
    bool isActiveAndEnabled() const { return live_; }

    template <class T>
    T* GetComponent() const;
    template <class T>
    T* GetComponentInChildren(bool includeInactive = false) const;
    template <class T>
    T* GetComponentInParent() const;

    /// Runs the routine at once up to its first wait; afterwards the scheduler resumes it. It
    /// belongs to this component and stops at its next wait when this object is deactivated
    /// or destroyed.
    RoutineHandle StartCoroutine(Routine routine);
    void StopCoroutine(RoutineHandle handle);

    const ComponentTypeInfo& typeInfo() const { return *type_; }

    /// What the physics system keeps in step with the transforms: its walks over every
    /// component of a moved subtree ask this instead of casting each one.
    enum class PhysicsPart : unsigned char { None, Body, Collider };
    virtual PhysicsPart physicsPart() const { return PhysicsPart::None; }

    // Life cycle. See Engine.h for when each runs.
    virtual void Awake() {}
    virtual void OnEnable() {}
    virtual void Start() {}
    virtual void Update() {}
    virtual void FixedUpdate() {}
    virtual void LateUpdate() {}
    virtual void OnDisable() {}
    virtual void OnDestroy() {}
    // Physics events, delivered after the step to enabled components on both objects.
    virtual void OnTriggerEnter2D(Collider2D&) {}
    virtual void OnTriggerExit2D(Collider2D&) {}
    virtual void OnCollisionEnter2D(const Collision2D&) {}
    virtual void OnCollisionExit2D(const Collision2D&) {}

private:
    friend class GameObject;
    friend class Engine;
    GameObject* gameObject_ = nullptr;
    const ComponentTypeInfo* type_ = nullptr;
    bool enabled_ = true;
    bool awoken_ = false;
    bool live_ = false;  // between OnEnable and OnDisable
    bool started_ = false;
    bool pendingStart_ = false;
    bool destroyed_ = false;  // Destroy() was asked for
    int sceneOrder_ = 0;
};

}  // namespace engine
