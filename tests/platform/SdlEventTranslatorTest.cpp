// SDL input as the window messages the rest of the engine reads.
#include "platform/win32/Win32Constants.h"
#include "platform/win32/sdl/SdlEventTranslator.h"

#include <gtest/gtest.h>

#include <cstring>
#include <string>
#include <vector>

using namespace ko::platform;

namespace
{
// SDL id of the window each translator here is bound to; events built with any other id check that
// input from other windows is dropped.
const Uint32 kWindowId = 7;
// Every translated message must carry this handle, which the first test checks on each message it
// gets.
const HWND kWindow = HandleFromValue(0x4242);

// The state follows the type, so a KEYDOWN is always pressed; a nonzero repeat marks an
// auto-repeat, which the expectations show as bit 30 of lParam (0x401E0001 against 0x001E0001).
SDL_Event Key(Uint32 type, SDL_Keycode sym, SDL_Scancode scancode, Uint16 mod = KMOD_NONE, Uint8 repeat = 0)
{
    SDL_Event e;
    // Zeroing the whole union first leaves every unset field at zero, including which, so these
    // events read as a real mouse rather than SDL_TOUCH_MOUSEID.
    std::memset(&e, 0, sizeof(e));
    e.type = type;
    e.key.windowID = kWindowId;
    e.key.state = type == SDL_KEYDOWN ? SDL_PRESSED : SDL_RELEASED;
    e.key.repeat = repeat;
    e.key.keysym.sym = sym;
    e.key.keysym.scancode = scancode;
    e.key.keysym.mod = mod;
    return e;
}

// buttons is SDL's held-button mask and comes out as MK_ flags in wParam; window lets a case send
// motion from a window the translator is not bound to.
SDL_Event Motion(int x, int y, Uint32 buttons = 0, Uint32 window = kWindowId)
{
    SDL_Event e;
    std::memset(&e, 0, sizeof(e));
    e.type = SDL_MOUSEMOTION;
    e.motion.windowID = window;
    e.motion.x = x;
    e.motion.y = y;
    e.motion.state = buttons;
    return e;
}

// clicks is SDL's click count; the expectations show 2 giving a double-click message while 1 and 3
// give a plain press.
SDL_Event Button(Uint32 type, Uint8 button, Uint8 clicks, int x, int y)
{
    SDL_Event e;
    std::memset(&e, 0, sizeof(e));
    e.type = type;
    e.button.windowID = kWindowId;
    e.button.button = button;
    e.button.clicks = clicks;
    e.button.x = x;
    e.button.y = y;
    return e;
}

// What SDL sends for a finger: its own finger event, and for the first finger the mouse events it makes
// of it, which come first.
SDL_Event Finger(Uint32 type, float x, float y)
{
    SDL_Event e;
    std::memset(&e, 0, sizeof(e));
    e.type = type;
    e.tfinger.touchId = 3;
    e.tfinger.fingerId = 1;
    // SDL gives finger positions as 0..1 fractions of the window; the expectations show finger
    // events making no message and not moving the kept pointer, so these values only need to
    // differ from the mouse ones.
    e.tfinger.x = x;
    e.tfinger.y = y;
    e.tfinger.windowID = kWindowId;
    return e;
}

// Motion and button events keep which in different union members, so the event type picks which
// one is set.
SDL_Event TouchMouse(SDL_Event e)
{
    if (e.type == SDL_MOUSEMOTION)
        e.motion.which = SDL_TOUCH_MOUSEID;
    else
        e.button.which = SDL_TOUCH_MOUSEID;
    return e;
}

// mouseX and mouseY are client coordinates; the expectations add the window origin to them, and
// flipped negates the step.
SDL_Event Wheel(int y, int mouseX, int mouseY, bool flipped = false)
{
    SDL_Event e;
    std::memset(&e, 0, sizeof(e));
    e.type = SDL_MOUSEWHEEL;
    e.wheel.windowID = kWindowId;
    e.wheel.y = y;
    e.wheel.mouseX = mouseX;
    e.wheel.mouseY = mouseY;
    e.wheel.direction = flipped ? SDL_MOUSEWHEEL_FLIPPED : SDL_MOUSEWHEEL_NORMAL;
    return e;
}

SDL_Event Text(const char* utf8)
{
    SDL_Event e;
    std::memset(&e, 0, sizeof(e));
    e.type = SDL_TEXTINPUT;
    e.text.windowID = kWindowId;
    // Copying at most size - 1 bytes into the zeroed buffer keeps the text terminated even if the
    // source is longer.
    std::strncpy(e.text.text, utf8, sizeof(e.text.text) - 1);
    return e;
}

// d1 and d2 carry the new size for SIZE_CHANGED and the new position for MOVED; the other window
// events leave them zero.
SDL_Event Window(Uint8 event, int d1 = 0, int d2 = 0)
{
    SDL_Event e;
    std::memset(&e, 0, sizeof(e));
    e.type = SDL_WINDOWEVENT;
    e.window.windowID = kWindowId;
    e.window.event = event;
    e.window.data1 = d1;
    e.window.data2 = d2;
    return e;
}

// A quit names no window, yet the close case shows it still becomes WM_CLOSE on the bound window.
SDL_Event Quit()
{
    SDL_Event e;
    std::memset(&e, 0, sizeof(e));
    e.type = SDL_QUIT;
    return e;
}

// hwnd is left out here because every message is checked against kWindow on its own.
struct Expected
{
    UINT message;
    WPARAM wParam;
    LPARAM lParam;
};

// The events go in order to one fresh translator, and the messages must match expected exactly in
// count and order.
struct Case
{
    const char* name;
    std::vector<SDL_Event> events;
    std::vector<Expected> expected;
};

// WM_SETCURSOR carries the window handle in wParam, so the handle is converted to compare with it.
const WPARAM kWnd = reinterpret_cast<WPARAM>(kWindow);

// Key lParams follow the Win32 packing: repeat count 1 in the low word, scan code in bits 16 to
// 23, bit 24 for extended keys such as arrows and page keys, bit 29 while Alt is held, bit 30 when
// the key was already down and bit 31 on release, so A up is 0xC01E0001.
std::vector<Case> Cases()
{
    // Wheel numbers: each step is 120 and the point is the window origin plus the client point, so
    // Wheel(1, 10, 20) with origin 100,50 gives delta 120 at 110,70; two steps down are -240, or
    // 0xFF10 in the high word, and a flipped step is -120, or 0xFF88.
    return {
        {"move with left button and shift",
         {Key(SDL_KEYDOWN, SDLK_LSHIFT, SDL_SCANCODE_LSHIFT, KMOD_LSHIFT), Motion(10, 20, SDL_BUTTON_LMASK)},
         {{WM_KEYDOWN, VK_SHIFT, 0x002A0001},
          {WM_SETCURSOR, kWnd, MAKELPARAM(HTCLIENT, WM_MOUSEMOVE)},
          {WM_MOUSEMOVE, MK_LBUTTON | MK_SHIFT, MAKELPARAM(10, 20)}}},
        {"move left of the window keeps the sign in the low word",
         {Motion(-5, 7)},
         {{WM_SETCURSOR, kWnd, MAKELPARAM(HTCLIENT, WM_MOUSEMOVE)},
          {WM_MOUSEMOVE, 0, MAKELPARAM(0xFFFB, 7)}}},
        {"left click then double click",
         {Button(SDL_MOUSEBUTTONDOWN, SDL_BUTTON_LEFT, 1, 3, 4),
          Button(SDL_MOUSEBUTTONUP, SDL_BUTTON_LEFT, 1, 3, 4),
          Button(SDL_MOUSEBUTTONDOWN, SDL_BUTTON_LEFT, 2, 3, 4)},
         {{WM_SETCURSOR, kWnd, MAKELPARAM(HTCLIENT, WM_LBUTTONDOWN)},
          {WM_LBUTTONDOWN, MK_LBUTTON, MAKELPARAM(3, 4)},
          {WM_LBUTTONUP, 0, MAKELPARAM(3, 4)},
          {WM_SETCURSOR, kWnd, MAKELPARAM(HTCLIENT, WM_LBUTTONDBLCLK)},
          {WM_LBUTTONDBLCLK, MK_LBUTTON, MAKELPARAM(3, 4)}}},
        {"third click of a series is a plain press",
         {Button(SDL_MOUSEBUTTONDOWN, SDL_BUTTON_RIGHT, 3, 1, 1)},
         {{WM_SETCURSOR, kWnd, MAKELPARAM(HTCLIENT, WM_RBUTTONDOWN)},
          {WM_RBUTTONDOWN, MK_RBUTTON, MAKELPARAM(1, 1)}}},
        {"middle button release",
         {Button(SDL_MOUSEBUTTONUP, SDL_BUTTON_MIDDLE, 1, 8, 9)},
         {{WM_MBUTTONUP, 0, MAKELPARAM(8, 9)}}},
        {"wheel up in screen coordinates",
         {Wheel(1, 10, 20)},
         {{WM_MOUSEWHEEL, MAKEWPARAM(0, 120), MAKELPARAM(110, 70)}}},
        {"wheel two steps down",
         {Wheel(-2, 0, 0)},
         {{WM_MOUSEWHEEL, MAKEWPARAM(0, 0xFF10), MAKELPARAM(100, 50)}}},
        {"flipped wheel",
         {Wheel(1, 0, 0, true)},
         {{WM_MOUSEWHEEL, MAKEWPARAM(0, 0xFF88), MAKELPARAM(100, 50)}}},
        {"letter down, repeat, up",
         {Key(SDL_KEYDOWN, SDLK_a, SDL_SCANCODE_A), Key(SDL_KEYDOWN, SDLK_a, SDL_SCANCODE_A, 0, 1),
          Key(SDL_KEYUP, SDLK_a, SDL_SCANCODE_A)},
         {{WM_KEYDOWN, 'A', 0x001E0001},
          {WM_KEYDOWN, 'A', 0x401E0001},
          {WM_KEYUP, 'A', static_cast<LPARAM>(0xC01E0001u)}}},
        {"letter follows the layout, scan code the position",
         {Key(SDL_KEYDOWN, SDLK_q, SDL_SCANCODE_A)},
         {{WM_KEYDOWN, 'Q', 0x001E0001}}},
        {"arrow key is extended",
         {Key(SDL_KEYDOWN, SDLK_LEFT, SDL_SCANCODE_LEFT)},
         {{WM_KEYDOWN, VK_LEFT, 0x014B0001}}},
        {"page keys",
         {Key(SDL_KEYDOWN, SDLK_PAGEUP, SDL_SCANCODE_PAGEUP),
          Key(SDL_KEYDOWN, SDLK_PAGEDOWN, SDL_SCANCODE_PAGEDOWN)},
         {{WM_KEYDOWN, VK_PRIOR, 0x01490001}, {WM_KEYDOWN, VK_NEXT, 0x01510001}}},
        {"alt then F4 are system keys",
         {Key(SDL_KEYDOWN, SDLK_LALT, SDL_SCANCODE_LALT, KMOD_LALT),
          Key(SDL_KEYDOWN, SDLK_F4, SDL_SCANCODE_F4, KMOD_LALT)},
         {{WM_SYSKEYDOWN, VK_MENU, 0x20380001}, {WM_SYSKEYDOWN, 0x73, 0x203E0001}}},
        {"F10 alone is a system key",
         {Key(SDL_KEYDOWN, SDLK_F10, SDL_SCANCODE_F10)},
         {{WM_SYSKEYDOWN, 0x79, 0x00440001}}},
        {"ctrl+alt+P is a plain key press",
         {Key(SDL_KEYDOWN, SDLK_p, SDL_SCANCODE_P, KMOD_LCTRL | KMOD_LALT)},
         {{WM_KEYDOWN, 'P', 0x20190001}}},
        {"ctrl+C gives its control character",
         {Key(SDL_KEYDOWN, SDLK_c, SDL_SCANCODE_C, KMOD_LCTRL)},
         {{WM_KEYDOWN, 'C', 0x002E0001}, {WM_CHAR, 3, 0x002E0001}}},
        {"backspace and enter type characters",
         {Key(SDL_KEYDOWN, SDLK_BACKSPACE, SDL_SCANCODE_BACKSPACE),
          Key(SDL_KEYDOWN, SDLK_RETURN, SDL_SCANCODE_RETURN)},
         {{WM_KEYDOWN, VK_BACK, 0x000E0001},
          {WM_CHAR, 8, 0x000E0001},
          {WM_KEYDOWN, VK_RETURN, 0x001C0001},
          {WM_CHAR, 13, 0x001C0001}}},
        {"typed text as UTF-16 units",
         {Text("a\xC3\xA9\xF0\x9F\x98\x80")},
         {{WM_CHAR, 'a', 1}, {WM_CHAR, 0xE9, 1}, {WM_CHAR, 0xD83D, 1}, {WM_CHAR, 0xDE00, 1}}},
        {"focus changes once each way",
         {Window(SDL_WINDOWEVENT_FOCUS_GAINED), Window(SDL_WINDOWEVENT_FOCUS_GAINED),
          Window(SDL_WINDOWEVENT_FOCUS_LOST)},
         {{WM_ACTIVATEAPP, 1, 0}, {WM_ACTIVATEAPP, 0, 0}}},
        {"minimise and restore",
         {Window(SDL_WINDOWEVENT_MINIMIZED), Window(SDL_WINDOWEVENT_MINIMIZED),
          Window(SDL_WINDOWEVENT_RESTORED)},
         {{WM_SIZE, SIZE_MINIMIZED, 0}, {WM_SIZE, SIZE_RESTORED, MAKELPARAM(640, 480)}}},
        {"resize",
         {Window(SDL_WINDOWEVENT_SIZE_CHANGED, 800, 600)},
         {{WM_SIZE, SIZE_RESTORED, MAKELPARAM(800, 600)}}},
        {"expose paints", {Window(SDL_WINDOWEVENT_EXPOSED)}, {{WM_PAINT, 0, 0}}},
        {"the pointer leaving says so; entering waits for the first move",
         {Window(SDL_WINDOWEVENT_LEAVE), Window(SDL_WINDOWEVENT_ENTER)},
         {{WM_MOUSELEAVE, 0, 0}}},
        {"a drag out of the window has not left it",
         {Motion(10, 20, SDL_BUTTON_LMASK), Window(SDL_WINDOWEVENT_LEAVE)},
         {{WM_SETCURSOR, kWnd, MAKELPARAM(HTCLIENT, WM_MOUSEMOVE)},
          {WM_MOUSEMOVE, MK_LBUTTON, MAKELPARAM(10, 20)}}},
        {"window close and quit both close",
         {Window(SDL_WINDOWEVENT_CLOSE), Quit()},
         {{WM_CLOSE, 0, 0}, {WM_CLOSE, 0, 0}}},
        {"another window's input is not ours", {Motion(1, 1, 0, kWindowId + 1)}, {}},
        {"a tap is a move, a press and a release at its point, once",
         {TouchMouse(Motion(64, 48)), TouchMouse(Button(SDL_MOUSEBUTTONDOWN, SDL_BUTTON_LEFT, 1, 64, 48)),
          Finger(SDL_FINGERDOWN, 0.1f, 0.1f),
          TouchMouse(Button(SDL_MOUSEBUTTONUP, SDL_BUTTON_LEFT, 1, 64, 48)),
          Finger(SDL_FINGERUP, 0.1f, 0.1f)},
         {{WM_SETCURSOR, kWnd, MAKELPARAM(HTCLIENT, WM_MOUSEMOVE)},
          {WM_MOUSEMOVE, 0, MAKELPARAM(64, 48)},
          {WM_SETCURSOR, kWnd, MAKELPARAM(HTCLIENT, WM_LBUTTONDOWN)},
          {WM_LBUTTONDOWN, MK_LBUTTON, MAKELPARAM(64, 48)},
          {WM_LBUTTONUP, 0, MAKELPARAM(64, 48)}}},
        {"a drag of the finger moves with the button held",
         {TouchMouse(Motion(70, 50, SDL_BUTTON_LMASK)), Finger(SDL_FINGERMOTION, 0.11f, 0.1f)},
         {{WM_SETCURSOR, kWnd, MAKELPARAM(HTCLIENT, WM_MOUSEMOVE)},
          {WM_MOUSEMOVE, MK_LBUTTON, MAKELPARAM(70, 50)}}},
    };
}
} // namespace

