/*
 * Queues pointer, touch, key and window events and checks what the static Input queries report
 * once a frame has run. Events enter through TestPointer, the QueueTouch calls or QueueSdlEvent;
 * h.Step() then turns them into that frame's state, which stays readable until the next step.
 * Presses, releases, key downs and focus loss show for one frame, so several tests step once more
 * to see them gone. The device reset is the exception: it is checked without a step.
 */
#include <gtest/gtest.h>

#include <SDL.h>

#include "engine/input/Input.h"
#include "engine/input/InputSystem.h"
#include "engine/input/TestPointer.h"
#include "engine/render/NullRenderer.h"
#include "engine/render/RenderSystem.h"
#include "engine/testing/TestHarness.h"

using namespace engine;
using engine::testing::TestHarness;

namespace {

// x and y are SDL window pixels, counted from the top-left. The default which of 0 stands for a
// real mouse; SDL_TOUCH_MOUSEID marks events SDL makes up from touches.
SDL_Event MouseButton(Uint32 type, int x, int y, Uint32 which = 0) {
    SDL_Event e{};
    e.type = type;
    e.button.which = which;
    e.button.button = SDL_BUTTON_LEFT;
    e.button.x = x;
    e.button.y = y;
    return e;
}

// SDL gives finger positions as fractions of the window from 0 to 1, with y downwards, not as
// pixels.
SDL_Event Finger(Uint32 type, SDL_FingerID id, float x, float y) {
    SDL_Event e{};
    e.type = type;
    e.tfinger.fingerId = id;
    e.tfinger.x = x;
    e.tfinger.y = y;
    return e;
}

// The three flags are independent: a click inside one frame sets down and up but not held, since
// held is the state at the frame's end.
struct Frame {
    bool down, held, up;
};
Frame Now() {
    return {Input::GetMouseButtonDown(0), Input::GetMouseButton(0), Input::GetMouseButtonUp(0)};
}

}  // namespace

TEST(Input, PressAndReleaseInOneFrameBothRegister) {
    TestHarness h;
    TestPointer::Click({100, 200});
    h.Step();
    const Frame f = Now();
    EXPECT_TRUE(f.down);
    EXPECT_TRUE(f.up);
    EXPECT_FALSE(f.held);
    EXPECT_EQ(Input::mousePosition(), Vec3(100, 200, 0));
    h.Step();
    EXPECT_FALSE(Input::GetMouseButtonDown(0));
    EXPECT_FALSE(Input::GetMouseButtonUp(0));
}

TEST(Input, DownHeldUpAcrossFrames) {
    TestHarness h;
    TestPointer::Down({10, 10});
    h.Step();
    EXPECT_TRUE(Now().down && Now().held && !Now().up);
    TestPointer::Move({50, 60});
    h.Step();
    EXPECT_TRUE(!Now().down && Now().held && !Now().up);
    EXPECT_EQ(Input::mousePosition(), Vec3(50, 60, 0));
    TestPointer::Up();
    h.Step();
    EXPECT_TRUE(!Now().down && !Now().held && Now().up);
}

