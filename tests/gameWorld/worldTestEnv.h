// Helpers of the game-world tests: a component kind that scripts declare
// with a data block (its `kind` names the registered type) and that records
// what it took over from its predecessor, and a fixture that registers it
// for the building and inventory ids beside the real character component.
#pragma once

#include <string>

#include "game/ObjectSystem/iComponent.h"
#include "game/ObjectSystem/kvGameObj.h"
#include "objTestEnv.h"

class UpCmpData : public KVG::IDataComponentData {
public:
  typedef KVG::IDataComponentData Parent;
  DECLARE_CONOBJECT(UpCmpData);
  static void initPersistFields();
  const char *GetComponentName() const override { return kind; }
  StringTableEntry kind = StringTable->insert("");
};

class UpCmp : public KVG::IDataComponent {
public:
  typedef KVG::IDataComponent Parent;
  DECLARE_CONOBJECT(UpCmp);
  S32 GetComponentId() const override { return mId; }
  void InheritFrom(KVG::IComponent *other) override;
  void CopyFrom(KVG::IComponent *other) override;
  S32 mId = KVG::CID_BUILDING;
  S32 value = 0;
  std::string took; // "inherit" or "copy"
};

class WorldObjTest : public PairTest {
protected:
  void SetUp() override;
  void TearDown() override;
  KVG::KVGameObj *object(const std::string &name);
  // The component of that id filed for the object, or null.
  KVG::IComponent *component(KVG::KVGameObj *object, S32 cid);
};
