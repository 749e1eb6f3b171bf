/*
 * Converts between canvas units, screen pixels and the world, and draws the graphics under a
 * canvas as quads. An overlay canvas works by a scale factor alone, while a world-space one goes
 * through its transform and, for screen points, the main camera. Drawing and lookups share a list
 * of graphics cached against the engine's structure version. Enabling and disabling maintain a
 * static list of canvases in the order they were enabled.
 */
#include "engine/ui/Canvas.h"

#include <cmath>
#include <nlohmann/json.hpp>

#include "engine/render/Camera.h"
#include "engine/render/DrawBatcher.h"
#include "engine/render/Ray.h"
#include "engine/render/RenderSystem.h"
#include "engine/scene/Engine.h"
#include "engine/scene/GameObject.h"
#include "engine/ui/Graphic.h"
#include "engine/ui/RectTransform.h"

namespace engine {

void Canvas::Register() {
    ComponentRegistry::Register<Canvas>("Canvas")
        .Field("renderMode", &Canvas::renderMode)
        .Field("referenceResolution", &Canvas::referenceResolution)
        .Field("matchWidthOrHeight", &Canvas::matchWidthOrHeight)
        .Field("sortingOrder", &Drawable::sortingOrder);
}

bool FieldTraits<CanvasRenderMode>::Read(CanvasRenderMode& out, const Json& j, LoadContext& ctx,
                                         const std::string& path) {
    if (j == "screenSpaceOverlay") {
        out = CanvasRenderMode::ScreenSpaceOverlay;
    } else if (j == "worldSpace") {
        out = CanvasRenderMode::WorldSpace;
    } else {
        // On an unknown value the output keeps what it held and the error names the path.
        return ctx.Fail(path,
                        "expected \"screenSpaceOverlay\" or \"worldSpace\", found " + j.dump());
    }
    return true;
}

// Without an engine or a render system the default size stands in, so layout still gets a usable
// size.
Vec2 Canvas::ScreenSize() {
    if (Engine* e = Engine::TryGet())
        if (RenderSystem* rs = e->GetSystem<RenderSystem>()) return rs->screenSize();
    return RenderSystem::kDefaultScreenSize;
}

float Canvas::scaleFactor() const {
    if (renderMode == CanvasRenderMode::WorldSpace) return 1;
    const Vec2 screen = ScreenSize();
    if (referenceResolution.x <= 0 || referenceResolution.y <= 0) return 1;
    const float m = std::clamp(matchWidthOrHeight, 0.0f, 1.0f);
    ScaleInputs& kept = scale_;
    // The kept factor is reused only while all its inputs are equal, so a resized window or an
    // edited field recomputes it without any notification.
    if (kept.valid && kept.screen == screen && kept.reference == referenceResolution &&
        kept.match == m)
        return kept.factor;
    // Blending logarithms gives a geometric mean of the two ratios. For a 1600x600 screen and an
    // 800x600 reference the ratios are 2 and 1: a match of 0 gives 2, 1 gives 1, and 0.5 gives
    // about 1.41.
    const float logW = std::log2(screen.x / referenceResolution.x);
    const float logH = std::log2(screen.y / referenceResolution.y);
    kept = {true, screen, referenceResolution, m, std::exp2(logW + (logH - logW) * m)};
    return kept.factor;
}

Rect Canvas::rect() const {
    if (renderMode == CanvasRenderMode::ScreenSpaceOverlay) {
        const Vec2 screen = ScreenSize();
        const float s = scaleFactor();
        // The size is in canvas units: a screen 1920 pixels wide at factor 2 is 960 units wide.
        return Rect(0, 0, screen.x / s, screen.y / s);
    }
    Vec2 size = referenceResolution, pivot{0.5f, 0.5f};
    if (const RectTransform* rt = GetComponent<RectTransform>()) {
        size = rt->sizeDelta;
        pivot = rt->pivot;
    }
    // The rectangle is placed around the pivot, which sits at the local origin: size 200x100 with
    // a centred pivot starts at (-100, -50).
    return Rect(-pivot.x * size.x, -pivot.y * size.y, size.x, size.y);
}

Vec3 Canvas::CanvasToWorld(Vec2 p) const {
    if (renderMode == CanvasRenderMode::ScreenSpaceOverlay) return {p.x, p.y, 0};
    return transform().TransformPoint({p.x, p.y, 0});
}

bool Canvas::CanvasToScreen(Vec2 p, Vec2& screen) const {
    if (renderMode == CanvasRenderMode::ScreenSpaceOverlay) {
        const float s = scaleFactor();
        screen = {p.x * s, p.y * s};
        return true;
    }
    const Camera* cam = Camera::main();
    if (!cam) return false;
    const Vec3 sp = cam->WorldToScreenPoint(CanvasToWorld(p));
    screen = {sp.x, sp.y};
    // A depth of zero or less reports failure, though the screen point has been written by then.
    return sp.z > 0;
}

bool Canvas::ScreenToCanvas(Vec2 screen, Vec2& canvasPoint, float* distance) const {
    if (renderMode == CanvasRenderMode::ScreenSpaceOverlay) {
        const float s = scaleFactor();
        canvasPoint = {screen.x / s, screen.y / s};
        if (distance) *distance = 0;
        return true;
    }
    const Camera* cam = Camera::main();
    if (!cam) return false;
    const Ray ray = cam->ScreenPointToRay({screen.x, screen.y, 0});
    // The canvas plane passes through the transform's position and faces along its local negative
    // z. A ray that misses it leaves both outputs untouched.
    const Plane plane(transform().rotation() * Vec3{0, 0, -1}, transform().position());
    float enter = 0;
    if (!plane.Raycast(ray, enter)) return false;
    // The hit lies on the plane, so its local z is about 0 and can be dropped.
    const Vec3 local = transform().InverseTransformPoint(ray.GetPoint(enter));
    canvasPoint = {local.x, local.y};
    if (distance) *distance = enter;
    return true;
}

namespace {
// Gathers a parent before its children and siblings in order, which becomes the drawing order. A
// disabled graphic is left out, but its children are still searched.
void Collect(const GameObject& go, const Canvas& root, std::vector<Graphic*>& out) {
    if (!go.activeInHierarchy()) return;
    // A nested canvas draws its own subtree.
    if (&go != &root.gameObject() && go.GetComponent<Canvas>()) return;
    for (const auto& c : go.components())
        if (auto* g = dynamic_cast<Graphic*>(c.get()); g && g->isActiveAndEnabled())
            out.push_back(g);
    for (Transform* child : go.transform().children())
        Collect(child->gameObject(), root, out);
}

std::vector<Canvas*>& EnabledCanvases() {
    // Created on first use, so it exists whenever the first canvas is enabled.
    static std::vector<Canvas*> enabled;
    return enabled;
}
}  // namespace

const std::vector<Graphic*>& Canvas::graphics() const {
    const Engine* engine = Engine::TryGet();
    // With an engine running, a graphic added or enabled appears here only once the structure
    // version has moved. Without one the list is rebuilt at each call.
    if (!engine || graphicsVersion_ != engine->structureVersion()) {
        graphics_.clear();
        Collect(gameObject(), *this, graphics_);
        graphicsVersion_ = engine ? engine->structureVersion() : 0;
    }
    return graphics_;
}

const std::vector<Canvas*>& Canvas::all() {
    return EnabledCanvases();
}

void Canvas::OnEnable() {
    Drawable::OnEnable();
    EnabledCanvases().push_back(this);
}

void Canvas::OnDisable() {
    Drawable::OnDisable();
    std::erase(EnabledCanvases(), this);
}

Bounds Canvas::bounds() const {
    const Rect r = rect();
    if (renderMode == CanvasRenderMode::ScreenSpaceOverlay) return {};
    // Starting from inverted infinities lets the first corner set both limits. All four corners
    // are needed because a rotated canvas can have its extremes at any of them.
    Vec3 lo{INFINITY, INFINITY, INFINITY}, hi{-INFINITY, -INFINITY, -INFINITY};
    for (Vec2 c :
         {Vec2{r.x, r.y}, Vec2{r.xMax(), r.y}, Vec2{r.xMax(), r.yMax()}, Vec2{r.x, r.yMax()}}) {
        const Vec3 w = CanvasToWorld(c);
        lo = {std::min(lo.x, w.x), std::min(lo.y, w.y), std::min(lo.z, w.z)};
        hi = {std::max(hi.x, w.x), std::max(hi.y, w.y), std::max(hi.z, w.z)};
    }
    // Centre and half size, not minimum and maximum.
    return {(lo + hi) * 0.5f, (hi - lo) * 0.5f};
}

bool Canvas::drawsAfterCameras() const {
    return renderMode == CanvasRenderMode::ScreenSpaceOverlay;
}

float Canvas::WorldPixelsPerUnit(const DrawBatcher& batch) const {
    // How many pixels one canvas unit covers at the canvas's centre, in steps of a half
    // octave so a camera gliding along does not re-rasterise text every frame.
    const Vec2 c = rect().center();
    Vec2 a, b;
    float da = 0, db = 0;
    if (!batch.Project(CanvasToWorld(c), a, da) ||
        !batch.Project(CanvasToWorld(c + Vec2{1, 0}), b, db))
        return 1;
    const float ppu = Vec2::Distance(a, b);
    // Written as a negation so that NaN also falls back to 1.
    if (!(ppu > 0)) return 1;
    // Three pixels per unit has a log2 of about 1.58, which rounds to 1.5 and gives about 2.83.
    // The clamp limits the result to between 1/8 and 8.
    const float steps = std::round(std::log2(ppu) * 2) / 2;
    return std::exp2(std::clamp(steps, -3.0f, 3.0f));
}

void Canvas::Draw(DrawBatcher& batch) {
    const bool overlay = renderMode == CanvasRenderMode::ScreenSpaceOverlay;
    const float s = scaleFactor();
    const float screenH = batch.screenSize().y;
    const float pixelsPerUnit = overlay ? s : WorldPixelsPerUnit(batch);
    std::vector<UiQuad> quads;
    for (Graphic* g : graphics()) {
        quads.clear();
        g->Populate(quads, pixelsPerUnit);
        Rect clip;
        const bool clipped = g->ClipRect(clip);
        for (UiQuad& q : quads) {
            if (clipped && !ClipQuad(q, clip)) continue;
            const Rect& r = q.rect;
            // Turned inside out (a slider's fill pulled back past its start): nothing to draw.
            if (r.width <= 0 || r.height <= 0) continue;
            // Texture coordinates and corners use the same order: (x, y), (xMax, y), (xMax, yMax),
            // (x, yMax), with r.y paired with vBottom. Reordering one of them alone would twist
            // the picture.
            const DrawBatcher::Uvs uvs{Vec2{q.uLeft, q.vBottom}, Vec2{q.uRight, q.vBottom},
                                       Vec2{q.uRight, q.vTop}, Vec2{q.uLeft, q.vTop}};
            if (overlay) {
                // The batch's pixel y runs opposite to canvas y: on a screen 600 high at factor 2,
                // canvas y = 10 becomes 600 - 20 = 580.
                const std::array<Vec2, 4> px{Vec2{r.x * s, screenH - r.y * s},
                                             Vec2{r.xMax() * s, screenH - r.y * s},
                                             Vec2{r.xMax() * s, screenH - r.yMax() * s},
                                             Vec2{r.x * s, screenH - r.yMax() * s}};
                batch.AddScreenQuad(q.texture, px, uvs, {q.color, q.color, q.color, q.color});
            } else {
                const DrawBatcher::Corners corners{
                    CanvasToWorld({r.x, r.y}), CanvasToWorld({r.xMax(), r.y}),
                    CanvasToWorld({r.xMax(), r.yMax()}), CanvasToWorld({r.x, r.yMax()})};
                batch.AddWorldQuad(q.texture, corners, uvs, q.color);
            }
        }
    }
}

}  // namespace engine