TEST(Input, SdlMouseIsFlippedToYUpAndSynthesisedTouchMouseIsIgnored) {
    TestHarness h;
    // The 800 by 600 output fixes the expected numbers: a finger at (0.25, 0.25) lands at x = 0.25
    // * 800 = 200 and y = 600 - 0.25 * 600 = 450.
    InstallRendering(h.engine(), std::make_unique<NullRenderer>(Vec2{800, 600}));
    InputSystem& input = InstallInput(h.engine());

    // SDL's mouse synthesised from a finger: ignored; the finger is the primary pointer.
    input.QueueSdlEvent(Finger(SDL_FINGERDOWN, 7, 0.25f, 0.25f));
    // Queued after the finger on purpose: were it taken, the pointer would end at (10, 590)
    // instead of the finger's place.
    input.QueueSdlEvent(MouseButton(SDL_MOUSEBUTTONDOWN, 10, 10, SDL_TOUCH_MOUSEID));
    h.Step();
    EXPECT_TRUE(Now().down);
    EXPECT_EQ(Input::mousePosition(), Vec3(200, 450, 0));  // y up from the bottom
    ASSERT_EQ(Input::touchCount(), 1);
    EXPECT_EQ(Input::GetTouch(0).phase, TouchPhase::Began);
    EXPECT_EQ(Input::GetTouch(0).fingerId, 7);

    input.QueueSdlEvent(MouseButton(SDL_MOUSEBUTTONUP, 10, 10, SDL_TOUCH_MOUSEID));
    h.Step();
    EXPECT_TRUE(Now().held) << "the synthesised release must not lift the finger";
    EXPECT_EQ(Input::GetTouch(0).phase, TouchPhase::Stationary);

    input.QueueSdlEvent(Finger(SDL_FINGERMOTION, 7, 0.5f, 0.5f));
    h.Step();
    EXPECT_EQ(Input::GetTouch(0).phase, TouchPhase::Moved);
    // From (200, 450) to (400, 300): a finger moving down the screen gives a negative y.
    EXPECT_EQ(Input::GetTouch(0).deltaPosition, Vec2(200, -150));
    EXPECT_EQ(Input::mousePosition(), Vec3(400, 300, 0));

    input.QueueSdlEvent(Finger(SDL_FINGERUP, 7, 0.5f, 0.5f));
    h.Step();
    EXPECT_TRUE(Now().up);
    EXPECT_EQ(Input::GetTouch(0).phase, TouchPhase::Ended);
    // An ended touch stays listed for the frame that reports it and is gone in the next.
    h.Step();
    EXPECT_EQ(Input::touchCount(), 0);

    // A real mouse works as before: SDL's (10, 20) from the top-left is (10, 580) here.
    input.QueueSdlEvent(MouseButton(SDL_MOUSEBUTTONDOWN, 10, 20));
    input.QueueSdlEvent(MouseButton(SDL_MOUSEBUTTONUP, 10, 20));
    h.Step();
    EXPECT_TRUE(Now().down && Now().up);
    EXPECT_EQ(Input::mousePosition(), Vec3(10, 580, 0));
}

TEST(Input, SecondFingerIsNotThePrimaryPointerAndQuickTapsCount) {
    TestHarness h;
    InputSystem& input = InstallInput(h.engine());
    // These calls take pixel positions with y already up, so (100, 100) comes back unchanged
    // below.
    input.QueueTouchDown(1, {100, 100});
    input.QueueTouchDown(2, {500, 500});
    h.Step();
    EXPECT_EQ(Input::touchCount(), 2);
    EXPECT_EQ(Input::mousePosition(), Vec3(100, 100, 0));
    // Only the primary finger drives button 0, so this release must not show as a button up.
    input.QueueTouchUp(2, {500, 500});
    h.Step();
    EXPECT_TRUE(Now().held) << "lifting the second finger leaves the first down";
    input.QueueTouchUp(1, {100, 100});
    h.Step();
    EXPECT_TRUE(Now().up);
    // A new touch soon after, near the same place: the second tap.
    input.QueueTouchDown(3, {110, 95});
    h.Step();
    ASSERT_EQ(Input::touchCount(), 1);
    EXPECT_EQ(Input::GetTouch(0).tapCount, 2);
    input.QueueTouchUp(3, {110, 95});
    // The place stays the same, so only the time passed can bring the count back to 1.
    h.Step(60);  // a second later: a fresh tap
    input.QueueTouchDown(4, {110, 95});
    h.Step();
    EXPECT_EQ(Input::GetTouch(0).tapCount, 1);
}

TEST(Input, SdlQuitAsksTheEngineToQuit) {
    TestHarness h;
    SDL_Event quit{};
    quit.type = SDL_QUIT;
    InstallInput(h.engine()).QueueSdlEvent(quit);
    // Queueing alone does not ask for the quit; the next frame does.
    EXPECT_FALSE(h.engine().quitRequested());
    h.Step();
    EXPECT_TRUE(h.engine().quitRequested());
}

