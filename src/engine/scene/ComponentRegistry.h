#pragma once
// The one registry of component types. Each type registers once, by class name, with its
// execution order and the table of fields a scene or prefab file may set:
//
//   ComponentRegistry::Register<GameManager>("GameManager")
//       .ExecutionOrder(0)
//       .Field("player", &GameManager::player)
//       .Field("speed", &GameManager::speed);
//
// A field's C++ type decides how its JSON value is read (FieldTraits below; other modules add
// specialisations for their asset types). References to objects are scene paths, resolved
// after every object of the file exists. Every mistake in a file is reported with the file
// and the JSON path; nothing is defaulted silently.
//
// A field the component cannot do without is declared with RequiredField: a scene whose
// component leaves it unset (or whose reference does not resolve) fails to load, once every
// reference of the file has been resolved.

#include <functional>
#include <limits>
#include <memory>
#include <nlohmann/json_fwd.hpp>
#include <string>
#include <string_view>
#include <type_traits>
#include <typeindex>
#include <unordered_map>
#include <vector>

#include "engine/core/Math.h"
#include "engine/scene/Component.h"
#include "engine/scene/Object.h"

namespace engine {

class GameObject;
class Scene;
using Json = nlohmann::json;

/// State of one file being loaded: where errors are reported and references resolved.
class LoadContext {
public:
    LoadContext(std::string file, Scene& scene) : file_(std::move(file)), scene_(&scene) {}

    const std::string& file() const { return file_; }
    Scene& scene() const { return *scene_; }
    /// Records the first error as "file: /json/path: message"; always returns false.
    bool Fail(const std::string& jsonPath, const std::string& message);
    bool failed() const { return !error_.empty(); }
    const std::string& error() const { return error_; }

