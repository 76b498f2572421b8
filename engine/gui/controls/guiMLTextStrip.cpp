// GuiMLTextCtrl mark-up removal: the text without the tags that change the
// look or the layout.
#include "gui/controls/guiMLTextCtrl.h"

#include "platform/platform.h"
#include "platform/types.h"

namespace {

// The tag text after the name: a field ends at ':', '>', a newline or the
// end; returns its end.
const char *fieldEnd(const char *p)
{
  while (*p && *p != ':' && *p != '>' && *p != '\n')
    ++p;
  return p;
}

bool startsWith(const char *text, const char *name) { return dStrnicmp(text, name, dStrlen(name)) == 0; }

// The length of a tag that stripping removes, starting at its "<"; 0 when
// the text there is no such tag in its valid form.
U32 strippedTagLength(const char *tag)
{
  const char *p = tag + 1;
  static const char *const bare[] = {"spush>", "spop>", "sbreak>", "just:left>", "just:right>",
                                     "just:center>", "/a>", "/clip>"};
  for (const char *name : bare) {
    if (startsWith(p, name))
      return U32(p + dStrlen(name) - tag);
  }

  // One field up to ">": the value as a whole.
  static const char *const oneField[] = {"tag:",      "color:",   "bitmap:", "a:",   "lmargin%:", "lmargin:",
                                         "rmargin%:", "rmargin:", "clip:",   "div:", "tab:"};
  for (const char *name : oneField) {
    if (!startsWith(p, name))
      continue;
    const char *value = p + dStrlen(name);
    const char *end = fieldEnd(value);
    if (*end != '>')
      return 0;
    if (!dStricmp(name, "color:") && end - value != 6)
      return 0;
    return U32(end + 1 - tag);
  }

  // "font:" face ":" size ">", the size 1 to 64.
  if (startsWith(p, "font:")) {
    const char *face = p + 5;
    const char *colon = fieldEnd(face);
    if (*colon != ':')
      return 0;
    const char *end = fieldEnd(colon + 1);
    if (*end != '>')
      return 0;
    const S32 size = dAtoi(colon + 1);
    if (size < 1 || size > 64)
      return 0;
    return U32(end + 1 - tag);
  }
  return 0;
}

} // namespace

void GuiMLTextCtrl::stripControlChars(char *text)
{
  if (!text)
    return;
  char *out = text;
  for (const char *in = text; *in;) {
    if (U8(*in) < 32) {
      ++in;
      continue;
    }
    if (*in == '<') {
      if (const U32 length = strippedTagLength(in)) {
        in += length;
        continue;
      }
    }
    *out++ = *in++;
  }
  *out = 0;
}
