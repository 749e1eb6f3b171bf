#pragma once
// Tweens: a value moved to an end value over a duration with an easing curve.
//
//   Tweens::Move(camera.transform(), station, 3.0f)
//       .SetEase(Ease::InOutQuad)
//       .OnComplete(*this, [this] { StartRun(); });
//
// A tween does not belong to a component: deactivating objects does not pause it. It is killed
// silently when its target object is destroyed; its completion callback is skipped when the
// callback's owner is gone. Tweens advance once a frame (frame step 5) in creation order, from
// the frame after they were made, in game time unless SetUpdate(true) asks for real time.

#include <cstdint>
#include <functional>
#include <memory>
#include <vector>

#include "engine/core/Math.h"
#include "engine/scene/Object.h"
#include "engine/scene/OwnedCall.h"

namespace engine {

class Component;
class GameObject;
class Transform;

enum class Ease { Linear, InQuad, OutQuad, InOutQuad };
float Evaluate(Ease ease, float t);

class TweenManager;

/// Handle to a tween; stays valid (and inert) after the tween is gone.
class Tween {
public:
    Tween() = default;
    Tween& SetEase(Ease ease);
    /// true: advance on unscaled (real) time, so it runs while the game is paused.
    Tween& SetUpdate(bool unscaledTime);
    /// Keep the tween after it completes (autoKill false), so it can be changed and restarted.
    Tween& SetAutoKill(bool autoKill);
    /// Called once when it completes, unless `owner` is gone by then.
    Tween& OnComplete(const Object& owner, std::function<void()> callback);

    /// New end value; the start snaps to the current value and the tween rewinds.
    Tween& ChangeEndValue(Vec3 end);
    Tween& ChangeEndValue(float end);
    /// Rewinds and plays from the start value.
    Tween& Restart();
    void Kill();
    /// Alive (not killed, not auto-killed after completion).
    bool IsActive() const;
    bool IsPlaying() const;
    bool IsComplete() const;
    explicit operator bool() const { return IsActive(); }

private:
    friend class TweenManager;
    explicit Tween(uint64_t id) : id_(id) {}
    uint64_t id_ = 0;
};

/// Owns and advances every tween of the running engine.
class TweenManager {
public:
    TweenManager();
    ~TweenManager();

    /// A vector tween: get reads the current value, set writes it; `target` (may be null) is
    /// the object whose destruction kills the tween.
    Tween AddVector(GameObject* target, std::function<Vec3()> get, std::function<void(Vec3)> set,
                    Vec3 end, float duration);
    Tween AddFloat(GameObject* target, std::function<float()> get, std::function<void(float)> set,
                   float end, float duration);
    /// Frame step 5.
    void Tick();
    /// Drops every tween (scene unload).
    void Clear();
    size_t Count() const { return tweens_.size(); }
    static TweenManager& Current();

private:
    friend class Tween;
    struct State;
    State* Find(uint64_t id) const;
    Tween Add(std::unique_ptr<State> s);

    std::vector<std::unique_ptr<State>> tweens_;
    uint64_t nextId_ = 1;
};

/// The tweens the game uses.
namespace Tweens {
Tween Move(Transform& t, Vec3 end, float duration);
Tween LocalMove(Transform& t, Vec3 end, float duration);
Tween LocalMoveX(Transform& t, float endX, float duration);
/// A float reached through get and set; `target` (may be null) kills it when destroyed.
Tween To(std::function<float()> get, std::function<void(float)> set, float end, float duration,
         GameObject* target = nullptr);
}  // namespace Tweens

}  // namespace engine
