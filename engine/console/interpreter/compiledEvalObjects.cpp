// Object declarations ("new" and "datablock"): CreateObject makes the object
// from its class name, AddObject registers it and puts it in its group. A
// failure jumps past the whole declaration (fields and children included).
//
// No-calls mode builds only TerrainBlock objects inside the SimGroup named
// "MissionGroup": each terrain block is registered (which loads it) and
// deleted again, and the group goes when the run ends.
#include "console/interpreter/codeBlock.h"
#include "platform/threadLocal.h"
#include "console/interpreter/compiledEval.h"
#include "console/core/console.h"
#include "console/sim/simBase.h"
#include "console/sim/simDatablock.h"
#include "console/core/stringStack.h"
#include "platform/platform.h"

#include <cstddef>
#include <typeinfo>

namespace ScriptEval {
namespace {

// dynamic_cast<T *>, with the answer for the dynamic type met last kept:
// scripts make many objects of one class.
template <class T, class From> T *castByType(From *object)
{
  struct Last {
    const std::type_info *type = nullptr;
    bool is = false;
    std::ptrdiff_t offset = 0;
  };
  static KV_FAST_THREAD_LOCAL Last last;
  const std::type_info &type = typeid(*object);
  if (&type != last.type) {
    T *cast = dynamic_cast<T *>(object);
    last.type = &type;
    last.is = cast != nullptr;
    last.offset = cast ? reinterpret_cast<char *>(cast) - reinterpret_cast<char *>(object) : 0;
  }
  return last.is ? reinterpret_cast<T *>(reinterpret_cast<char *>(object) + last.offset) : nullptr;
}

void deleteMade(SimObject *object)
{
  if (object->isProperlyAdded())
    object->deleteObject();
  else
    delete object;
}

bool buildInNoCallsMode(const char *className, const char *objectName)
{
  if (!dStricmp(className, "TerrainBlock"))
    return true;
  return !dStricmp(className, "SimGroup") && !dStricmp(objectName, "MissionGroup");
}

// The entry of "$instantGroup" in the global table, found again only when
// the table may have lost an entry (its stamp) or, while there is none, when
// it gained one (its count).
struct InstantGroupEntry {
  const VariableDictionary::HashTableData *table = nullptr;
  U64 stamp = 0;
  S32 count = 0;
  VariableEntry *entry = nullptr;
};
InstantGroupEntry gInstantGroup;

SimGroup *instantGroup()
{
  static const StringTableEntry variable = StringTable->insert("$instantGroup");
  VariableDictionary &globals = gEvalState.globalVars;
  const VariableDictionary::HashTableData *table = globals.hashTable;
  InstantGroupEntry &known = gInstantGroup;
  if (!table || known.table != table || known.stamp != table->stamp || (!known.entry && known.count != table->count)) {
    known.entry = globals.lookup(variable);
    known.table = table;
    known.stamp = table ? table->stamp : 0;
    known.count = table ? table->count : 0;
  }
  const char *name = "";
  if (known.entry)
    name = known.entry->getStringValue();
  else if (Con::gWarnUndefinedVariables)
    globals.getVariable(variable); // for its warning
  SimGroup *group = nullptr;
  if (name[0] && Sim::findObject(name, group))
    return group;
  return Sim::getRootGroup();
}

} // namespace

void createObject(RunState &run)
{
  CodeWord *code = run.code;
  StringTableEntry parentName = wordName(code[run.ip]);
  bool isDataBlock = code[run.ip + 1] != 0;
  run.failJump = static_cast<U32>(code[run.ip + 2]);
  run.ip += 3;
  run.newObject = nullptr;

  // The frame's texts are read where they lie: class, name, then the
  // arguments for processArguments.
  const U32 count = gStringStack.popArgFrame();
  const char *className = count > 0 ? gStringStack.poppedArgText(0) : "";
  const char *objectName = count > 1 ? gStringStack.poppedArgText(1) : "";
  const U32 extraCount = count > 2 ? count - 2 : 0;
  const char *extra[ScriptStringStack::MaxArgs];
  for (U32 i = 0; i < extraCount; ++i)
    extra[i] = gStringStack.poppedArgText(i + 2);
  // The position's text is made only for a message.
  auto position = [&run] { return run.block->getFileLine(run.opStart); };

  if (!Sim::isInitialized()) {
    Con::errorf("%s: Unable to instantiate %s: the sim is not running.", position(), className);
    run.ip = run.failJump;
    return;
  }
  if (run.noCalls && !buildInNoCallsMode(className, objectName)) {
    run.ip = run.failJump;
    return;
  }

  // Scripts may have deleted "DataBlockGroup": then each declaration makes a
  // new block.
  SimDataBlockGroup *dataBlocks = Sim::getDataBlockGroup();
  if (isDataBlock && objectName[0] && dataBlocks) {
    if (SimObject *existing = dataBlocks->findObject(objectName)) {
      if (dStricmp(existing->getClassName(), className)) {
        Con::errorf("%s: Cannot re-declare data block %s with a different class.", position(), objectName);
        run.ip = run.failJump;
        return;
      }
      run.newObject = existing;
      return;
    }
  }

  ConsoleObject *made = AbstractClassRep::createByName(className);
  if (!made) {
    Con::errorf("%s: Unable to instantiate non-conobject class %s.", position(), className);
    run.ip = run.failJump;
    return;
  }
  if (isDataBlock) {
    SimDataBlock *block = dynamic_cast<SimDataBlock *>(made);
    if (!block) {
      Con::errorf("%s: Unable to instantiate non-datablock class %s.", position(), className);
      delete made;
      run.ip = run.failJump;
      return;
    }
  }
  SimObject *object = castByType<SimObject>(made);
  if (!object) {
    Con::errorf("%s: Unable to instantiate non-SimObject class %s.", position(), className);
    delete made;
    run.ip = run.failJump;
    return;
  }

  if (parentName && parentName[0]) {
    if (SimObject *parent = Sim::findObject(parentName))
      object->assignFieldsFrom(parent);
    else
      Con::errorf("%s: Unable to find parent object %s for %s.", position(), parentName, className);
  }
  if (objectName[0])
    object->assignName(objectName);
  // After the name, which a refused id reports; a refused block is never
  // registered, so it takes no object id either.
  if (isDataBlock && !static_cast<SimDataBlock *>(object)->assignId()) {
    delete object;
    run.ip = run.failJump;
    return;
  }
  if (!object->processArguments(static_cast<S32>(extraCount), extra)) {
    delete object;
    run.ip = run.failJump;
    return;
  }
  if (!isDataBlock) {
    object->setModStaticFields(true);
    object->setModDynamicFields(true);
  }
  if (run.noCalls && !run.noCallsObject && dStricmp(className, "TerrainBlock"))
    run.noCallsObject = object;
  run.newObject = object;
}

void addObject(RunState &run)
{
  bool root = run.code[run.ip++] != 0;
  SimObject *object = run.newObject;
  const U32 mask = MaxStackSize - 1;
  if (!object) {
    // Only a damaged compiled file reaches here without an object.
    if (root)
      gIntStack[gIntTop & mask] = 0;
    else if (intRoom(run))
      gIntStack[++gIntTop & mask] = 0;
    return;
  }

  if (run.noCalls) {
    if (!object->isProperlyAdded() && !object->registerObject()) {
      if (object != run.noCallsObject)
        delete object;
      dropNoCallsObject(run);
      run.newObject = nullptr;
      run.abort = true;
      return;
    }
    if (object != run.noCallsObject) {
      object->deleteObject();
      run.newObject = nullptr;
      run.ip = run.failJump;
      return;
    }
  }

  if (!object->isProperlyAdded() && !object->registerObject()) {
    Con::warnf("%s: Register object failed for object %s of class %s.", run.block->getFileLine(run.opStart),
               object->getName() ? object->getName() : "", object->getClassName());
    delete object;
    run.newObject = nullptr;
    run.ip = run.failJump;
    return;
  }

  if (SimDataBlock *block = castByType<SimDataBlock>(object)) {
    char errorBuffer[256];
    errorBuffer[0] = 0;
    if (!block->preload(true, errorBuffer)) {
      Con::errorf("%s: preload failed for %s: %s.", run.block->getFileLine(run.opStart),
                  object->getName() ? object->getName() : "", errorBuffer);
      object->deleteObject();
      run.newObject = nullptr;
      run.ip = run.failJump;
      return;
    }
  }

  if (root) {
    if (!object->getGroup())
      instantGroup()->addObject(object);
    gIntStack[gIntTop & mask] = object->getId();
    return;
  }
  U32 parentId = static_cast<U32>(gIntStack[gIntTop & mask]);
  SimObject *parent = Sim::findObjectById(parentId);
  if (SimGroup *group = dynamic_cast<SimGroup *>(parent)) {
    group->addObject(object);
  } else {
    Sim::getRootGroup()->addObject(object);
    if (SimSet *set = dynamic_cast<SimSet *>(parent))
      set->addObject(object);
  }
  if (intRoom(run))
    gIntStack[++gIntTop & mask] = object->getId();
}

void dropNoCallsObject(RunState &run)
{
  if (!run.noCallsObject)
    return;
  SimObject *object = run.noCallsObject;
  run.noCallsObject = nullptr;
  if (run.newObject == object)
    run.newObject = nullptr;
  deleteMade(object);
}

} // namespace ScriptEval
