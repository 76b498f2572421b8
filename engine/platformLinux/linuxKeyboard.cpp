// The per-key character table, the clipboard and the cursor over SDL.
//
// SDL gives each scan code the character of its key without modifiers under
// the active layout (the lower state); the upper state of letters follows
// from it. SDL tells no other level, so the table learns the rest from what
// the keyboard types: a key press followed by its text input fills the
// state its modifiers choose (shift: upper; AltGr, or control and alt
// together: alternate). A key press that types nothing, after which the next
// text is composed (not the character of the key that brought it), is a
// dead key of its state; with space after it, the text is its accent. Until
// a key is learned, the upper state of the other keys takes the shifted
// pairs of the US layout, and only when the layout is the US one at the
// lower level.
#include <SDL2/SDL.h>

#include "console/core/console.h"
#include "core/unicode.h"
#include "platform/platform.h"
#include "platform/platformInput.h"
#include "platform/platformWindow.h"
#include "platformLinux/linuxInput.h"
#include "platformLinux/linuxWindow.h"

namespace {

constexpr U32 kKeyCount = KeyCode::LessThan + 1;

struct CharEntry {
  U16 character[3];
  bool dead[3];
};
CharEntry gCharTable[kKeyCount];

// The US layout at the lower level, and the upper character of each key.
struct UsKey {
  SDL_Scancode scancode;
  char lower;
  char upper;
};
const UsKey kUsKeys[] = {
    {SDL_SCANCODE_1, '1', '!'},          {SDL_SCANCODE_2, '2', '@'},         {SDL_SCANCODE_3, '3', '#'},
    {SDL_SCANCODE_4, '4', '$'},          {SDL_SCANCODE_5, '5', '%'},         {SDL_SCANCODE_6, '6', '^'},
    {SDL_SCANCODE_7, '7', '&'},          {SDL_SCANCODE_8, '8', '*'},         {SDL_SCANCODE_9, '9', '('},
    {SDL_SCANCODE_0, '0', ')'},          {SDL_SCANCODE_MINUS, '-', '_'},     {SDL_SCANCODE_EQUALS, '=', '+'},
    {SDL_SCANCODE_LEFTBRACKET, '[', '{'}, {SDL_SCANCODE_RIGHTBRACKET, ']', '}'},
    {SDL_SCANCODE_BACKSLASH, '\\', '|'}, {SDL_SCANCODE_SEMICOLON, ';', ':'}, {SDL_SCANCODE_APOSTROPHE, '\'', '"'},
    {SDL_SCANCODE_GRAVE, '`', '~'},      {SDL_SCANCODE_COMMA, ',', '<'},     {SDL_SCANCODE_PERIOD, '.', '>'},
    {SDL_SCANCODE_SLASH, '/', '?'},
};

bool layoutIsUs()
{
  for (S32 i = 0; i < 26; ++i)
    if (SDL_GetKeyFromScancode(SDL_Scancode(SDL_SCANCODE_A + i)) != SDL_Keycode('a' + i))
      return false;
  for (const UsKey &key : kUsKeys)
    if (SDL_GetKeyFromScancode(key.scancode) != SDL_Keycode(key.lower))
      return false;
  return true;
}

U16 shifted(SDL_Scancode scancode, U16 lower, bool us)
{
  if (lower >= 'a' && lower <= 'z')
    return U16(lower - 'a' + 'A');
  // Latin-1 small letters (but the division sign and y with diaeresis).
  if (lower >= 0xE0 && lower <= 0xFE && lower != 0xF7)
    return U16(lower - 0x20);
  if (us)
    for (const UsKey &key : kUsKeys)
      if (key.scancode == scancode)
        return U16(key.upper);
  // Keys such as space type the same character.
  return lower == ' ' ? lower : 0;
}

// What the learning has seen since the last text.
struct KeyPress {
  U16 keyCode = 0;
  S32 state = -1; // -1: a state the table does not hold
  bool valid = false;
};
KeyPress gPending;  // the last key press that has typed nothing yet
KeyPress gDeadCandidate; // the key press before it, which typed nothing

// The table state of a key press's modifiers; -1 when the table holds none.
S32 stateOf(U16 mod)
{
  if (mod & KMOD_CAPS)
    return -1;
  const bool shift = (mod & KMOD_SHIFT) != 0;
  const bool altGr = (mod & (KMOD_MODE | KMOD_RALT)) || ((mod & KMOD_CTRL) && (mod & KMOD_ALT));
  if (shift && altGr)
    return -1;
  if (shift)
    return Input::UpperState;
  if (altGr)
    return Input::AlternateState;
  return (mod & (KMOD_CTRL | KMOD_ALT)) ? -1 : Input::LowerState;
}

// Keys whose lower character is printable: those that type.
bool types(U16 keyCode) { return keyCode < kKeyCount && gCharTable[keyCode].character[Input::LowerState] >= 0x20; }

} // namespace

