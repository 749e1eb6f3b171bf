#include "flow/NumberText.h"

#include <fmt/format.h>

#include <cmath>

namespace Brambury {

std::string NumberText(float value) {
    if (std::isfinite(value) && value == std::trunc(value) && std::fabs(value) < 1e15f)
        return fmt::format("{}", static_cast<long long>(value));
    return fmt::format("{}", value);  // shortest form that reads back the same
}

}  // namespace Brambury
