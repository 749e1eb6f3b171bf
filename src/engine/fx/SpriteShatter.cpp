/*
 * Cuts a sprite into a grid of child objects and animates them by hand, without physics bodies.
 * Shatter() builds the fragments, records their motion and reports Broken; Update() then hides the
 * original once, moves and fades the fragments each frame, and finally destroys them and reports
 * Faded. The flags shattered_, hidePending_ and finished_ carry this sequence, which runs once per
 * component. Motion follows Time::deltaTime, so pausing game time freezes the fragments.
 */
#include "engine/fx/SpriteShatter.h"

#include <algorithm>

#include "engine/core/Random.h"
#include "engine/core/Time.h"
#include "engine/physics/Collider2D.h"
#include "engine/physics/Rigidbody2D.h"
#include "engine/render/Sprite.h"
#include "engine/render/SpriteRenderer.h"
#include "engine/scene/ComponentRegistry.h"
#include "engine/scene/GameObject.h"

namespace engine {

void SpriteShatter::Register() {
    ComponentRegistry::Register<SpriteShatter>("SpriteShatter")
        .Field("columns", &SpriteShatter::columns)
        .Field("rows", &SpriteShatter::rows)
        .Field("force", &SpriteShatter::force)
        .Field("duration", &SpriteShatter::duration)
        .Field("gravity", &SpriteShatter::gravity)
        .Field("spin", &SpriteShatter::spin);
}

bool SpriteShatter::Shatter(const Object& owner,
                            std::function<void(float elapsed, ShatterState)> report) {
    if (shattered_) return false;
    SpriteRenderer* source = GetComponentInChildren<SpriteRenderer>();
    // Returns before shattered_ is set, so a call that finds no sprite can be tried again later.
    if (!source || !source->sprite) return false;
    shattered_ = true;
    source_ = source;
    callback_ = {owner, std::move(report)};
    const Sprite& sprite = *source->sprite;
    const int cols = std::max(1, columns);
    const int rowCount = std::max(1, rows);
    const Rect rect = sprite.rect();
    const float ppu = sprite.pixelsPerUnit();
    const float cellW = rect.width / static_cast<float>(cols);
    const float cellH = rect.height / static_cast<float>(rowCount);
    // The sprite's own rectangle in local units, pivot at the origin.
    const Vec2 size = sprite.size();
    // Moves from the pivot to the sprite's lower corner: a pivot of 0.5 on a width of 3 puts the
    // left edge at -1.5.
    const Vec2 origin{-sprite.pivot().x * size.x, -sprite.pivot().y * size.y};
    const Vec2 centre = origin + size * 0.5f;
    Transform& holder = source->transform();
    for (int r = 0; r < rowCount; ++r) {
        for (int c = 0; c < cols; ++c) {
            const Rect cell(rect.x + cellW * static_cast<float>(c),
                            rect.y + cellH * static_cast<float>(r), cellW, cellH);
            // Each piece shows its own cell of the same texture, with its pivot in the middle so
            // that it spins about its centre.
            auto piece = Sprite::Create(sprite.texture(), cell, {0.5f, 0.5f}, ppu);
            if (!piece) continue;
            piece->name = sprite.name + "#fragment";
            GameObject& go = CreateGameObject("fragment", &holder);
            // Converts the cell's centre from pixels to units: with 32-pixel cells at 32 pixels
            // per unit, column 1 sits 1.5 units from the left edge.
            const Vec2 at = origin + Vec2{(static_cast<float>(c) + 0.5f) * cellW / ppu,
                                          (static_cast<float>(r) + 0.5f) * cellH / ppu};
            go.transform().setLocalPosition({at.x, at.y, 0});
            auto& renderer = go.AddComponent<SpriteRenderer>();
            renderer.sprite = piece;
            renderer.color = source->color;
            renderer.sortingOrder = source->sortingOrder;
            Vec2 out = (at - centre).normalized();
            // The middle piece of an odd grid has no outward direction, so it is sent straight up.
            if (out == Vec2{}) out = {0, 1};
            // With a force of 3 the outward speed is 1.5 to 3, plus 1.5 upwards. Speed and spin
            // each take a draw from the engine's shared sequence, so changing the grid size shifts
            // later draws of a seeded run.
            const Vec2 v = out * (force * Random::Range(0.5f, 1.0f)) + Vec2{0, force * 0.5f};
            fragments_.push_back(
                {&go, &renderer, {v.x, v.y, 0}, Random::Range(-spin, spin), 0, source->color.a});
        }
    }
    // Hidden from the next frame: the break may come inside a contact callback.
    hidePending_ = true;
    // Comes after the fragments are stored, so the callback can already read fragments().
    callback_(0.0f, ShatterState::Broken);
    return true;
}

std::vector<GameObject*> SpriteShatter::fragments() const {
    std::vector<GameObject*> out;
    for (const Fragment& f : fragments_)
        if (f.object) out.push_back(f.object.get());
    return out;
}

void SpriteShatter::Update() {
    if (!shattered_ || finished_) return;
    // Done once, in the first Update() after the break. Only the source's renderer is disabled,
    // because the fragments are children of its object.
    if (hidePending_) {
        hidePending_ = false;
        if (source_) source_->setEnabled(false);
        for (Collider2D* c : gameObject().GetComponents<Collider2D>())
            c->setEnabled(false);
        // What held the sprite up has nothing left to stand on.
        if (auto* body = GetComponentInParent<Rigidbody2D>()) body->setSimulated(false);
    }
    const float dt = Time::deltaTime;
    elapsed_ += dt;
    // Falls linearly from 1 to 0: 0.3 s into a duration of 1.2 gives 0.75. The lower bound on
    // duration prevents a division by zero.
    const float fade = std::clamp(1.0f - elapsed_ / std::max(duration, 1e-3f), 0.0f, 1.0f);
    for (Fragment& f : fragments_) {
        if (!f.object) continue;
        // Velocity changes before position, so this frame's gravity already affects this frame's
        // move.
        f.velocity.y -= gravity * dt;
        Transform& t = f.object->transform();
        t.setPosition(t.position() + f.velocity * dt);
        f.angle += f.spin * dt;
        t.setLocalEulerAngles({0, 0, f.angle});
        // Scales the alpha stored at the break, not the current one, so the fade doesn't compound
        // from frame to frame.
        if (f.renderer) f.renderer->color.a = f.alpha * fade;
    }
    if (elapsed_ < duration) return;
    // Set before the callback runs, which therefore sees finished() as true and no fragments.
    finished_ = true;
    for (Fragment& f : fragments_)
        if (f.object) Destroy(*f.object);
    fragments_.clear();
    // The callback may destroy this object: keep it alive for the call.
    const Callback callback = std::move(callback_);
    // elapsed_ may run slightly past duration, as it advances in whole frames.
    callback(elapsed_, ShatterState::Faded);
}

}  // namespace engine
