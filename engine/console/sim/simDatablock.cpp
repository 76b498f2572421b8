/*
 * Gives data blocks ids from a counter of their own and stamps each with a number from a shared
 * modification counter. assignId leaves its outcome in mIdRefused, which onAdd turns into a
 * refusal to register. deleteAll empties the group first and then rewinds both counters, so
 * numbering starts afresh.
 */
#include "console/sim/simDatablock.h"

#include "console/core/consoleRegistration.h"
#include "platform/platform.h"

IMPLEMENT_CO_DATABLOCK_V1(SimDataBlock);

SimObjectId SimDataBlock::sNextObjectId = Sim::DataBlockObjectIdFirst;
U32 SimDataBlock::sNextModifiedKey = 0;

namespace {
bool inDataBlockRange(SimObjectId id) { return id >= Sim::DataBlockObjectIdFirst && id <= Sim::DataBlockObjectIdLast; }
} // namespace

bool SimDataBlock::assignId()
{
  // A block whose id is already in the range keeps it and the counter stays put, so a repeated
  // call uses up no id.
  if (inDataBlockRange(getId()))
    return true;
  // Past the last data block id the next would be an ordinary object's.
  if (sNextObjectId > Sim::DataBlockObjectIdLast) {
    Con::errorf("SimDataBlock::assignId - all %u data block ids are in use; %s not created.",
                Sim::DataBlockObjectIdLast - Sim::DataBlockObjectIdFirst + 1, getName() ? getName() : getClassName());
    mIdRefused = true;
    return false;
  }
  mIdRefused = false;
  setId(sNextObjectId++);
  return true;
}

bool SimDataBlock::onAdd()
{
  if (mIdRefused)
    return false;
  Parent::onAdd();
  modifiedKey = ++sNextModifiedKey;
  if (inDataBlockRange(getId()))
    if (SimDataBlockGroup *group = Sim::getDataBlockGroup())
      group->addObject(this);
  return true;
}

void SimDataBlock::onStaticModified(const char *slotName)
{
  modifiedKey = sNextModifiedKey++;
}

void SimDataBlock::deleteAll()
{
  // Runs from the tail, and checks the index again because deleting one block may shrink the group
  // by more than one.
  if (SimDataBlockGroup *group = Sim::getDataBlockGroup())
    for (S32 i = static_cast<S32>(group->size()) - 1; i >= 0; --i)
      if (static_cast<U32>(i) < group->size())
        group->at(static_cast<U32>(i))->deleteObject();
  sNextModifiedKey = 0;
  sNextObjectId = Sim::DataBlockObjectIdFirst;
}

ConsoleFunction(deleteDataBlocks, void, 1, 1, "") { SimDataBlock::deleteAll(); }
