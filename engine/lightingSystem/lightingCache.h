// The light-map cache files of the mission lighting pass, one per mission and
// lighting set-up, all in one folder of the user's data: the name (the
// mission's base name and the CRC of everything the lighting depends on),
// saving through a temporary file, loading, and the purge by size.
#pragma once

#include "platform/types.h"

#include <string>
#include <vector>

class PersistInfo;

namespace lightingCache {

// The folder every cache file lives in: "lighting" in the user's data folder
// (in the game folder when there is none).
std::string cacheFolder();

// The CRC-32 register over the proxies' CRCs and 17 xor the mission CRC,
// sorted by their wrapped signed difference.
U32 calcMissionCRC(const std::vector<U32> &proxyCrcs, U32 missionCrc);

// "<folder>/<base>_<crc hex>.ml" ("-raw.ml" for raw light maps). The base is
// the mission file's own name cut at its first ".mis"; folders, "..", and
// any other character but letters, digits, '_', '-' and '.' never reach the
// name, so a mission path cannot lead out of the folder.
std::string cacheFileName(const std::string &folder, const char *missionFile, U32 crc, bool raw);
// A name of the form "<base>_<hex>.ml" or "<base>_<hex>-raw.ml".
bool isCacheFileName(const char *fileName);

// Writes path whole (FileStream::openWhole); the old file stays until then.
// False on any failure. Both refuse, with a console line, a path that leads
// outside the game and user data folders (a linked folder included).
bool save(const char *path, const PersistInfo &info);
bool load(const char *path, PersistInfo &info);

// Keeps the folder within cacheSizeKb kilobytes (-1: no limit): first removes
// cache files whose first word is not the version, then, oldest first by
// method ("minSize", "maxSize", "lastCreated", else last written), files
// until the total fits. Only files named like cache files are touched, and
// never currentFile (the empty name: nothing is purged); nothing at all when
// the folder leads outside the game and user data folders (a line says so),
// and no file that does.
void purge(const std::string &folder, const std::string &currentFile, S32 cacheSizeKb, const char *method);

} // namespace lightingCache
