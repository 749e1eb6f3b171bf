/*
 * Lets the score and its label arrive in either order: SetScoreValue keeps the formatted string,
 * and Start finds the text and writes whatever string is held by then.
 */
#include "flow/SetScore.h"

#include "engine/scene/ComponentRegistry.h"
#include "engine/ui/Text.h"
#include "flow/NumberText.h"

namespace Brambury {

void SetScore::Register() {
    engine::ComponentRegistry::Register<SetScore>("SetScore");
}

void SetScore::SetScoreValue(float score) {
    scoreString = NumberText(score);
    if (scoreText) scoreText->text = scoreString;
}

void SetScore::Start() {
    engine::GameObject* holder = engine::GameObject::Find("Text_High_Score");
    scoreText = holder ? holder->GetComponent<engine::Text>() : nullptr;
    if (scoreText) scoreText->text = scoreString;
}

}  // namespace Brambury
