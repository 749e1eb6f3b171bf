#pragma once

#include "engine/scene/Component.h"
#include "engine/scene/Object.h"

namespace engine {
class GameObject;
class MeshRenderer;
}  // namespace engine

namespace StageGenerator {

/// A scrolling layer for parallax: sits on the camera and shifts the texture of `background`'s
/// mesh (a quad that moves with the camera and repeats its texture) by the camera's travel
/// along x since this component was created, times `ratio`. A camera back at its start shows
/// the texture unshifted; moving up or down scrolls nothing.
class BackgroundSync : public engine::Component {
public:
    /// The layer's object, with a MeshRenderer. Scene-set.
    engine::Ref<engine::GameObject> background;
    /// Texture widths of offset per world unit of camera travel.
    float ratio = 1;

    void Awake() override;
    /// After the camera has moved this frame.
    void LateUpdate() override;
    static void Register();

protected:
    template <class T>
    static void RegisterAs(const char* name);

private:
    engine::Ref<engine::MeshRenderer> bg_renderer;
    float camera_x_last = 0;
};

/// The ground band's scroll: the same as BackgroundSync for another layer.
class GroundSync : public BackgroundSync {
public:
    static void Register();
};

}  // namespace StageGenerator