TEST(Input, LosingFocusReleasesHeldButtonsAndCancelsTouches) {
    TestHarness h;
    InputSystem& input = InstallInput(h.engine());
    input.QueueTouchDown(1, {100, 100});
    h.Step();
    ASSERT_TRUE(Input::GetMouseButton(0));
    SDL_Event lost{};
    lost.type = SDL_WINDOWEVENT;
    lost.window.event = SDL_WINDOWEVENT_FOCUS_LOST;
    input.QueueSdlEvent(lost);
    h.Step();
    // The button sees an ordinary release, while the touch ends as Canceled rather than Ended, so
    // code that reads touches can tell the two apart.
    EXPECT_TRUE(Input::GetMouseButtonUp(0));
    EXPECT_FALSE(Input::GetMouseButton(0));
    ASSERT_EQ(Input::touchCount(), 1);
    EXPECT_EQ(Input::GetTouch(0).phase, TouchPhase::Canceled);
    h.Step();
    EXPECT_EQ(Input::touchCount(), 0);
    // The finger's late release changes nothing; a new touch is the primary pointer again.
    input.QueueTouchUp(1, {100, 100});
    // Both events arrive in the same frame. If the lost finger still held the primary place, the
    // new touch would give neither a button down nor the position (300, 300).
    input.QueueTouchDown(2, {300, 300});
    h.Step();
    EXPECT_TRUE(Input::GetMouseButtonDown(0));
    EXPECT_EQ(Input::mousePosition(), Vec3(300, 300, 0));
}

TEST(Input, EscapeBackAndFocusLossCountForTheirFrameOnlyAndRepeatsAreNoPress) {
    TestHarness h;
    InputSystem& input = InstallInput(h.engine());
    // SDL marks the key downs it sends while a key is held with a non-zero repeat.
    auto key = [](SDL_Keycode sym, bool repeat) {
        SDL_Event e{};
        e.type = SDL_KEYDOWN;
        e.key.keysym.sym = sym;
        e.key.repeat = repeat ? 1 : 0;
        return e;
    };
    // The three flags are what the frame that takes the event should report; a row with none set
    // must go unnoticed.
    struct Case {
        const char* what;
        SDL_Event event;
        bool escape, back, focusLost;
    };
    SDL_Event focus{};
    focus.type = SDL_WINDOWEVENT;
    focus.window.event = SDL_WINDOWEVENT_FOCUS_LOST;
    SDL_Event background{};
    // Going to the background must read as a loss of focus, though no window event comes with it.
    background.type = SDL_APP_WILLENTERBACKGROUND;
    const Case cases[] = {
        {"Escape", key(SDLK_ESCAPE, false), true, false, false},
        {"Escape repeating", key(SDLK_ESCAPE, true), false, false, false},
        {"the back button", key(SDLK_AC_BACK, false), false, true, false},
        {"another key", key(SDLK_SPACE, false), false, false, false},
        {"focus lost", focus, false, false, true},
        {"to the background", background, false, false, true},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        input.QueueSdlEvent(c.event);
        h.Step();
        EXPECT_EQ(Input::GetKeyDown(KeyCode::Escape), c.escape);
        EXPECT_EQ(Input::GetKeyDown(KeyCode::Back), c.back);
        EXPECT_EQ(Input::focusLost(), c.focusLost);
        // Nothing is queued for this frame, so a flag still set would be left over from the last
        // one, and would also spoil the next case.
        h.Step();
        EXPECT_FALSE(Input::GetKeyDown(KeyCode::Escape) || Input::GetKeyDown(KeyCode::Back) ||
                     Input::focusLost());
    }
}

TEST(Input, RenderDeviceResetMakesTheRendererUploadAgain) {
    TestHarness h;
    auto null = std::make_unique<NullRenderer>();
    // Taken before the move below: the object stays where it is when its unique_ptr is handed
    // over, so the reference can still read the counter.
    NullRenderer& r = *null;
    InstallRendering(h.engine(), std::move(null));
    InputSystem& input = InstallInput(h.engine());
    SDL_Event reset{};
    reset.type = SDL_RENDER_DEVICE_RESET;
    input.QueueSdlEvent(reset);
    // No step in between: the reset reaches the renderer while the event is being queued.
    EXPECT_EQ(r.deviceResets(), 1);
}
