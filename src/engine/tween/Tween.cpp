/*
 * Keeps tweens in creation order and advances them once per Tick. A handle holds only an id and
 * looks its state up on each call, so calls on a tween that is gone do nothing, but they throw
 * when no manager exists. Killing sets a flag and the entry is erased at the end of Tick, so list
 * positions hold while callbacks run. The start value is read at the first advance, unless a
 * retarget or restart needs it sooner.
 */
#include "engine/tween/Tween.h"

#include <algorithm>
#include <stdexcept>

#include "engine/core/Time.h"
#include "engine/scene/GameObject.h"

namespace engine {

namespace {
TweenManager* g_current = nullptr;
}

// Input outside 0 to 1 is clamped. At t = 0.25 the results are 0.25 for Linear, 0.0625 for InQuad,
// 0.4375 for OutQuad and 0.125 for InOutQuad, whose two halves meet at 0.5.
float Evaluate(Ease ease, float t) {
    t = Mathf::Clamp01(t);
    switch (ease) {
        case Ease::Linear:
            return t;
        case Ease::InQuad:
            return t * t;
        case Ease::OutQuad:
            return t * (2 - t);
        case Ease::InOutQuad:
            return t < 0.5f ? 2 * t * t : -1 + (4 - 2 * t) * t;
    }
    return t;
}

// One tween. isVector picks which set of getter, setter and values is in use; the other set's
// functions stay empty and would throw if called.
struct TweenManager::State {
    uint64_t id = 0;
    bool isVector = true;
    Ref<GameObject> target;
    // Tells a tween made without a target from one whose target was destroyed, since the reference
    // tests empty in both cases.
    bool hasTarget = false;
    std::function<Vec3()> getVec;
    std::function<void(Vec3)> setVec;
    std::function<float()> getFloat;
    std::function<void(float)> setFloat;
    Vec3 startVec, endVec;
    float startFloat = 0, endFloat = 0;
    float duration = 0;
    double elapsed = 0;
    Ease ease = Ease::OutQuad;
    bool unscaled = false;
    bool autoKill = true;
    bool started = false;  // start value captured
    bool playing = true;
    bool complete = false;
    bool killed = false;
    int64_t createdFrame = 0;
    OwnedCall<> onComplete;

