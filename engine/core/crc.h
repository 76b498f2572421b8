// CRC-32 (reflected, polynomial 0xEDB88320). The register is passed in and out
// and never inverted at the end: start with 0xFFFFFFFF, and invert the final
// register to get the standard check value.
#pragma once

#include "platform/types.h"

class Stream;

static constexpr U32 InitialCRC = 0xFFFFFFFFu;

U32 calculateCrc(const void *buffer, S32 len, U32 crcVal = InitialCRC);
