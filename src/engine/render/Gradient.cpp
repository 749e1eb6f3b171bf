/*
 * Samples a colour gradient at a time and reads one from scene JSON. Evaluate walks the keys from
 * the front and relies on them being in increasing time, which Read ensures by sorting before it
 * hands the gradient over. Code that fills the keys by hand must keep that order itself.
 */
#include "engine/render/Gradient.h"

#include <algorithm>
#include <nlohmann/json.hpp>

namespace engine {

Color Gradient::Evaluate(float t) const {
    if (keys.empty()) return Color::white();
    // These two tests also settle a gradient with a single key, so the loop always has a pair to
    // work on.
    if (t <= keys.front().time) return keys.front().color;
    if (t >= keys.back().time) return keys.back().color;
    for (size_t i = 1; i < keys.size(); ++i) {
        const Key& a = keys[i - 1];
        const Key& b = keys[i];
        // Stops at the first key not before t. With keys at 0, 0.5 and 1, t = 0.75 passes the key
        // at 0.5 and blends the last two with u = 0.25 / 0.5 = 0.5.
        if (t > b.time) continue;
        if (mode == Mode::Fixed) return b.color;
        const float span = b.time - a.time;
        const float u = span > 0 ? (t - a.time) / span : 1.0f;
        return {Mathf::Lerp(a.color.r, b.color.r, u), Mathf::Lerp(a.color.g, b.color.g, u),
                Mathf::Lerp(a.color.b, b.color.b, u), Mathf::Lerp(a.color.a, b.color.a, u)};
    }
    return keys.back().color;
}

bool FieldTraits<Gradient>::Read(Gradient& out, const Json& j, LoadContext& ctx,
                                 const std::string& path) {
    if (!j.is_object())
        return ctx.Fail(path, "expected a gradient object, found " + detail::JsonTypeName(j));
    Gradient g;
    // A new Gradient starts with two white keys; left in, they would mix with the file's keys and
    // hide a missing list from the check below.
    g.keys.clear();
    for (const auto& [key, value] : j.items()) {
        const std::string at = path + "/" + key;
        if (key == "mode") {
            if (value == "blend")
                g.mode = Gradient::Mode::Blend;
            else if (value == "fixed")
                g.mode = Gradient::Mode::Fixed;
            else
                return ctx.Fail(at, "expected \"blend\" or \"fixed\", found " + value.dump());
        } else if (key == "keys") {
            std::vector<const Json*> keys;
            if (!detail::ReadArray(value, ctx, at, keys)) return false;
            for (size_t i = 0; i < keys.size(); ++i) {
                const std::string kat = at + "/" + std::to_string(i);
                const Json& k = *keys[i];
                if (!k.is_array() || k.size() != 2) return ctx.Fail(kat, "expected [time, colour]");
                Gradient::Key parsed;
                if (!FieldTraits<float>::Read(parsed.time, k[0], ctx, kat + "/0") ||
                    !FieldTraits<Color>::Read(parsed.color, k[1], ctx, kat + "/1"))
                    return false;
                g.keys.push_back(parsed);
            }
        } else {
            return ctx.Fail(at, "unknown gradient key \"" + key + "\"");
        }
    }
    if (g.keys.empty()) return ctx.Fail(path + "/keys", "a gradient needs at least one key");
    // Stable, so keys sharing a time keep their file order and make a hard colour step there.
    std::stable_sort(
        g.keys.begin(), g.keys.end(),
        [](const Gradient::Key& a, const Gradient::Key& b) { return a.time < b.time; });
    out = std::move(g);
    return true;
}

}  // namespace engine
