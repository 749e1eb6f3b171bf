#pragma once
// Shaders. SDL2 has none: a shader is a name the CPU drawing code knows ("Sprites/Default",
// "Custom/GradientMap", "Silhouette", "Hidden/GlowBlur", ...) plus, as an asset, its tags and the
// sub-shaders a camera draws with when it replaces every object's shader. A shader asset is
// assets/Resources/Shaders/<name>.json:
//   { "tags": { "RenderType": "Transparent" },
//     "subShaders": [ { "tags": { "RenderType": "Transparent" },
//                       "pass": { "shader": "Silhouette", "colors": { "_Color": "#000000" } } } ] }
// where "pass" is a material (see Material.h) drawn in place of the object's own. A shader name
// without a file is a shader without tags or sub-shaders.

#include <map>
#include <memory>
#include <string>
#include <vector>

#include "engine/core/Math.h"
#include "engine/scene/ComponentRegistry.h"

namespace engine {

class Material;

class Shader {
public:
    struct SubShader {
        std::map<std::string, std::string> tags;
        /// What an object is drawn with under this sub-shader.
        std::shared_ptr<Material> pass;
    };

    std::string name;
    std::map<std::string, std::string> tags;
    std::vector<SubShader> subShaders;

    /// The value of a tag ("" when the shader has none).
    std::string Tag(const std::string& key) const;
    /// What a camera replacing shaders with this one draws an object of shader `objectShader`
    /// with: with an empty `replacementTag` the first sub-shader's pass; otherwise the pass of
    /// the first sub-shader whose value of that tag is the object shader's. Null: the object is
    /// not drawn.
    const Material* ReplacementFor(const std::string& objectShader,
                                   const std::string& replacementTag) const;

    /// The shader of that name, loaded once per process (null, with `error` set and logged,
    /// when its file is broken).
    static std::shared_ptr<Shader> Find(const std::string& name, std::string* error = nullptr);
    /// Global shader colours ("_OverDrawColor"), which materials read through
    /// Material::BindGlobalColor. Unset ones are transparent black.
    static void SetGlobalColor(const std::string& name, Color value);
    static Color GetGlobalColor(const std::string& name);
};

/// A shader in a scene file: its name, or null.
template <>
struct FieldTraits<std::shared_ptr<Shader>> {
    static bool Read(std::shared_ptr<Shader>& out, const Json& j, LoadContext& ctx,
                     const std::string& path);
    static void Copy(std::shared_ptr<Shader>& dst, const std::shared_ptr<Shader>& src,
                     const CloneMap&) {
        dst = src;
    }
};

}  // namespace engine
