// Kernel selection: Math::init fills the kernel slots (mMathFn.h) for the
// processor's features. It may run again at any time (the script function
// mathInit); the slots are replaced in place. It reports what it installs,
// line by line, through the report hook the console fills when it starts.
#pragma once

#include "platform/types.h"

namespace Math {

// Processor feature bits.
enum Properties : U32 {
  PropC = 1,
  PropFPU = 2,
  PropMMX = 4,
  Prop3DNow = 8,
  PropSSE = 16,
};

// The features of the running processor as property bits.
U32 detectProperties();

// properties 0 asks for every feature the processor has; otherwise the set
// used is properties AND processorProperties.
void init(U32 properties, U32 processorProperties);
// As above with the detected features.
void init(U32 properties);
void init();

// Where init's lines go; none while no layer above has set it.
extern void (*reportHook)(const char *line);

} // namespace Math
