// Every template the game ships, loaded as the game loads it: with its component types registered.

#include <gtest/gtest.h>

#include <algorithm>
#include <filesystem>
#include <string>
#include <vector>

#include "engine/anim/Animator.h"
#include "engine/physics/BoxCollider2D.h"
#include "engine/physics/Rigidbody2D.h"
#include "engine/render/Sprite.h"
#include "engine/render/SpriteRenderer.h"
#include "engine/resources/Resources.h"
#include "engine/scene/GameObject.h"
#include "engine/testing/TestHarness.h"
#include "flow/GameManager.h"
#include "game/GameComponents.h"
#include "stage/RestarterRoom.h"

namespace fs = std::filesystem;
using engine::Bounds;
using engine::GameObject;
using engine::Resources;

namespace {

// Slack for a collider past its sprite's edge: one texel of the art. The colliders are written
// to three decimals of a unit, the art is 150 texels a unit.
float Slack(const engine::Sprite& sprite) {
    return 1.0f / sprite.pixelsPerUnit();
}
// The colliders together span this much of the sprite's width and of its height, and cover this
// much of its area. A fan is a stand and a round head: its two boxes span nine tenths of its
// width and cover 58% of its picture; every other piece today has a box the size of its art.
constexpr float kMinSpan = 0.85f;
constexpr float kMinArea = 0.5f;

struct Box {
    float x0, y0, x1, y1;
};

Box BoxOf(const Bounds& b) {
    return {b.min().x, b.min().y, b.max().x, b.max().y};
}

// The area of the union of `boxes` within `frame`.
float UnionArea(const std::vector<Box>& boxes, const Box& frame) {
    std::vector<float> xs{frame.x0, frame.x1}, ys{frame.y0, frame.y1};
    for (const Box& b : boxes) {
        xs.insert(xs.end(),
                  {std::clamp(b.x0, frame.x0, frame.x1), std::clamp(b.x1, frame.x0, frame.x1)});
        ys.insert(ys.end(),
                  {std::clamp(b.y0, frame.y0, frame.y1), std::clamp(b.y1, frame.y0, frame.y1)});
    }
    std::sort(xs.begin(), xs.end());
    std::sort(ys.begin(), ys.end());
    float area = 0;
    for (size_t i = 0; i + 1 < xs.size(); ++i)
        for (size_t j = 0; j + 1 < ys.size(); ++j) {
            const float cx = (xs[i] + xs[i + 1]) / 2, cy = (ys[j] + ys[j + 1]) / 2;
            for (const Box& b : boxes)
                if (cx >= b.x0 && cx <= b.x1 && cy >= b.y0 && cy <= b.y1) {
                    area += (xs[i + 1] - xs[i]) * (ys[j + 1] - ys[j]);
                    break;
                }
        }
    return area;
}

class AllPrefabs : public ::testing::Test {
protected:
    void SetUp() override { Brambury::RegisterGameComponents(); }
    engine::testing::TestHarness h;  // the game's own assets
};

}  // namespace

TEST_F(AllPrefabs, EveryPrefabLoadsWithTheGamesComponentTypes) {
    const fs::path root = Resources::Root();
    int loaded = 0;
    for (const auto& entry : fs::recursive_directory_iterator(root / "Prefabs")) {
        if (!entry.is_regular_file() || entry.path().extension() != ".json") continue;
        const std::string path =
            entry.path().lexically_relative(root).replace_extension().generic_string();
        std::string error;
        EXPECT_NE(Resources::Load(path, &error), nullptr) << path << ": " << error;
        ++loaded;
    }
    EXPECT_GE(loaded, 20) << "the game's prefabs under " << root;
}

