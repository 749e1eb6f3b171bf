/*
 * Turns script text into commands and hands them out as time passes. Load reads a file whole and
 * gives it to Parse, which checks one line at a time, collects an error for each bad line and
 * keeps going, then sorts the good commands by time. TakeDue walks that sorted list with a cursor
 * that only moves forward, so a command is handed out once. Replaying a script from the start
 * takes a fresh parse or a copy made before the first TakeDue.
 */
#include "engine/input/InputScript.h"

#include <algorithm>
#include <cctype>
#include <charconv>
#include <cmath>
#include <fstream>
#include <sstream>

namespace engine {

namespace {

// The words are views into `line`, not copies, so they hold only while its text does. Parse also
// uses their addresses to find where a click target starts.
std::vector<std::string_view> Words(std::string_view line) {
    std::vector<std::string_view> out;
    size_t i = 0;
    while (i < line.size()) {
        while (i < line.size() && std::isspace(static_cast<unsigned char>(line[i])))
            ++i;
        size_t j = i;
        while (j < line.size() && !std::isspace(static_cast<unsigned char>(line[j])))
            ++j;
        if (j > i) out.push_back(line.substr(i, j - i));
        i = j;
    }
    return out;
}

// The whole word must be a number: "1.5s" fails because parsing stops at the "s". "inf" and "nan"
// do parse, so isfinite turns them away.
bool Number(std::string_view word, double& out) {
    const auto [end, ec] = std::from_chars(word.data(), word.data() + word.size(), out);
    return ec == std::errc() && end == word.data() + word.size() && std::isfinite(out);
}

std::string_view Trim(std::string_view s) {
    while (!s.empty() && std::isspace(static_cast<unsigned char>(s.front())))
        s.remove_prefix(1);
    while (!s.empty() && std::isspace(static_cast<unsigned char>(s.back())))
        s.remove_suffix(1);
    return s;
}

}  // namespace

bool InputScript::Parse(std::string_view text, const std::string& sourceName, InputScript& out,
                        std::vector<std::string>& errors) {
    out = InputScript();
    out.source_ = sourceName;
    const size_t errorsBefore = errors.size();
    int lineNumber = 0;
    size_t start = 0;
    // `<=` lets empty text and the empty piece after a final newline pass through once. A
    // `continue` on the last line still ends the loop, since `start` is then size + 1.
    while (start <= text.size()) {
        size_t end = text.find('\n', start);
        if (end == std::string_view::npos) end = text.size();
        std::string_view line = text.substr(start, end - start);
        start = end + 1;
        ++lineNumber;
        // Cut before the words are split, so a click target can't contain "#".
        if (const size_t hash = line.find('#'); hash != std::string_view::npos)
            line = line.substr(0, hash);
        // Also drops the "\r" of Windows line ends, which a file read in binary mode keeps. A line
        // that isn't empty after this has at least one word, so words[0] exists.
        line = Trim(line);
        if (line.empty()) {
            if (end == text.size()) break;
            continue;
        }
        auto fail = [&](const std::string& message) {
            errors.push_back(sourceName + ":" + std::to_string(lineNumber) + ": " + message);
        };
        const auto words = Words(line);
        InputCommand cmd;
        cmd.line = lineNumber;
        if (words[0] != "at") {
            fail("expected \"at TIME COMMAND\", found \"" + std::string(words[0]) + "\"");
            continue;
        }
        if (words.size() < 3) {
            fail("expected \"at TIME COMMAND\"");
            continue;
        }
        if (!Number(words[1], cmd.time) || cmd.time < 0) {
            fail("bad time \"" + std::string(words[1]) + "\" (seconds, 0 or more)");
            continue;
        }
        const std::string_view verb = words[2];
        const size_t args = words.size() - 3;
        if (verb == "press" || verb == "move") {
            double x = 0, y = 0;
            // The count is tested first, so words[3] and words[4] are read only when they exist.
            if (args != 2 || !Number(words[3], x) || !Number(words[4], y)) {
                fail(std::string(verb) + " needs two numbers: X Y (screen pixels)");
                continue;
            }
            cmd.kind = verb == "press" ? InputCommand::Kind::Press : InputCommand::Kind::Move;
            cmd.position = {static_cast<float>(x), static_cast<float>(y)};
        } else if (verb == "release" || verb == "quit" || verb == "lose-focus") {
            if (args != 0) {
                fail(std::string(verb) + " takes nothing after it");
                continue;
            }
            cmd.kind = verb == "release" ? InputCommand::Kind::Release
                       : verb == "quit"  ? InputCommand::Kind::Quit
                                         : InputCommand::Kind::LoseFocus;
        } else if (verb == "key") {
            if (args != 1 || (words[3] != "escape" && words[3] != "back")) {
                fail("key needs one key: escape or back");
                continue;
            }
            cmd.kind = InputCommand::Kind::Key;
            cmd.key = words[3] == "escape" ? KeyCode::Escape : KeyCode::Back;
        } else if (verb == "click") {
            if (args == 0) {
                fail("click needs the name or scene path of an element");
                continue;
            }
            cmd.kind = InputCommand::Kind::Click;
            // The rest of the line, so names with spaces work. From where the word stands (it
            // views the line), not where its text first appears: "at 1 click 1" clicks "1".
            const auto at = static_cast<size_t>(words[3].data() - line.data());
            cmd.target = std::string(Trim(line.substr(at)));
        } else {
            fail("unknown command \"" + std::string(verb) +
                 "\" (press, move, release, click, key, lose-focus, quit)");
            continue;
        }
        out.commands_.push_back(std::move(cmd));
        if (end == text.size()) break;
    }
    // TakeDue stops at the first command that isn't due, so the list must be in time order. The
    // stable sort keeps commands of equal time in line order.
    std::stable_sort(out.commands_.begin(), out.commands_.end(),
                     [](const InputCommand& a, const InputCommand& b) { return a.time < b.time; });
    // Compares counts because the caller's list may already hold errors from elsewhere.
    return errors.size() == errorsBefore;
}

bool InputScript::Load(const std::filesystem::path& file, InputScript& out,
                       std::vector<std::string>& errors) {
    std::ifstream in(file, std::ios::binary);
    if (!in) {
        errors.push_back("cannot read the input script " + file.string());
        return false;
    }
    std::ostringstream text;
    text << in.rdbuf();
    return Parse(text.str(), file.string(), out, errors);
}

// A long frame gets everything it skipped: going from 1.0 to 3.0 returns the commands at 1.5 and
// 2.0 together.
std::vector<InputCommand> InputScript::TakeDue(double unscaledTime) {
    std::vector<InputCommand> due;
    // A little slack: frame times add up in floating point (60 × 1/60 is not exactly 1).
    while (next_ < commands_.size() && commands_[next_].time <= unscaledTime + 1e-6)
        due.push_back(commands_[next_++]);
    return due;
}

}  // namespace engine
