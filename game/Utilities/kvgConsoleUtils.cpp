/*
 * Runs two batch jobs for scripts, along with their file-name helpers. Setting the build mode
 * lists the files below the current folder, and KVGCompileScript later walks that list.
 * KVGMissionLight handles one mission per call: it finds the next file, deletes its cached light
 * maps and loads it, then stays busy until KVGEndMissionLight is called. The stored name of the
 * last mission found carries the search from one call to the next.
 */
#include "game/Utilities/kvgConsoleUtils.h"

#include "console/core/console.h"
#include "console/core/consoleRegistration.h"
#include "core/tVector.h"
#include "platform/platform.h"
#include "platform/platformFile.h"

namespace {

const U32 kPathSize = 1024;
// How deep the build mode lists the folders below the current one.
const S32 kListDepth = 20;
const char *const kScriptExtensions[] = {".cs", ".gui", ".mis"};

bool gBuildMode = false;
bool gMissionLighting = false;
// The file the lighting batch found last; empty before the first and after
// the last.
Vector<char> gLastMissionFile;
Vector<Platform::FileInfo> gFileList;

const char *lastMissionFile() { return gLastMissionFile.empty() ? "" : gLastMissionFile.address(); }

void setLastMissionFile(const char *file)
{
  // The name is copied with its closing zero, so it no longer depends on the console's result,
  // which later script calls may replace.
  U32 len = static_cast<U32>(dStrlen(file)) + 1;
  gLastMissionFile.setSize(len);
  dMemcpy(gLastMissionFile.address(), file, len);
}

bool isLowerHexDigit(char c) { return (c >= '0' && c <= '9') || (c >= 'a' && c <= 'f'); }

} // namespace

namespace KVG {

bool IsBuildMode() { return gBuildMode; }

bool FileNameHasExtension(const char *fileName, const char *extension)
{
  const char *found = dStrstr(fileName, extension);
  return found && !found[dStrlen(extension)];
}

bool IsLightMapCacheName(const char *fileName, const char *missionStem)
{
  dsize_t stemLen = dStrlen(missionStem);
  // The underscore must follow the stem directly, so the stem "farm" does not claim "farm2_1a.ml".
  if (dStrncmp(fileName, missionStem, stemLen) || fileName[stemLen] != '_')
    return false;
  const char *p = fileName + stemLen + 1;
  const char *digits = p;
  while (isLowerHexDigit(*p))
    p++;
  // At least one digit is required: "farm_1a.ml" and "farm_1a-raw.ml" pass, while "farm_.ml" and
  // "farm_1A.ml" do not.
  return p != digits && (!dStrcmp(p, ".ml") || !dStrcmp(p, "-raw.ml"));
}

void DeleteLightMapCache(const char *missionFile)
{
  // The cache is named after the mission path up to its first ".mis".
  char base[kPathSize];
  dsize_t baseLen = dStrlen(missionFile);
  if (const char *mis = dStrstr(missionFile, ".mis"))
    baseLen = static_cast<dsize_t>(mis - missionFile);
  // Nothing is deleted when no path is left before ".mis" or when it would not fit with its
  // closing zero, so 1023 characters is the longest.
  if (!baseLen || baseLen >= sizeof(base))
    return;
  dMemcpy(base, missionFile, baseLen);
  base[baseLen] = 0;

  // The path is split in place: "data/farm" becomes the folder "data" and the stem "farm". Without
  // a slash the current folder is searched.
  char *slash = dStrrchr(base, '/');
  const char *folder = ".";
  const char *stem = base;
  if (slash) {
    *slash = 0;
    folder = base;
    stem = slash + 1;
  }
  // A path such as "data/.mis" leaves an empty stem, which would match any name like "_1a.ml".
  if (!*stem)
    return;

  Vector<Platform::FileInfo> files;
  Platform::listFiles(folder, files, 0);
  for (const Platform::FileInfo &file : files) {
    if (!IsLightMapCacheName(file.pFileName, stem))
      continue;
    char path[kPathSize];
    S32 n = dSprintf(path, sizeof(path), "%s/%s", file.pFullPath, file.pFileName);
    // A path that was cut short could name a different file, so it is skipped.
    if (n > 0 && static_cast<U32>(n) < sizeof(path))
      Platform::deleteFile(path);
  }
}

} // namespace KVG

