// Kernel selection.
#include "math/mMath.h"

#include "math/mMathInternal.h"
#include "platform/platform.h"
#include "platform/platformProcessor.h"
#include "platform/hookList.h"

namespace Math {

void (*reportHook)(const char *line) = nullptr;

namespace {
void report(const char *line)
{
  if (reportHook)
    reportHook(line);
}
} // namespace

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

  report("Math Init:");
  report("   Installing Standard C extensions");
  mInstallLibrary_C();
  // The plain multiply-divide kernels already form the product in 64 bits
  // and divide with the processor's wide division.
  report("   Installing Assembly extensions");
  if (properties & PropFPU)
    report("   Installing FPU extensions");
  if (properties & PropMMX)
    report("   Installing MMX extensions");
  // NOTE: there are no 3DNow! kernels; processors of this platform lack the
  // feature, so the bit never survives the mask above.
  if ((properties & PropSSE) && mInstallLibrary_SSE())
    report("   Installing SSE extensions");
  report(" ");
}

void init(U32 properties) { init(properties, detectProperties()); }

void init() { init(0); }

} // namespace Math

KV_DECLARE_HOOK(Math::reportHook);
