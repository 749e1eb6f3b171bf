#pragma once
// An animation clip: curves over time for properties of the animated object or of a child
// below it, and events at given times. Clips are data, read from an animator controller file
// (see AnimatorController.h for the format).

#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

#include "engine/anim/AnimationEvents.h"
#include "engine/scene/ComponentRegistry.h"

namespace engine {

/// One animatable scalar (or the sprite frame). Transform values are local: position in world
/// units, scale as a factor, rotation as Euler degrees.
enum class AnimatedProperty : uint8_t {
    PositionX,
    PositionY,
    PositionZ,
    ScaleX,
    ScaleY,
    ScaleZ,
    RotationX,
    RotationY,
    RotationZ,
    ColorR,
    ColorG,
    ColorB,
    ColorA,
    Alpha,
    Sprite,
};

/// Values sampled from clips, keyed by (target path, property): what one animator writes in one
/// update. A path is relative to the animated object ("" is the object itself).
struct AnimationPose {
    struct Value {
        /// Target child, relative to the animated object ("" = the object itself).
        std::string path;
        AnimatedProperty property;
        /// In the property's unit (world units, scale factor, degrees, 0..1).
        float value = 0;
        std::string sprite;  // for AnimatedProperty::Sprite
    };
    /// In the order they were first set.
    std::vector<Value> values;

    /// Forgets every value (keeps the storage).
    void Clear() { values.clear(); }
    /// The value for (path, property), or null.
    Value* Find(std::string_view path, AnimatedProperty property);
    const Value* Find(std::string_view path, AnimatedProperty property) const;
    /// Sets (or adds) a value; for the sprite property `value` is unused.
    void Set(const std::string& path, AnimatedProperty property, float value,
             const std::string* sprite = nullptr);
    /// Overlays `top`: its values replace ours where both have one.
    void Overlay(const AnimationPose& top);
    /// Crossfade: values both poses hold are interpolated by `weight` (0 = this, 1 = `to`); a
    /// value only one holds is taken as it is; the sprite switches to `to`'s frame.
    void BlendTowards(const AnimationPose& to, float weight);
};

class AnimationClip {
public:
    /// A linear curve of one property: keys sorted by time, constant before the first and after
    /// the last.
    struct Curve {
        /// Target child, relative to the animated object ("" = the object itself).
        std::string path;
        AnimatedProperty property = AnimatedProperty::PositionX;
        /// Key times in clip seconds, ascending.
        std::vector<float> times;
        /// One per key (unused for sprites).
        std::vector<float> values;
        /// Sprite frames: each holds from its time to the next key's time.
        std::vector<std::string> sprites;
    };

    /// Its key in the controller's "clips" (or the state's name for a clip written in place).
    std::string name;
    /// Seconds; a clip of length 0 holds its first keys.
    float length = 0;
    /// A looping clip wraps at its end and plays again; otherwise it holds its last pose.
    bool loop = false;
    /// One per animated scalar: a vector property is split into its axes, a colour into r, g,
    /// b, a.
    std::vector<Curve> curves;
    /// Sorted by time.
    std::vector<AnimationEvent> events;

    /// Adds the value of every curve at `clipTime` seconds (0..length) to `pose`.
    void Sample(float clipTime, AnimationPose& pose) const;

    /// Reads a clip object (see AnimatorController.h); errors go to `ctx` with `jsonPath`.
    static bool Read(AnimationClip& out, const Json& j, LoadContext& ctx,
                     const std::string& jsonPath);
};

}  // namespace engine
