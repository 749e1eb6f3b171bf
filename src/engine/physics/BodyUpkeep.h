#pragma once
// The bodies and their poses. After each step a body's pose is written to its transform; after
// the frame's steps the transforms show poses interpolated between the last two steps, and at
// the start of the next frame they get the physics poses back, so fixed-step code reads real
// poses. A body below another body is written after it, so it lands where its own body is.
//
// Code that sets a body's position teleports it there (no sweep, no contact on the way, the
// interpolation restarts at the new place); setting only its rotation keeps the body's own
// position (not the interpolated one the transform shows).

#include <utility>
#include <vector>

class b2World;

namespace engine {

class Rigidbody2D;

class BodyUpkeep {
public:
    /// Makes the Box2D body of an enabled Rigidbody2D in `world`, at its transform's pose.
    /// False when it already has one.
    bool Add(Rigidbody2D& rb, b2World& world);
    /// Destroys its Box2D body: Box2D ends its contacts and destroys its fixtures and joints
    /// (the destruction listener hears of each). False when it had none.
    bool Remove(Rigidbody2D& rb);
    /// Forgets every body without touching Box2D (the world is dropped).
    void Drop();

    /// Code changed the transform of the body's object or of one above it: teleports the body
    /// to the transform's pose (see the header comment).
    void FollowTransform(Rigidbody2D& rb);
    /// Puts the bodies back in writing order (parents first) after some were added or
    /// re-parented.
    void SortIfNeeded();
    bool sorted() const { return sorted_; }
    /// Every Rigidbody2D with a body, in writing order once sorted.
    const std::vector<Rigidbody2D*>& all() const { return bodies_; }

    /// The transforms get the physics poses back (start of a frame).
    void ShowPhysicsPoses();
    /// Takes the poses of the step Box2D just made; ShowStepPoses writes them to the
    /// transforms, unless the interpolated ones are written before anything reads them.
    void RecordStep();
    /// Writes the last step's poses, once, if nothing was written since it.
    void ShowStepPoses();
    /// Writes the poses interpolated by `fraction` (0..1) from the last step but one to the
    /// last, for bodies that interpolate.
    void ShowInterpolatedPoses(float fraction);
    /// Whether one of the four above is writing transforms: those changes are physics's own.
    bool writingPoses() const { return writing_; }

private:
    /// Objects above the body, and whether one of them has a body too.
    static std::pair<int, bool> BodyDepth(const Rigidbody2D& rb);

    std::vector<Rigidbody2D*> bodies_;
    bool sorted_ = false;
    bool writing_ = false;
    bool stepUnshown_ = false;  // RecordStep's poses wait for ShowStepPoses
};

}  // namespace engine