// Each case gets a new translator, so held modifiers, click history, focus and the minimised state
// cannot carry over from one case to the next.
TEST(SdlEventTranslator, TranslatesEventsAsWin32PacksThem)
{
    for (const Case& c : Cases())
    {
        SCOPED_TRACE(c.name);
        CSdlEventTranslator translator;
        translator.SetWindow(kWindow, kWindowId);
        // The origin 100,50 shows up in the wheel points and the 640x480 size in the restore case,
        // which reports the kept size because a restore event carries none.
        translator.SetWindowGeometry(100, 50, 640, 480);
        std::vector<MSG> got;
        // One event may append none, one or several messages, such as a cursor query before each
        // move or press, or a key press followed by its character.
        for (const SDL_Event& e : c.events) translator.Translate(e, got);
        // ASSERT rather than EXPECT, so the loop below never indexes past either vector.
        ASSERT_EQ(got.size(), c.expected.size());
        for (size_t i = 0; i < got.size(); ++i)
        {
            SCOPED_TRACE(i);
            EXPECT_EQ(got[i].hwnd, kWindow);
            EXPECT_EQ(got[i].message, c.expected[i].message);
            EXPECT_EQ(got[i].wParam, c.expected[i].wParam);
            EXPECT_EQ(got[i].lParam, c.expected[i].lParam);
        }
    }
}

