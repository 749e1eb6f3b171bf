#include "engine/anim/AnimationEvents.h"

#include <map>
#include <vector>

#include "engine/scene/GameObject.h"

namespace engine {

namespace {
struct Receiver {
    std::type_index type;
    std::function<bool(Component&, const AnimationEvent&)> invoke;
};

std::map<std::string, std::vector<Receiver>, std::less<>>& Table() {
    static std::map<std::string, std::vector<Receiver>, std::less<>> table;
    return table;
}
}  // namespace

void AnimationEvents::AddInvoker(std::string operation, std::type_index type, Invoke invoke) {
    auto& receivers = Table()[std::move(operation)];
    for (auto& r : receivers)
        if (r.type == type) {
            r.invoke = std::move(invoke);
            return;
        }
    receivers.push_back({type, std::move(invoke)});
}

bool AnimationEvents::Exists(std::string_view operation) {
    return Table().find(operation) != Table().end();
}

int AnimationEvents::Send(GameObject& target, const AnimationEvent& event) {
    auto it = Table().find(event.operation);
    if (it == Table().end()) return 0;
    // A handler may add components: walk a snapshot, checking each is still enabled.
    std::vector<Ref<Component>> components;
    for (const auto& c : target.components())
        components.emplace_back(c.get());
    int called = 0;
    for (const auto& ref : components) {
        Component* c = ref.get();
        if (!c || !c->isActiveAndEnabled()) continue;
        // A type that inherits the operation from two registered bases still hears it once.
        for (const auto& r : it->second)
            if (r.invoke(*c, event)) {
                ++called;
                break;
            }
    }
    return called;
}

}  // namespace engine
