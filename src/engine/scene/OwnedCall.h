#pragma once
// Calls that belong to an owner. Every API that calls code back later (tween completions,
// interface listeners, sound ends, service replies, status listeners, the event bus) takes the
// owner with the function and drops the call once the owner is gone. So a callback may use its
// owner's `this` freely and needs no guard of its own:
//
//   Tweens::Move(camera, station, 3).OnComplete(*this, [this] { enableInputs(); });

#include <functional>
#include <utility>
#include <vector>

#include "engine/scene/Object.h"

namespace engine {

/// An owner for callbacks of something that is neither a game object nor a component (a data
/// store, a service): hold one as a member, and the calls it owns go when it goes.
class Lifetime final : public Object {};

/// A function and the object it belongs to.
template <class... Args>
class OwnedCall {
public:
    OwnedCall() = default;
    OwnedCall(const Object& owner, std::function<void(Args...)> function)
        : owner_(const_cast<Object*>(&owner)), function_(std::move(function)) {}

    /// There is a function and its owner is still there.
    bool alive() const { return function_ && owner_; }
    explicit operator bool() const { return alive(); }
    /// Calls the function unless its owner is gone; false when the call was dropped.
    bool operator()(Args... args) const {
        if (!alive()) return false;
        function_(args...);
        return true;
    }
    /// The owner, for telling calls of one owner apart.
    const Ref<Object>& owner() const { return owner_; }

private:
    Ref<Object> owner_;
    std::function<void(Args...)> function_;
};

/// A list of owned calls made together (a button's click listeners, a language change's):
/// called in the order they were added; a call whose owner is gone is skipped and forgotten.
/// Call runs the calls present when it began; one of them may add or remove calls meanwhile
/// (those it adds are called from the next Call on).
template <class... Args>
class OwnedCalls {
public:
    using Function = std::function<void(Args...)>;

    void AddListener(const Object& owner, Function function) {
        std::erase_if(calls_, [](const OwnedCall<Args...>& c) { return !c.alive(); });
        calls_.emplace_back(owner, std::move(function));
    }
    /// Removes every call of `owner`.
    void RemoveListeners(const Object& owner) {
        std::erase_if(calls_, [&](const OwnedCall<Args...>& c) {
            return c.owner().get() == &owner || !c.alive();
        });
    }
    void RemoveAllListeners() { calls_.clear(); }
    /// Calls whose owner is still there.
    size_t listenerCount() const {
        size_t n = 0;
        for (const auto& c : calls_)
            n += c.alive();
        return n;
    }
    void Invoke(Args... args) const {
        const std::vector<OwnedCall<Args...>> snapshot = calls_;
        for (const auto& c : snapshot)
            c(args...);
    }

private:
    std::vector<OwnedCall<Args...>> calls_;
};

}  // namespace engine
