#pragma once

#include <string>

namespace Brambury {

/// A number in its plain decimal form: a whole-valued float shows no decimal part
/// (57 → "57", 57.5 → "57.5").
std::string NumberText(float value);

}  // namespace Brambury
