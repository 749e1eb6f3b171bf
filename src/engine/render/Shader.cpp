/*
 * Turns a shader name into a shared object holding tags and sub-shaders, read from a JSON file
 * below the resources root. A scene field or a replacement lookup goes through Find, which
 * consults a process-wide cache, parses the file through ReadShader on a miss and stores the
 * result. ReplacementFor then matches tags to pick the material to draw with. Global colours live
 * in a separate static map, independent of the cache. Neither map is locked, so calls from several
 * threads need outside synchronisation.
 */
#include "engine/render/Shader.h"

#include <filesystem>
#include <nlohmann/json.hpp>

#include "engine/core/JsonFile.h"
#include "engine/core/Log.h"
#include "engine/render/Material.h"
#include "engine/resources/Resources.h"

namespace engine {

namespace {
// Being a function-local static, the map is built on first use, so static initialisers elsewhere
// can set colours whatever their order.
std::map<std::string, Color>& Globals() {
    static std::map<std::string, Color> globals;
    return globals;
}

// Each value must read as a string. A failure reports the tag's own path, such as
// /tags/RenderType, and leaves the tags read so far in the output.
bool ReadTags(const Json& j, std::map<std::string, std::string>& out, LoadContext& ctx,
              const std::string& path) {
    if (!j.is_object())
        return ctx.Fail(path, "expected an object of tags, found " + detail::JsonTypeName(j));
    for (const auto& [key, value] : j.items())
        if (!FieldTraits<std::string>::Read(out[key], value, ctx, path + "/" + key)) return false;
    return true;
}

// Unknown keys are errors at both levels, so a misspelt key fails the load. On failure the shader
// may be half filled, and the caller must discard it.
bool ReadShader(const Json& doc, Shader& shader, LoadContext& ctx) {
    if (!doc.is_object()) return ctx.Fail("", "expected a shader object");
    for (const auto& [key, value] : doc.items()) {
        if (key == "tags") {
            if (!ReadTags(value, shader.tags, ctx, "/tags")) return false;
        } else if (key == "subShaders") {
            std::vector<const Json*> subs;
            if (!detail::ReadArray(value, ctx, "/subShaders", subs)) return false;
            for (size_t i = 0; i < subs.size(); ++i) {
                const std::string at = "/subShaders/" + std::to_string(i);
                Shader::SubShader sub;
                if (!subs[i]->is_object()) return ctx.Fail(at, "expected a sub-shader object");
                for (const auto& [k, v] : subs[i]->items()) {
                    if (k == "tags") {
                        if (!ReadTags(v, sub.tags, ctx, at + "/tags")) return false;
                    } else if (k == "pass") {
                        if (!FieldTraits<std::shared_ptr<Material>>::Read(sub.pass, v, ctx,
                                                                          at + "/pass"))
                            return false;
                    } else {
                        return ctx.Fail(at + "/" + k, "unknown sub-shader key \"" + k + "\"");
                    }
                }
                shader.subShaders.push_back(std::move(sub));
            }
        } else {
            return ctx.Fail("/" + key, "unknown shader key \"" + key + "\"");
        }
    }
    return true;
}
}  // namespace

std::string Shader::Tag(const std::string& key) const {
    auto it = tags.find(key);
    return it == tags.end() ? std::string() : it->second;
}

// The returned pointer is owned by this shader. The first match ends the search even if its pass
// is null. With tag RenderType, an object shader tagged Transparent and sub-shaders tagged Opaque
// then Transparent, the second one's pass is returned.
const Material* Shader::ReplacementFor(const std::string& objectShader,
                                       const std::string& replacementTag) const {
    if (replacementTag.empty()) return subShaders.empty() ? nullptr : subShaders.front().pass.get();
    const auto object = Find(objectShader);
    const std::string value = object ? object->Tag(replacementTag) : std::string();
    // An object shader that lacks the tag, or has it empty, never matches, not even a sub-shader
    // whose value is also empty.
    if (value.empty()) return nullptr;
    for (const SubShader& sub : subShaders) {
        auto it = sub.tags.find(replacementTag);
        if (it != sub.tags.end() && it->second == value) return sub.pass.get();
    }
    return nullptr;
}

std::shared_ptr<Shader> Shader::Find(const std::string& name, std::string* error) {
    // Keyed by file, so engines with different asset folders (tests) never mix shaders.
    static std::map<std::string, std::shared_ptr<Shader>> cache;
    const std::string resource = "Shaders/" + name;
    const auto file = Resources::Root() / (resource + ".json");
    const std::string key = file.lexically_normal().string();
    if (auto it = cache.find(key); it != cache.end()) return it->second;
    auto shader = std::make_shared<Shader>();
    shader->name = name;
    if (!name.empty() && !Resources::LeavesFolder(resource) && std::filesystem::exists(file)) {
        Json doc;
        std::string message;
        LoadContext ctx(file.string(), Resources::TemplateStore());
        if (ReadJsonFile(file, "shader file", doc, message) && !ReadShader(doc, *shader, ctx))
            message = ctx.error();
        // Failure is judged by the message alone. It returns before the cache is written, so a
        // broken file is read and logged again at the next call.
        if (!message.empty()) {
            if (error) *error = message;
            Log::Error(message);
            return nullptr;
        }
    }
    // Shaders without a file are cached too, so a file added later goes unnoticed until the
    // process restarts.
    cache[key] = shader;
    return shader;
}

void Shader::SetGlobalColor(const std::string& name, Color value) {
    Globals()[name] = value;
}

Color Shader::GetGlobalColor(const std::string& name) {
    // Looking up with find keeps a read from inserting an entry for an unset name.
    auto it = Globals().find(name);
    return it == Globals().end() ? Color::clear() : it->second;
}

bool FieldTraits<std::shared_ptr<Shader>>::Read(std::shared_ptr<Shader>& out, const Json& j,
                                                LoadContext& ctx, const std::string& path) {
    if (j.is_null()) {
        out.reset();
        return true;
    }
    std::string name;
    if (!FieldTraits<std::string>::Read(name, j, ctx, path)) return false;
    std::string error;
    // On failure the field ends up null, not at its former shader.
    out = Shader::Find(name, &error);
    return out ? true : ctx.Fail(path, error);
}

}  // namespace engine