// The cat meets a piece where it is drawn: its solid boxes stay within the picture and fill most
// of it.
TEST_F(AllPrefabs, EachPieceOfFurnituresCollidersLieWithinItsSpriteAndFillMostOfIt) {
    const auto furniture = Resources::LoadAll("Prefabs/Obstacles2/floor/furniture");
    ASSERT_GE(furniture.size(), 8u);
    for (const GameObject* piece : furniture) {
        SCOPED_TRACE(piece->name());
        const auto* renderer = piece->GetComponent<engine::SpriteRenderer>();
        ASSERT_NE(renderer, nullptr);
        ASSERT_NE(renderer->sprite, nullptr);
        const Box art = BoxOf(renderer->bounds());
        const float slack = Slack(*renderer->sprite);
        std::vector<Box> boxes;
        // Triggers sense; they are not what the cat stands on or dies by.
        for (const auto* collider : piece->GetComponentsInChildren<engine::BoxCollider2D>(true)) {
            if (collider->isTrigger()) continue;
            const Box b = BoxOf(collider->bounds());
            const std::string where = collider->gameObject().name();
            EXPECT_GE(b.x0, art.x0 - slack) << where << ": past the picture's left";
            EXPECT_LE(b.x1, art.x1 + slack) << where << ": past the picture's right";
            EXPECT_GE(b.y0, art.y0 - slack) << where << ": below the picture";
            EXPECT_LE(b.y1, art.y1 + slack) << where << ": above the picture";
            boxes.push_back(b);
        }
        ASSERT_FALSE(boxes.empty()) << "nothing to stand on";
        Box span = boxes.front();
        for (const Box& b : boxes)
            span = {std::min(span.x0, b.x0), std::min(span.y0, b.y0), std::max(span.x1, b.x1),
                    std::max(span.y1, b.y1)};
        const float width = art.x1 - art.x0, height = art.y1 - art.y0;
        EXPECT_GE((span.x1 - span.x0) / width, kMinSpan) << "of the picture's width";
        EXPECT_GE((span.y1 - span.y0) / height, kMinSpan) << "of the picture's height";
        EXPECT_GE(UnionArea(boxes, art) / (width * height), kMinArea) << "of the picture's area";
    }
}

// What the boxes are for: a cat dropped onto the middle of a piece's top dies on the deadly ones
// (a hot stove, a fan's blades, a cactus) and rests on the others.
TEST_F(AllPrefabs, ACatLandingOnAPieceDiesExactlyOnTheDeadlyOnes) {
    int deadly = 0;
    for (const GameObject* piece : Resources::LoadAll("Prefabs/Obstacles2/floor/furniture")) {
        SCOPED_TRACE(piece->name());
        const bool hazard =
            !piece->GetComponentsInChildren<StageGenerator::RestarterRoom>(true).empty();
        deadly += hazard;
        Brambury::GameManager::gameStarted = true;  // hazards count once a run is on
        ASSERT_TRUE(h.LoadSceneJson(R"({"scene": "Landing", "objects": [
            {"name": "EventManager", "components": [{"type": "EventManager"}]},
            {"name": "PlayerManager",
             "components": [{"type": "PlayerControllerPerspective", "player": "Player",
                             "inputEnabled": true}]},
            {"name": "Player", "tag": "Player", "position": [0, 20],
             "components": [{"type": "Rigidbody2D", "gravityScale": 0, "velocity": [0, -5]},
                            {"type": "BoxCollider2D", "size": [0.6, 0.5]},
                            {"type": "Animator", "controller": "Animators/cat"}]}]})"));
        GameObject& placed = engine::Instantiate(*piece);
        // Without what a piece may carry on top: the cat lands on the piece itself.
        for (engine::Transform* child : placed.transform().children())
            if (child->gameObject().CompareTag("movable")) engine::Destroy(child->gameObject());
        h.Step();
        const float top = placed.GetComponent<engine::SpriteRenderer>()->bounds().max().y;
        GameObject& cat = *h.scene().Find("Player");
        cat.transform().setPosition({0, top + 0.5f, 0});
        h.Step(30);
        EXPECT_EQ(cat.GetComponent<engine::Rigidbody2D>()->isKinematic(), hazard);
        EXPECT_EQ(cat.GetComponent<engine::Animator>()->GetBool("death"), hazard);
        if (!hazard) {
            EXPECT_NEAR(cat.transform().position().y, top + 0.25f, 0.03f) << "on top";
        }
        Brambury::GameManager::gameStarted = false;
    }
    EXPECT_GE(deadly, 3);
}
