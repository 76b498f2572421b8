// Script functions of the save manager.
#include "console/builtins/builtinSupport.h"
#include "console/core/console.h"
#include "console/core/consoleRegistration.h"
#include "core/stringTable.h"
#include "game/Saving/kvSaveManager.h"
#include "platform/platform.h"

using KVG::KVSaveManager;

namespace {

// Stores the float's 32-bit pattern unchanged, so nothing is rounded: 1.0f goes out as the integer
// 0x3F800000. The copy through dMemcpy reads the bits without a pointer cast, which the aliasing
// rules forbid.
void WriteFloat(KVG::FileStream &stream, F32 value)
{
  U32 bits;
  dMemcpy(&bits, &value, sizeof(bits));
  stream.WriteInt(static_cast<S32>(bits));
}

} // namespace

// ---- streams ----------------------------------------------------------------------

ConsoleFunction(kvgStartSaveGame, bool, 2, 3, "")
{
  // A refused path ends the call here, before the save manager is asked for anything.
  if (!Con::checkScriptWritePath("kvgStartSaveGame", argv[1]))
    return false;
  // argc counts the function's own name, so the second script argument exists from argc 3 on. The
  // flag lets the manager tell an omitted slot from a slot given as -1, since both arrive with the
  // number -1.
  return KVSaveManager::StartSave(argv[1], argc > 2, argc > 2 ? dAtoi(argv[2]) : -1);
}

ConsoleFunction(kvgStopSaveGame, bool, 1, 1, "") { return KVSaveManager::StopSave(); }

ConsoleFunction(kvgGetSaveFailure, const char *, 1, 1, "") { return KVSaveManager::GetSaveFailure(); }

ConsoleFunction(kvgSaveGame, bool, 1, 1, "") { return KVSaveManager::SaveGame(); }

ConsoleFunction(kvgStartLoadGame, bool, 2, 3, "")
{
  // Same convention as kvgStartSaveGame: one argument passes false and -1, while a second argument
  // of "3" passes true and 3.
  return KVSaveManager::StartLoad(argv[1], argc > 2, argc > 2 ? dAtoi(argv[2]) : -1);
}

ConsoleFunction(kvgStopLoadGame, bool, 1, 1, "") { return KVSaveManager::StopLoad(); }

ConsoleFunction(kvgLoadGame, bool, 2, 2, "") { return KVSaveManager::LoadGame(dAtob(argv[1])); }

ConsoleFunction(kvgSaveTrains, bool, 1, 1, "") { return KVSaveManager::SaveTrainSection(); }

ConsoleFunction(kvgLoadTrains, bool, 1, 1, "") { return KVSaveManager::LoadTrainSection(); }

// ---- the scripts' own values ------------------------------------------------------

ConsoleFunction(kvgSaveInt, bool, 2, 2, "")
{
  KVG::FileStream *stream = KVSaveManager::GetSaveStream();
  if (!stream)
    return false;
  stream->WriteInt(dAtoi(argv[1]));
  // The result is the state of the stream after the write, so a script learns of a failure at the
  // value itself and need not wait for the end of the save.
  return stream->IsGood();
}

ConsoleFunction(kvgSaveFloat, bool, 2, 2, "")
{
  KVG::FileStream *stream = KVSaveManager::GetSaveStream();
  if (!stream)
    return false;
  WriteFloat(*stream, dAtof(argv[1]));
  return stream->IsGood();
}

ConsoleFunction(kvgSaveBool, bool, 2, 2, "")
{
  KVG::FileStream *stream = KVSaveManager::GetSaveStream();
  if (!stream)
    return false;
  // Reduced to one byte of 1 or 0. Scripts must load their values in the order and with the kinds
  // they were saved, here with kvgLoadBool, or the later reads start at the wrong place.
  stream->WriteByte(dAtob(argv[1]) ? 1 : 0);
  return stream->IsGood();
}

ConsoleFunction(kvgSaveString, bool, 2, 2, "")
{
  KVG::FileStream *stream = KVSaveManager::GetSaveStream();
  if (!stream)
    return false;
  stream->WriteString(argv[1]);
  return stream->IsGood();
}

ConsoleFunction(kvgLoadInt, S32, 1, 1, "")
{
  KVG::FileStream *stream = KVSaveManager::GetLoadStream();
  // 0 stands both for a missing load stream and for a saved 0, so a script cannot tell the two
  // apart from the result.
  return stream ? stream->ReadInt() : 0;
}

ConsoleFunction(kvgLoadFloat, F32, 1, 1, "")
{
  KVG::FileStream *stream = KVSaveManager::GetLoadStream();
  return stream ? stream->ReadFloat() : 0.0f;
}

ConsoleFunction(kvgLoadBool, bool, 1, 1, "")
{
  KVG::FileStream *stream = KVSaveManager::GetLoadStream();
  return stream && stream->ReadByte() != 0;
}

ConsoleFunction(kvgLoadString, const char *, 1, 1, "")
{
  KVG::FileStream *stream = KVSaveManager::GetLoadStream();
  if (!stream)
    return "";
  // ReadString's result is gone when the function returns; the string table's copy outlives the
  // call, so the pointer given to the script stays valid.
  return StringTable->insert(stream->ReadString().CStr());
}

// ---- profile progress and flags ---------------------------------------------------

ConsoleFunction(kvgSaveProfile, bool, 2, 2, "")
{
  if (!Con::checkScriptWritePath("kvgSaveProfile", argv[1]))
    return false;
  // SaveProfileFile takes no path, so the path has to be set before it is called.
  KVSaveManager::SetProfileProgressPath(argv[1]);
  return KVSaveManager::SaveProfileFile();
}

ConsoleFunction(kvgLoadProfile, bool, 2, 2, "")
{
  // The load hands its path to the same setter as kvgSaveProfile, so it has to pass the same write
  // check.
  if (!Con::checkScriptWritePath("kvgLoadProfile", argv[1]))
    return false;
  KVSaveManager::SetProfileProgressPath(argv[1]);
  return KVSaveManager::LoadProfileFile();
}

ConsoleFunction(kvgSetSandbox, void, 2, 2, "") { KVSaveManager::SetSandbox(dAtob(argv[1])); }
ConsoleFunction(kvgUseSandbox, bool, 1, 1, "") { return KVSaveManager::IsSandbox(); }
ConsoleFunction(kvgSetTutorial, void, 2, 2, "") { KVSaveManager::SetTutorial(dAtob(argv[1])); }
ConsoleFunction(kvgUseTutorial, bool, 1, 1, "") { return KVSaveManager::UseTutorial(); }

ConsoleFunction(KVGStartMissionLoad, void, 1, 1, "") { KVSaveManager::StartMissionLoad(); }
ConsoleFunction(KVGStopMissionLoad, void, 1, 1, "") { KVSaveManager::StopMissionLoad(); }

// ---- id maps ----------------------------------------------------------------------

ConsoleMethod(KVSaveManager, clear, void, 2, 2, "") { KVSaveManager::ClearIdMaps(); }
