/*
 * Registers the engine's own component types through one function, which calls the static Register
 * of each type in turn. The game's components are not in this list. A new engine component needs
 * its header included above and its own line in the function.
 */
#include "engine/EngineComponents.h"

#include "engine/anim/Animator.h"
#include "engine/audio/AudioSource.h"
#include "engine/fx/SpriteShatter.h"
#include "engine/physics/BoxCollider2D.h"
#include "engine/physics/HingeJoint2D.h"
#include "engine/physics/Rigidbody2D.h"
#include "engine/pool/ObjectPool.h"
#include "engine/render/Camera.h"
#include "engine/render/LineRenderer.h"
#include "engine/render/MeshRenderer.h"
#include "engine/render/SpriteRenderer.h"
#include "engine/render/TextMesh.h"
#include "engine/ui/Button.h"
#include "engine/ui/Canvas.h"
#include "engine/ui/CanvasGroup.h"
#include "engine/ui/Image.h"
#include "engine/ui/RectTransform.h"
#include "engine/ui/ScrollRect.h"
#include "engine/ui/Scrollbar.h"
#include "engine/ui/Slider.h"
#include "engine/ui/Text.h"
#include "engine/ui/Toggle.h"
#include "engine/ui/ToggleGroup.h"
#include "engine/ui/VerticalLayoutGroup.h"

namespace engine {

// One list of the engine's component types; each module registers its own.
void RegisterEngineComponents() {
    // The flag lives across calls, so the list runs once and later calls return at once.
    static bool done = false;
    if (done) return;
    // Set before the registrations: a nested call would return here instead of starting the list
    // again, and a call after one that threw does not retry.
    done = true;
    ObjectPool::Register();
    Rigidbody2D::Register();
    BoxCollider2D::Register();
    HingeJoint2D::Register();
    Animator::Register();
    AudioSource::Register();
    Camera::Register();
    SpriteRenderer::Register();
    MeshRenderer::Register();
    LineRenderer::Register();
    TextMesh::Register();
    Canvas::Register();
    RectTransform::Register();
    CanvasGroup::Register();
    Image::Register();
    Text::Register();
    Button::Register();
    Toggle::Register();
    ToggleGroup::Register();
    Slider::Register();
    Scrollbar::Register();
    ScrollRect::Register();
    VerticalLayoutGroup::Register();
    SpriteShatter::Register();
}

}  // namespace engine