// A MOVED event replaces the origin used for wheel points, so 300+5 and 200+6 give 305,206, and it
// also posts WM_MOVE.
TEST(SdlEventTranslator, WheelFollowsTheMovedWindow)
{
    CSdlEventTranslator translator;
    translator.SetWindow(kWindow, kWindowId);
    translator.SetWindowGeometry(0, 0, 640, 480);
    std::vector<MSG> got;
    translator.Translate(Window(SDL_WINDOWEVENT_MOVED, 300, 200), got);
    translator.Translate(Wheel(1, 5, 6), got);
    ASSERT_EQ(got.size(), 2u);
    EXPECT_EQ(got[0].message, WM_MOVE);
    EXPECT_EQ(got[1].lParam, MAKELPARAM(305, 206));
    // The delta is the signed high word of wParam.
    EXPECT_EQ(GET_WHEEL_DELTA_WPARAM(got[1].wParam), 120);
}

// The pointer's place is the last mouse event's, whatever moved it (a motion, a button, a wheel, a
// tap), in client coordinates; another window's events and other input leave it.
TEST(SdlEventTranslator, KeepsThePointerOfTheLastMouseEvent)
{
    CSdlEventTranslator translator;
    translator.SetWindow(kWindow, kWindowId);
    translator.SetWindowGeometry(100, 50, 640, 480);
    int x = -1, y = -1;
    // Before any mouse event there is no position to report, so the call fails.
    EXPECT_FALSE(translator.GetMousePosition(x, y));
    // Each step names the position expected after its event; steps from another window, a key and
    // a finger keep the previous one. The wheel step shows the position is kept in client
    // coordinates, 12,34 rather than 112,84.
    struct Step
    {
        SDL_Event event;
        int x, y;
    } steps[] = {
        {Motion(300, 200), 300, 200},
        {Motion(5, 5, 0, kWindowId + 1), 300, 200},
        {Button(SDL_MOUSEBUTTONDOWN, SDL_BUTTON_LEFT, 1, 310, 210), 310, 210},
        {Wheel(1, 12, 34), 12, 34},
        {Key(SDL_KEYDOWN, SDLK_a, SDL_SCANCODE_A), 12, 34},
        {TouchMouse(Motion(640, 1)), 640, 1},
        {Finger(SDL_FINGERMOTION, 0.5f, 0.5f), 640, 1},
        {Motion(-3, 7), -3, 7},
    };
    std::vector<MSG> got;
    for (const Step& step : steps)
    {
        translator.Translate(step.event, got);
        // Once the first motion has set a position, every later step must still report one.
        ASSERT_TRUE(translator.GetMousePosition(x, y));
        EXPECT_EQ(x, step.x);
        EXPECT_EQ(y, step.y);
    }
    // A new window starts without one.
    translator.SetWindow(kWindow, kWindowId + 2);
    // Binding to another id clears the kept position even though the handle is unchanged.
    EXPECT_FALSE(translator.GetMousePosition(x, y));
}

