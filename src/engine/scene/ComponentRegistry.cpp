/*
 * Keeps the table of component types by name and turns JSON values into typed fields while a file
 * loads. The FieldTraits readers check the shape of a value, mostly through the detail helpers,
 * and report problems with LoadContext::Fail, whose false result they pass straight up. A
 * reference to an object by path may name something not built yet, so ReadObjectRef queues a step
 * for it, and RunDeferred carries those out once the objects exist.
 */
#include "engine/scene/ComponentRegistry.h"

#include <fmt/format.h>
#include <nlohmann/json.hpp>

#include <cmath>
#include <map>

#include "engine/resources/Resources.h"
#include "engine/scene/GameObject.h"
#include "engine/scene/Scene.h"
#include "engine/scene/ScenePath.h"

namespace engine {

namespace {
// A local static is created on first use, so types can be added during static initialisation in
// whatever order it happens. The transparent std::less<> lets Find search with a string_view
// without building a string.
std::map<std::string, ComponentTypeInfo*, std::less<>>& Types() {
    static std::map<std::string, ComponentTypeInfo*, std::less<>> types;
    return types;
}
}  // namespace

// Keeps the first failure only, as later ones may just follow from it. An empty JSON path is shown
// as "/", giving for example "a.json: /: message".
bool LoadContext::Fail(const std::string& jsonPath, const std::string& message) {
    if (error_.empty())
        error_ = file_ + ": " + (jsonPath.empty() ? "/" : jsonPath) + ": " + message;
    return false;
}

bool LoadContext::RunDeferred() {
    // Steps may add steps (a reference into a prefab instance built late).
    for (size_t i = 0; i < deferred_.size(); ++i) {
        // Moved out before the call, and reached by index, because a step that defers another can
        // make the vector reallocate while it runs.
        auto step = std::move(deferred_[i]);
        if (!step(*this)) return false;
    }
    deferred_.clear();
    // Also catches an error recorded by a step that still returned true.
    return !failed();
}

// Run this after RunDeferred, since references given as scene paths are assigned only there. A
// field without an isSet test counts as optional, and components that no longer exist are skipped.
bool LoadContext::CheckRequiredFields() {
    for (const BuiltComponent& b : built_) {
        const Component* c = b.component.get();
        if (!c) continue;
        for (const FieldInfo& f : c->typeInfo().fields)
            if (f.isSet && !f.isSet(*c))
                return Fail(b.jsonPath + "/" + f.name, c->typeInfo().name + " on \"" + c->name() +
                                                           "\" needs \"" + f.name + "\"");
    }
    built_.clear();
    return true;
}

GameObject* LoadContext::ResolvePath(std::string_view path) const {
    // The file's own objects first: a prefab's references stay inside the prefab.
    const ScenePath p(path);
    for (GameObject* root : roots_)
        if (GameObject* found = FindInSubtree(*root, p, /*includeInactive=*/true)) return found;
    return scene_->Find(path, /*includeInactive=*/true);
}

const FieldInfo* ComponentTypeInfo::FindField(std::string_view field) const {
    for (const auto& f : fields)
        if (f.name == field) return &f;
    return nullptr;
}

const ComponentTypeInfo* ComponentRegistry::Find(std::string_view name) {
    auto& types = Types();
    auto it = types.find(name);
    return it == types.end() ? nullptr : it->second;
}

// Stores the address, so `info` must outlive its use through the registry. A second type with the
// same name replaces the first.
void ComponentRegistry::Add(ComponentTypeInfo& info) {
    Types()[info.name] = &info;
}

namespace detail {

std::string JsonTypeName(const Json& j) {
    switch (j.type()) {
        case Json::value_t::null:
            return "null";
        case Json::value_t::boolean:
            return "a boolean";
        case Json::value_t::string:
            return "a string";
        case Json::value_t::array:
            return "an array";
        case Json::value_t::object:
            return "an object";
        default:
            // The library has separate signed, unsigned and floating number types; all of them are
            // reported alike.
            return j.is_number() ? "a number" : "a value";
    }
}

// `out` needs room for n floats. They are written one by one, so a failure can leave it partly
// changed: [1, 2, "x"] sets the first two and then fails.
bool ReadFloats(const Json& j, float* out, size_t n, LoadContext& ctx, const std::string& path) {
    if (!j.is_array() || j.size() != n)
        return ctx.Fail(path, "expected an array of " + std::to_string(n) + " numbers, found " +
                                  JsonTypeName(j));
    for (size_t i = 0; i < n; ++i) {
        if (!j[i].is_number()) return ctx.Fail(path + "/" + std::to_string(i), "expected a number");
        out[i] = j[i].get<float>();
        // Catches numbers too large for a float, such as 1e39, which turn infinite in the
        // conversion.
        if (!std::isfinite(out[i])) return ctx.Fail(path + "/" + std::to_string(i), "not finite");
    }
    return true;
}

// Both bounds are inclusive. `out` is set before the range check, so use it only when the result
// is true.
bool ReadNumber(const Json& j, LoadContext& ctx, const std::string& path, bool integral,
                double lowest, double highest, double& out) {
    if (!j.is_number()) return ctx.Fail(path, "expected a number, found " + JsonTypeName(j));
    // Goes by how the number is written: 3 passes, while 3.0 is parsed as floating point and
    // refused.
    if (integral && !j.is_number_integer())
        return ctx.Fail(path, "expected an integer, found " + j.dump());
    out = j.get<double>();
    if (!std::isfinite(out) || out < lowest || out > highest)
        return ctx.Fail(path, j.dump() + " is out of range (" + fmt::format("{:g}", lowest) +
                                  " to " + fmt::format("{:g}", highest) + ")");
    return true;
}

// The pointers refer into `j`, so they hold only while it lives unchanged.
bool ReadArray(const Json& j, LoadContext& ctx, const std::string& path,
               std::vector<const Json*>& elements) {
    if (!j.is_array()) return ctx.Fail(path, "expected an array, found " + JsonTypeName(j));
    elements.clear();
    for (const Json& e : j)
        elements.push_back(&e);
    return true;
}

// Null and prefab references are assigned at once, the latter after loading the template. A scene
// path is only queued, so true here does not yet mean that the object was found.
bool ReadObjectRef(const Json& j, LoadContext& ctx, const std::string& path,
                   std::function<bool(GameObject*, LoadContext&)> assign) {
    if (j.is_null()) return assign(nullptr, ctx);
    if (j.is_object()) {
        auto p = j.find("prefab");
        // The size test refuses extra keys beside "prefab", so a misspelt or unsupported one is
        // reported and not ignored.
        if (p == j.end() || !p->is_string() || j.size() != 1)
            return ctx.Fail(path, "expected a scene path or {\"prefab\": \"resource path\"}");
        std::string error;
        GameObject* tmpl = const_cast<GameObject*>(Resources::Load(p->get<std::string>(), &error));
        if (!tmpl) return ctx.Fail(path, error);
        return assign(tmpl, ctx);
    }
    if (!j.is_string())
        return ctx.Fail(path, "expected a scene path string, found " + JsonTypeName(j));
    const std::string target = j.get<std::string>();
    // Captures copies, because the caller's path and JSON may be gone when the step runs.
    ctx.Defer([target, path, assign = std::move(assign)](LoadContext& c) {
        GameObject* go = c.ResolvePath(target);
        if (!go) return c.Fail(path, "no object at path \"" + target + "\"");
        return assign(go, c);
    });
    return true;
}

}  // namespace detail

bool FieldTraits<bool>::Read(bool& out, const Json& j, LoadContext& ctx, const std::string& path) {
    if (!j.is_boolean())
        return ctx.Fail(path, "expected true or false, found " + detail::JsonTypeName(j));
    out = j.get<bool>();
    return true;
}

bool FieldTraits<std::string>::Read(std::string& out, const Json& j, LoadContext& ctx,
                                    const std::string& path) {
    if (!j.is_string())
        return ctx.Fail(path, "expected a string, found " + detail::JsonTypeName(j));
    out = j.get<std::string>();
    return true;
}

bool FieldTraits<Vec3>::Read(Vec3& out, const Json& j, LoadContext& ctx, const std::string& path) {
    if (j.is_array() && j.size() == 2) {
        // Two numbers mean a flat position: [1, 2] reads as (1, 2, 0). ReadFloats fills the
        // members through a pointer to x, so x, y and z must stay adjacent floats in that order.
        out.z = 0;
        return detail::ReadFloats(j, &out.x, 2, ctx, path);
    }
    return detail::ReadFloats(j, &out.x, 3, ctx, path);
}

bool FieldTraits<Color>::Read(Color& out, const Json& j, LoadContext& ctx,
                              const std::string& path) {
    if (j.is_string()) {
        if (!Color::FromHex(j.get<std::string>(), out))
            return ctx.Fail(path, "expected a colour \"#rrggbb\" or \"#rrggbbaa\"");
        return true;
    }
    if (j.is_array() && j.size() == 3) {
        // Three numbers leave out alpha, which becomes opaque: [1, 0, 0] gives (1, 0, 0, 1). Other
        // lengths fall through to the four-number read, which reports a mismatch.
        out.a = 1;
        return detail::ReadFloats(j, &out.r, 3, ctx, path);
    }
    return detail::ReadFloats(j, &out.r, 4, ctx, path);
}

bool FieldTraits<Quat>::Read(Quat& out, const Json& j, LoadContext& ctx, const std::string& path) {
    // A single number turns about z alone: 90 is the same as [0, 0, 90].
    if (j.is_number()) {
        out = Quat::Euler(0, 0, j.get<float>());
        return true;
    }
    // Read into a local first, so a failed read leaves `out` untouched.
    Vec3 e;
    if (!detail::ReadFloats(j, &e.x, 3, ctx, path)) return false;
    out = Quat::Euler(e);
    return true;
}

}  // namespace engine