    void CaptureStart() {
        if (isVector)
            startVec = getVec();
        else
            startFloat = getFloat();
        started = true;
    }
    void Apply(float t) {
        const float e = Evaluate(ease, t);
        if (isVector)
            setVec(Vec3::Lerp(startVec, endVec, e));
        else
            setFloat(startFloat + (endFloat - startFloat) * e);
    }
};

TweenManager::TweenManager() {
    g_current = this;
}
TweenManager::~TweenManager() {
    // A newer manager may have become the current one, and its registration must survive this
    // destructor.
    if (g_current == this) g_current = nullptr;
}

TweenManager& TweenManager::Current() {
    if (!g_current) throw std::logic_error("no tween manager is running");
    return *g_current;
}

TweenManager::State* TweenManager::Find(uint64_t id) const {
    // Real ids start at 1, so 0 marks a default-constructed handle.
    if (id == 0) return nullptr;
    // Ids grow with creation order, and so does the list: binary search.
    auto it =
        std::lower_bound(tweens_.begin(), tweens_.end(), id,
                         [](const std::unique_ptr<State>& s, uint64_t v) { return s->id < v; });
    // Killed entries stay in the list until the sweep in Tick, so they have to be hidden from
    // handles here.
    if (it == tweens_.end() || (*it)->id != id || (*it)->killed) return nullptr;
    if ((*it)->hasTarget && !(*it)->target) return nullptr;  // its object is gone
    return it->get();
}

Tween TweenManager::Add(std::unique_ptr<State> s) {
    s->id = nextId_++;
    s->createdFrame = Time::frameCount;
    const uint64_t id = s->id;
    tweens_.push_back(std::move(s));
    return Tween(id);
}

Tween TweenManager::AddVector(GameObject* target, std::function<Vec3()> get,
                              std::function<void(Vec3)> set, Vec3 end, float duration) {
    auto s = std::make_unique<State>();
    s->isVector = true;
    s->target = target;
    s->hasTarget = target != nullptr;
    s->getVec = std::move(get);
    s->setVec = std::move(set);
    s->endVec = end;
    s->duration = duration;
    return Add(std::move(s));
}

Tween TweenManager::AddFloat(GameObject* target, std::function<float()> get,
                             std::function<void(float)> set, float end, float duration) {
    auto s = std::make_unique<State>();
    s->isVector = false;
    s->target = target;
    s->hasTarget = target != nullptr;
    s->getFloat = std::move(get);
    s->setFloat = std::move(set);
    s->endFloat = end;
    s->duration = duration;
    return Add(std::move(s));
}

void TweenManager::Tick() {
    // Callbacks may add tweens (appended, not advanced this frame) or kill any tween.
    const size_t n = tweens_.size();
    for (size_t i = 0; i < n; ++i) {
        // The state lives on the heap behind its unique_ptr, so this pointer survives a callback
        // that adds tweens and makes the vector reallocate.
        State* s = tweens_[i].get();
        if (s->killed || !s->playing) continue;
        if (s->hasTarget && !s->target) {
            s->killed = true;
            continue;
        }
        // A tween made in frame 10 first advances in frame 11, even if it was added before this
        // Tick.
        if (s->createdFrame >= Time::frameCount) continue;
        // Captured this late, the start includes whatever moved the value between creation and the
        // first advance.
        if (!s->started) s->CaptureStart();
        s->elapsed += s->unscaled ? Time::unscaledDeltaTime : Time::deltaTime;
        // The allowance absorbs rounding in the summed frame times: 0.9999995 seconds already
        // completes a one-second tween. A duration of zero or less completes at its first advance
        // and never reaches the division below.
        const bool done = s->duration <= 0 || s->elapsed + 1e-6 >= s->duration;
        s->Apply(done ? 1.0f : static_cast<float>(s->elapsed / s->duration));
        if (!done) continue;
        // The flags are settled before the callback runs. A kept tween can therefore restart
        // itself from there and go on playing, while an auto-killed one is already inert to its
        // handle.
        s->playing = false;
        s->complete = true;
        if (s->autoKill) s->killed = true;
        const OwnedCall<> callback = s->onComplete;  // it may kill or change this tween
        callback();
    }
    std::erase_if(tweens_, [](const std::unique_ptr<State>& s) { return s->killed; });
}

// Frees the states at once instead of flagging them, so it belongs outside Tick, whose loop counts
// on no entry leaving. Ids are not reset, so old handles cannot reach new tweens.
void TweenManager::Clear() {
    tweens_.clear();
}

// ---- handle ----

Tween& Tween::SetEase(Ease ease) {
    if (auto* s = TweenManager::Current().Find(id_)) s->ease = ease;
    return *this;
}
Tween& Tween::SetUpdate(bool unscaledTime) {
    if (auto* s = TweenManager::Current().Find(id_)) s->unscaled = unscaledTime;
    return *this;
}
Tween& Tween::SetAutoKill(bool autoKill) {
    if (auto* s = TweenManager::Current().Find(id_)) s->autoKill = autoKill;
    return *this;
}
Tween& Tween::OnComplete(const Object& owner, std::function<void()> callback) {
    if (auto* s = TweenManager::Current().Find(id_)) s->onComplete = {owner, std::move(callback)};
    return *this;
}
Tween& Tween::ChangeEndValue(Vec3 end) {
    // An end value of the wrong kind, here a vector for a float tween, is ignored.
    if (auto* s = TweenManager::Current().Find(id_); s && s->isVector) {
        // A move from 0 to 10 that has reached 4 and is sent to 20 now runs from 4 to 20 over the
        // full duration. The playing flag is left alone, so a finished tween waits for Restart.
        s->CaptureStart();
        s->endVec = end;
        s->elapsed = 0;
        s->complete = false;
    }
    return *this;
}
Tween& Tween::ChangeEndValue(float end) {
    if (auto* s = TweenManager::Current().Find(id_); s && !s->isVector) {
        s->CaptureStart();
        s->endFloat = end;
        s->elapsed = 0;
        s->complete = false;
    }
    return *this;
}
Tween& Tween::Restart() {
    if (auto* s = TweenManager::Current().Find(id_)) {
        // Apply(0) below writes the start value back at once, so a tween that has not advanced yet
        // must read it first.
        if (!s->started) s->CaptureStart();
        s->elapsed = 0;
        s->complete = false;
        s->playing = true;
        s->Apply(0);
    }
    return *this;
}
void Tween::Kill() {
    // The value stays where the tween left it; nothing jumps to the end.
    if (auto* s = TweenManager::Current().Find(id_)) s->killed = true;
}
bool Tween::IsActive() const {
    auto* m = TweenManager::Current().Find(id_);
    return m != nullptr;
}
bool Tween::IsPlaying() const {
    auto* s = TweenManager::Current().Find(id_);
    return s && s->playing;
}
bool Tween::IsComplete() const {
    auto* s = TweenManager::Current().Find(id_);
    // Find hides auto-killed tweens, so this is true only for one that was kept when it completed.
    return s && s->complete;
}

// ---- the game's tweens ----

namespace Tweens {
Tween Move(Transform& t, Vec3 end, float duration) {
    // Capturing a raw pointer works because the object owns its transform and is passed as the
    // target: once it is gone, neither function is called again.
    Transform* tr = &t;
    return TweenManager::Current().AddVector(
        &t.gameObject(), [tr] { return tr->position(); }, [tr](Vec3 v) { tr->setPosition(v); }, end,
        duration);
}
Tween LocalMove(Transform& t, Vec3 end, float duration) {
    Transform* tr = &t;
    return TweenManager::Current().AddVector(
        &t.gameObject(), [tr] { return tr->localPosition(); },
        [tr](Vec3 v) { tr->setLocalPosition(v); }, end, duration);
}
Tween LocalMoveX(Transform& t, float endX, float duration) {
    Transform* tr = &t;
    return TweenManager::Current().AddFloat(
        &t.gameObject(), [tr] { return tr->localPosition().x; },
        [tr](float x) {
            // Y and z are read anew at each step, so other code can move them while x is tweened.
            Vec3 p = tr->localPosition();
            p.x = x;
            tr->setLocalPosition(p);
        },
        endX, duration);
}
Tween To(std::function<float()> get, std::function<void(float)> set, float end, float duration,
         GameObject* target) {
    return TweenManager::Current().AddFloat(target, std::move(get), std::move(set), end, duration);
}
}  // namespace Tweens

}  // namespace engine
