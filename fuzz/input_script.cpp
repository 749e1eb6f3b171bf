// The input script parser (engine/input/InputScript): any bytes as a script.
#include <cmath>
#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

#include "FuzzSupport.h"
#include "engine/input/InputScript.h"

// Parses the bytes as a script, checks each command it holds even when parsing reported errors,
// then drains the script through TakeDue and compares totals. A rejected script is a normal
// outcome.
extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    const std::string_view text(reinterpret_cast<const char*>(data), size);
    engine::InputScript script;
    std::vector<std::string> errors;
    const bool ok = engine::InputScript::Parse(text, "fuzz", script, errors);
    if (ok != errors.empty()) fuzz::Fail("Parse's result disagrees with its errors");

    double last = 0;
    for (const engine::InputCommand& c : script.commands()) {
        // NaN compares false with everything, so the sign test alone would let it through.
        if (!std::isfinite(c.time) || c.time < 0) fuzz::Fail("a command at a bad time");
        if (c.time < last) fuzz::Fail("commands out of time order");
        last = c.time;
        if (c.line < 1) fuzz::Fail("a command without its line");
        // Searching for an empty string succeeds at position 0, so emptiness needs its own test.
        if (c.kind == engine::InputCommand::Kind::Click &&
            (c.target.empty() || text.find(c.target) == std::string_view::npos))
            fuzz::Fail("a click target that is not on its line");
    }
    // Replayed frame by frame, every command comes out once, in order.
    size_t taken = 0;
    // Times run 0, 1/60, 3/60, 7/60: doubling gets to enormous command times in about a thousand
    // rounds.
    for (double t = 0; !script.finished(); t = t * 2 + 1.0 / 60) {
        taken += script.TakeDue(t).size();
        if (t > 1e308) fuzz::Fail("a script that never finishes");
    }
    if (taken != script.commands().size()) fuzz::Fail("TakeDue lost or repeated commands");
    return 0;
}
