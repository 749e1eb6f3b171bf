// The scene and prefab loader (engine/scene/SceneLoader): any bytes as a scene file and as a
// prefab file, with every component type of the game registered and the game's own prefabs
// at hand. What builds is also copied, as Instantiate copies a template.
#include <nlohmann/json.hpp>

#include <cstddef>
#include <cstdint>
#include <memory>
#include <string>
#include <vector>

#include "FuzzSupport.h"
#include "engine/scene/ComponentRegistry.h"
#include "engine/scene/GameObject.h"
#include "engine/scene/Scene.h"
#include "engine/scene/SceneLoader.h"
#include "engine/testing/TestHarness.h"
#include "game/GameComponents.h"

namespace {

void BuildAsScene(const engine::Json& doc) {
    engine::Scene scene("Loading", /*live=*/true);
    std::vector<engine::GameObject*> roots;
    std::string error;
    const bool built = engine::SceneLoader::BuildScene(doc, "fuzz.json", scene, roots, error);
    if (!built && error.empty()) fuzz::Fail("a scene failed without saying why");
    if (built && !roots.empty()) engine::SceneLoader::Clone(*roots.front(), scene, nullptr);
}

void BuildAsPrefab(const engine::Json& doc) {
    engine::Scene templates("Templates", /*live=*/false);
    engine::LoadContext ctx("fuzz.json", templates);
    engine::GameObject* tmpl = engine::SceneLoader::BuildObject(doc, ctx, nullptr, "");
    const bool built = tmpl && ctx.RunDeferred();
    if (!built && ctx.error().empty()) fuzz::Fail("a prefab failed without saying why");
    if (built) {
        engine::Scene scene("Instances", /*live=*/true);
        engine::SceneLoader::Clone(*tmpl, scene, nullptr);
    }
    for (engine::GameObject* root : ctx.roots())
        templates.DeleteTree(*root);
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    static const bool ready = [] {
        fuzz::QuietLog();
        Brambury::RegisterGameComponents();
        return true;
    }();
    (void)ready;
    static engine::testing::TestHarness harness;  // the engine the loader's lookups ask
    const engine::Json doc = engine::Json::parse(data, data + size, nullptr, false);
    if (doc.is_discarded()) return 0;
    BuildAsScene(doc);
    BuildAsPrefab(doc);
    return 0;
}
