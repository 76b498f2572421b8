// SDL scan codes to engine key codes. Scan codes name physical keys, as the
// keyboard's own codes do, so a key keeps its engine code whatever the layout.
// Left and right modifier keys have scan codes of their own and map straight
// to their sided key codes.
#include <SDL2/SDL.h>

#include "platformLinux/linuxWindow.h"

namespace {

// Turns an SDL scan code into the engine's key code by one array read. A list of pairs names each
// key that has no simple pattern, and a constexpr constructor spreads that list, plus the 26
// letters, over an array indexed by scan code. scancodeToKeyCode() does the range check and the
// read; buildCharTable() and learnFromEvent() in the keyboard code go through it. Nothing changes
// after compilation, so no set-up call is needed before the first look-up.
struct KeyPair {
  SDL_Scancode scancode;
  U16 keyCode;
};

// Order matters only if a scan code is listed twice: the later pair would win silently. Two scan
// codes may share one key code, as both backslash entries do; buildCharTable() then takes the
// character of the lower scan code that has one. Digits are spelled out because SDL places 0 after
// 9, while the engine codes count up from Digit0. Sums such as F1 + 23 rely on the engine codes
// being consecutive.
constexpr KeyPair kKeys[] = {
    {SDL_SCANCODE_BACKSPACE, KeyCode::Backspace},
    {SDL_SCANCODE_TAB, KeyCode::Tab},
    {SDL_SCANCODE_RETURN, KeyCode::Return},
    {SDL_SCANCODE_PAUSE, KeyCode::Pause},
    {SDL_SCANCODE_CAPSLOCK, KeyCode::CapsLock},
    {SDL_SCANCODE_ESCAPE, KeyCode::Escape},
    {SDL_SCANCODE_SPACE, KeyCode::Space},
    {SDL_SCANCODE_PAGEDOWN, KeyCode::PageDown},
    {SDL_SCANCODE_PAGEUP, KeyCode::PageUp},
    {SDL_SCANCODE_END, KeyCode::End},
    {SDL_SCANCODE_HOME, KeyCode::Home},
    {SDL_SCANCODE_LEFT, KeyCode::Left},
    {SDL_SCANCODE_UP, KeyCode::Up},
    {SDL_SCANCODE_RIGHT, KeyCode::Right},
    {SDL_SCANCODE_DOWN, KeyCode::Down},
    {SDL_SCANCODE_PRINTSCREEN, KeyCode::Print},
    {SDL_SCANCODE_INSERT, KeyCode::Insert},
    {SDL_SCANCODE_DELETE, KeyCode::Delete},
    {SDL_SCANCODE_HELP, KeyCode::Help},
    {SDL_SCANCODE_0, KeyCode::Digit0},
    {SDL_SCANCODE_1, KeyCode::Digit0 + 1},
    {SDL_SCANCODE_2, KeyCode::Digit0 + 2},
    {SDL_SCANCODE_3, KeyCode::Digit0 + 3},
    {SDL_SCANCODE_4, KeyCode::Digit0 + 4},
    {SDL_SCANCODE_5, KeyCode::Digit0 + 5},
    {SDL_SCANCODE_6, KeyCode::Digit0 + 6},
    {SDL_SCANCODE_7, KeyCode::Digit0 + 7},
    {SDL_SCANCODE_8, KeyCode::Digit0 + 8},
    {SDL_SCANCODE_9, KeyCode::Digit0 + 9},
    {SDL_SCANCODE_GRAVE, KeyCode::Tilde},
    {SDL_SCANCODE_MINUS, KeyCode::Minus},
    {SDL_SCANCODE_EQUALS, KeyCode::Equals},
    {SDL_SCANCODE_LEFTBRACKET, KeyCode::LBracket},
    {SDL_SCANCODE_RIGHTBRACKET, KeyCode::RBracket},
    {SDL_SCANCODE_BACKSLASH, KeyCode::Backslash},
    // The key left of Enter on ISO keyboards sits where backslash does.
    {SDL_SCANCODE_NONUSHASH, KeyCode::Backslash},
    {SDL_SCANCODE_SEMICOLON, KeyCode::Semicolon},
    {SDL_SCANCODE_APOSTROPHE, KeyCode::Apostrophe},
    {SDL_SCANCODE_COMMA, KeyCode::Comma},
    {SDL_SCANCODE_PERIOD, KeyCode::Period},
    {SDL_SCANCODE_SLASH, KeyCode::Slash},
    {SDL_SCANCODE_KP_0, KeyCode::Numpad0},
    {SDL_SCANCODE_KP_1, KeyCode::Numpad0 + 1},
    {SDL_SCANCODE_KP_2, KeyCode::Numpad0 + 2},
    {SDL_SCANCODE_KP_3, KeyCode::Numpad0 + 3},
    {SDL_SCANCODE_KP_4, KeyCode::Numpad0 + 4},
    {SDL_SCANCODE_KP_5, KeyCode::Numpad0 + 5},
    {SDL_SCANCODE_KP_6, KeyCode::Numpad0 + 6},
    {SDL_SCANCODE_KP_7, KeyCode::Numpad0 + 7},
    {SDL_SCANCODE_KP_8, KeyCode::Numpad0 + 8},
    {SDL_SCANCODE_KP_9, KeyCode::Numpad0 + 9},
    {SDL_SCANCODE_KP_MULTIPLY, KeyCode::NumpadMult},
    {SDL_SCANCODE_KP_PLUS, KeyCode::NumpadAdd},
    {SDL_SCANCODE_KP_COMMA, KeyCode::NumpadSep},
    {SDL_SCANCODE_KP_MINUS, KeyCode::NumpadMinus},
    {SDL_SCANCODE_KP_PERIOD, KeyCode::NumpadDecimal},
    {SDL_SCANCODE_KP_DIVIDE, KeyCode::NumpadDivide},
    {SDL_SCANCODE_KP_ENTER, KeyCode::NumpadEnter},
    {SDL_SCANCODE_F1, KeyCode::F1},
    {SDL_SCANCODE_F2, KeyCode::F1 + 1},
    {SDL_SCANCODE_F3, KeyCode::F1 + 2},
    {SDL_SCANCODE_F4, KeyCode::F1 + 3},
    {SDL_SCANCODE_F5, KeyCode::F1 + 4},
    {SDL_SCANCODE_F6, KeyCode::F1 + 5},
    {SDL_SCANCODE_F7, KeyCode::F1 + 6},
    {SDL_SCANCODE_F8, KeyCode::F1 + 7},
    {SDL_SCANCODE_F9, KeyCode::F1 + 8},
    {SDL_SCANCODE_F10, KeyCode::F1 + 9},
    {SDL_SCANCODE_F11, KeyCode::F1 + 10},
    {SDL_SCANCODE_F12, KeyCode::F1 + 11},
    {SDL_SCANCODE_F13, KeyCode::F1 + 12},
    {SDL_SCANCODE_F14, KeyCode::F1 + 13},
    {SDL_SCANCODE_F15, KeyCode::F1 + 14},
    {SDL_SCANCODE_F16, KeyCode::F1 + 15},
    {SDL_SCANCODE_F17, KeyCode::F1 + 16},
    {SDL_SCANCODE_F18, KeyCode::F1 + 17},
    {SDL_SCANCODE_F19, KeyCode::F1 + 18},
    {SDL_SCANCODE_F20, KeyCode::F1 + 19},
    {SDL_SCANCODE_F21, KeyCode::F1 + 20},
    {SDL_SCANCODE_F22, KeyCode::F1 + 21},
    {SDL_SCANCODE_F23, KeyCode::F1 + 22},
    {SDL_SCANCODE_F24, KeyCode::F1 + 23},
    {SDL_SCANCODE_NUMLOCKCLEAR, KeyCode::NumLock},
    {SDL_SCANCODE_SCROLLLOCK, KeyCode::ScrollLock},
    {SDL_SCANCODE_LCTRL, KeyCode::LControl},
    {SDL_SCANCODE_RCTRL, KeyCode::RControl},
    {SDL_SCANCODE_LALT, KeyCode::LAlt},
    {SDL_SCANCODE_RALT, KeyCode::RAlt},
    {SDL_SCANCODE_LSHIFT, KeyCode::LShift},
    {SDL_SCANCODE_RSHIFT, KeyCode::RShift},
    {SDL_SCANCODE_LGUI, KeyCode::LWindow},
    {SDL_SCANCODE_RGUI, KeyCode::RWindow},
    {SDL_SCANCODE_APPLICATION, KeyCode::Apps},
    {SDL_SCANCODE_NONUSBACKSLASH, KeyCode::LessThan},
};

// Scan codes that no pair or letter fills stay 0, which buildCharTable() skips along with its
// other codes below 9.
struct KeyTable {
  U16 codes[SDL_NUM_SCANCODES] = {};
  constexpr KeyTable()
  {
    // Runs at compile time, so a scan code outside the array stops the build instead of writing
    // past its end.
    for (const KeyPair &k : kKeys)
      codes[k.scancode] = k.keyCode;
    // SDL numbers A to Z without gaps, so an offset is enough: C is SDL_SCANCODE_A + 2 and gets
    // LetterA + 2. A pair for a letter in kKeys would be overwritten here.
    for (S32 i = 0; i < 26; ++i)
      codes[SDL_SCANCODE_A + i] = static_cast<U16>(KeyCode::LetterA + i);
  }
};

// Being constexpr, the table is complete before any static constructor runs.
constexpr KeyTable kTable;

} // namespace

// Takes a plain S32 so that callers can pass a loop index or the scan code of an event without a
// cast.
U16 LinuxWindow::scancodeToKeyCode(S32 scancode)
{
  // SDL_NUM_SCANCODES is the array's length, so the last valid index is one below it.
  if (scancode < 0 || scancode >= SDL_NUM_SCANCODES)
    return KeyCode::None;
  return kTable.codes[scancode];
}
