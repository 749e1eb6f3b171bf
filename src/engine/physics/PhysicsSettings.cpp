/*
 * Turns the "physics" section of a scene's settings into gravity, a collision mask per layer and
 * the default cast mask. Read first resets everything to the defaults, then overwrites key by key,
 * so nothing from an earlier scene stays. A bad value is logged and passed over while the rest
 * still applies.
 */
#include "engine/physics/PhysicsSettings.h"

#include <nlohmann/json.hpp>
#include <string>

#include "engine/core/Log.h"
#include "engine/scene/Scene.h"

namespace engine {

void PhysicsSettings::Read(const Scene& scene) {
    *this = PhysicsSettings();
    const auto physics = scene.settings().find("physics");
    // A scene without the section is no error; it runs on the defaults.
    if (physics == scene.settings().end()) return;
    const std::string where = "scene " + scene.name() + ": /settings/physics";
    if (!physics->is_object()) {
        Log::Error("{}: expected an object", where);
        return;
    }
    // Gives the layer number, or -1 once the error is logged, so callers need only test the sign.
    auto layerOf = [&](const nlohmann::json& j, const std::string& path) -> int {
        int layer = -1;
        std::string error;
        if (!ReadLayer(j, scene, layer, error)) {
            Log::Error("{}{}: {}", where, path, error);
            return -1;
        }
        return layer;
    };
    for (auto it = physics->begin(); it != physics->end(); ++it) {
        const std::string& key = it.key();
        const nlohmann::json& v = it.value();
        if (key == "gravity") {
            if (v.is_array() && v.size() == 2 && v[0].is_number() && v[1].is_number()) {
                gravity_ = {v[0].get<float>(), v[1].get<float>()};
            } else {
                Log::Error("{}/gravity: expected [x, y], found {}", where, v.dump());
            }
        } else if (key == "ignoreLayerCollisions") {
            if (!v.is_array()) {
                Log::Error("{}/{}: expected an array of layer pairs", where, key);
                continue;
            }
            for (size_t i = 0; i < v.size(); ++i) {
                const std::string path = "/" + key + "/" + std::to_string(i);
                if (!v[i].is_array() || v[i].size() != 2) {
                    Log::Error("{}{}: expected a pair of layers", where, path);
                    continue;
                }
                // Both layers are read before either is tested, so a pair with two bad names logs
                // both.
                const int a = layerOf(v[i][0], path + "/0");
                const int b = layerOf(v[i][1], path + "/1");
                if (a >= 0 && b >= 0) {
                    // Cleared on both sides to keep the masks symmetric, whichever layer is asked
                    // about. Starting from 0xffff, the pair 1 and 2 leaves masks_[1] at 0xfffb and
                    // masks_[2] at 0xfffd; repeating a pair changes nothing.
                    masks_[a] &= static_cast<uint16_t>(~(1u << b));
                    masks_[b] &= static_cast<uint16_t>(~(1u << a));
                }
            }
        } else if (key == "defaultCastLayers") {
            if (!v.is_array()) {
                Log::Error("{}/{}: expected an array of layers", where, key);
                continue;
            }
            // The list replaces the default of all layers, so it starts from none: layers 0 and 2
            // give 5, and an empty array leaves casts seeing nothing. A value that is not an array
            // has left the loop above, keeping the default.
            defaultCastMask_ = 0;
            for (size_t i = 0; i < v.size(); ++i) {
                const int layer = layerOf(v[i], "/" + key + "/" + std::to_string(i));
                if (layer >= 0) defaultCastMask_ |= 1u << layer;
            }
        } else {
            Log::Error("{}: unknown key \"{}\"", where, key);
        }
    }
}

}  // namespace engine
