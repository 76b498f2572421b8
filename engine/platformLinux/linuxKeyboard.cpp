// The per-key character table, the clipboard and the cursor over SDL.
//
// SDL gives each scan code the character of its key without modifiers under
// the active layout. The shifted character is that of the layout for
// letters; for the other keys SDL reports nothing, and the table takes the
// shifted pairs of the standard layout where the unshifted character is one
// of them. The alternate state (AltGr) is not reported and stays 0, and no
// key is flagged as a dead key.
#include <SDL2/SDL.h>

#include "console/core/console.h"
#include "platform/platform.h"
#include "platform/platformInput.h"
#include "platform/platformWindow.h"
#include "platformLinux/linuxWindow.h"

namespace {

constexpr U32 kKeyCount = KeyCode::LessThan + 1;

struct CharEntry {
  U16 character[3];
  bool dead[3];
};
CharEntry gCharTable[kKeyCount];

const char kShiftPairs[][2] = {{'1', '!'}, {'2', '@'}, {'3', '#'}, {'4', '$'}, {'5', '%'}, {'6', '^'},
                               {'7', '&'}, {'8', '*'}, {'9', '('}, {'0', ')'}, {'-', '_'}, {'=', '+'},
                               {'[', '{'}, {']', '}'}, {'\\', '|'}, {';', ':'}, {'\'', '"'}, {'`', '~'},
                               {',', '<'}, {'.', '>'}, {'/', '?'}};

U16 shifted(U16 lower)
{
  if (lower >= 'a' && lower <= 'z')
    return U16(lower - 'a' + 'A');
  for (const auto &pair : kShiftPairs)
    if (lower == U16(pair[0]))
      return U16(pair[1]);
  // Keys such as space, return and escape type the same character.
  return lower < 0x80 && (lower < 'A' || lower > 'z') && lower != 0 ? lower : 0;
}

} // namespace

namespace Input {

void buildCharTable()
{
  dMemset(gCharTable, 0, sizeof(gCharTable));
  // The layout comes with SDL's video: the input layer may start first.
  const bool startVideo = !SDL_WasInit(SDL_INIT_VIDEO);
  if (startVideo && !LinuxWindow::startSdlVideo())
    return;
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
    entry.character[UpperState] = shifted(U16(code));
  }
  if (startVideo)
    SDL_QuitSubSystem(SDL_INIT_VIDEO);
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
