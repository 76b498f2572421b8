// Kernel installation shared by Math::init and the kernel files.
#pragma once

#include "platform/types.h"

// Every slot back to its plain version.
void mInstallLibrary_C();
// False when this build has no SSE kernels (the slots stay as they are).
bool mInstallLibrary_SSE();
