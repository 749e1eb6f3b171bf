#pragma once

#include "engine/core/Math.h"
#include "engine/scene/Component.h"
#include "engine/scene/Object.h"

namespace engine {
class Rigidbody2D;
}

namespace Brambury {

/// A picture that falls when something passes it: any collider entering this object's trigger
/// switches the simulation of the picture's body on (on this object or below it; it hangs with
/// simulation off). The body sits below the trigger so that the trigger stays awake while the
/// picture hangs. A pooled wall brings it back to its nail.
class PictureFall : public engine::Component {
public:
    void Awake() override;
    /// Back on the nail, hanging still.
    void OnEnable() override;
    void OnTriggerEnter2D(engine::Collider2D& other) override;
    static void Register();

private:
    engine::Ref<engine::Rigidbody2D> body;
    engine::Vec3 hungAt;
    engine::Quat hungRotation;
};

}  // namespace Brambury
