/*
 * Turns layer names and numbers from JSON into layer indices, and lists of them into bit masks.
 * ReadLayer handles one layer; the mask reader calls it for each element and adds the element's
 * index to the path of an error. Both write their output only on success.
 */
#include "engine/scene/Layers.h"

#include <fmt/format.h>

#include <nlohmann/json.hpp>

#include "engine/scene/ComponentRegistry.h"
#include "engine/scene/Scene.h"

namespace engine {

bool ReadLayer(const nlohmann::json& j, const Scene& scene, int& out, std::string& error) {
    // A number written as 2.0 is a float to the JSON library and ends in the type error below.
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

bool FieldTraits<LayerMask>::Read(LayerMask& out, const Json& j, LoadContext& ctx,
                                  const std::string& path) {
    if (j == "everything") {
        out.bits = 0xFFFFFFFFu;
        return true;
    }
    if (j == "nothing") {
        out.bits = 0;
        return true;
    }
    std::vector<const Json*> elements;
    if (!detail::ReadArray(j, ctx, path, elements)) return false;
    uint32_t bits = 0;
    for (size_t i = 0; i < elements.size(); ++i) {
        int layer = 0;
        std::string error;
        if (!ReadLayer(*elements[i], ctx.scene(), layer, error))
            return ctx.Fail(path + "/" + std::to_string(i), error);
        // Layers 0 and 3 give 1 | 8 = 9; naming a layer twice changes nothing.
        bits |= 1u << layer;
    }
    out.bits = bits;
    return true;
}

}  // namespace engine
