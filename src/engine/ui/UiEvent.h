#pragma once

#include <functional>
#include <utility>
#include <vector>

namespace engine {

/// A list of listeners an interface element calls (a button's click, a slider's new value).
/// Listeners are wired in code, never in scene files. Invoke calls the listeners present when
/// it began, in the order they were added; a listener may add or remove listeners meanwhile
/// (those it adds are called from the next Invoke on). A listener that captures a component
/// must be removed before the component is destroyed, or guard itself with a Ref.
template <class... Args>
class UiEvent {
public:
    using Listener = std::function<void(Args...)>;

    /// Adds a listener; returns an id for RemoveListener.
    int AddListener(Listener listener) {
        const int id = ++lastId_;
        listeners_.push_back({id, std::move(listener)});
        return id;
    }
    /// Removes the listener with that id (unknown ids are ignored).
    void RemoveListener(int id) {
        std::erase_if(listeners_, [id](const Entry& e) { return e.id == id; });
    }
    void RemoveAllListeners() { listeners_.clear(); }
    size_t listenerCount() const { return listeners_.size(); }

    /// Calls every listener with `args`.
    void Invoke(Args... args) const {
        const std::vector<Entry> snapshot = listeners_;
        for (const Entry& e : snapshot)
            if (e.listener) e.listener(args...);
    }

private:
    struct Entry {
        int id;
        Listener listener;
    };
    std::vector<Entry> listeners_;
    int lastId_ = 0;
};

}  // namespace engine
