/*
 * Turns clip data from JSON into curves and events, samples the curves at a time, and merges the
 * sampled values into poses. Reading goes from the clip object down to ReadCurves and ReadEvent,
 * which share a running last time that becomes the length when the data gives none. A failure is
 * reported to the load context and returned as false at once, leaving the output partly filled.
 * Sampling relies on what reading has checked: keys in time order and one value per key. Poses are
 * plain lists searched by path and property, so their order is the order of first insertion.
 */
#include "engine/anim/AnimationClip.h"

#include <algorithm>
#include <cmath>
#include <nlohmann/json.hpp>

namespace engine {

// ---------------------------------------------------------------- pose

AnimationPose::Value* AnimationPose::Find(std::string_view path, AnimatedProperty property) {
    // A linear search. Set and BlendTowards both look here before adding, so a pair they add is
    // held once. The pointer goes stale when values grows.
    for (auto& v : values)
        if (v.property == property && v.path == path) return &v;
    return nullptr;
}

const AnimationPose::Value* AnimationPose::Find(std::string_view path,
                                                AnimatedProperty property) const {
    for (const auto& v : values)
        if (v.property == property && v.path == path) return &v;
    return nullptr;
}

void AnimationPose::Set(const std::string& path, AnimatedProperty property, float value,
                        const std::string* sprite) {
    Value* v = Find(path, property);
    if (!v) {
        // Taken from back() after the push, because growing the vector may move its elements. The
        // new entry starts at 0 with no sprite, and the lines below fill it in.
        values.push_back({path, property, 0, {}});
        v = &values.back();
    }
    v->value = value;
    // A null sprite leaves the stored frame as it was, so setting a scalar does not wipe it.
    if (sprite) v->sprite = *sprite;
}

void AnimationPose::Overlay(const AnimationPose& top) {
    // Goes through Set, so a pair already present keeps its place in the list and a new one is
    // appended.
    for (const auto& v : top.values)
        Set(v.path, v.property, v.value, &v.sprite);
}

void AnimationPose::BlendTowards(const AnimationPose& to, float weight) {
    for (const auto& target : to.values) {
        Value* v = Find(target.path, target.property);
        if (!v) {
            // Taken at full strength whatever the weight, since there is no value here to blend
            // from.
            values.push_back(target);
        } else if (target.property == AnimatedProperty::Sprite) {
            v->sprite = target.sprite;
        } else {
            // With 2 here, 10 in the target and weight 0.25 the result is 2 + 8 * 0.25 = 4.
            // Rotation angles are blended as plain numbers too: halfway from 350 to 10 is 180. The
            // weight is not clamped here, so the caller keeps it in 0..1.
            v->value += (target.value - v->value) * weight;
        }
    }
}

// ---------------------------------------------------------------- sampling

namespace {
// Index of the last key at or before t (0 when t is before the first).
size_t KeyAt(const std::vector<float>& times, float t) {
    // upper_bound finds the first key later than t, and the one before it is the answer. For times
    // 0, 0.5, 0.5, 1 and t = 0.5 it points at index 3, so the result is 2: of keys at the same
    // time the last one wins, which lets two equal times make a jump.
    const auto it = std::upper_bound(times.begin(), times.end(), t);
    return it == times.begin() ? 0 : static_cast<size_t>(it - times.begin()) - 1;
}
}  // namespace

void AnimationClip::Sample(float clipTime, AnimationPose& pose) const {
    for (const Curve& c : curves) {
        // KeyAt answers 0 for an empty list too, so without this check the indexing below would
        // read past the end.
        if (c.times.empty()) continue;
        const size_t i = KeyAt(c.times, clipTime);
        if (c.property == AnimatedProperty::Sprite) {
            // Frames are not interpolated: the one at or before the time holds until the next key.
            pose.Set(c.path, c.property, 0, &c.sprites[i]);
            continue;
        }
        float value = c.values[i];
        // Both tests are needed for the constant ends. Before the first key KeyAt gives 0 but the
        // time is not past that key, and at the last key there is no next one, so the key's own
        // value stands. Between keys (0, 1) and (2, 5) at 0.5 the span is 2, t is 0.25 and the
        // value is 2.
        if (i + 1 < c.times.size() && clipTime > c.times[i]) {
            const float span = c.times[i + 1] - c.times[i];
            const float t = span > 0 ? (clipTime - c.times[i]) / span : 1.0f;
            value = Mathf::Lerp(c.values[i], c.values[i + 1], t);
        }
        pose.Set(c.path, c.property, value);
    }
}

// ---------------------------------------------------------------- reading

namespace {

// Links one animated scalar to its place in a key's numbers, so ReadCurves can split vector and
// colour keys into separate curves without knowing the property.
struct Channel {
    AnimatedProperty property;
    size_t component;  // index into a key's value
};

// The channels a property name stands for, or false.
bool ChannelsFor(std::string_view name, std::vector<Channel>& out, bool& isColor, bool& isSprite) {
    using P = AnimatedProperty;
    // Reset before matching, so a failed or repeated call leaves nothing over from an earlier
    // name.
    isColor = isSprite = false;
    out.clear();
    struct Vector {
        std::string_view prefix;
        P x, y, z;
    };
    // Both spellings of a transform property lead to the same local channels.
    static const Vector kVectors[] = {
        {"position", P::PositionX, P::PositionY, P::PositionZ},
        {"localPosition", P::PositionX, P::PositionY, P::PositionZ},
        {"localScale", P::ScaleX, P::ScaleY, P::ScaleZ},
        {"scale", P::ScaleX, P::ScaleY, P::ScaleZ},
        {"rotation", P::RotationX, P::RotationY, P::RotationZ},
        {"localEulerAngles", P::RotationX, P::RotationY, P::RotationZ},
    };
    for (const auto& v : kVectors) {
        if (name == v.prefix) {
            out = {{v.x, 0}, {v.y, 1}, {v.z, 2}};
            return true;
        }
        // Accepts exactly one dot and one letter after the prefix: "position.x" has 8 + 2
        // characters. A letter other than x, y or z leaves out empty, and the name is refused.
        if (name.size() == v.prefix.size() + 2 && name.starts_with(v.prefix) &&
            name[v.prefix.size()] == '.') {
            const char axis = name.back();
            // The component is 0 for y and z as well, because a key of a single axis carries one
            // number.
            if (axis == 'x') out = {{v.x, 0}};
            if (axis == 'y') out = {{v.y, 0}};
            if (axis == 'z') out = {{v.z, 0}};
            return !out.empty();
        }
    }
    if (name == "color") {
        isColor = true;
        out = {{P::ColorR, 0}, {P::ColorG, 1}, {P::ColorB, 2}, {P::ColorA, 3}};
        return true;
    }
    if (name == "alpha") {
        out = {{P::Alpha, 0}};
        return true;
    }
    if (name == "sprite") {
        isSprite = true;
        out = {{P::Sprite, 0}};
        return true;
    }
    return false;
}

// A key is [time, value] or {"time": t, "value": v}.
bool SplitKey(const Json& key, const Json*& time, const Json*& value, LoadContext& ctx,
              const std::string& path) {
    // The pointers handed out refer into the key itself, so they are valid just as long as the
    // JSON stays alive and unchanged.
    if (key.is_array() && key.size() == 2) {
        time = &key[0];
        value = &key[1];
    } else if (key.is_object() && key.contains("time") && key.contains("value")) {
        time = &key["time"];
        value = &key["value"];
    } else {
        return ctx.Fail(
            path, "expected a key [time, value] or {\"time\", \"value\"}, found " + key.dump());
    }
    if (!time->is_number()) return ctx.Fail(path + "/0", "a key's time must be a number");
    return true;
}

bool ReadCurves(AnimationClip& clip, const Json& curve, LoadContext& ctx, const std::string& path,
                float& lastTime) {
    if (!curve.is_object()) return ctx.Fail(path, "a curve must be an object");
    // An unknown key fails the load, so a misspelt one is reported and not silently ignored.
    for (const auto& [key, _] : curve.items())
        if (key != "property" && key != "path" && key != "keys" && key != "frames")
            return ctx.Fail(path + "/" + key, "unknown curve key \"" + key + "\"");
    if (!curve.contains("property") || !curve["property"].is_string())
        return ctx.Fail(path + "/property", "a curve needs a property name");
    const std::string property = curve["property"].get<std::string>();
    std::vector<Channel> channels;
    bool isColor = false, isSprite = false;
    if (!ChannelsFor(property, channels, isColor, isSprite))
        return ctx.Fail(path + "/property", "unknown property \"" + property +
                                                "\" (position[.x|.y|.z], localScale[...], "
                                                "rotation[...], color, alpha, sprite)");
    std::string target;
    if (curve.contains("path")) {
        if (!curve["path"].is_string())
            return ctx.Fail(path + "/path", "a curve's path must be a string");
        target = curve["path"].get<std::string>();
    }
    // A sprite curve written with "keys", or a numeric one with "frames", passes the key check
    // above but fails here because the array it needs is absent.
    const char* keysName = isSprite ? "frames" : "keys";
    if (!curve.contains(keysName) || !curve[keysName].is_array() || curve[keysName].empty())
        return ctx.Fail(path + "/" + keysName,
                        std::string("this curve needs \"") + keysName + "\": a non-empty array");
    const Json& keys = curve[keysName];
    const std::string keysPath = path + "/" + keysName;

    // Vector keys may carry 2 numbers (z stays unanimated) or 3; a single number on a whole
    // vector property sets every axis (uniform scale).
    size_t width = 0;
    // Keys are gathered as rows, one list of numbers per key, and turned into columns after the
    // loop. times, values and the sprites of a sprite curve stay parallel.
    std::vector<float> times;
    std::vector<std::vector<float>> values;
    std::vector<std::string> sprites;
    for (size_t i = 0; i < keys.size(); ++i) {
        const std::string kp = keysPath + "/" + std::to_string(i);
        const Json* time = nullptr;
        const Json* value = nullptr;
        if (!SplitKey(keys[i], time, value, ctx, kp)) return false;
        const float t = time->get<float>();
        // Equal times pass, which allows a jump between two values. Falling times must not,
        // because KeyAt does a binary search.
        if (!times.empty() && t < times.back()) return ctx.Fail(kp, "keys must be in time order");
        times.push_back(t);
        lastTime = std::max(lastTime, t);
        std::vector<float> v;
        if (isSprite) {
            if (!value->is_string()) return ctx.Fail(kp, "a sprite frame is a sprite path");
            sprites.push_back(value->get<std::string>());
            // A placeholder number gives the key a width of 1, so the sprite channel passes the
            // width test below and yields one curve.
            v = {0};
        } else if (isColor) {
            Color c;
            if (!FieldTraits<Color>::Read(c, *value, ctx, kp + "/1")) return false;
            v = {c.r, c.g, c.b, c.a};
        } else if (value->is_number()) {
            // One copy per channel: 2 for "scale" becomes 2, 2, 2, while 2 for "position.x" or
            // "alpha" stays a single number.
            v.assign(channels.size(), value->get<float>());
        } else if (value->is_array() && channels.size() == 3 &&
                   (value->size() == 2 || value->size() == 3)) {
            for (const auto& n : *value) {
                if (!n.is_number()) return ctx.Fail(kp + "/1", "expected numbers");
                v.push_back(n.get<float>());
            }
        } else {
            return ctx.Fail(kp + "/1",
                            "unexpected key value " + value->dump() + " for \"" + property + "\"");
        }
        // The first key sets the width for the whole curve. A vector curve cannot mix keys of 2
        // and 3 numbers, since z would then lack values at some of the times.
        if (width == 0) width = v.size();
        if (v.size() != width)
            return ctx.Fail(kp + "/1", "every key of a curve must have as many numbers");
        values.push_back(std::move(v));
    }
    // Splits rows into columns. Position keys [1, 2] and [3, 4] give an x curve of 1, 3 and a y
    // curve of 2, 4; component 2 is beyond the width, so no z curve is made.
    for (const Channel& ch : channels) {
        if (ch.component >= width) continue;  // a 2-number vector leaves z alone
        AnimationClip::Curve curve;
        curve.path = target;
        curve.property = ch.property;
        curve.times = times;
        curve.sprites = sprites;
        curve.values.reserve(values.size());
        for (const auto& v : values)
            curve.values.push_back(v[ch.component]);
        clip.curves.push_back(std::move(curve));
    }
    return true;
}

bool ReadEvent(AnimationEvent& e, const Json& curve, LoadContext& ctx, const std::string& path) {
    if (!curve.is_object()) return ctx.Fail(path, "an event must be an object");
    for (const auto& [key, value] : curve.items()) {
        const std::string kp = path + "/" + key;
        if (key == "time") {
            if (!FieldTraits<float>::Read(e.time, value, ctx, kp)) return false;
        } else if (key == "operation") {
            if (!FieldTraits<std::string>::Read(e.operation, value, ctx, kp)) return false;
        } else if (key == "string") {
            if (!FieldTraits<std::string>::Read(e.stringParameter, value, ctx, kp)) return false;
        } else if (key == "float") {
            if (!FieldTraits<float>::Read(e.floatParameter, value, ctx, kp)) return false;
        } else if (key == "int") {
            if (!FieldTraits<int>::Read(e.intParameter, value, ctx, kp)) return false;
        } else {
            return ctx.Fail(kp, "unknown event key \"" + key + "\"");
        }
    }
    // Checked after the loop, because keys may come in any order and an absent "operation" must be
    // refused just like an empty one.
    if (e.operation.empty()) return ctx.Fail(path + "/operation", "an event needs an operation");
    if (e.time < 0) return ctx.Fail(path + "/time", "an event's time must not be negative");
    return true;
}

}  // namespace

bool AnimationClip::Read(AnimationClip& out, const Json& j, LoadContext& ctx,
                         const std::string& jsonPath) {
    if (!j.is_object()) return ctx.Fail(jsonPath, "a clip must be an object");
    float lastTime = 0;
    bool hasLength = false;
    // Rules that involve several keys wait until this loop is done, since "events" may be read
    // before "length".
    for (const auto& [key, value] : j.items()) {
        const std::string kp = jsonPath + "/" + key;
        if (key == "length") {
            if (!FieldTraits<float>::Read(out.length, value, ctx, kp)) return false;
            if (out.length < 0) return ctx.Fail(kp, "a clip's length must not be negative");
            hasLength = true;
        } else if (key == "loop") {
            if (!FieldTraits<bool>::Read(out.loop, value, ctx, kp)) return false;
        } else if (key == "curves") {
            if (!value.is_array()) return ctx.Fail(kp, "expected an array of curves");
            for (size_t i = 0; i < value.size(); ++i)
                if (!ReadCurves(out, value[i], ctx, kp + "/" + std::to_string(i), lastTime))
                    return false;
        } else if (key == "events") {
            if (!value.is_array()) return ctx.Fail(kp, "expected an array of events");
            for (size_t i = 0; i < value.size(); ++i) {
                AnimationEvent e;
                if (!ReadEvent(e, value[i], ctx, kp + "/" + std::to_string(i))) return false;
                lastTime = std::max(lastTime, e.time);
                out.events.push_back(std::move(e));
            }
        } else {
            return ctx.Fail(kp, "unknown clip key \"" + key + "\"");
        }
    }
    // Without a length the clip ends at its last key or event.
    if (!hasLength) out.length = lastTime;
    // Runs before the sort, while the index in the message still follows the order of the data. A
    // length taken from lastTime passes by itself; the small tolerance covers rounding in a given
    // one.
    for (size_t i = 0; i < out.events.size(); ++i)
        if (out.events[i].time > out.length + 1e-6f)
            return ctx.Fail(jsonPath + "/events/" + std::to_string(i),
                            "an event lies past the clip's end");
    // Stable, so events at the same time fire in the order they were written. Animator's event
    // loop stops at the first event past its range and needs this order.
    std::stable_sort(
        out.events.begin(), out.events.end(),
        [](const AnimationEvent& a, const AnimationEvent& b) { return a.time < b.time; });
    return true;
}

}  // namespace engine
