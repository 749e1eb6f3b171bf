#pragma once

#include <cstdint>

#include "engine/core/Math.h"

namespace engine {

/// A picture that lives only in the back end: a camera or a full-frame pass draws into it,
/// later draws read it. Made and recycled by RenderTexturePool.
class RenderTexture {
public:
    /// Width and height in pixels (at least 1).
    RenderTexture(int width, int height);
    ~RenderTexture();
    RenderTexture(const RenderTexture&) = delete;
    RenderTexture& operator=(const RenderTexture&) = delete;

    /// Size in pixels.
    int width() const { return width_; }
    int height() const { return height_; }
    /// Unique for the process, from the same counter as Texture2D ids.
    uint64_t id() const { return id_; }

private:
    int width_, height_;
    uint64_t id_;
};

}  // namespace engine