ConsoleFunction(KVGSetBuildMode, void, 2, 2, "")
{
  gBuildMode = dAtob(argv[1]);
  if (!gBuildMode)
    return;
  // The list is a snapshot: files created afterwards are not compiled until the mode is set again.
  gFileList.clear();
  Platform::listFiles(Platform::getCurrentDirectory(), gFileList, kListDepth);
  // The console of the build mode is the process's own standard output,
  // which is there already: nothing needs opening.
}

ConsoleFunction(KVGGameMode, bool, 1, 1, "") { return !gBuildMode; }

ConsoleFunction(KVGBuildMode, bool, 1, 1, "") { return gBuildMode; }

ConsoleFunction(KVGCompileScript, void, 1, 1, "")
{
  for (const Platform::FileInfo &file : gFileList) {
    char path[kPathSize + 1];
    path[0] = 0;
    // The 1 stands for the slash, and the buffer has one more byte for the closing zero. A longer
    // path stays empty and is skipped below.
    if (dStrlen(file.pFullPath) + dStrlen(file.pFileName) + 1 <= kPathSize)
      dSprintf(path, sizeof(path), "%s/%s", file.pFullPath, file.pFileName);
    if (!path[0] || !Platform::isFile(path))
      continue;
    for (const char *extension : kScriptExtensions) {
      if (!KVG::FileNameHasExtension(file.pFileName, extension))
        continue;
      dPrintf("Compiling: %s...\n", file.pFileName);
      const char *args[2] = {"compile", path};
      Con::executeFunction(2, args);
    }
  }
}

ConsoleFunction(KVGMissionLight, bool, 2, 2, "")
{
  // While a mission is being lit, a further call starts nothing and just reports that the batch is
  // still going.
  if (gMissionLighting)
    return true;

  // An empty stored name starts a new search. The empty result that ends a batch is stored too, so
  // the following call begins again from the first file.
  const char *search[2] = {lastMissionFile()[0] ? "findNextFile" : "findFirstFile", argv[1]};
  setLastMissionFile(Con::executeFunction(2, search));
  if (!lastMissionFile()[0]) {
    const char *end[1] = {"EndMissionLightBatch"};
    Con::executeFunction(1, end);
    return false;
  }

  // Set before the load, so script code run by loadMission already sees the lighting as active,
  // and an end signalled from there is not overwritten.
  gMissionLighting = true;
  dPrintf("Loading Mission: %s\n", lastMissionFile());
  KVG::DeleteLightMapCache(lastMissionFile());
  const char *load[2] = {"loadMission", lastMissionFile()};
  Con::executeFunction(2, load);
  return true;
}

ConsoleFunction(KVGEndMissionLight, void, 1, 1, "") { gMissionLighting = false; }

ConsoleFunction(KVGInMissionLight, bool, 1, 1, "") { return gMissionLighting; }

ConsoleFunction(KVGPrint, void, 2, 0, "")
{
  Vector<char> text;
  // The arguments are joined without separators: "a" and "b" print as "ab".
  for (S32 i = 1; i < argc; ++i) {
    U32 at = static_cast<U32>(text.size());
    U32 len = static_cast<U32>(dStrlen(argv[i]));
    text.setSize(at + len);
    dMemcpy(text.address() + at, argv[i], len);
  }
  text.push_back(0);
  // The text is passed as an argument and not as the format, so percent signs in it print
  // unchanged.
  dPrintf("%s", text.address());
}
