// The menu screens of the main scene, seen from their camera stations: each screen is whole in
// view from its own station and no part of another screen shows, at every window shape from 4:3
// to 21:9 (the camera's field of view is vertical, so a wider window sees more at the sides).

#include <gtest/gtest.h>

#include <cmath>
#include <string>
#include <vector>

#include "engine/render/Camera.h"
#include "engine/scene/SceneWalk.h"
#include "engine/testing/TestHarness.h"
#include "engine/ui/Canvas.h"
#include "engine/ui/Graphic.h"
#include "engine/ui/Text.h"
#include "flow/GameManager.h"
#include "game/GameComponents.h"

using Brambury::GameManager;

namespace {

// What a camera looking along +z sees of a plane at depth z: its rectangle there.
struct View {
    float xMin, xMax, yMin, yMax;
};
View ViewAt(engine::Vec3 camera, float fovDegrees, float aspect, float z) {
    const float halfHeight = (z - camera.z) * std::tan(fovDegrees * 3.14159265f / 360.0f);
    return {camera.x - halfHeight * aspect, camera.x + halfHeight * aspect, camera.y - halfHeight,
            camera.y + halfHeight};
}

// A graphic's rectangle in the world (world-space canvases face the camera unrotated).
struct Patch {
    std::string name;
    float xMin, xMax, yMin, yMax, z;
};

class MenuScreens : public ::testing::Test {
protected:
    void SetUp() override {
        Brambury::RegisterGameComponents();
        ASSERT_TRUE(h.engine().LoadScene("BramburyMain"));
    }
    // Every picture and text of a screen, shown now or later (the leaderboard's board).
    std::vector<Patch> PatchesOf(const std::string& screen) {
        std::vector<Patch> out;
        engine::GameObject* root = h.scene().Find("MainMenuContainer/" + screen, true);
        EXPECT_NE(root, nullptr) << screen;
        if (!root) return out;
        const auto* canvas = root->GetComponent<engine::Canvas>();
        engine::VisitSubtree(*root, [&](engine::GameObject& go) {
            for (auto* g : go.GetComponents<engine::Graphic>()) {
                engine::Rect r = g->placement().rect;
                if (auto* text = dynamic_cast<engine::Text*>(g)) {
                    // Text may overflow its box: count what it takes when that is more.
                    const engine::Vec2 size = text->preferredSize();
                    const engine::Vec2 c = r.center();
                    r = engine::Rect(c.x - std::max(size.x, r.width) / 2,
                                     c.y - std::max(size.y, r.height) / 2,
                                     std::max(size.x, r.width), std::max(size.y, r.height));
                }
                if (r.width <= 0 || r.height <= 0) continue;
                const engine::Vec3 a = canvas->CanvasToWorld({r.x, r.y});
                const engine::Vec3 b = canvas->CanvasToWorld({r.xMax(), r.yMax()});
                out.push_back({screen + "/" + go.name(), std::min(a.x, b.x), std::max(a.x, b.x),
                               std::min(a.y, b.y), std::max(a.y, b.y), a.z});
            }
        });
        EXPECT_GT(out.size(), 3u) << screen;
        return out;
    }
    engine::testing::TestHarness h;
};

}  // namespace

TEST_F(MenuScreens, EachStationSeesItsWholeScreenAndNothingOfTheOthers) {
    const engine::Camera* camera = h.scene().Find("Main Camera")->GetComponent<engine::Camera>();
    ASSERT_NE(camera, nullptr);
    const engine::Vec3 container = h.scene().Find("MainMenuContainer")->transform().position();
    struct Station {
        const char* screen;
        int index;
    };
    const Station stations[] = {{"MainMenu", 0}, {"Settings", 2}, {"Ranking", 3}};
    const struct {
        const char* name;
        float aspect;
    } shapes[] = {{"4:3", 4.0f / 3},
                  {"16:10", 1.6f},
                  {"16:9", 16.0f / 9},
                  {"2:1", 2.0f},
                  {"21:9", 21.0f / 9}};
    for (const auto& shape : shapes) {
        for (const Station& station : stations) {
            const engine::Vec3 eye = GameManager::cameraPositions[station.index] + container;
            for (const Station& other : stations) {
                const bool own = other.index == station.index;
                for (const Patch& p : PatchesOf(other.screen)) {
                    SCOPED_TRACE(std::string(shape.name) + " from the " + station.screen +
                                 " station: " + p.name);
                    const View v = ViewAt(eye, camera->fieldOfView, shape.aspect, p.z);
                    ASSERT_GT(p.z - eye.z, camera->nearClipPlane);
                    if (own) {
                        EXPECT_TRUE(p.xMin >= v.xMin && p.xMax <= v.xMax && p.yMin >= v.yMin &&
                                    p.yMax <= v.yMax)
                            << "cut off at the edge of the window";
                    } else {
                        EXPECT_TRUE(p.xMax <= v.xMin || p.xMin >= v.xMax || p.yMax <= v.yMin ||
                                    p.yMin >= v.yMax)
                            << "shows at the edge of another screen (x " << p.xMin << ".." << p.xMax
                            << " in view " << v.xMin << ".." << v.xMax << ", y " << p.yMin << ".."
                            << p.yMax << " in view " << v.yMin << ".." << v.yMax << ")";
                    }
                }
            }
        }
    }
}
