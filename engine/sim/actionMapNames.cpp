// The texts of action maps: event names, character names, modifier words
// and texts, device names, and the parsing and printing of event texts.
#include "console/core/console.h"
#include "platform/platform.h"
#include "platform/platformInput.h"
#include "sim/actionMap.h"

namespace {

// Translates binding texts such as "shift-ctrl a" into the kinds, codes and modifier masks that
// bindings hold, and back again. Parsing cuts the modifier words from the key name, then resolves
// the name through the keyboard layout first and the fixed tables second. Printing runs the other
// way: getKeyString names the code, modifierText gives the prefix, and buildEventString joins the
// two. Both directions search the same name tables, so an added or reordered row affects reading
// and writing alike. Nothing is kept between calls, but results depend on the layout that Input
// reports.
struct EventName {
  const char *name;
  U8 kind;
  U32 code;
};

constexpr U8 Key = 10, Button = 2, Axis = 3;

// Searched in order; the first row of a code names it when printing.
const EventName kEventNames[] = {
    {"backspace", Key, 1},     {"tab", Key, 2},          {"return", Key, 3},       {"enter", Key, 3},
    {"shift", Key, 6},         {"ctrl", Key, 4},         {"alt", Key, 5},          {"pause", Key, 7},
    {"capslock", Key, 8},      {"escape", Key, 9},       {"space", Key, 10},       {"pagedown", Key, 11},
    {"pageup", Key, 12},       {"end", Key, 13},         {"home", Key, 14},        {"left", Key, 15},
    {"up", Key, 16},           {"right", Key, 17},       {"down", Key, 18},        {"print", Key, 19},
    {"insert", Key, 20},       {"delete", Key, 21},      {"help", Key, 22},        {"win_lwindow", Key, 119},
    {"win_rwindow", Key, 120}, {"win_apps", Key, 121},   {"cmd", Key, 5},          {"opt", Key, 144},
    {"lopt", Key, 145},        {"ropt", Key, 146},       {"numpad0", Key, 70},     {"numpad1", Key, 71},
    {"numpad2", Key, 72},      {"numpad3", Key, 73},     {"numpad4", Key, 74},     {"numpad5", Key, 75},
    {"numpad6", Key, 76},      {"numpad7", Key, 77},     {"numpad8", Key, 78},     {"numpad9", Key, 79},
    {"numpadmult", Key, 80},   {"numpadadd", Key, 81},   {"numpadsep", Key, 82},   {"numpadminus", Key, 83},
    {"numpaddecimal", Key, 84}, {"numpaddivide", Key, 85}, {"numpadenter", Key, 86}, {"f1", Key, 87},
    {"f2", Key, 88},           {"f3", Key, 89},          {"f4", Key, 90},          {"f5", Key, 91},
    {"f6", Key, 92},           {"f7", Key, 93},          {"f8", Key, 94},          {"f9", Key, 95},
    {"f10", Key, 96},          {"f11", Key, 97},         {"f12", Key, 98},         {"f13", Key, 99},
    {"f14", Key, 100},         {"f15", Key, 101},        {"f16", Key, 102},        {"f17", Key, 103},
    {"f18", Key, 104},         {"f19", Key, 105},        {"f20", Key, 106},        {"f21", Key, 107},
    {"f22", Key, 108},         {"f23", Key, 109},        {"f24", Key, 110},        {"numlock", Key, 111},
    {"scrolllock", Key, 112},  {"lshift", Key, 117},     {"rshift", Key, 118},     {"lcontrol", Key, 113},
    {"rcontrol", Key, 114},    {"lalt", Key, 115},       {"ralt", Key, 116},       {"tilde", Key, 59},
    {"minus", Key, 60},        {"equals", Key, 61},      {"lbracket", Key, 62},    {"rbracket", Key, 63},
    {"backslash", Key, 64},    {"semicolon", Key, 65},   {"apostrophe", Key, 66},  {"comma", Key, 67},
    {"period", Key, 68},       {"slash", Key, 69},       {"lessthan", Key, 128},
    {"button0", Button, 256},  {"button1", Button, 257}, {"button2", Button, 258}, {"button3", Button, 259},
    {"button4", Button, 260},  {"button5", Button, 261}, {"button6", Button, 262}, {"button7", Button, 263},
    {"button8", Button, 264},  {"button9", Button, 265}, {"button10", Button, 266}, {"button11", Button, 267},
    {"button12", Button, 268}, {"button13", Button, 269}, {"button14", Button, 270}, {"button15", Button, 271},
    {"button16", Button, 272}, {"button17", Button, 273}, {"button18", Button, 274}, {"button19", Button, 275},
    {"button20", Button, 276}, {"button21", Button, 277}, {"button22", Button, 278}, {"button23", Button, 279},
    {"button24", Button, 280}, {"button25", Button, 281}, {"button26", Button, 282}, {"button27", Button, 283},
    {"button28", Button, 284}, {"button29", Button, 285}, {"button30", Button, 286}, {"button31", Button, 287},
    {"xaxis", Axis, 523},      {"yaxis", Axis, 524},     {"zaxis", Axis, 525},     {"rxaxis", Axis, 526},
    {"ryaxis", Axis, 527},     {"rzaxis", Axis, 528},    {"slider", Axis, 529},    {"xpov", Axis, 516},
    {"ypov", Axis, 517},       {"upov", Axis, 518},      {"dpov", Axis, 519},      {"lpov", Axis, 520},
    {"rpov", Axis, 521},       {"xpov2", Axis, 530},     {"ypov2", Axis, 531},     {"upov2", Axis, 532},
    {"dpov2", Axis, 533},      {"lpov2", Axis, 534},     {"rpov2", Axis, 535},     {"anykey", Key, ActionMap::AnyKey},
};

// Read in both directions: parsing turns the name into the character and then into a key, while
// printing replaces the character by its name.
struct CharName {
  const char *name;
  U16 character;
};
// These stand for whatever key makes the character on the layout in use.
const CharName kCharNames[] = {{"space", 32},  {"doublequote", 34}, {"apostrophe", 39}, {"comma", 44},
                               {"minus", 45},  {"period", 46},      {"backslash", 92},  {"grave", 96},
                               {"super2", 178}, {"super3", 179},    {"acute", 180}};

struct ModifierWord {
  const char *word;
  U8 bits;
};
// Each word sets both bits of its pair, so a parsed mask is already in the form canonicalModifiers
// produces. "cmd" shares the bits of "alt" and is therefore printed back as "alt".
const ModifierWord kModifierWords[] = {{"shift", 0x03}, {"ctrl", 0x0C}, {"alt", 0x30}, {"cmd", 0x30}, {"opt", 0xC0}};

struct ModifierText {
  U32 bits;
  const char *text;
};
// Each text ends in a blank so that a key name can follow it directly. The bits are compared as a
// whole, so a combination needs a row of its own.
const ModifierText kModifierTexts[] = {{0x03, "shift "},     {0x0C, "ctrl "},         {0x0F, "shift-ctrl "},
                                       {0x30, "alt "},       {0x33, "shift-alt "},    {0x3C, "ctrl-alt "},
                                       {0x3F, "shift-ctrl-alt "}, {0xC0, "opt "},     {0xC3, "shift-opt "},
                                       {0xCC, "ctrl-opt "},  {0xCF, "shift-ctrl-opt "}};

// The blank, 0x20, is outside these ranges, so the space key is printed from its row in
// kEventNames and not from its character.
bool isPrintable(U32 c) { return (c >= 0x21 && c <= 0x7E) || c == 0x91 || c == 0x92 || (c >= 0xA0 && c <= 0xFF); }

// A key code from a character, when a key makes it and it is not a control key.
bool keyFromCharacter(U16 character, ActionMap::EventKey &key)
{
  const U16 code = Input::charToKey(character);
  // Codes 0 to 22 are refused: 0 has no row in the tables, and 1 to 22 are the named keys from
  // "backspace" to "help". If the layout answers 10 for a blank, the parser goes on to the "space"
  // row, which holds the same 10. On refusal the key is left untouched.
  if (code < 23)
    return false;
  key.kind = Key;
  key.code = code;
  return true;
}

} // namespace

