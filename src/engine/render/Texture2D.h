#pragma once

#include <cstdint>
#include <filesystem>
#include <memory>
#include <string>
#include <vector>

#include "engine/core/Math.h"

struct SDL_Surface;
#include "engine/scene/ComponentRegistry.h"

namespace engine {

/// One pixel, 8 bits a channel, in R, G, B, A byte order.
struct Color32 {
    /// Channels, 0..255.
    uint8_t r = 0, g = 0, b = 0, a = 0;
    constexpr bool operator==(const Color32&) const = default;
    /// Rounds and clamps a 0..1 colour.
    static Color32 From(Color c);
    Color ToColor() const { return {r / 255.0f, g / 255.0f, b / 255.0f, a / 255.0f}; }
};

/// How a texture is sampled when drawn bigger or smaller than its pixels.
enum class FilterMode { Point, Bilinear };

/// A picture in memory that code can read and write. Pixel coordinates have (0, 0) at the
/// bottom-left, y up. Writes change only this copy; Apply makes them what back ends draw
/// (they upload the applied pixels on their next use). Textures are shared assets
/// (std::shared_ptr); loaded ones stay cached for the whole process.
class Texture2D {
public:
    /// A transparent black texture; width and height must be at least 1.
    Texture2D(int width, int height);
    ~Texture2D();
    Texture2D(const Texture2D&) = delete;
    Texture2D& operator=(const Texture2D&) = delete;

    /// Size in pixels.
    int width() const { return width_; }
    int height() const { return height_; }
    /// Unique for the process; never reused.
    uint64_t id() const { return id_; }
    /// Goes up by one at each Apply.
    uint32_t version() const { return version_; }

    /// The pixel at (x, y), y up from the bottom; out of range reads transparent black.
    Color32 GetPixel(int x, int y) const;
    /// Writes a pixel (y up from the bottom); out of range does nothing. Drawn after Apply.
    void SetPixel(int x, int y, Color32 c);
    /// Every pixel, bottom row first (width × height of them), as SetPixels32 takes them.
    std::vector<Color32> GetPixels32() const;
    /// Replaces every pixel, bottom row first; the size must be width × height.
    bool SetPixels32(const std::vector<Color32>& pixels);
    /// Makes the written pixels the ones back ends draw.
    void Apply();
    /// The applied pixels, top row first (as back ends upload them).
    const std::vector<Color32>& appliedPixels() const { return applied_; }
    /// True when every applied pixel is fully opaque: blending it by alpha is a plain copy.
    bool opaque() const { return opaque_; }

    /// Sampling when drawn scaled; takes effect at the next Apply.
    FilterMode filterMode = FilterMode::Bilinear;
    /// Resource path or a description, for log messages.
    std::string name;

    /// A texture from RGBA bytes, top row first, already applied.
    static std::shared_ptr<Texture2D> FromRgba(int width, int height, const uint8_t* rgba,
                                               std::string name = {});
    /// A texture from any SDL surface (converted to RGBA), already applied; null when the
    /// conversion fails. The surface stays the caller's.
    static std::shared_ptr<Texture2D> FromSurface(SDL_Surface* surface, std::string name = {});
    /// A PNG by resource path, cached for the process: "art/room/sofa" is the rasterised
    /// assets/art/room/sofa.svg (the build tree's art folder), anything else a PNG under
    /// assets/Resources. Null (and `error` set, and logged) when missing or unreadable.
    static std::shared_ptr<Texture2D> Load(const std::string& resourcePath,
                                           std::string* error = nullptr);
    /// Every texture directly in a resource folder ("art/GradientMap/Cat/Current"), loaded as
    /// Load does, in file-name order; none when the folder is missing.
    static std::vector<std::shared_ptr<Texture2D>> LoadAll(const std::string& resourceFolder);
    /// Where Load finds a resource path's file.
    static std::filesystem::path FileFor(const std::string& resourcePath);
    /// Reads a PNG file (not cached).
    static std::shared_ptr<Texture2D> LoadFile(const std::filesystem::path& file,
                                               std::string* error = nullptr);
    /// A 1 × 1 opaque white texture, shared.
    static std::shared_ptr<Texture2D> White();

private:
    size_t Index(int x, int y) const {
        return static_cast<size_t>(height_ - 1 - y) * width_ + static_cast<size_t>(x);
    }
    int width_, height_;
    uint64_t id_;
    uint32_t version_ = 0;
    bool opaque_ = false;
    std::vector<Color32> pixels_;   // top row first
    std::vector<Color32> applied_;  // top row first
};

/// A texture in a scene file: its resource path ("art/room/wall") or null. A missing texture
/// fails the load. Copies share the texture.
template <>
struct FieldTraits<std::shared_ptr<Texture2D>> {
    static bool Read(std::shared_ptr<Texture2D>& out, const Json& j, LoadContext& ctx,
                     const std::string& path);
    static void Copy(std::shared_ptr<Texture2D>& dst, const std::shared_ptr<Texture2D>& src,
                     const CloneMap&) {
        dst = src;
    }
};

/// Allocates a fresh texture id (shared by Texture2D and RenderTexture).
uint64_t NextTextureId();

}  // namespace engine
