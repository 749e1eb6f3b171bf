#pragma once

#include <memory>
#include <vector>

#include "engine/render/RenderTexture.h"

namespace engine {

/// Temporary render targets for camera effects: Get hands out a free target of the asked size
/// (making one when none fits), Release gives it back. Targets are meant for one frame: what is
/// still out at the end of the frame is taken back (with a warning), and targets unused for a
/// while are freed.
class RenderTexturePool {
public:
    /// Frames a free target is kept before it is freed.
    static constexpr int kIdleFramesKept = 120;

    /// A target of width × height pixels, valid until released or the end of the frame. Its
    /// pixels are whatever its last user left (clear it before drawing parts of it).
    RenderTexture& Get(int width, int height);
    /// Gives a target back; releasing one twice or one the pool did not make does nothing.
    void Release(RenderTexture& target);
    /// Takes back what is still out and frees long-unused targets (the render system calls it).
    void EndFrame();
    /// Targets the pool holds, in use or not.
    size_t size() const { return entries_.size(); }
    /// Targets handed out and not released.
    size_t inUse() const;

private:
    struct Entry {
        std::unique_ptr<RenderTexture> target;
        bool inUse = false;
        int idleFrames = 0;
    };
    std::vector<Entry> entries_;
    bool warned_ = false;
};

}  // namespace engine
