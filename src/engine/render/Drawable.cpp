/*
 * Keeps the list of enabled drawables and supplies the default steps of a camera pass. PlaceInView
 * tests the bounds and hands back the sort depth, and a subclass's Draw can then ask TextureToDraw
 * and blendMode how its quads should look. The batch ties these together: it carries the camera's
 * projection and the replacement material, which takes the place of the drawable's own when a
 * texture is resolved.
 */
#include "engine/render/Drawable.h"

#include <algorithm>

#include "engine/render/Camera.h"
#include "engine/render/DrawBatcher.h"
#include "engine/render/Material.h"
#include "engine/scene/Transform.h"

namespace engine {

namespace {
std::vector<Drawable*>& Live() {
    static std::vector<Drawable*> live;
    return live;
}
}  // namespace

Material& Drawable::material() {
    if (!ownMaterial_) {
        sharedMaterial = sharedMaterial ? std::make_shared<Material>(*sharedMaterial)
                                        : std::make_shared<Material>();
        sharedMaterial->name += " (Instance)";
        ownMaterial_ = true;
    }
    return *sharedMaterial;
}

const Texture2D* Drawable::TextureToDraw(const std::shared_ptr<Texture2D>& source,
                                         const DrawBatcher& batch) {
    const Material* replacement = batch.replacementMaterial();
    return bake_.Resolve(source, replacement ? replacement : sharedMaterial.get());
}

BlendMode Drawable::blendMode() const {
    return sharedMaterial && sharedMaterial->shader.find("Opaque") != std::string::npos
               ? BlendMode::None
               : BlendMode::Alpha;
}

Vec3 Drawable::sortPoint() const {
    return transform().position();
}

bool Drawable::PlaceInView(const DrawBatcher& batch, float& depth) {
    const CameraProjection& view = batch.projection();
    const Camera& camera = batch.camera();
    // Bounds are computed only when the subclass vouches for them; on false, depth is left
    // unwritten.
    if (cullsByBounds() && !view.MayShow(bounds(), camera.nearClipPlane, camera.farClipPlane))
        return false;
    depth = view.WorldToScreenPoint(sortPoint()).z;
    return true;
}

void Drawable::OnEnable() {
    Live().push_back(this);
}
void Drawable::OnDisable() {
    // Erasing keeps the others in order, which all() promises.
    std::erase(Live(), this);
}

const std::vector<Drawable*>& Drawable::all() {
    return Live();
}

}  // namespace engine
