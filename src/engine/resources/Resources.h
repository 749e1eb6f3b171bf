#pragma once
// Templates (prefabs) and other files under assets/Resources, loaded by resource path
// ("Prefabs/Obstacles2/floor/furniture"). Loaded once per process: they survive scene reloads.

#include <filesystem>
#include <string>
#include <string_view>
#include <vector>

namespace engine {

class GameObject;
class Scene;

class Resources {
public:
    /// The template at <path>.json, loaded on first use; null (and `error` set) when the file
    /// is missing or broken.
    static const GameObject* Load(const std::string& path, std::string* error = nullptr);
    /// Every template directly in the folder <path>, sorted by file name.
    static std::vector<const GameObject*> LoadAll(const std::string& path,
                                                  std::string* error = nullptr);
    /// The folder resource paths are relative to (assets/Resources of the running engine).
    static std::filesystem::path Root();
    /// True when a resource path could name a file outside its folder: it holds "..", starts
    /// with "/" (a path joined to an absolute one is that absolute one) or has an empty part.
    static bool LeavesFolder(std::string_view resourcePath);
    /// The store that holds templates; it never runs.
    static Scene& TemplateStore();
};

}  // namespace engine
