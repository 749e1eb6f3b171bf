/*
 * Copies a label's string into the TextMesh of its "distance_text" child, at Start and on each
 * SetTexto; without that child or mesh only the field texto changes.
 */
#include "flow/DisplayText.h"

#include "engine/render/TextMesh.h"
#include "engine/scene/ComponentRegistry.h"

namespace Brambury {

void DisplayText::Register() {
    engine::ComponentRegistry::Register<DisplayText>("DisplayText")
        .Field("texto", &DisplayText::texto);
}

void DisplayText::SetTexto(const std::string& t) {
    texto = t;
    if (engine::Transform* child = transform().Find("distance_text"))
        if (auto* label = child->gameObject().GetComponent<engine::TextMesh>()) label->text = t;
}

void DisplayText::Start() {
    SetTexto(texto);
}

}  // namespace Brambury
