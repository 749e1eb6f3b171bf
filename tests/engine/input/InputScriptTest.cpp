/*
 * Checks the text format of timed input scripts and then their playback. The first three tests
 * hand text to InputScript::Parse and compare the commands and error messages it fills in, so they
 * need no engine. The last test gives a parsed script to the InputSystem of a harness engine,
 * steps frames and reads the outcome through the static Input queries. There the step counts add
 * up, so changing one shifts every later check.
 */
#include <gtest/gtest.h>

#include "engine/input/Input.h"
#include "engine/input/InputScript.h"
#include "engine/input/InputSystem.h"
#include "engine/scene/OwnedCall.h"
#include "engine/testing/TestHarness.h"

using namespace engine;
using engine::testing::TestHarness;
using Kind = InputCommand::Kind;

TEST(InputScript, ParsesGoodLinesAndComments) {
    const char* text =
        "# a whole-line comment\n"
        "\n"
        "at 1.5 click BtnStart   # press and release\n"
        "at 5.0 press 640 360\n"
        "  at 5.2 move 560.5 420\n"
        "at 5.4 release\n"
        "at 2 click Canvas/Main Menu/BtnOK\n"
        "at 9 quit";
    InputScript script;
    std::vector<std::string> errors;
    ASSERT_TRUE(InputScript::Parse(text, "run.txt", script, errors));
    EXPECT_TRUE(errors.empty());
    const auto& c = script.commands();
    ASSERT_EQ(c.size(), 6u);
    // In time order; lines keep their numbers.
    EXPECT_EQ(c[0].kind, Kind::Click);
    // The spaces and the comment after the name are cut off, while the space inside "Canvas/Main
    // Menu/BtnOK" below stays.
    EXPECT_EQ(c[0].target, "BtnStart");
    EXPECT_EQ(c[0].line, 3);
    EXPECT_EQ(c[1].target, "Canvas/Main Menu/BtnOK");
    EXPECT_EQ(c[1].line, 7);
    EXPECT_EQ(c[2].kind, Kind::Press);
    EXPECT_DOUBLE_EQ(c[2].time, 5.0);
    EXPECT_EQ(c[2].position, Vec2(640, 360));
    EXPECT_EQ(c[3].kind, Kind::Move);
    EXPECT_EQ(c[3].position, Vec2(560.5f, 420));
    EXPECT_EQ(c[4].kind, Kind::Release);
    EXPECT_EQ(c[5].kind, Kind::Quit);
    // Comment and blank lines count towards line numbers, and a last line without a newline is
    // still read.
    EXPECT_EQ(c[5].line, 8);
}

TEST(InputScript, AClickTargetIsTheRestOfTheLineEvenWhenItRepeatsAnEarlierWord) {
    // The targets repeat the time or an earlier word, so a parser that searched the line for the
    // target's text would stop too early: in "at 1 click 1" the first "1" is the time. The last
    // row also has tabs as separators and a trailing space.
    const struct {
        const char* line;
        const char* target;
    } cases[] = {
        {"at 1 click 1", "1"},
        {"at 2 click at", "at"},
        {"at 3 click click", "click"},
        {"at 0.5 click Menu/at 0.5  # a comment", "Menu/at 0.5"},
        {"at 4\tclick\t Btn 4 ", "Btn 4"},
    };
    for (const auto& c : cases) {
        InputScript script;
        std::vector<std::string> errors;
        ASSERT_TRUE(InputScript::Parse(c.line, "s.txt", script, errors)) << c.line;
        ASSERT_EQ(script.commands().size(), 1u) << c.line;
        EXPECT_EQ(script.commands()[0].target, c.target) << c.line;
    }
}

