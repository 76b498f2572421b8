// Classes through which scripts define behaviour without native code.
// ScriptObject and ScriptGroup take their methods from script namespaces
// chained by object name, "class" and "superClass", and call onAdd and
// onRemove there; ScriptClass files itself under "ScriptClassGroup" by the
// library it names.
#pragma once

#include "console/sim/simBase.h"

// The namespace links a script object made when it was added: (parent,
// child) pairs from the top of the chain down.
struct ScriptNamespaceLinks {
  StringTableEntry parent[3];
  StringTableEntry child[3];
  U32 count = 0;
};

class ScriptObject : public SimObject {
  typedef SimObject Parent;

public:
  ScriptObject();
  ~ScriptObject() override;
  DECLARE_CONOBJECT(ScriptObject);
  static void initPersistFields();

  bool onAdd() override;
  void onRemove() override;

  StringTableEntry getClassNamespace() const { return mClassName; }
  StringTableEntry getSuperClassNamespace() const { return mSuperClassName; }

protected:
  StringTableEntry mClassName;
  StringTableEntry mSuperClassName;
  // The links onAdd made, while the object has any.
  ScriptNamespaceLinks *mLinks = nullptr;
};

class ScriptGroup : public SimGroup {
  typedef SimGroup Parent;

public:
  ScriptGroup();
  DECLARE_CONOBJECT(ScriptGroup);
  static void initPersistFields();

  bool onAdd() override;
  void onRemove() override;

protected:
  StringTableEntry mClassName;
  StringTableEntry mSuperClassName;
};

class ScriptClass : public SimObject {
  typedef SimObject Parent;

public:
  ScriptClass();
  DECLARE_CONOBJECT(ScriptClass);
  static void initPersistFields();

  bool onAdd() override;

protected:
  StringTableEntry mLibraryName;
  StringTableEntry mClassName;
};
