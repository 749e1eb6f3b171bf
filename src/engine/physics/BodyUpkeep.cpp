#include "engine/physics/BodyUpkeep.h"

#include <algorithm>
#include <cmath>
#include <cstring>
#include <tuple>

#include "engine/physics/Box2DConvert.h"
#include "engine/physics/PlaneAngle.h"
#include "engine/physics/Rigidbody2D.h"
#include "engine/scene/GameObject.h"

namespace engine {

namespace {

// `radians` wrapped into [-pi, pi] as std::remainder does it, to the bit. A step's turn is well
// within that, and remainder costs as much as the rest of the interpolation.
float Turn(float radians) {
    return std::fabs(radians) < kPi ? radians : std::remainder(radians, 2 * kPi);
}

}  // namespace

bool BodyUpkeep::Add(Rigidbody2D& rb, b2World& world) {
    if (std::find(bodies_.begin(), bodies_.end(), &rb) != bodies_.end()) return false;
    rb.CreateBody(world);
    bodies_.push_back(&rb);
    sorted_ = false;
    return true;
}

bool BodyUpkeep::Remove(Rigidbody2D& rb) {
    const auto it = std::find(bodies_.begin(), bodies_.end(), &rb);
    if (it == bodies_.end()) return false;
    bodies_.erase(it);
    rb.DestroyBody();
    return true;
}

void BodyUpkeep::Drop() {
    for (Rigidbody2D* rb : bodies_)
        rb->body_ = nullptr;
    bodies_.clear();
    stepUnshown_ = false;
}

void BodyUpkeep::FollowTransform(Rigidbody2D& rb) {
    if (!rb.body_) return;
    if (BodyDepth(rb) != std::pair{rb.depth_, rb.nested_}) sorted_ = false;  // re-parented
    // The angle is worked out again only for a rotation that changed, to the bit (the trailing
    // collector is moved every step and never turns).
    const Transform& t = rb.transform();
    const Quat rotation = t.rotation();
    if (std::memcmp(&rotation, &rb.followedRotation_, sizeof(Quat)) != 0) {
        rb.followedRotation_ = rotation;
        rb.followedAngle_ = PlaneAngle(t);
    }
    const Rigidbody2D::Pose pose{t.position().xy(), rb.followedAngle_};
    // Only what code changed is a teleport: a scale change or a re-parent keeping the world pose
    // leaves the body alone, and setting only the rotation keeps the body's own position (not
    // the interpolated one the transform shows).
    const float tolerance =
        1e-5f + 1e-6f * std::max(std::fabs(pose.position.x), std::fabs(pose.position.y));
    const bool moved = (pose.position - rb.shown_.position).magnitude() > tolerance;
    const bool turned = std::fabs(Turn(pose.angle - rb.shown_.angle)) > 1e-4f;
    if (!moved && !turned) return;
    Rigidbody2D::Pose target = rb.current_;
    if (moved) target.position = pose.position;
    if (turned) target.angle = pose.angle;
    rb.body_->SetTransform(ToB2(target.position), target.angle);
    rb.body_->SetAwake(true);
    if (moved) {
        rb.previous_ = rb.current_ = target;
    } else {
        rb.previous_.angle = rb.current_.angle = target.angle;
    }
    rb.shown_ = pose;
}

std::pair<int, bool> BodyUpkeep::BodyDepth(const Rigidbody2D& rb) {
    int depth = 0;
    bool nested = false;
    for (GameObject* o = rb.gameObject().parent(); o; o = o->parent()) {
        ++depth;
        for (const auto& comp : o->components())
            if (auto* above = Rigidbody2D::Of(*comp); above && above->body_) nested = true;
    }
    return {depth, nested};
}

void BodyUpkeep::SortIfNeeded() {
    if (sorted_) return;
    for (Rigidbody2D* rb : bodies_)
        std::tie(rb->depth_, rb->nested_) = BodyDepth(*rb);
    std::stable_sort(
        bodies_.begin(), bodies_.end(),
        [](const Rigidbody2D* a, const Rigidbody2D* b) { return a->depth_ < b->depth_; });
    sorted_ = true;
}

void BodyUpkeep::ShowPhysicsPoses() {
    stepUnshown_ = false;
    writing_ = true;
    for (Rigidbody2D* rb : bodies_)
        if (rb->body_ && (rb->nested_ || !(rb->current_ == rb->shown_)))
            rb->WritePose(rb->current_);
    writing_ = false;
}

void BodyUpkeep::RecordStep() {
    for (Rigidbody2D* rb : bodies_) {
        if (!rb->body_) continue;
        rb->previous_ = rb->current_;
        rb->current_ = {FromB2(rb->body_->GetPosition()), rb->body_->GetAngle()};
    }
    stepUnshown_ = true;
}

void BodyUpkeep::ShowStepPoses() {
    // The step's poses are the physics poses.
    if (stepUnshown_) ShowPhysicsPoses();
}

void BodyUpkeep::ShowInterpolatedPoses(float fraction) {
    stepUnshown_ = false;
    writing_ = true;
    for (Rigidbody2D* rb : bodies_) {
        if (!rb->body_) continue;
        Rigidbody2D::Pose pose = rb->current_;
        if (rb->interpolate_ && !(rb->previous_ == rb->current_)) {
            const float turn = Turn(rb->current_.angle - rb->previous_.angle);
            pose.position = Vec2::Lerp(rb->previous_.position, rb->current_.position, fraction);
            pose.angle = rb->previous_.angle + turn * fraction;
        }
        if (rb->nested_ || !(pose == rb->shown_)) rb->WritePose(pose);
    }
    writing_ = false;
}

}  // namespace engine
