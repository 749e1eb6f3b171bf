/*
 * Recycles render targets by exact size: Get reuses a free entry or adds one, Release only marks
 * it free, and EndFrame ages the free ones and drops the stale. Entries own their targets through
 * pointers, so a reference from Get survives the list growing.
 */
#include "engine/render/RenderTexturePool.h"

#include <algorithm>

#include "engine/core/Log.h"

namespace engine {

RenderTexture& RenderTexturePool::Get(int width, int height) {
    for (Entry& e : entries_)
        if (!e.inUse && e.target->width() == width && e.target->height() == height) {
            e.inUse = true;
            e.idleFrames = 0;
            e.target->ForgetContent();  // it still holds what its last user drew
            return *e.target;
        }
    entries_.push_back({std::make_unique<RenderTexture>(width, height), true, 0});
    return *entries_.back().target;
}

void RenderTexturePool::Release(RenderTexture& target) {
    for (Entry& e : entries_)
        if (e.target.get() == &target) e.inUse = false;
}

size_t RenderTexturePool::inUse() const {
    return static_cast<size_t>(
        std::count_if(entries_.begin(), entries_.end(), [](const Entry& e) { return e.inUse; }));
}

void RenderTexturePool::EndFrame() {
    for (Entry& e : entries_) {
        if (e.inUse) {
            if (!warned_) Log::Warning("a temporary render target was not released this frame");
            warned_ = true;
            e.inUse = false;
        } else {
            // Get zeroes this count, so a target released this frame reaches 1 here and is freed
            // at the 121st EndFrame in a row that finds it free.
            ++e.idleFrames;
        }
    }
    std::erase_if(entries_, [](const Entry& e) { return e.idleFrames > kIdleFramesKept; });
}

}  // namespace engine
