/*
 * Fills one leaderboard row's three text widgets, which the scene data must bind under the names
 * registered here.
 */
#include "online/TableItemController.h"

#include "engine/scene/ComponentRegistry.h"
#include "engine/ui/Text.h"

namespace Brambury {

void TableItemController::Register() {
    engine::ComponentRegistry::Register<TableItemController>("TableItemController")
        .RequiredField("position", &TableItemController::position)
        .RequiredField("name", &TableItemController::name)
        .RequiredField("score", &TableItemController::score);
}

// The caller formats rank and distance; the strings are written as given, so an empty one blanks
// its widget.
void TableItemController::SetTexts(const std::string& positionText, const std::string& nameText,
                                   const std::string& scoreText) {
    if (position) position->text = positionText;
    if (name) name->text = nameText;
    if (score) score->text = scoreText;
}

}  // namespace Brambury
