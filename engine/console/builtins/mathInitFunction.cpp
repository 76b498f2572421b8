// The mathInit script function: the kernels chosen again by extension names.
#include "console/core/console.h"
#include "console/core/consoleRegistration.h"
#include "math/mMath.h"
#include "platform/platform.h"

// mathInit([DETECT | C | FPU | MMX | 3DNOW | SSE]...)
ConsoleFunction(mathInit, void, 1, 10, "")
{
  if (argc == 1) {
    Math::init(0);
    return;
  }
  static const struct {
    const char *name;
    U32 bit;
  } extensions[] = {
    {"C", Math::PropC},     {"FPU", Math::PropFPU}, {"MMX", Math::PropMMX},
    {"3DNOW", Math::Prop3DNow}, {"SSE", Math::PropSSE},
  };
  // PropC is set from the start, so a call whose names are all unknown still passes a usable mask;
  // "MMX" and "SSE" together pass PropC | PropMMX | PropSSE.
  U32 properties = Math::PropC;
  for (S32 i = 1; i < argc; i++) {
    // DETECT wins wherever it stands: it drops the bits gathered so far and makes the same call as
    // no arguments at all.
    if (dStricmp(argv[i], "DETECT") == 0) {
      Math::init(0);
      return;
    }
    bool known = false;
    for (const auto &ext : extensions) {
      if (dStricmp(argv[i], ext.name) == 0) {
        properties |= ext.bit;
        known = true;
        break;
      }
    }
    if (!known)
      Con::printf("Error: MathInit(): ignoring unknown math extension '%s'", argv[i]);
  }
  Math::init(properties);
}
