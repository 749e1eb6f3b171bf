#pragma once

#include <cstdint>
#include <map>
#include <memory>
#include <string>

#include "engine/core/Math.h"
#include "engine/scene/ComponentRegistry.h"

namespace engine {

class RenderTexture;
class Texture2D;

/// The shader of a renderer without a material.
inline constexpr const char* kDefaultShader = "Sprites/Default";

/// A shader name plus named properties ("_MainTex", "_Color", "_SwapTex", "_GradientMap",
/// "_Size", ...). SDL2 has no shaders: the drawing code reads the properties it understands.
/// Materials are shared assets; a renderer's material() makes its own copy first (see
/// Drawable).
class Material {
public:
    explicit Material(std::string shaderName = kDefaultShader) : shader(std::move(shaderName)) {}

    /// The shader this material stands for ("Sprites/Default", "Custom/ColorSwap", ...); see
    /// Shader for its tags.
    std::string shader;
    /// The asset's name ("CatGradientMap"); a renderer's own copy is called "<name> (Instance)".
    std::string name;

    void SetTexture(const std::string& name, std::shared_ptr<Texture2D> texture);
    /// Null when unset.
    std::shared_ptr<Texture2D> GetTexture(const std::string& name) const;
    /// A render target as a texture property ("_BlendTex" of a full-frame pass). Not owned: bind
    /// it only while the target is borrowed, and unbind it (null) before giving it back.
    void SetTexture(const std::string& name, const RenderTexture* target);
    /// Null when unset.
    const RenderTexture* GetRenderTexture(const std::string& name) const;
    void SetFloat(const std::string& name, float value);
    /// 0 when unset.
    float GetFloat(const std::string& name) const;
    void SetColor(const std::string& name, Color value);
    /// White when unset; the global colour when the property is bound to one.
    Color GetColor(const std::string& name) const;
    /// The property reads the global shader colour `global` (Shader::SetGlobalColor) instead of
    /// a value of its own.
    void BindGlobalColor(const std::string& name, const std::string& global);
    /// Texture offset in texture widths (scrolling quads add it to their coordinates).
    void SetTextureOffset(const std::string& name, Vec2 offset);
    Vec2 GetTextureOffset(const std::string& name) const;
    /// Texture repeats across the quad; (1, 1) when unset.
    void SetTextureScale(const std::string& name, Vec2 scale);
    Vec2 GetTextureScale(const std::string& name) const;
    /// True when any property of that name is set.
    bool HasProperty(const std::string& name) const;

    /// "_MainTex".
    std::shared_ptr<Texture2D> mainTexture() const { return GetTexture("_MainTex"); }
    void setMainTexture(std::shared_ptr<Texture2D> t) { SetTexture("_MainTex", std::move(t)); }
    Vec2 mainTextureOffset() const { return GetTextureOffset("_MainTex"); }
    void setMainTextureOffset(Vec2 o) { SetTextureOffset("_MainTex", o); }
    /// "_Color".
    Color color() const { return GetColor("_Color"); }
    void setColor(Color c) { SetColor("_Color", c); }

    /// Goes up with every change (CPU bakes compare it).
    uint64_t version() const { return version_; }

private:
    std::map<std::string, std::shared_ptr<Texture2D>> textures_;
    std::map<std::string, const RenderTexture*> targets_;
    std::map<std::string, std::string> globalColors_;
    std::map<std::string, float> floats_;
    std::map<std::string, Color> colors_;
    std::map<std::string, Vec2> offsets_, scales_;
    uint64_t version_ = 0;
};

/// A material in a scene file:
///   { "name": "Wall", "shader": "Custom/ColorSwap", "textures": { "_MainTex": "art/room/wall" },
///     "floats": { "_Size": 1 }, "colors": { "_Color": "#ffffff" },
///     "offsets": { "_MainTex": [0, 0] }, "scales": { "_MainTex": [2, 1] },
///     "globalColors": { "_Color": "_OverDrawColor" } }
/// Instantiated copies share their original's material.
template <>
struct FieldTraits<std::shared_ptr<Material>> {
    static bool Read(std::shared_ptr<Material>& out, const Json& j, LoadContext& ctx,
                     const std::string& path);
    static void Copy(std::shared_ptr<Material>& dst, const std::shared_ptr<Material>& src,
                     const CloneMap&) {
        dst = src;
    }
};

}  // namespace engine