// Widens a mask so that one bit of a pair counts as both: 0x01 becomes 0x03, and 0x11 becomes
// 0x33. Bits outside the four pairs pass through unchanged.
U32 ActionMap::canonicalModifiers(U32 m)
{
  static const U32 kPairs[] = {0x03, 0x0C, 0x30, 0xC0};
  for (U32 pair : kPairs)
    if (m & pair)
      m |= pair;
  return m;
}

const char *ActionMap::modifierText(U32 modifiers)
{
  // Event masks may hold just one bit of a pair while the table holds full pairs, so the mask is
  // widened before comparing. A mask of 0x04 becomes 0x0C and gives "ctrl ". Zero, or a mask
  // without a row, gives the empty text.
  const U32 canonical = canonicalModifiers(modifiers);
  for (const ModifierText &t : kModifierTexts)
    if (t.bits == canonical)
      return t.text;
  return "";
}

// Returns false for a null, empty or unknown name. The key is reset first, so after a failure it
// no longer holds its earlier value, though it may already carry modifiers.
bool ActionMap::parseEventDescriptor(const char *text, EventKey &key)
{
  char buffer[256];
  // The text is copied because the split below writes zeros over the blank and the hyphens. At
  // most 255 characters are kept.
  dStrncpy(buffer, text ? text : "", sizeof(buffer) - 1);
  buffer[sizeof(buffer) - 1] = 0;
  key = EventKey();
  char *name = buffer;
  // Only the part before the first blank is split at hyphens, so "ctrl -" still names the hyphen
  // key.
  if (char *blank = dStrchr(buffer, ' ')) {
    *blank = 0;
    name = blank + 1;
    // The modifier words are joined by hyphens; unknown ones are ignored.
    for (char *word = buffer; word && *word;) {
      char *hyphen = dStrchr(word, '-');
      if (hyphen)
        *hyphen = 0;
      for (const ModifierWord &m : kModifierWords)
        if (dStricmp(word, m.word) == 0)
          key.modifiers |= m.bits;
      word = hyphen ? hyphen + 1 : nullptr;
    }
  }

  // A single character is looked up on the layout first; the fixed codes for letters and digits
  // serve only when the layout has no usable key for it.
  if (name[0] && !name[1]) {
    // The cast keeps characters above 0x7F positive where char is signed, as the upper range of
    // isPrintable needs.
    const U8 c = U8(name[0]);
    if (!isPrintable(c))
      return false;
    if (keyFromCharacter(c, key))
      return true;
    key.kind = Key;
    if (dIsAlpha(c)) {
      // Either case gives the same code: "A" and "a" both become 97 - 64 = 33, and "z" becomes 58.
      // getKeyString reverses this range.
      key.code = U16(dTolower(c) - 64);
      return true;
    }
    if (dIsDigit(c)) {
      // "0" is 48 and gives 23; "9" is 57 and gives 32.
      key.code = U16(c - 25);
      return true;
    }
    return false;
  }
  for (const CharName &n : kCharNames)
    if (dStricmp(name, n.name) == 0) {
      if (keyFromCharacter(n.character, key))
        return true;
      // Leaving the loop here lets names present in both tables, such as "comma", fall back to
      // their fixed code. Names found only here, such as "grave", then fail.
      break;
    }
  for (const EventName &e : kEventNames)
    if (dStricmp(name, e.name) == 0) {
      key.kind = e.kind;
      key.code = U16(e.code);
      return true;
    }
  return false;
}

