/*
 * Formats every value straight onto the end of one heap buffer. The typed appenders all go through
 * Append, which alone moves mLength and keeps it within mCapacity.
 */
#include "game/Utilities/charStream.h"

#include <cstdarg>

#include "platform/platform.h"
#include "platform/platformMemory.h"

namespace KVG {

CharStream::CharStream(S32 capacity) : mCapacity(capacity > 0 ? capacity : 0), mLength(0), mBuffer(nullptr)
{
  const dsize_t size = static_cast<dsize_t>(mCapacity) + 1;
  mBuffer = static_cast<char *>(dMalloc(size));
  if (mBuffer)
    dMemset(mBuffer, 0, size);
}

CharStream::~CharStream() { dFree(mBuffer); }

void CharStream::Append(const char *format, ...)
{
  if (!mBuffer || mLength >= mCapacity)
    return;
  // With capacity 10 and length 8, room is 2: appending 12345 writes "12" and the terminator,
  // wanted is 5, and the length rises by 2 to 10.
  const S32 room = mCapacity - mLength;
  va_list args;
  va_start(args, format);
  const S32 wanted = dVsprintf(mBuffer + mLength, static_cast<dsize_t>(room) + 1, format, args);
  va_end(args);
  if (wanted > 0)
    mLength += wanted < room ? wanted : room;
}

void CharStream::AppendUnsigned(U32 value) { Append("%u", value); }
void CharStream::AppendInt(S32 value) { Append("%i", value); }
void CharStream::AppendBool(bool value) { Append("%i", value ? 1 : 0); }
void CharStream::AppendFloat(F32 value) { Append("%f", static_cast<F64>(value)); }
// The text goes in as an argument, so a percent sign in it is not read as a format.
void CharStream::AppendString(const char *text) { Append("%s", text ? text : ""); }
void CharStream::AppendSpace() { Append(" "); }

} // namespace KVG
