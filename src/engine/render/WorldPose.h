#pragma once

#include "engine/core/Math.h"
#include "engine/scene/Transform.h"

namespace engine {

/// A transform's world position, rotation and scale read once, for placing many local points
/// (a tiled sprite's corners) without walking the parent chain for each.
struct WorldPose {
    /// World position, rotation and lossy scale; `rotated` is false for the identity rotation.
    Vec3 position;
    Quat rotation;
    Vec3 scale{1, 1, 1};
    bool rotated = false;

    static WorldPose Of(const Transform& t) {
        const Transform::WorldPose w = t.World();
        return {w.position, w.rotation, w.scale, !(w.rotation == Quat::identity())};
    }
    /// Same as Transform::TransformPoint.
    Vec3 TransformPoint(Vec3 local) const {
        const Vec3 scaled = Vec3::Scale(scale, local);
        return position + (rotated ? rotation * scaled : scaled);
    }
};

}  // namespace engine
