/*
 * Stores a material's named properties, one map per kind, and reads a material from scene JSON.
 * Each setter raises version_, so code that keeps something derived from the material can compare
 * numbers to see that it has changed. Getters fall back to a neutral value for a name that was not
 * set. Read fills a fresh material through the same setters and hands it over only once the whole
 * object has parsed.
 */
#include "engine/render/Material.h"

#include <nlohmann/json.hpp>

#include "engine/render/Shader.h"
#include "engine/render/Texture2D.h"

namespace engine {

void Material::SetTexture(const std::string& name, std::shared_ptr<Texture2D> texture) {
    textures_[name] = std::move(texture);
    ++version_;
}

std::shared_ptr<Texture2D> Material::GetTexture(const std::string& name) const {
    auto it = textures_.find(name);
    // Null means either that the name was not set or that a null texture was stored under it.
    return it == textures_.end() ? nullptr : it->second;
}

void Material::SetFloat(const std::string& name, float value) {
    floats_[name] = value;
    ++version_;
}

float Material::GetFloat(const std::string& name) const {
    auto it = floats_.find(name);
    // An unset float reads as 0, the same as a stored 0; HasProperty tells the two apart.
    return it == floats_.end() ? 0.0f : it->second;
}

void Material::SetColor(const std::string& name, Color value) {
    colors_[name] = value;
    ++version_;
}

Color Material::GetColor(const std::string& name) const {
    // A global binding wins over a colour stored under the same name. It is looked up at every
    // call, so a new global value shows at once, but version_ does not move when the global
    // changes.
    if (auto g = globalColors_.find(name); g != globalColors_.end())
        return Shader::GetGlobalColor(g->second);
    auto it = colors_.find(name);
    return it == colors_.end() ? Color::white() : it->second;
}

void Material::SetTextureOffset(const std::string& name, Vec2 offset) {
    offsets_[name] = offset;
    ++version_;
}

Vec2 Material::GetTextureOffset(const std::string& name) const {
    auto it = offsets_.find(name);
    return it == offsets_.end() ? Vec2{} : it->second;
}

void Material::SetTextureScale(const std::string& name, Vec2 scale) {
    scales_[name] = scale;
    ++version_;
}

Vec2 Material::GetTextureScale(const std::string& name) const {
    auto it = scales_.find(name);
    // The neutral scale is 1 on both axes; zero would collapse the texture coordinates.
    return it == scales_.end() ? Vec2{1, 1} : it->second;
}

void Material::SetTexture(const std::string& name, const RenderTexture* target) {
    // The target is held as a plain pointer and is not kept alive, so it must be unbound with
    // null, or outlive its use here. Null removes the entry, so HasProperty no longer finds a
    // target under that name.
    if (target)
        targets_[name] = target;
    else
        targets_.erase(name);
    ++version_;
}

const RenderTexture* Material::GetRenderTexture(const std::string& name) const {
    auto it = targets_.find(name);
    return it == targets_.end() ? nullptr : it->second;
}

void Material::BindGlobalColor(const std::string& name, const std::string& global) {
    globalColors_[name] = global;
    ++version_;
}

bool Material::HasProperty(const std::string& name) const {
    // Any kind counts: a name set only as a colour also answers true to a caller about to read a
    // float.
    return textures_.contains(name) || targets_.contains(name) || floats_.contains(name) ||
           colors_.contains(name) || offsets_.contains(name) || scales_.contains(name) ||
           globalColors_.contains(name);
}

bool FieldTraits<std::shared_ptr<Material>>::Read(std::shared_ptr<Material>& out, const Json& j,
                                                  LoadContext& ctx, const std::string& path) {
    if (j.is_null()) {
        // JSON null is a valid value and clears the field, which leaves the renderer on its
        // defaults.
        out.reset();
        return true;
    }
    if (!j.is_object())
        return ctx.Fail(path, "expected a material object, found " + detail::JsonTypeName(j));
    // Each read makes its own material, so two identical objects in a scene do not share one. A
    // failure below returns before out is touched, and the field keeps what it had.
    auto m = std::make_shared<Material>();
    for (const auto& [key, value] : j.items()) {
        const std::string at = path + "/" + key;
        // These two hold plain strings and are taken before the object check that the other keys
        // must pass. They are written directly, without raising version_.
        if (key == "shader" || key == "name") {
            if (!FieldTraits<std::string>::Read(key == "shader" ? m->shader : m->name, value, ctx,
                                                at))
                return false;
            continue;
        }
        // Picks the message that helps the scene's author: a known key with the wrong type names
        // the type found, while a misspelt key is reported as unknown.
        if (!value.is_object())
            return ctx.Fail(at, key == "textures" || key == "floats" || key == "colors" ||
                                        key == "offsets" || key == "scales" || key == "globalColors"
                                    ? "expected an object, found " + detail::JsonTypeName(value)
                                    : "unknown material key \"" + key + "\"");
        for (const auto& [name, v] : value.items()) {
            const std::string vat = at + "/" + name;
            if (key == "textures") {
                std::string texPath;
                if (!FieldTraits<std::string>::Read(texPath, v, ctx, vat)) return false;
                std::string error;
                auto texture = Texture2D::Load(texPath, &error);
                // A texture that does not load fails the whole material, and the loader's own
                // message is reported at the entry's path, such as "/textures/" followed by the
                // property name.
                if (!texture) return ctx.Fail(vat, error);
                m->SetTexture(name, texture);
            } else if (key == "floats") {
                float f = 0;
                if (!FieldTraits<float>::Read(f, v, ctx, vat)) return false;
                m->SetFloat(name, f);
            } else if (key == "colors") {
                Color c;
                if (!FieldTraits<Color>::Read(c, v, ctx, vat)) return false;
                m->SetColor(name, c);
            } else if (key == "globalColors") {
                std::string global;
                if (!FieldTraits<std::string>::Read(global, v, ctx, vat)) return false;
                m->BindGlobalColor(name, global);
            } else if (key == "offsets" || key == "scales") {
                // Offsets and scales are both pairs of numbers, so they share the parsing and
                // differ only in the map they go to.
                Vec2 o;
                if (!FieldTraits<Vec2>::Read(o, v, ctx, vat)) return false;
                if (key == "offsets")
                    m->SetTextureOffset(name, o);
                else
                    m->SetTextureScale(name, o);
            } else {
                return ctx.Fail(at, "unknown material key \"" + key + "\"");
            }
        }
    }
    out = std::move(m);
    return true;
}

}  // namespace engine
