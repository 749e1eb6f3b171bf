/*
 * Keeps raw pointers to the registered hinges in joints_, and in dirty_ those whose joint is to be
 * made. The flags registered_ and dirty_ on each hinge mirror the two lists, so neither gets a
 * duplicate. Marks gather until Sync, which hands each marked hinge to Make; the world must be
 * attached by then.
 */
#include "engine/physics/JointUpkeep.h"

#include <cmath>

#include "engine/core/Log.h"
#include "engine/physics/Box2DConvert.h"
#include "engine/physics/HingeJoint2D.h"
#include "engine/physics/Rigidbody2D.h"
#include "engine/scene/GameObject.h"

namespace engine {

void JointUpkeep::Drop() {
    for (HingeJoint2D* j : joints_) {
        // Only the pointer is cleared, as the joint goes with its world. Clearing registered_ lets
        // the hinge be added again later.
        j->joint_ = nullptr;
        j->registered_ = false;
        j->dirty_ = false;
    }
    joints_.clear();
    dirty_.clear();
    ground_ = nullptr;
    world_ = nullptr;
}

void JointUpkeep::Add(HingeJoint2D& j) {
    if (j.registered_) return;
    j.registered_ = true;
    joints_.push_back(&j);
    MarkDirty(j);
}

void JointUpkeep::Remove(HingeJoint2D& j) {
    if (!j.registered_) return;
    j.registered_ = false;
    j.dirty_ = false;
    std::erase(joints_, &j);
    std::erase(dirty_, &j);
    Destroy(j);
}

void JointUpkeep::MarkDirty(HingeJoint2D& j) {
    if (!j.registered_ || j.dirty_) return;
    j.dirty_ = true;
    dirty_.push_back(&j);
}

void JointUpkeep::Remake(HingeJoint2D& j) {
    // The old joint has to go first, since Make returns early for a hinge that has one.
    Destroy(j);
    MarkDirty(j);
}

void JointUpkeep::Forget(HingeJoint2D& j) {
    // Box2D has already freed this joint, so passing it to DestroyJoint would free it twice.
    j.joint_ = nullptr;
    MarkDirty(j);
}

void JointUpkeep::MarkUnmadeDirty() {
    for (HingeJoint2D* j : joints_)
        if (!j->joint_) MarkDirty(*j);
}

void JointUpkeep::Sync() {
    if (dirty_.empty()) return;
    // The list is moved out first, so a mark set during the loop waits for the next Sync. A hinge
    // that Make has to leave out is not kept here; MarkUnmadeDirty brings it back.
    const std::vector<HingeJoint2D*> joints = std::move(dirty_);
    dirty_.clear();
    for (HingeJoint2D* j : joints) {
        j->dirty_ = false;
        if (j->registered_) Make(*j);
    }
}

b2Body& JointUpkeep::groundBody() {
    if (!ground_) {
        b2BodyDef def;
        ground_ = world_->CreateBody(&def);
    }
    return *ground_;
}

void JointUpkeep::Make(HingeJoint2D& j) {
    if (j.joint_ || !j.isActiveAndEnabled()) return;
    Rigidbody2D* rb = j.GetComponent<Rigidbody2D>();
    if (!rb) {
        if (!j.warned_) Log::Warning("HingeJoint2D on \"{}\" needs a Rigidbody2D", j.name());
        j.warned_ = true;
        return;
    }
    if (!rb->body()) return;
    b2Body* other = nullptr;
    // An empty reference means the world. One that is set but has no live body leaves other null,
    // so no joint is made.
    if (j.connectedBody_ == Ref<Rigidbody2D>()) {
        other = &groundBody();
    } else if (Rigidbody2D* cb = j.connectedBody_.get(); cb && cb->body()) {
        other = cb->body();
    }
    if (!other || other == rb->body()) return;
    // Stored on first making, so later remakes keep this pin. With an unturned body at (3, 2),
    // anchor (0, 1) and no connected body, it becomes (3, 3).
    if (std::isnan(j.connectedAnchor_.x))
        j.connectedAnchor_ =
            FromB2(other->GetLocalPoint(rb->body()->GetWorldPoint(ToB2(j.anchor_))));
    b2RevoluteJointDef def;
    def.bodyA = rb->body();
    def.bodyB = other;
    def.localAnchorA = ToB2(j.anchor_);
    def.localAnchorB = ToB2(j.connectedAnchor_);
    // Taking the present difference as reference makes the joint angle start at 0: bodies at 30°
    // and 90° give 60°.
    def.referenceAngle = other->GetAngle() - rb->body()->GetAngle();
    def.collideConnected = j.enableCollision_;
    def.userData.pointer = reinterpret_cast<uintptr_t>(&j);
    j.joint_ = world_->CreateJoint(&def);
}

void JointUpkeep::Destroy(HingeJoint2D& j) {
    if (j.joint_ && world_) world_->DestroyJoint(j.joint_);
    j.joint_ = nullptr;
}

}  // namespace engine
