#pragma once
// Input scripts replay a player's pointer on the engine's unscaled clock (headless: frame
// number / 60). One command a line, "#" starts a comment:
//
//   at 1.5 click BtnStart     # press and release at the centre of that active UI element
//   at 5.0 press 640 360      # primary pointer down at screen pixel (x, y), y up from the bottom
//   at 5.2 move 560 420
//   at 5.4 release
//   at 6.0 key escape         # a key press: escape, or back (a phone's back button)
//   at 7.0 lose-focus         # the window loses the focus (the app goes to the background)
//   at 9.0 quit
//
// A command runs in the first frame whose unscaled time has reached its time; commands of one
// frame run in the order of their times, then of their lines.

#include <filesystem>
#include <string>
#include <string_view>
#include <vector>

#include "engine/core/Math.h"
#include "engine/input/Input.h"

namespace engine {

/// One line of a script.
struct InputCommand {
    /// The command word of the line.
    enum class Kind { Press, Move, Release, Click, Key, LoseFocus, Quit };
    /// Seconds of unscaled time since start.
    double time = 0;
    Kind kind = Kind::Press;
    /// Screen pixels, y up (press, move).
    Vec2 position;
    /// Object name or scene path of the element to click.
    std::string target;
    /// The key (key).
    KeyCode key = KeyCode::Escape;
    /// 1-based line in the script.
    int line = 0;
};

class InputScript {
public:
    /// Parses a script; every bad line is reported as "<source>:<line>: <what is wrong>".
    /// Returns false when there was any error (the good lines are still in `out`).
    static bool Parse(std::string_view text, const std::string& sourceName, InputScript& out,
                      std::vector<std::string>& errors);
    /// Reads and parses a file; a file that cannot be read is one error.
    static bool Load(const std::filesystem::path& file, InputScript& out,
                     std::vector<std::string>& errors);

    /// Every command, in the order they run.
    const std::vector<InputCommand>& commands() const { return commands_; }
    /// The commands due at `unscaledTime` that have not been taken yet, in order.
    std::vector<InputCommand> TakeDue(double unscaledTime);
    /// True once every command was taken.
    bool finished() const { return next_ >= commands_.size(); }
    /// Where the script came from, for log lines.
    const std::string& source() const { return source_; }

private:
    std::vector<InputCommand> commands_;
    size_t next_ = 0;
    std::string source_;
};

}  // namespace engine
