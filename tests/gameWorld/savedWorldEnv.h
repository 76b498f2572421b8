// Helpers of the saved-world tests: files of bytes, a component kind with a
// small record, game objects that are saved, and the groups the component
// section saves from.
#pragma once

#include <functional>
#include <string>
#include <vector>

#include "game/ObjectSystem/iComponent.h"
#include "objTestEnv.h"
#include "src/kvg/FileStream.h"

// A file of the test's own in the temporary folder.
std::string scratchPath(const std::string &name);
std::string readFile(const std::string &path);
void writeFile(const std::string &path, const std::string &bytes);
// What save wrote into a file of that name.
std::string savedBytes(const std::string &name, const std::function<bool(KVG::FileStream &)> &save);
// Reads the bytes with load; false when load failed.
bool loadBytes(const std::string &bytes, const std::function<bool(KVG::FileStream &)> &load);
void putInt(std::string &out, S32 value);

// The data block of a RecordCmp: the component id it builds.
class RecordCmpData : public KVG::IDataComponentData {
public:
  typedef KVG::IDataComponentData Parent;
  DECLARE_CONOBJECT(RecordCmpData);
  static void initPersistFields();
  const char *GetComponentName() const override;
  S32 cid = KVG::CID_CHARACTER;
};

// A component whose record is a value and a text; it can be told to read
// one byte too few.
class RecordCmp : public KVG::IDataComponent {
public:
  typedef KVG::IDataComponent Parent;
  DECLARE_CONOBJECT(RecordCmp);
  S32 GetComponentId() const override;
  bool SaveToFile(KVG::FileStream &stream) override;
  bool LoadFromFile(KVG::FileStream &stream) override;
  // Registers the kind for the ids the tests use (4, 6, 7) with the manager.
  static void RegisterKinds(KVG::ObjectMan *manager);

  S32 value = 0;
  std::string text;
  static bool sShortRead;
};

// A game object that is saved (it takes a save id when added).
class SavedObj : public TestObj {
public:
  typedef TestObj Parent;
  SavedObj() { SetUnsaved(false); }
  DECLARE_CONOBJECT(SavedObj);
};

// A piece of a chain.
class ChainPiece : public SavedObj {
public:
  typedef SavedObj Parent;
  DECLARE_CONOBJECT(ChainPiece);
  bool IsChainObj() const override { return true; }
  bool IsChainHead() const override { return head; }
  bool head = false;
};

// The named group (made in the root group when missing).
SimGroup *savedGroup(const char *name);