TEST(InputScript, ReportsBadLinesWithTheirNumbers) {
    const char* text =
        "at 1 press 10 20\n"
        "press 10 20\n"
        "at soon quit\n"
        "at -1 quit\n"
        "at 2 jump\n"
        "at 3 press 10\n"
        "at 4 release now\n"
        "at 5 click\n"
        "at 6\n"
        "at 7 move 1 2   # still fine\n"
        "at 8 key space\n"
        "at 9 lose-focus now\n"
        "at 10 key back\n";
    InputScript script;
    std::vector<std::string> errors;
    EXPECT_FALSE(InputScript::Parse(text, "bad.txt", script, errors));
    const std::vector<std::string> expected = {
        "bad.txt:2: expected \"at TIME COMMAND\", found \"press\"",
        "bad.txt:3: bad time \"soon\" (seconds, 0 or more)",
        "bad.txt:4: bad time \"-1\" (seconds, 0 or more)",
        "bad.txt:5: unknown command \"jump\" (press, move, release, click, key, lose-focus, quit)",
        "bad.txt:6: press needs two numbers: X Y (screen pixels)",
        "bad.txt:7: release takes nothing after it",
        "bad.txt:8: click needs the name or scene path of an element",
        "bad.txt:9: expected \"at TIME COMMAND\"",
        "bad.txt:11: key needs one key: escape or back",
        "bad.txt:12: lose-focus takes nothing after it",
    };
    EXPECT_EQ(errors, expected);
    // The good lines are still there.
    ASSERT_EQ(script.commands().size(), 3u);
    EXPECT_EQ(script.commands()[1].line, 10);
    EXPECT_EQ(script.commands()[2].kind, InputCommand::Kind::Key);
    EXPECT_EQ(script.commands()[2].key, KeyCode::Back);
}

TEST(InputScript, PlaysOnTheUnscaledClockAndClicksThroughResolvers) {
    TestHarness h;
    InputSystem& input = InstallInput(h.engine());
    InputScript script;
    std::vector<std::string> errors;
    ASSERT_TRUE(
        InputScript::Parse("at 0.5 press 100 100\n"
                           "at 0.5 move 120 90\n"
                           "at 1 release\n"
                           "at 1.5 click BtnStart\n"
                           "at 1.6 click BtnMissing\n"
                           "at 2 quit\n",
                           "s.txt", script, errors));
    input.SetScript(script);
    Lifetime resolver;
    // An empty answer means the name is unknown, which leads to the log line expected for
    // BtnMissing.
    InputSystem::AddClickResolver(resolver, [](std::string_view name) {
        return name == "BtnStart" ? std::optional<Vec2>(Vec2{640, 80}) : std::nullopt;
    });
    Time::timeScale = 0;  // the script runs on real time, game time does not matter

    h.Step(29);  // 29/60 s: nothing yet
    EXPECT_FALSE(Input::GetMouseButton(0));
    h.Step();  // frame 30 = 0.5 s
    EXPECT_TRUE(Input::GetMouseButtonDown(0));
    // Both commands at 0.5 run in this frame in the order written, so the move has the last word
    // on the position.
    EXPECT_EQ(Input::mousePosition(), Vec3(120, 90, 0));
    h.Step(30);  // 1.0 s
    EXPECT_TRUE(Input::GetMouseButtonUp(0));
    h.Step(30);  // 1.5 s
    EXPECT_TRUE(Input::GetMouseButtonDown(0));
    // A click presses and releases within a single frame.
    EXPECT_TRUE(Input::GetMouseButtonUp(0));
    EXPECT_EQ(Input::mousePosition(), Vec3(640, 80, 0));
    EXPECT_FALSE(h.engine().quitRequested());
    // Six frames are 0.1 s, which reaches the click at 1.6.
    h.Step(6);
    EXPECT_TRUE(Log::RingContains("s.txt:5: nothing to click named \"BtnMissing\""));
    EXPECT_FALSE(Input::GetMouseButtonDown(0));
    // 96 + 24 = 120 frames, the 2 s of the quit command.
    h.Step(24);
    EXPECT_TRUE(h.engine().quitRequested());
}
