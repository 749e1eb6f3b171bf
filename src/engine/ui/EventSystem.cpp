/*
 * Turns the state of mouse button 0 into down, drag, up and click calls on interface components,
 * and answers what lies under a screen point. Each frame runs press, move and release in that
 * order, so a press and release within one frame still make a click. The handlers found at the
 * press are kept until the release and get the later events wherever the pointer goes. Hit tests
 * share the canvases' own graphics lists and unit conversion, so they follow what is drawn.
 */
#include "engine/ui/EventSystem.h"

#include <algorithm>

#include "engine/input/Input.h"
#include "engine/input/InputSystem.h"
#include "engine/scene/GameObject.h"
#include "engine/ui/Canvas.h"
#include "engine/ui/CanvasGroup.h"
#include "engine/ui/Graphic.h"
#include "engine/ui/PointerHandler.h"
#include "engine/ui/RectTransform.h"

namespace engine {

namespace {

enum class Wants { Press, Drag };

// The first enabled handler from `object` up its ancestors that takes presses (or drags).
Component* HandlerFor(GameObject* object, Wants wants) {
    // The nearest object wins, and on one object the order of its components decides. Presses and
    // drags are looked up separately, so a button can take the press while a scroll view further
    // up takes the drag.
    for (GameObject* o = object; o; o = o->parent()) {
        for (const auto& c : o->components()) {
            auto* h = dynamic_cast<PointerHandler*>(c.get());
            if (!h || !c->isActiveAndEnabled()) continue;
            if (wants == Wants::Press ? h->HandlesPress() : h->HandlesDrag()) return c.get();
        }
    }
    return nullptr;
}

// Asked again before events are sent, because a handler kept from an earlier frame may have been
// disabled since. Null means the event is dropped.
PointerHandler* AsHandler(const Ref<Component>& c) {
    Component* comp = c.get();
    if (!comp || !comp->isActiveAndEnabled()) return nullptr;
    return dynamic_cast<PointerHandler*>(comp);
}

Vec2 PointerPosition() {
    const Vec3 p = Input::mousePosition();
    return {p.x, p.y};
}

}  // namespace

EventSystem::EventSystem() {
    // The resolver captures nothing, since ScreenCentreOf is static; lifetime_ ties its
    // registration to this system.
    InputSystem::AddClickResolver(
        lifetime_, [](std::string_view nameOrPath) { return ScreenCentreOf(nameOrPath); });
}

EventSystem::~EventSystem() = default;

std::vector<EventSystem::Hit> EventSystem::RaycastAll(Vec2 screen) {
    struct Ranked {
        Hit hit;
        bool overlay;
        int sortingOrder;
        size_t canvasOrder;
        float distance;
        size_t index;
    };
    std::vector<Ranked> ranked;
    // Nothing below runs handlers, so the kept lists stay as they are while we read them.
    const std::vector<Canvas*>& canvases = Canvas::all();
    for (size_t ci = 0; ci < canvases.size(); ++ci) {
        Canvas* canvas = canvases[ci];
        Vec2 p;
        float distance = 0;
        // The point is converted once per canvas, because the graphics' rectangles are in that
        // canvas's units.
        if (!canvas->ScreenToCanvas(screen, p, &distance)) continue;
        const std::vector<Graphic*>& graphics = canvas->graphics();
        for (size_t gi = 0; gi < graphics.size(); ++gi) {
            Graphic* g = graphics[gi];
            if (!g->raycastTarget || !g->Contains(p)) continue;
            if (!g->blocksRaycasts()) continue;
            ranked.push_back({{g, canvas, p},
                              canvas->renderMode == CanvasRenderMode::ScreenSpaceOverlay,
                              canvas->sortingOrder,
                              ci,
                              distance,
                              gi});
        }
    }
    // Topmost first: the reverse of drawing order.
    std::stable_sort(ranked.begin(), ranked.end(), [](const Ranked& a, const Ranked& b) {
        if (a.overlay != b.overlay) return a.overlay;
        // Between world-space canvases the nearer one wins before sortingOrder is looked at: at
        // distances 5 and 8 the one at 5 comes first. Hits on the same canvas, or at equal
        // distances, fall through to the rules below.
        if (!a.overlay && a.canvasOrder != b.canvasOrder && a.distance != b.distance)
            return a.distance < b.distance;
        if (a.sortingOrder != b.sortingOrder) return a.sortingOrder > b.sortingOrder;
        // On equal sortingOrder the canvas enabled later comes first, and within one canvas the
        // graphic drawn later.
        if (a.canvasOrder != b.canvasOrder) return a.canvasOrder > b.canvasOrder;
        return a.index > b.index;
    });
    std::vector<Hit> out;
    out.reserve(ranked.size());
    for (const Ranked& r : ranked)
        out.push_back(r.hit);
    return out;
}

bool EventSystem::IsPointerOverGameObject() {
    return IsPointerOverGameObject(PointerPosition());
}

// Must accept a graphic by the same three tests as RaycastAll, or the launch controls and the
// interface would disagree about who owns a press.
bool EventSystem::IsPointerOverGameObject(Vec2 screen) {
    // Asked every frame by the launch controls: any hit will do, so none are ranked.
    for (Canvas* canvas : Canvas::all()) {
        Vec2 p;
        if (!canvas->ScreenToCanvas(screen, p)) continue;
        for (Graphic* g : canvas->graphics())
            if (g->raycastTarget && g->Contains(p) && g->blocksRaycasts()) return true;
    }
    return false;
}

std::optional<Vec2> EventSystem::ScreenCentreOf(std::string_view nameOrPath) {
    GameObject* go = GameObject::Find(nameOrPath);
    if (!go || !go->activeInHierarchy()) return std::nullopt;
    const Canvas* canvas = go->GetComponentInParent<Canvas>();
    if (!canvas || !canvas->isActiveAndEnabled()) return std::nullopt;
    // Being under a canvas is not enough: the object needs a rectangle of its own or must be the
    // canvas itself.
    if (!go->GetComponent<RectTransform>() && !go->GetComponent<Canvas>()) return std::nullopt;
    Vec2 screen;
    if (!canvas->CanvasToScreen(RectTransform::PlacementOf(*go).rect.center(), screen))
        return std::nullopt;
    // A click off the screen could not happen (a world-space screen the camera is away from).
    const Vec2 size = Canvas::ScreenSize();
    // The edges count as on the screen: with a width of 1280, x = 1280 still passes.
    if (screen.x < 0 || screen.y < 0 || screen.x > size.x || screen.y > size.y) return std::nullopt;
    return screen;
}

void EventSystem::DispatchInterfaceEvents() {
    const Vec2 pos = PointerPosition();
    const bool down = Input::GetMouseButtonDown(0);
    const bool up = Input::GetMouseButtonUp(0);
    if (down) {
        // A press that never saw its release (the input was reset) is let go first.
        if (active_) Release(lastPosition_, false);
        Press(pos);
    }
    // Runs in the frame of the press too, so a handler that does not use the threshold begins its
    // drag at once.
    if (active_) Move(pos);
    // A button found up without a release event still ends the press, but then allowClick is false
    // and no click follows.
    if (active_ && (up || !Input::GetMouseButton(0))) Release(pos, up);
}

void EventSystem::Press(Vec2 position) {
    // Set even when nothing is hit. The empty press then lasts until the release, so sliding onto
    // a button with the mouse held does not press it.
    active_ = true;
    dragging_ = false;
    pressPosition_ = lastPosition_ = position;
    press_.reset();
    drag_.reset();
    const std::vector<Hit> hits = RaycastAll(position);
    if (hits.empty()) return;
    // Only the topmost hit is asked. When nothing up its ancestors takes presses, the graphics
    // beneath it get none either.
    GameObject* top = &hits.front().graphic->gameObject();
    press_ = HandlerFor(top, Wants::Press);
    drag_ = HandlerFor(top, Wants::Drag);
    if (PointerHandler* h = AsHandler(press_)) h->OnPointerDown({position, {}, position});
}

void EventSystem::Move(Vec2 position) {
    PointerHandler* dh = AsHandler(drag_);
    if (!dragging_ && dh) {
        // Measured from the press, not from the last frame, so slow movement adds up. With the
        // threshold at 10, a press at (100, 100) becomes a drag at (106, 108), exactly 10 pixels
        // away.
        const bool far = Vec2::Distance(position, pressPosition_) >= dragThreshold;
        if (far || !dh->UsesDragThreshold()) {
            dragging_ = true;
            // Dragging something else (the scroll view around a button) lets the press go.
            if (!(drag_ == press_)) {
                // The press handler gets its up here and is then forgotten, so the release sends
                // it neither a second up nor a click. A component that takes both press and drag
                // keeps its press.
                if (PointerHandler* ph = AsHandler(press_))
                    ph->OnPointerUp({position, {}, pressPosition_});
                press_.reset();
            }
            dh->OnBeginDrag({position, {}, pressPosition_});
        }
    }
    // The delta covers only the step since the last frame, also in the frame the drag begins; the
    // distance to the press is left to the handler, which gets pressPosition_ as well.
    if (dragging_ && position != lastPosition_)
        if (PointerHandler* h = AsHandler(drag_))
            h->OnDrag({position, position - lastPosition_, pressPosition_});
    lastPosition_ = position;
}

void EventSystem::Release(Vec2 position, bool allowClick) {
    const PointerEventData e{position, {}, pressPosition_};
    if (PointerHandler* ph = AsHandler(press_)) {
        ph->OnPointerUp(e);
        if (allowClick) {
            // Hit testing runs again after the up call, so changes that handler made to the
            // interface count. The click needs the same component to be found again, not the same
            // graphic.
            const std::vector<Hit> hits = RaycastAll(position);
            Component* under = hits.empty()
                                   ? nullptr
                                   : HandlerFor(&hits.front().graphic->gameObject(), Wants::Press);
            // The handler may have gone inactive during its own up.
            if (under && under == press_.get()) ph->OnPointerClick(e);
        }
    }
    if (dragging_)
        if (PointerHandler* dh = AsHandler(drag_)) dh->OnEndDrag(e);
    active_ = false;
    dragging_ = false;
    press_.reset();
    drag_.reset();
}

// Drops the press without sending up or end-drag calls.
void EventSystem::SceneUnloading(Scene&) {
    active_ = false;
    dragging_ = false;
    press_.reset();
    drag_.reset();
}

EventSystem& InstallInterface(Engine& engine) {
    // A second call returns the system already installed, so the click resolver is not registered
    // twice.
    if (EventSystem* existing = engine.GetSystem<EventSystem>()) return *existing;
    return engine.AddSystem(SystemSlot::Interface, std::make_unique<EventSystem>());
}

}  // namespace engine
