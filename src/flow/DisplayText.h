#pragma once

#include <string>

#include "engine/core/Math.h"
#include "engine/scene/Component.h"
#include "engine/scene/GameObject.h"

namespace Brambury {

/// The text of a world-space label (the record marker), shown by the child "distance_text".
class DisplayText : public engine::Component {
public:
    std::string texto;
    void SetTexto(const std::string& t);
    void Start() override;
    static void Register();
};

}  // namespace Brambury