// The window's activity from the focus and the pointer: a window with the focus is active, and so is one
// the pointer is in while no other window holds the focus (the shell's answer to who holds it, asked when
// the focus goes or the pointer comes). Until asked, a lost focus is taken as held by another window.
TEST(SdlEventTranslator, ActivityFollowsTheFocusAndThePointer)
{
    // A step is an SDL event, or the answer to who holds the focus (1 another window, 0 nobody).
    struct Step
    {
        SDL_Event event;
        // -1 marks the step as an SDL event; 0 and 1 are answers fed to SetFocusElsewhere instead.
        int elsewhere = -1;
    };
    const auto Answer = [](bool elsewhere)
    {
        Step s;
        // The unused event is still zeroed so the Step is fully initialised.
        std::memset(&s.event, 0, sizeof(s.event));
        s.elsewhere = elsewhere ? 1 : 0;
        return s;
    };
    const auto Event = [](Uint8 event) { return Step{Window(event)}; };
    const struct
    {
        const char* name;
        std::vector<Step> steps;
        std::vector<WPARAM> activations; // the WM_ACTIVATEAPP messages, in order
    } cases[] = {
        {"the focus lost to nobody leaves the window under the pointer active",
         {Event(SDL_WINDOWEVENT_ENTER), Event(SDL_WINDOWEVENT_FOCUS_GAINED), Answer(false),
          Event(SDL_WINDOWEVENT_FOCUS_LOST)},
         {1}},
        {"then the pointer leaving deactivates it, and coming back activates it",
         {Event(SDL_WINDOWEVENT_ENTER), Event(SDL_WINDOWEVENT_FOCUS_GAINED), Answer(false),
          Event(SDL_WINDOWEVENT_FOCUS_LOST), Event(SDL_WINDOWEVENT_LEAVE), Event(SDL_WINDOWEVENT_ENTER)},
         {1, 0, 1}},
        {"the focus lost to another window deactivates it",
         {Event(SDL_WINDOWEVENT_ENTER), Event(SDL_WINDOWEVENT_FOCUS_GAINED), Answer(true),
          Event(SDL_WINDOWEVENT_FOCUS_LOST)},
         {1, 0}},
        {"another window taking the focus from nobody deactivates it, letting it go activates it",
         {Answer(false), Event(SDL_WINDOWEVENT_ENTER), Answer(true), Answer(false)},
         {1, 0, 1}},
        {"the pointer outside, a lost focus deactivates it whoever holds the focus",
         {Answer(false), Event(SDL_WINDOWEVENT_FOCUS_GAINED), Event(SDL_WINDOWEVENT_FOCUS_LOST)},
         {1, 0}},
        {"unasked, a lost focus is held elsewhere",
         {Event(SDL_WINDOWEVENT_ENTER), Event(SDL_WINDOWEVENT_FOCUS_GAINED),
          Event(SDL_WINDOWEVENT_FOCUS_LOST)},
         {1, 0}},
    };
    // Tracing the fourth case: the pointer coming in while nobody holds the focus activates the
    // window (1), another window taking the focus deactivates it (0), and letting the focus go
    // activates it again (1).
    for (const auto& c : cases)
    {
        SCOPED_TRACE(c.name);
        CSdlEventTranslator translator;
        translator.SetWindow(kWindow, kWindowId);
        translator.SetWindowGeometry(0, 0, 640, 480);
        std::vector<MSG> got;
        for (const Step& step : c.steps)
        {
            // Answers go through their own call, which may append WM_ACTIVATEAPP to the same list
            // as the translated events.
            if (step.elsewhere >= 0)
                translator.SetFocusElsewhere(step.elsewhere == 1, got, 0);
            else
                translator.Translate(step.event, got);
        }
        std::vector<WPARAM> activations;
        for (const MSG& m : got)
            if (m.message == WM_ACTIVATEAPP) activations.push_back(m.wParam);
        EXPECT_EQ(activations, c.activations);
        // IsActive must agree with the last WM_ACTIVATEAPP, and with none sent the window counts
        // as inactive.
        EXPECT_EQ(translator.IsActive(), !c.activations.empty() && c.activations.back() == 1);
    }
}