    /// Work to do once every object exists (reference resolution).
    void Defer(std::function<bool(LoadContext&)> step) { deferred_.push_back(std::move(step)); }
    /// Runs the deferred steps; false on the first failure.
    bool RunDeferred();
    /// A component this file built or set fields of, and the JSON path that describes it.
    void Built(Component& component, std::string jsonPath) {
        built_.push_back({&component, std::move(jsonPath)});
    }
    /// Fails on the first component of the file whose required field is unset.
    bool CheckRequiredFields();
    /// The objects this file built (searched first when resolving a path).
    std::vector<GameObject*>& roots() { return roots_; }
    /// Finds an object by scene path among this file's objects, then the whole scene,
    /// inactive ones included.
    GameObject* ResolvePath(std::string_view path) const;

private:
    std::string file_;
    Scene* scene_;
    std::string error_;
    std::vector<std::function<bool(LoadContext&)>> deferred_;
    std::vector<GameObject*> roots_;
    struct BuiltComponent {
        Ref<Component> component;
        std::string jsonPath;
    };
    std::vector<BuiltComponent> built_;
};

/// Original-to-copy map of one Instantiate, used to redirect references into the copy.
struct CloneMap {
    std::unordered_map<const Object*, Object*> map;
    template <class T>
    T* Remap(T* p) const {
        if (!p) return nullptr;
        auto it = map.find(static_cast<const Object*>(p));
        return it == map.end() ? p : static_cast<T*>(it->second);
    }
};

/// How a field type is read from JSON and copied by Instantiate. Specialise for new types.
template <class F, class Enable = void>
struct FieldTraits;

struct FieldInfo {
    std::string name;
    std::function<bool(Component&, const Json&, LoadContext&, const std::string& jsonPath)> read;
    std::function<void(Component& dst, const Component& src, const CloneMap&)> copy;
    /// Set only for a required field: whether the component has a value for it.
    std::function<bool(const Component&)> isSet;
};

struct ComponentTypeInfo {
    std::string name;
    std::type_index type = typeid(void);
    /// Lower runs first within every pass; ties go by scene order.
    int executionOrder = 0;
    bool hasUpdate = false, hasFixedUpdate = false, hasLateUpdate = false;
    /// Whether it overrides OnTriggerEnter2D/Exit2D, OnCollisionEnter2D/Exit2D: contact events
    /// go only to components that do.
    bool hasTriggerEvents = false, hasCollisionEvents = false;
    std::function<std::unique_ptr<Component>()> create;  // empty for abstract types
    std::vector<FieldInfo> fields;
    bool registered = false;
    const FieldInfo* FindField(std::string_view field) const;
};

template <class T>
class TypeRegistration {
public:
    explicit TypeRegistration(ComponentTypeInfo& info) : info_(info) {}
    TypeRegistration& ExecutionOrder(int order) {
        info_.executionOrder = order;
        return *this;
    }
    template <class F, class Base>
    TypeRegistration& Field(std::string name, F Base::*member) {
        static_assert(std::is_base_of_v<Base, T>);
        FieldInfo f;
        f.name = std::move(name);
        f.read = [member](Component& c, const Json& j, LoadContext& ctx, const std::string& path) {
            return FieldTraits<F>::Read(static_cast<T&>(c).*member, j, ctx, path);
        };
        f.copy = [member](Component& dst, const Component& src, const CloneMap& map) {
            FieldTraits<F>::Copy(static_cast<T&>(dst).*member, static_cast<const T&>(src).*member,
                                 map);
        };
        for (auto& existing : info_.fields)
            if (existing.name == f.name) {
                existing = std::move(f);
                return *this;
            }
        info_.fields.push_back(std::move(f));
        return *this;
    }
    /// A field a scene must set: a reference that resolves, a pointer, a name or a list with
    /// something in it.
    template <class F, class Base>
    TypeRegistration& RequiredField(std::string name, F Base::*member) {
        static_assert(!std::is_arithmetic_v<F>, "a number always has a value");
        Field(name, member);
        for (auto& f : info_.fields)
            if (f.name == name)
                f.isSet = [member](const Component& c) {
                    const F& v = static_cast<const T&>(c).*member;
                    if constexpr (requires { v.empty(); })
                        return !v.empty();
                    else
                        return static_cast<bool>(v);
                };
        return *this;
    }

private:
    ComponentTypeInfo& info_;
};

class ComponentRegistry {
public:
    /// Registers T under its class name (again is harmless).
    template <class T>
    static TypeRegistration<T> Register(std::string name) {
        ComponentTypeInfo& info = MutableInfoFor<T>();
        info.name = std::move(name);
        info.registered = true;
        Add(info);
        return TypeRegistration<T>(info);
    }
    /// The type information of T, registered or not.
    template <class T>
    static const ComponentTypeInfo& InfoFor() {
        return MutableInfoFor<T>();
    }
    static const ComponentTypeInfo* Find(std::string_view name);

private:
    static void Add(ComponentTypeInfo& info);
    template <class T>
    static ComponentTypeInfo& MutableInfoFor() {
        static_assert(std::is_base_of_v<Component, T>);
        static ComponentTypeInfo info = [] {
            ComponentTypeInfo i;
            i.name = typeid(T).name();
            i.type = typeid(T);
            // A type visits a per-frame pass only if it (or a base below Component) overrides it.
            i.hasUpdate = !std::is_same_v<decltype(&T::Update), void (Component::*)()>;
            i.hasFixedUpdate = !std::is_same_v<decltype(&T::FixedUpdate), void (Component::*)()>;
            i.hasLateUpdate = !std::is_same_v<decltype(&T::LateUpdate), void (Component::*)()>;
            using TriggerHook = void (Component::*)(Collider2D&);
            using CollisionHook = void (Component::*)(const Collision2D&);
            i.hasTriggerEvents = !std::is_same_v<decltype(&T::OnTriggerEnter2D), TriggerHook> ||
                                 !std::is_same_v<decltype(&T::OnTriggerExit2D), TriggerHook>;
            i.hasCollisionEvents =
                !std::is_same_v<decltype(&T::OnCollisionEnter2D), CollisionHook> ||
                !std::is_same_v<decltype(&T::OnCollisionExit2D), CollisionHook>;
            if constexpr (!std::is_abstract_v<T> && std::is_default_constructible_v<T>)
                i.create = [] { return std::unique_ptr<Component>(std::make_unique<T>()); };
            return i;
        }();
        return info;
    }
};

// ---- field types ----

namespace detail {
std::string JsonTypeName(const Json& j);
bool ReadFloats(const Json& j, float* out, size_t n, LoadContext& ctx, const std::string& path);
/// A number within [lowest, highest] (a whole one when `integral`).
bool ReadNumber(const Json& j, LoadContext& ctx, const std::string& path, bool integral,
                double lowest, double highest, double& out);
/// The elements of an array value.
bool ReadArray(const Json& j, LoadContext& ctx, const std::string& path,
               std::vector<const Json*>& elements);
}  // namespace detail

template <class F>
struct FieldTraits<F, std::enable_if_t<std::is_arithmetic_v<F> && !std::is_same_v<F, bool>>> {
    static bool Read(F& out, const Json& j, LoadContext& ctx, const std::string& path) {
        double value = 0;
        if (!detail::ReadNumber(j, ctx, path, std::is_integral_v<F>,
                                static_cast<double>(std::numeric_limits<F>::lowest()),
                                static_cast<double>(std::numeric_limits<F>::max()), value))
            return false;
        out = static_cast<F>(value);
        return true;
    }
    static void Copy(F& dst, const F& src, const CloneMap&) { dst = src; }
};

template <>
struct FieldTraits<bool> {
    static bool Read(bool& out, const Json& j, LoadContext& ctx, const std::string& path);
    static void Copy(bool& dst, const bool& src, const CloneMap&) { dst = src; }
};

template <>
struct FieldTraits<std::string> {
    static bool Read(std::string& out, const Json& j, LoadContext& ctx, const std::string& path);
    static void Copy(std::string& dst, const std::string& src, const CloneMap&) { dst = src; }
};

template <>
struct FieldTraits<Vec2> {
    static bool Read(Vec2& out, const Json& j, LoadContext& ctx, const std::string& path) {
        return detail::ReadFloats(j, &out.x, 2, ctx, path);
    }
    static void Copy(Vec2& dst, const Vec2& src, const CloneMap&) { dst = src; }
};

template <>
struct FieldTraits<Vec3> {
    /// [x, y] or [x, y, z].
    static bool Read(Vec3& out, const Json& j, LoadContext& ctx, const std::string& path);
    static void Copy(Vec3& dst, const Vec3& src, const CloneMap&) { dst = src; }
};

template <>
struct FieldTraits<Color> {
    /// "#rrggbb", "#rrggbbaa" or [r, g, b(, a)] in 0..1.
    static bool Read(Color& out, const Json& j, LoadContext& ctx, const std::string& path);
    static void Copy(Color& dst, const Color& src, const CloneMap&) { dst = src; }
};

template <>
struct FieldTraits<Quat> {
    /// A z angle in degrees, or Euler angles [x, y, z].
    static bool Read(Quat& out, const Json& j, LoadContext& ctx, const std::string& path);
    static void Copy(Quat& dst, const Quat& src, const CloneMap&) { dst = src; }
};

template <class E>
struct FieldTraits<std::vector<E>> {
    static bool Read(std::vector<E>& out, const Json& j, LoadContext& ctx,
                     const std::string& path) {
        std::vector<const Json*> elements;
        if (!detail::ReadArray(j, ctx, path, elements)) return false;
        out.clear();
        out.resize(elements.size());
        for (size_t i = 0; i < elements.size(); ++i)
            if (!FieldTraits<E>::Read(out[i], *elements[i], ctx, path + "/" + std::to_string(i)))
                return false;
        return true;
    }
    static void Copy(std::vector<E>& dst, const std::vector<E>& src, const CloneMap& map) {
        dst.resize(src.size());
        for (size_t i = 0; i < src.size(); ++i)
            FieldTraits<E>::Copy(dst[i], src[i], map);
    }
};

namespace detail {
/// Resolves a reference value: a scene path string, null, or {"prefab": "resource/path"}.
/// Object references resolve after every object exists.
bool ReadObjectRef(const Json& j, LoadContext& ctx, const std::string& path,
                   std::function<bool(GameObject*, LoadContext&)> assign);
}  // namespace detail

template <class T>
struct FieldTraits<Ref<T>> {
    static bool Read(Ref<T>& out, const Json& j, LoadContext& ctx, const std::string& path);
    static void Copy(Ref<T>& dst, const Ref<T>& src, const CloneMap& map) {
        dst = Ref<T>(map.Remap(src.get()));
    }
};

}  // namespace engine
