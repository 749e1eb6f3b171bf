#pragma once
// Templates (prefabs) and other files under assets/Resources, loaded by resource path
// ("Prefabs/Obstacles2/floor/furniture"). Loaded once per process: they survive scene reloads.

#include <filesystem>
#include <string>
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
    /// The store that holds templates; it never runs.
    static Scene& TemplateStore();
};

}  // namespace engine
