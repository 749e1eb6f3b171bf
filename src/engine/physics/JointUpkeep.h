#pragma once
// The hinges' joints. A joint is made at the first sync after its hinge is enabled at which both
// of its bodies exist; Box2D destroys it with either body, and it is made again once both are
// back. Box2D's revolute joint cannot move its anchors, so a change of the connected anchor or
// body destroys the joint at once and makes it again at the next sync.

#include <vector>

class b2Body;
class b2World;

namespace engine {

class HingeJoint2D;

class JointUpkeep {
public:
    /// The world the joints are made in (made on first use, dropped with its scene).
    void Attach(b2World& world) { world_ = &world; }
    /// Forgets every hinge without touching Box2D (the world is dropped).
    void Drop();

    /// An enabled hinge: its joint is made at the next sync that finds both bodies.
    void Add(HingeJoint2D& j);
    /// Destroys the hinge's joint and forgets the hinge.
    void Remove(HingeJoint2D& j);
    /// The hinge's joint is made at the next sync, if it has none.
    void MarkDirty(HingeJoint2D& j);
    /// Destroys the joint now; it is made again at the next sync.
    void Remake(HingeJoint2D& j);
    /// Box2D destroyed the hinge's joint with one of its bodies.
    void Forget(HingeJoint2D& j);
    /// A body appeared: hinges without a joint try again at the next sync.
    void MarkUnmadeDirty();

    /// Makes the joints of the marked hinges whose bodies exist.
    void Sync();
    /// Whether the next Sync has joints to make.
    bool pending() const { return !dirty_.empty(); }

private:
    void Make(HingeJoint2D& j);
    void Destroy(HingeJoint2D& j);
    /// A static body at the origin, for hinges pinned to the world.
    b2Body& groundBody();

    b2World* world_ = nullptr;
    b2Body* ground_ = nullptr;
    std::vector<HingeJoint2D*> joints_;
    std::vector<HingeJoint2D*> dirty_;
};

}  // namespace engine
