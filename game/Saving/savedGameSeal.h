// The trailer that closes every saved game: 16 bytes after everything the
// sections and the scripts wrote,
//   "KVSG", version (int32), length of what precedes (int32),
//   CRC-32 of what precedes (int32, the standard check value).
// A load opens only a file whose trailer checks out, so a saved game that
// was cut off, damaged or written by another version is refused before
// anything of it is read; the reads then end where the trailer begins.
#pragma once

#include "platform/types.h"

namespace KVG {

enum { kSavedGameVersion = 1, kSavedGameTrailerSize = 16 };

enum class SealCheck { Whole, NoFile, CutOff, Damaged, OtherVersion };

// The trailer of the bytes.
void MakeSavedGameTrailer(const void *bytes, U32 size, U8 trailer[kSavedGameTrailerSize]);
// Appends the trailer to the closed file at the path; false when that failed.
bool SealSavedGame(const char *path);
// Checks the file at the path; on Whole, length is what precedes the
// trailer and version the file's; on OtherVersion, version is the file's.
SealCheck CheckSavedGame(const char *path, S32 &length, S32 &version);

} // namespace KVG
