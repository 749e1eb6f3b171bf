#include "engine/scene/Layers.h"

#include <fmt/format.h>

#include <nlohmann/json.hpp>

#include "engine/scene/ComponentRegistry.h"
#include "engine/scene/Scene.h"

namespace engine {

bool ReadLayer(const nlohmann::json& j, const Scene& scene, int& out, std::string& error) {
    if (j.is_number_integer()) {
        const int v = j.get<int>();
        if (v < 0 || v >= kMaxLayers) {
            error = fmt::format("layer number out of range 0..{}", kMaxLayers - 1);
            return false;
        }
        out = v;
        return true;
    }
    if (j.is_string()) {
        const int v = scene.LayerIndex(j.get<std::string>());
        if (v < 0) {
            error = "unknown layer \"" + j.get<std::string>() + "\"";
            return false;
        }
        out = v;
        return true;
    }
    error = "expected a layer name or number, found " + detail::JsonTypeName(j);
    return false;
}

}  // namespace engine