// Matches by prefix, ignoring case. The outputs are written only on success, so a caller must not
// read them after false.
bool ActionMap::parseDeviceName(const char *text, U32 &kind, U32 &number)
{
  struct Prefix {
    const char *name;
    U32 kind;
  };
  static const Prefix kPrefixes[] = {{"keyboard", InputDevice::Keyboard}, {"mouse", InputDevice::Mouse}, {"joystick", 3}};
  if (!text)
    return false;
  for (const Prefix &p : kPrefixes) {
    const dsize_t length = dStrlen(p.name);
    if (dStrnicmp(text, p.name, length) == 0) {
      kind = p.kind;
      // A name without a number means device 0, so "mouse" and "mouse0" are the same device, and a
      // negative number also becomes 0.
      const S32 n = text[length] ? dAtoi(text + length) : 0;
      number = n < 0 ? 0 : U32(n);
      return true;
    }
  }
  return false;
}

// The buffer needs at least 16 bytes, the size given to dSprintf. It is left unwritten for an
// unknown kind.
bool ActionMap::getDeviceName(U32 kind, U32 number, char *buffer)
{
  switch (kind) {
  case InputDevice::Mouse:
    dSprintf(buffer, 16, "mouse%d", S32(number));
    return true;
  case InputDevice::Keyboard:
    dStrcpy(buffer, "keyboard");
    return true;
  case 3:
    dSprintf(buffer, 16, "joystick%d", S32(number));
    return true;
  default:
    Con::errorf("ActionMap::getDeviceName: unknown device type specified, %d (inst: %d)", S32(kind), S32(number));
    return false;
  }
}

bool ActionMap::getKeyString(U32 code, char *buffer)
{
  // Asks the layout first, so the text names what the key types unshifted. Codes beyond 16 bits
  // cannot be passed to keyToChar and go straight to the tables.
  const U16 c = code <= 0xFFFF ? Input::keyToChar(U16(code), Input::LowerState) : 0;
  if (c && isPrintable(c)) {
    // Names replace characters such as the double quote and the backslash, which would break the
    // quoted event text that writeLine builds without escaping.
    for (const CharName &n : kCharNames)
      if (n.character == c) {
        dStrcpy(buffer, n.name);
        return true;
      }
    buffer[0] = char(c);
    buffer[1] = 0;
    return true;
  }
  if (code >= 33 && code <= 58) {
    buffer[0] = char('a' + (code - 33));
    buffer[1] = 0;
    return true;
  }
  if (code >= 23 && code <= 32) {
    buffer[0] = char('0' + (code - 23));
    buffer[1] = 0;
    return true;
  }
  // Only the code is compared, not the kind, so codes must stay distinct across keys, buttons and
  // axes. Code 3 prints as "return" because that row precedes "enter".
  for (const EventName &e : kEventNames)
    if (e.code == code) {
      dStrcpy(buffer, e.name);
      return true;
    }
  Con::errorf("ActionMap::getKeyString: no string for action %d", S32(code));
  return false;
}

const char *ActionMap::buildEventString(const InputEvent &event, char *buffer, U32 size)
{
  char key[64];
  // Emptied first, so an event without a name returns an empty text and not old contents. The
  // buffer must hold at least one byte.
  buffer[0] = 0;
  if (getKeyString(event.objectInstance, key))
    dSprintf(buffer, size, "%s%s", modifierText(event.modifier), key);
  return buffer;
}
