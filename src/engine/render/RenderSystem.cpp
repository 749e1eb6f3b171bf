/*
 * Produces each frame: it draws the cameras in depth order, runs their image effects, lays the
 * overlays on top, takes a capture if one is wanted, and presents. A camera without active effects
 * draws straight to the output; one with effects draws into a pooled target that is then passed
 * from effect to effect until the last writes to the output. Quads are collected by a batcher per
 * pass and flushed before the next pass starts. The code also writes captured pixels to a PNG
 * through SDL_image.
 */
#include "engine/render/RenderSystem.h"

#include <SDL.h>
#include <SDL_image.h>

#include <algorithm>

#include "engine/render/Camera.h"
#include "engine/render/CameraEffect.h"
#include "engine/render/DrawBatcher.h"
#include "engine/render/Drawable.h"
#include "engine/render/Material.h"
#include "engine/render/NullRenderer.h"
#include "engine/render/RenderTexture.h"
#include "engine/render/Shader.h"
#include "engine/scene/GameObject.h"

namespace engine {

// A null renderer is replaced by one that draws nothing, so renderer_ can be used without checks.
RenderSystem::RenderSystem(std::unique_ptr<Renderer> renderer)
    : renderer_(renderer ? std::move(renderer) : std::make_unique<NullRenderer>()) {}

RenderSystem::~RenderSystem() = default;

// Falls back to the default when either side is zero or less, so callers get a size with an area.
Vec2 RenderSystem::screenSize() const {
    const Vec2 s = renderer_->OutputSize();
    return s.x > 0 && s.y > 0 ? s : kDefaultScreenSize;
}

// Gathers what this camera sees, sorts it back to front, then draws it; a null target means the
// output. Returns the number of quads batched.
size_t RenderSystem::DrawCamera(Camera& camera, RenderTexture* target) {
    struct Entry {
        Drawable* drawable;
        float depth;
    };
    std::vector<Entry> order;
    order.reserve(Drawable::all().size());
    DrawBatcher batch(*renderer_, camera);
    for (Drawable* d : Drawable::all()) {
        if (d->drawsAfterCameras() || !camera.cullingMask.Contains(d->gameObject().layer()))
            continue;
        // Out of view: nothing of it is projected, sorted or batched.
        float depth = 0;
        if (d->PlaceInView(batch, depth)) order.push_back({d, depth});
    }
    // Greater depth is drawn first, and sortingOrder counts only between equal depths: a drawable
    // at depth 10 with order 5 still comes before one at depth 3 with order 0. The stable sort
    // keeps full ties in list order, so they do not swap between frames.
    std::stable_sort(order.begin(), order.end(), [](const Entry& a, const Entry& b) {
        if (a.depth != b.depth) return a.depth > b.depth;
        return a.drawable->sortingOrder < b.drawable->sortingOrder;
    });
    batch.setTarget(target);
    const Shader* replacement = camera.replacementShader();
    batch.setReplacementMaterial(camera.replacementMaterial.get());
    for (const Entry& e : order) {
        // With a replacement shader, the pass material is chosen anew for each drawable from its
        // own shader name, or the default name when it has no material. A drawable with no
        // matching pass is left out of this camera's picture.
        if (replacement) {
            const Material* own = e.drawable->sharedMaterial.get();
            const Material* pass = replacement->ReplacementFor(
                own ? own->shader : std::string(kDefaultShader), camera.replacementTag());
            if (!pass) continue;
            batch.setReplacementMaterial(pass);
        }
        e.drawable->Draw(batch);
    }
    batch.Flush();
    return batch.quadCount();
}

// Overlays follow sortingOrder alone; depth, culling mask and view tests play no part here.
size_t RenderSystem::DrawOverlays(Camera& lastCamera) {
    std::vector<Drawable*> overlays;
    for (Drawable* d : Drawable::all())
        if (d->drawsAfterCameras()) overlays.push_back(d);
    if (overlays.empty()) return 0;
    std::stable_sort(overlays.begin(), overlays.end(), [](const Drawable* a, const Drawable* b) {
        return a->sortingOrder < b->sortingOrder;
    });
    renderer_->SetRenderTarget(nullptr);
    DrawBatcher batch(*renderer_, lastCamera);
    for (Drawable* d : overlays)
        d->Draw(batch);
    batch.Flush();
    return batch.quadCount();
}

void RenderSystem::Render() {
    const Engine* running = Engine::TryGet();
    // Returns before BeginFrame, so a skipped frame neither clears, draws nor presents. A pending
    // capture, or a quit request with capture on quit set, still lets the frame through.
    if (drawOnlyCaptures_ && !captureNext_ &&
        !(captureOnQuit_ && running && running->quitRequested()))
        return;
    Renderer& r = *renderer_;
    r.BeginFrame();
    r.SetRenderTarget(nullptr);
    std::vector<Camera*> cameras = Camera::allCameras();
    // Lower depth draws first, so cameras with a higher depth paint over it.
    std::stable_sort(cameras.begin(), cameras.end(),
                     [](const Camera* a, const Camera* b) { return a->depth < b->depth; });
    // With no camera, nothing else would clear the output.
    if (cameras.empty()) r.Clear(Color::black());

    lastFrameQuads_ = 0;
    const Vec2 size = screenSize();
    for (Camera* camera : cameras) {
        std::vector<CameraEffect*> effects;
        for (CameraEffect* e : camera->gameObject().GetComponents<CameraEffect>())
            if (e->isActiveAndEnabled()) effects.push_back(e);
        if (effects.empty()) {
            if (camera->clear) r.Clear(camera->backgroundColor);
            lastFrameQuads_ += DrawCamera(*camera);
            continue;
        }
        // Effects read the camera's frame from a target and carry it, pass by pass, to the
        // output.
        const int w = static_cast<int>(size.x), h = static_cast<int>(size.y);
        RenderTexture* source = &pool_.Get(w, h);
        r.SetRenderTarget(source);
        // The target is cleared even if the camera does not clear, then to transparent, so that
        // leftovers of earlier use do not show.
        const Color background = camera->clear ? camera->backgroundColor : Color::clear();
        r.Clear(background);
        source->ClearContent(background);
        lastFrameQuads_ += DrawCamera(*camera, source);
        for (size_t i = 0; i < effects.size(); ++i) {
            // Only the last effect gets null, the output. With three effects the first two write
            // to pooled targets and the third to the output.
            RenderTexture* destination = i + 1 < effects.size() ? &pool_.Get(w, h) : nullptr;
            r.SetRenderTarget(destination);
            effects[i]->OnRenderImage(*source, destination);
            // Released only after the effect has read it, and after the destination was taken, so
            // a pass does not read and write the same target.
            pool_.Release(*source);
            source = destination;
        }
        r.SetRenderTarget(nullptr);
    }

    // The list is sorted by depth, so back() is the camera drawn last.
    if (!cameras.empty()) lastFrameQuads_ += DrawOverlays(*cameras.back());

    const Engine* engine = Engine::TryGet();
    if (captureNext_ || (captureOnQuit_ && engine && engine->quitRequested())) {
        // Cleared before reading, so a failed read is not tried again on the next frame.
        captureNext_ = false;
        int w = 0, h = 0;
        // Must come before Present: a back buffer need not keep its pixels once presented.
        if (r.ReadPixels(captured_, w, h)) {
            captureWidth_ = w;
            captureHeight_ = h;
        }
    }
    r.Present();
}

bool RenderSystem::SaveCapture(const std::filesystem::path& file, std::string* error) const {
    if (!hasCapture()) {
        if (error) *error = "no frame was captured";
        return false;
    }
    return WritePng(file, captured_.data(), captureWidth_, captureHeight_, error);
}

// The engine owns the new system; the returned reference is for setting it up.
RenderSystem& InstallRendering(Engine& engine, std::unique_ptr<Renderer> renderer) {
    return engine.AddSystem(SystemSlot::Rendering,
                            std::make_unique<RenderSystem>(std::move(renderer)));
}

bool WritePng(const std::filesystem::path& file, const uint8_t* rgba, int width, int height,
              std::string* error) {
    // The surface borrows the pixels without copying them, so rgba must hold height rows of width
    // * 4 bytes (5120 for a width of 1280) until the save is done. RGBA32 means bytes in the order
    // R, G, B, A on any platform.
    SDL_Surface* surface = SDL_CreateRGBSurfaceWithFormatFrom(
        const_cast<uint8_t*>(rgba), width, height, 32, width * 4, SDL_PIXELFORMAT_RGBA32);
    if (!surface) {
        if (error) *error = std::string("cannot make a surface: ") + SDL_GetError();
        return false;
    }
    const int status = IMG_SavePNG(surface, file.string().c_str());
    // Freed before the status check so that both outcomes release it; the borrowed pixels stay
    // with the caller.
    SDL_FreeSurface(surface);
    if (status != 0) {
        if (error) *error = "cannot write " + file.string() + ": " + IMG_GetError();
        return false;
    }
    return true;
}

}  // namespace engine
