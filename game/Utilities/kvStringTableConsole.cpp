// Script functions of the user-interface strings.
#include "console/core/console.h"
#include "console/core/consoleRegistration.h"
#include "game/Utilities/kvStringTable.h"
#include "platform/platform.h"

namespace {

// Result texts hold at most this many characters.
constexpr dsize_t kFormatLimit = 1023;

// Each "%s" takes the next argument (none left: nothing), "%%" gives one
// percent sign; every other character, other conversions included, is copied.
void FormatTexts(char *out, const char *format, S32 argc, const char **args)
{
  dsize_t length = 0;
  S32 next = 0;
  auto put = [&](char c) {
    if (length < kFormatLimit)
      out[length++] = c;
  };
  for (const char *p = format; *p; p++) {
    if (p[0] == '%' && p[1] == 's') {
      if (next < argc)
        for (const char *a = args[next]; *a; a++)
          put(*a);
      next++;
      p++;
    } else if (p[0] == '%' && p[1] == '%') {
      put('%');
      p++;
    } else {
      put(*p);
    }
  }
  out[length] = 0;
}

} // namespace

ConsoleFunction(kvgHashString, S32, 2, 2, "")
{
  return static_cast<S32>(KVG::HashString(argv[1]));
}

ConsoleFunction(KVGLoadUIStrings, void, 1, 1, "") { KVG::LoadUIStrings(); }

ConsoleFunction(KVGGetUIString, const char *, 2, 2, "")
{
  const char *text = nullptr;
  if (!KVG::GetUIStringTable().GetTextByName(argv[1], text))
    return "";
  char *result = Con::getReturnBuffer(static_cast<U32>(dStrlen(text) + 1));
  dStrcpy(result, text);
  return result;
}

ConsoleFunction(KVGFormatUIString, const char *, 3, 7, "")
{
  char *result = Con::getReturnBuffer(kFormatLimit + 1);
  FormatTexts(result, argv[1], argc - 2, argv + 2);
  return result;
}
