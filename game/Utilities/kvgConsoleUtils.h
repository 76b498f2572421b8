// Console utilities of the game's developers and build tools: the build
// mode with its list of the game's files, compiling every script of that
// list, the mission lighting batch and a print to standard output
// (KVGSetBuildMode, KVGCompileScript, KVGMissionLight, KVGEndMissionLight,
// KVGInMissionLight, KVGPrint). Main thread only.
#pragma once

#include "platform/types.h"

namespace KVG {

bool IsBuildMode();

// Whether a file name ends with the extension at the extension's first
// occurrence: "a.cs" matches ".cs", "a.cs.txt" and "a.cs.cs" do not.
bool FileNameHasExtension(const char *fileName, const char *extension);

// Whether a file name is a light-map cache name of the mission stem:
// stem "_" lower-case hexadecimal digits, then ".ml" or "-raw.ml".
bool IsLightMapCacheName(const char *fileName, const char *missionStem);

// Deletes the light-map cache files of a mission (never the mission itself)
// in the mission's folder, so that the next load lights it anew.
void DeleteLightMapCache(const char *missionFile);

} // namespace KVG