namespace Input {

void buildCharTable()
{
  dMemset(gCharTable, 0, sizeof(gCharTable));
  gPending = KeyPress();
  gDeadCandidate = KeyPress();
  // The layout comes with SDL's video: the input layer may start first.
  const bool startVideo = !SDL_WasInit(SDL_INIT_VIDEO);
  if (startVideo && !LinuxWindow::startSdlVideo())
    return;
  const bool us = layoutIsUs();
  for (S32 scancode = 0; scancode < SDL_NUM_SCANCODES; ++scancode) {
    const U16 key = LinuxWindow::scancodeToKeyCode(scancode);
    if (key < 9 || key >= kKeyCount)
      continue;
    CharEntry &entry = gCharTable[key];
    if (entry.character[LowerState])
      continue; // the first scan code of a key decides
    const SDL_Keycode code = SDL_GetKeyFromScancode(SDL_Scancode(scancode));
    if ((code & SDLK_SCANCODE_MASK) || code <= 0 || code > 0xFFFF)
      continue;
    entry.character[LowerState] = U16(code);
    entry.character[UpperState] = shifted(SDL_Scancode(scancode), U16(code), us);
  }
  if (startVideo)
    SDL_QuitSubSystem(SDL_INIT_VIDEO);
}

void learnFromEvent(const SDL_Event &e)
{
  if (e.type == SDL_KEYDOWN) {
    const U16 key = LinuxWindow::scancodeToKeyCode(e.key.keysym.scancode);
    // Modifiers and keys that type nothing leave a pending dead key be.
    if (!types(key)) {
      if (gPending.valid)
        gDeadCandidate = gPending;
      gPending.valid = false;
      return;
    }
    if (gPending.valid)
      gDeadCandidate = gPending;
    gPending = {key, stateOf(e.key.keysym.mod), true};
    return;
  }
  if (e.type != SDL_TEXTINPUT)
    return;
  const KeyPress press = gPending;
  const KeyPress dead = gDeadCandidate;
  gPending.valid = false;
  gDeadCandidate.valid = false;
  if (!press.valid || press.state < 0)
    return;
  U32 walked = 0;
  const UTF32 decoded = decodeUTF8Char(e.text.text, &walked);
  const U16 c = e.text.text[0] && !e.text.text[walked] && decoded <= 0xFFFF ? U16(decoded) : 0;
  CharEntry &entry = gCharTable[press.keyCode];
  if (dead.valid && dead.state >= 0) {
    const U16 expected = entry.character[press.state];
    if (!c || (expected && c != expected)) {
      gCharTable[dead.keyCode].dead[dead.state] = true;
      if (press.keyCode == KeyCode::Space && c)
        gCharTable[dead.keyCode].character[dead.state] = c;
      return;
    }
  }
  if (c >= 0x20 && c != 0x7F && press.state != LowerState)
    entry.character[press.state] = c;
}

bool isDeadKey(U16 keyCode, U32 state)
{
  return keyCode < kKeyCount && state <= AlternateState && gCharTable[keyCode].dead[state];
}

U16 keyToChar(U16 keyCode, U32 state)
{
  if (keyCode >= kKeyCount || state > AlternateState)
    return 0;
  return gCharTable[keyCode].character[state];
}

U16 charToKey(U16 character)
{
  for (U32 state = LowerState; state <= AlternateState; ++state)
    for (U16 key = 9; key < kKeyCount; ++key)
      if (gCharTable[key].character[state] == character)
        return key;
  return 0;
}

} // namespace Input

namespace Platform {

const char *getClipboard()
{
  if (!SDL_HasClipboardText())
    return "";
  char *text = SDL_GetClipboardText();
  if (!text)
    return "";
  const U32 length = dStrlen(text);
  char *copy = Con::getReturnBuffer(length + 1);
  dMemcpy(copy, text, length + 1);
  SDL_free(text);
  return copy;
}

bool setClipboard(const char *text)
{
  if (!text)
    return false;
  return SDL_SetClipboardText(text) == 0;
}

void setCursorPos(S32 x, S32 y)
{
  if (SDL_Window *window = getWindow())
    SDL_WarpMouseInWindow(window, x, y);
}

} // namespace Platform
