#pragma once
// Identity of engine objects and the generation-checked handles that refer to them.

#include <cstddef>
#include <cstdint>
#include <type_traits>

namespace engine {

/// Base of everything a Ref can point at (game objects and components). Each object owns one
/// slot of a process-wide table; the slot's generation changes when the object is deleted, so
/// a stale handle can never reach a later object that reuses the slot.
class Object {
public:
    Object();
    virtual ~Object();
    Object(const Object&) = delete;
    Object& operator=(const Object&) = delete;

    uint32_t slot() const { return slot_; }
    uint32_t generation() const { return generation_; }

    /// The live object behind (slot, generation), or null.
    static Object* Resolve(uint32_t slot, uint32_t generation);

private:
    uint32_t slot_;
    uint32_t generation_;
};

/// A weak reference to a game object or component. It tests false once the target has been
/// deleted (at the end of the frame it was destroyed in); until then it still answers.
template <class T>
class Ref {
public:
    Ref() = default;
    Ref(std::nullptr_t) {}
    Ref(T* target) {  // NOLINT: implicit, like a pointer
        if (target) {
            const Object* o = target;
            slot_ = o->slot();
            generation_ = o->generation();
        }
    }
    Ref(T& target) : Ref(&target) {}
    template <class U, class = std::enable_if_t<std::is_base_of_v<T, U>>>
    Ref(const Ref<U>& other) : Ref(static_cast<T*>(other.get())) {}

    T* get() const {
        if (slot_ == kNone) return nullptr;
        return static_cast<T*>(Object::Resolve(slot_, generation_));
    }
    explicit operator bool() const { return get() != nullptr; }
    T* operator->() const { return get(); }
    T& operator*() const { return *get(); }
    bool operator==(const Ref& o) const { return slot_ == o.slot_ && generation_ == o.generation_; }
    bool operator==(const T* p) const { return get() == p; }
    void reset() { slot_ = kNone; }

private:
    static constexpr uint32_t kNone = ~0u;
    uint32_t slot_ = kNone;
    uint32_t generation_ = 0;
};

}  // namespace engine
