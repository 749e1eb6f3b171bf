/*
 * Loads JSON templates by resource path and keeps them for the whole process. Load turns a path
 * into a file under Root, looks for it in a cache keyed by that file, and otherwise parses it and
 * has SceneLoader build its objects into the template store. LoadAll lists a folder and sends each
 * name through Load, so both share one cache and one set of checks. Failures are logged as well as
 * passed back through the optional error string.
 */
#include "engine/resources/Resources.h"

#include <algorithm>
#include <fstream>
#include <map>
#include <nlohmann/json.hpp>

#include "engine/core/JsonFile.h"
#include "engine/core/Log.h"
#include "engine/scene/Engine.h"
#include "engine/scene/GameObject.h"
#include "engine/scene/SceneLoader.h"

namespace engine {

namespace {
std::map<std::string, Ref<GameObject>>& Cache() {
    static std::map<std::string, Ref<GameObject>> cache;
    return cache;
}
}  // namespace

Scene& Resources::TemplateStore() {
    // Never destroyed: templates live for the whole process, past every engine.
    static Scene* store = new Scene("Templates", /*live=*/false);
    return *store;
}

std::filesystem::path Resources::Root() {
    return Engine::AssetsDir() / "Resources";
}

bool Resources::LeavesFolder(std::string_view resourcePath) {
    if (resourcePath.find("..") != std::string_view::npos) return true;
    if (resourcePath.empty()) return false;
    return resourcePath.front() == '/' || resourcePath.find("//") != std::string_view::npos;
}

const GameObject* Resources::Load(const std::string& path, std::string* error) {
    auto fail = [&](const std::string& message) -> const GameObject* {
        if (error) *error = message;
        Log::Error(message);
        return nullptr;
    };
    // Before the cache: another spelling of a loaded file's path must not reach it either.
    if (LeavesFolder(path))
        return fail("resource path \"" + path + "\" leaves the resource folder");
    auto& cache = Cache();
    const auto file = Root() / (path + ".json");
    // Keyed by file, so engines with different asset folders (tests) never mix templates.
    const std::string key = file.lexically_normal().string();
    // An entry whose reference tests false counts as a miss, so the file is read and built again.
    if (auto it = cache.find(key); it != cache.end() && it->second) return it->second.get();
    Json doc;
    std::string unread;
    if (!ReadJsonFile(file, "resource", doc, unread))
        return fail("no resource \"" + path + "\": " + unread);
    LoadContext ctx(file.string(), TemplateStore());
    GameObject* tmpl = SceneLoader::BuildObject(doc, ctx, nullptr, "");
    // Deferred steps run after the whole tree is built, because they look up objects by path. If
    // either stage fails, the roots built so far are deleted, so the store keeps no half-built
    // template.
    if (!tmpl || !ctx.RunDeferred()) {
        for (GameObject* root : ctx.roots())
            TemplateStore().DeleteTree(*root);
        return fail(ctx.error());
    }
    // Reached only on success, so a failed load is tried afresh at the next call.
    cache[key] = tmpl;
    return tmpl;
}

std::vector<const GameObject*> Resources::LoadAll(const std::string& path, std::string* error) {
    std::vector<const GameObject*> out;
    const auto folder = Root() / path;
    std::error_code ec;
    if (LeavesFolder(path) || !std::filesystem::is_directory(folder, ec)) {
        const std::string message = "no resource folder \"" + path + "\"";
        if (error) *error = message;
        Log::Error(message);
        return out;
    }
    std::vector<std::string> names;
    for (const auto& entry : std::filesystem::directory_iterator(folder, ec))
        if (entry.is_regular_file() && entry.path().extension() == ".json")
            names.push_back(entry.path().stem().string());
    // Directory iteration has no defined order; sorting makes the result repeatable.
    std::sort(names.begin(), names.end());
    // A template that fails is left out and the rest still load; `error` then holds the last
    // failure.
    for (const auto& name : names)
        if (const GameObject* t = Load(path + "/" + name, error)) out.push_back(t);
    return out;
}

}  // namespace engine
