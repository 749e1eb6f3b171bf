#include "engine/physics/Physics2D.h"

#include <box2d/b2_distance.h>

#include <algorithm>
#include <cfloat>
#include <cmath>
#include <optional>
#include <vector>

#include "engine/physics/Box2DConvert.h"
#include "engine/physics/Collider2D.h"
#include "engine/physics/PhysicsSystem.h"

namespace engine {

namespace {

/// Distance between the cores of two convex shapes (no skin).
struct CoreDistance {
    float distance;
    b2Vec2 pointA, pointB;
};
CoreDistance Distance(const b2DistanceProxy& a, const b2Transform& xfA, const b2DistanceProxy& b,
                      const b2Transform& xfB) {
    b2DistanceInput in;
    in.proxyA = a;
    in.proxyB = b;
    in.transformA = xfA;
    in.transformB = xfB;
    in.useRadii = false;
    b2SimplexCache cache;
    cache.count = 0;
    b2DistanceOutput out;
    b2Distance(&out, &cache, &in);
    return {out.distance, out.pointA, out.pointB};
}

struct CastResult {
    float distance;
    b2Vec2 point, normal;
};

/// The cast box (proxy b, starting at xfB, moving along unit `dir` for `length`) against one
/// fixed shape (proxy a at xfA). b2ShapeCast finds the hit with Box2D's 0.01 polygon skin on
/// both shapes, so it stops short of real contact; Newton steps on the distance between the true
/// shapes close the rest. Under translation that distance is a convex function of the travel, so
/// a Newton step never passes the point of contact.
std::optional<CastResult> CastAgainst(const b2DistanceProxy& a, const b2Transform& xfA,
                                      const b2DistanceProxy& b, const b2Transform& xfB, b2Vec2 dir,
                                      float length) {
    // Contact within a few float steps of the coordinates: the distance b2Distance computes
    // 50 units from the origin is only good to some 1e-5, so a fixed 1e-6 is never reached out
    // there and the steps below ran out on a box that touches.
    const float scale = std::max(
        {1.0f, std::fabs(xfA.p.x), std::fabs(xfA.p.y), std::fabs(xfB.p.x), std::fabs(xfB.p.y)});
    const float touching = 16 * FLT_EPSILON * scale;
    const CoreDistance start = Distance(a, xfA, b, xfB);
    if (start.distance <= touching) return CastResult{0, start.pointA, -dir};
    if (length <= 0) return std::nullopt;

    float t = 0;
    b2ShapeCastInput in;
    in.proxyA = a;
    in.proxyB = b;
    in.transformA = xfA;
    in.transformB = xfB;
    in.translationB = length * dir;
    b2ShapeCastOutput out;
    if (b2ShapeCast(&out, &in)) {
        t = out.lambda * length;
    } else if (start.distance > 2.5f * b2_polygonRadius) {
        return std::nullopt;  // a real miss, not a start within the skin
    }

    b2Vec2 normal = -dir;
    for (int i = 0; i < 30; ++i) {
        b2Transform xf = xfB;
        xf.p += t * dir;
        const CoreDistance d = Distance(a, xfA, b, xf);
        if (d.distance <= touching) return CastResult{t, d.pointA, normal};
        b2Vec2 n = d.pointB - d.pointA;  // from the shape towards the box
        n.Normalize();
        normal = n;
        const float closing = -b2Dot(dir, n);  // how fast the gap shrinks per unit of travel
        if (closing <= 1e-6f) return std::nullopt;
        const float step = d.distance / closing;
        t += step;
        if (t > length) return std::nullopt;
        if (step <= touching) return CastResult{t, d.pointA, normal};
    }
    return std::nullopt;
}

}  // namespace

Vec2 Physics2D::gravity() {
    const PhysicsSystem* physics = PhysicsSystem::Current();
    return physics ? physics->settings().gravity() : PhysicsSettings().gravity();
}

void Physics2D::setGravity(Vec2 gravity) {
    if (auto* physics = PhysicsSystem::Current()) physics->setGravity(gravity);
}

RaycastHit2D Physics2D::BoxCast(Vec2 origin, Vec2 size, float angleDeg, Vec2 direction,
                                float distance) {
    return BoxCast(origin, size, angleDeg, direction, distance, defaultCastMask());
}

RaycastHit2D Physics2D::BoxCast(Vec2 origin, Vec2 size, float angleDeg, Vec2 direction,
                                float distance, uint32_t layerMask) {
    return BoxCast(origin, size, angleDeg, direction, distance, layerMask, nullptr);
}

RaycastHit2D Physics2D::BoxCast(Vec2 origin, Vec2 size, float angleDeg, Vec2 direction,
                                float distance, uint32_t layerMask, const Rigidbody2D* ignore) {
    RaycastHit2D best;
    PhysicsSystem* physics = PhysicsSystem::Current();
    if (!physics || physics->unloading()) return best;
    b2World& world = physics->world();
    physics->SyncTransforms();
    const Vec2 dir = direction.normalized();
    float length =
        std::isfinite(distance) ? std::min(distance, kMaxCastDistance) : kMaxCastDistance;
    if (dir.sqrMagnitude() == 0 || length < 0) length = 0;

    b2PolygonShape box;
    box.SetAsBox(std::max(std::fabs(size.x) / 2, 0.0005f),
                 std::max(std::fabs(size.y) / 2, 0.0005f));
    const b2Transform start(ToB2(origin), b2Rot(angleDeg * kDeg2Rad));
    b2Transform end = start;
    end.p += length * ToB2(dir);
    b2AABB swept, endBox;
    box.ComputeAABB(&swept, start, 0);
    box.ComputeAABB(&endBox, end, 0);
    swept.Combine(endBox);

    struct Query : b2QueryCallback {
        uint32_t mask;
        const Rigidbody2D* ignore;
        std::vector<b2Fixture*> found;
        bool ReportFixture(b2Fixture* f) override {
            Collider2D* c = ColliderOf(f);
            if (c && !f->IsSensor() && (f->GetFilterData().categoryBits & mask) != 0 &&
                (!ignore || c->attachedRigidbody() != ignore))
                found.push_back(f);
            return true;
        }
    } query;
    query.mask = layerMask;
    query.ignore = ignore;
    world.QueryAABB(&query, swept);

    b2DistanceProxy castProxy;
    castProxy.Set(&box, 0);
    float bestDistance = INFINITY;
    for (b2Fixture* f : query.found) {
        for (int child = 0; child < f->GetShape()->GetChildCount(); ++child) {
            b2DistanceProxy target;
            target.Set(f->GetShape(), child);
            const auto hit = CastAgainst(target, f->GetBody()->GetTransform(), castProxy, start,
                                         ToB2(dir), length);
            if (hit && hit->distance < bestDistance) {
                bestDistance = hit->distance;
                best.collider = ColliderOf(f);
                best.point = FromB2(hit->point);
                best.normal = FromB2(hit->normal);
                best.distance = hit->distance;
                best.fraction = length > 0 ? hit->distance / length : 0;
            }
        }
    }
    return best;
}

bool Physics2D::GetIgnoreLayerCollision(int layerA, int layerB) {
    const PhysicsSystem* physics = PhysicsSystem::Current();
    if (!physics || layerB < 0 || layerB >= kMaxLayers) return false;
    return (physics->settings().CollisionMask(layerA) & (1u << layerB)) == 0;
}

uint32_t Physics2D::defaultCastMask() {
    const PhysicsSystem* physics = PhysicsSystem::Current();
    return physics ? physics->settings().defaultCastMask() : PhysicsSettings().defaultCastMask();
}

}  // namespace engine
