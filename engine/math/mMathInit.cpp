// Kernel selection and the mathInit script function.
#include "math/mMath.h"

#include "console/core/console.h"
#include "console/core/consoleRegistration.h"
#include "math/mMathInternal.h"
#include "platform/platform.h"
#include "platform/platformProcessor.h"

namespace Math {

U32 detectProperties()
{
  // The bits the processor detection recorded, which share the values.
  const U32 recorded = PlatformSystemInfo.processor.properties;
  return PropC | (recorded & (PropFPU | PropMMX | Prop3DNow | PropSSE));
}

void init(U32 properties, U32 processorProperties)
{
  if (properties == 0)
    properties = processorProperties;
  else
    properties &= processorProperties;

  Con::printf("Math Init:");
  Con::printf("   Installing Standard C extensions");
  mInstallLibrary_C();
  // The plain multiply-divide kernels already form the product in 64 bits
  // and divide with the processor's wide division.
  Con::printf("   Installing Assembly extensions");
  if (properties & PropFPU)
    Con::printf("   Installing FPU extensions");
  if (properties & PropMMX)
    Con::printf("   Installing MMX extensions");
  // NOTE: there are no 3DNow! kernels; processors of this platform lack the
  // feature, so the bit never survives the mask above.
  if ((properties & PropSSE) && mInstallLibrary_SSE())
    Con::printf("   Installing SSE extensions");
  Con::printf(" ");
}

void init(U32 properties) { init(properties, detectProperties()); }

void init() { init(0); }

} // namespace Math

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
  U32 properties = Math::PropC;
  for (S32 i = 1; i < argc; i++) {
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