// Each message carries the modifier keys of its own event: a Shift+Tab chord let go before it is handled
// still says Shift on its Tab, and the mouse between keys says what the keys last left held.
TEST(SdlEventTranslator, EachMessageCarriesTheKeysHeldAtItsEvent)
{
    // One translator serves every step, so the modifier state left by each key carries into the
    // next step.
    CSdlEventTranslator translator;
    translator.SetWindow(kWindow, kWindowId);
    translator.SetWindowGeometry(0, 0, 640, 480);
    const struct
    {
        SDL_Event event;
        int held; // of every message the event makes
    } steps[] = {
        {Key(SDL_KEYDOWN, SDLK_LSHIFT, SDL_SCANCODE_LSHIFT, KMOD_LSHIFT), HeldShift},
        {Key(SDL_KEYDOWN, SDLK_TAB, SDL_SCANCODE_TAB, KMOD_LSHIFT), HeldShift},
        {Motion(5, 6), HeldShift},
        {Key(SDL_KEYUP, SDLK_LSHIFT, SDL_SCANCODE_LSHIFT, KMOD_NONE), 0},
        {Key(SDL_KEYDOWN, SDLK_a, SDL_SCANCODE_A, KMOD_RCTRL | KMOD_LALT), HeldControl | HeldAlt},
        {Motion(7, 8), HeldControl | HeldAlt},
    };
    for (const auto& step : steps)
    {
        // A fresh list at each step, so only the messages of this step's event are checked.
        std::vector<MSG> got;
        translator.Translate(step.event, got);
        // The check must not pass with nothing in it; even a buttonless motion gives a cursor
        // query and a move.
        ASSERT_FALSE(got.empty());
        for (const MSG& m : got) EXPECT_EQ(m.heldKeys, step.held) << "message " << m.message;
    }
}
