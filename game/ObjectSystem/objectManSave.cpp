// The object manager's section of a saved game: the records of every saved
// component, tied to their owners by the owners' save ids.
#include <cstdio>

#include "console/core/console.h"
#include "core/stringTable.h"
#include "game/Saving/kvSaveManager.h"
#include "game/Saving/saveHooks.h"
#include "game/Utilities/Exception.h"
#include "game/ObjectSystem/kvGameObj.h"
#include "game/ObjectSystem/objectMan.h"
#include "src/kvg/FileStream.h"

namespace KVG {

namespace {

// Each table entry starts with null hooks, so a type that sets none adds nothing between the save
// id and the component's own record.
ObjectMan::RecordHeader *recordHeaders()
{
  // Built on the first call, so SetRecordHeader can be used during another file's static start-up,
  // whatever order the files are initialised in.
  static ObjectMan::RecordHeader table[NUM_COMPONENT_IDS];
  return table;
}

// The groups whose members are saved, asked in this order.
const char *const kSavedGroups[] = {"MissionGroup", "CameraGroup", "BuildingGroup", "CharacterGroup", "PropGroup"};

// Null is allowed and counts as not live, so look-up results can be passed in directly.
bool liveObject(SimObject *object) { return object && object->isProperlyAdded() && !object->isRemoved(); }

bool inSavedGroup(const std::vector<SimObject *> &groups, U32 ownerId)
{
  // Membership is asked through each group's script method. Con::execute puts the group's own id
  // into the empty second slot; the owner's id travels as text in the third.
  char id[16];
  dSprintf(id, sizeof(id), "%u", ownerId);
  for (SimObject *group : groups) {
    const char *argv[] = {"isMember", "", id};
    const char *answer = Con::execute(group, 3, argv);
    if (answer && dAtob(answer))
      return true;
  }
  return false;
}

// The check value is the stream position just before it is written: at byte 200 it stores 200. A
// section therefore loads only at the same offset it was saved at.
void writeCheck(FileStream &stream) { stream.WriteInt(stream.GetPosition()); }

bool readCheck(FileStream &stream)
{
  // Must be taken before ReadInt, which moves the position past the value.
  const S32 expected = stream.GetPosition();
  const S32 value = stream.ReadInt();
  return stream.IsGood() && value == expected;
}

// The owner of a component the section saves, or null.
KVGameObj *savedOwner(IComponent *component, S32 cid, const std::vector<SimObject *> &groups)
{
  if (!component || !(component->IsDataComponent() || component->IsNetComponent()))
    return nullptr;
  if (!liveObject(component->GetSimObject()))
    return nullptr;
  KVGameObj *owner = ObjectMan::LookupKVGameObj(component->GetOwnerId());
  if (!liveObject(owner) || owner->isClientObject() || owner->GetSaveID() < 1)
    return nullptr;
  // In a chain of buildings only the head's building component gets a record. Other component
  // types of the remaining members are not held back by this test.
  if (cid == CID_BUILDING && owner->IsChainObj() && !owner->IsChainHead())
    return nullptr;
  // Comes last because it runs up to five script calls for each component; the cheaper tests have
  // thinned them out by then.
  return inSavedGroup(groups, owner->getId()) ? owner : nullptr;
}

bool loadFailed(const char *what, S32 cid, S32 savedId, FileStream &stream)
{
  // Returns false so that a caller can report and give up in one statement. The byte shown is
  // where reading stopped, not where the record began.
  Con::errorf("KVG::ObjectMan::LoadComponents - component %d of saved object %d: %s (byte %d).", cid, savedId, what,
              stream.GetPosition());
  return false;
}

// The component of the id for the object saved under savedId, made from the
// first entry of its data block's component list that builds that type.
IComponent *recreateComponent(ObjectMan &manager, S32 cid, S32 savedId)
{
  KVGameObj *owner = KVSaveManager::FindSavedGameObject(savedId);
  KVGameObjData *data = owner ? owner->GetData() : nullptr;
  if (!data)
    return nullptr;
  for (StringTableEntry name : data->GetComponentList()) {
    IDataComponentData *componentData = dynamic_cast<IDataComponentData *>(Sim::findObject(name));
    if (!componentData)
      continue;
    const char *typeName = componentData->GetComponentName();
    // The data block's type name is matched by its hash, which must equal the one the type was
    // registered with.
    if (manager.GetDatabase()->FindTypeByName(_StringTable::hashString(typeName ? typeName : "")) != cid)
      continue;
    try {
      IComponent *component = manager.CreateComponentFromData(componentData);
      if (component && !manager.AddComponentToObject(owner->getId(), component))
        manager.DestroyComponent(component);
    } catch (Exception *e) {
      Con::errorf("KVG::ObjectMan::LoadComponents - %s", e->GetInnermostMessage().CStr());
      delete e;
    }
    // Only the first entry of the right type is tried, even if creating or filing its component
    // failed.
    break;
  }
  // Looked up afresh instead of returning the created pointer, so a component that could not be
  // filed under its owner comes out as null.
  return KVSaveManager::FindSavedComponent(cid, savedId);
}

// The section without a manager: eleven empty types.
bool saveSection(FileStream &stream)
{
  if (ObjectMan *manager = ObjectMan::Find())
    return manager->SaveComponents(stream);
  // Same layout as SaveComponents with nothing to save, so LoadComponents can read it too.
  for (S32 cid = 0; cid < NUM_COMPONENT_IDS; ++cid)
    stream.WriteInt(0);
  writeCheck(stream);
  return stream.IsGood();
}

bool loadSection(FileStream &stream, bool)
{
  if (ObjectMan *manager = ObjectMan::Find())
    return manager->LoadComponents(stream);
  // Records store no length and cannot be skipped, so without a manager any positive count ends
  // the load.
  for (S32 cid = 0; cid < NUM_COMPONENT_IDS; ++cid)
    if (stream.ReadInt() > 0)
      return false;
  return readCheck(stream);
}

struct Registration {
  Registration()
  {
    SaveSectionHandler handler;
    handler.save = saveSection;
    handler.load = loadSection;
    SetSaveSectionHandler(kSectionComponents, handler);
  }
} gRegistration;

} // namespace

void ObjectMan::SetRecordHeader(S32 cid, const RecordHeader &header)
{
  if (cid >= 0 && cid < NUM_COMPONENT_IDS)
    recordHeaders()[cid] = header;
}

bool ObjectMan::SaveComponents(FileStream &stream)
{
  if (!mDb)
    return false;
  std::vector<SimObject *> groups;
  for (const char *name : kSavedGroups)
    if (SimObject *group = Sim::findObject(name))
      groups.push_back(group);

  for (S32 cid = 0; cid < NUM_COMPONENT_IDS; ++cid) {
    KVGObjDBCmps list;
    mDb->GetComponentsOfType(cid, list);
    // Gathered first because the count precedes the records: if 3 of 5 components pass savedOwner,
    // 3 is written and then three records.
    std::vector<std::pair<IComponent *, S32>> saved;
    IComponent *component = nullptr;
    while (list.GetNext(component))
      if (KVGameObj *owner = savedOwner(component, cid, groups))
        saved.emplace_back(component, owner->GetSaveID());

    stream.WriteInt(S32(saved.size()));
    const RecordHeader &header = recordHeaders()[cid];
    for (const auto &[each, saveId] : saved) {
      stream.WriteInt(saveId);
      // Save id, header, own record, check value: LoadComponents reads in exactly this order, so
      // both must change together.
      if (header.write && !header.write(each, stream))
        return false;
      if (!each->SaveToFile(stream))
        return false;
      writeCheck(stream);
    }
  }
  writeCheck(stream);
  return stream.IsGood();
}

bool ObjectMan::LoadComponents(FileStream &stream)
{
  if (!mDb)
    return false;
  // Saved ids resolve for as long as the section is read.
  KVSaveManager scope;
  for (S32 cid = 0; cid < NUM_COMPONENT_IDS; ++cid) {
    const S32 count = stream.ReadInt();
    if (!stream.IsGood())
      return loadFailed("the section ends early", cid, 0, stream);
    for (S32 i = 0; i < count; ++i) {
      const S32 savedId = stream.ReadInt();
      if (!stream.IsGood())
        return loadFailed("the section ends early", cid, savedId, stream);
      IComponent *component = KVSaveManager::FindSavedComponent(cid, savedId);
      // The owner matters only when the component is not there yet. One missing owner fails the
      // whole section, as its record cannot be stepped over.
      if (!component && !KVSaveManager::FindSavedGameObject(savedId))
        return loadFailed("no object was loaded under that id", cid, savedId, stream);
      if (!component && !(component = recreateComponent(*this, cid, savedId)))
        return loadFailed("its data block builds no such component", cid, savedId, stream);
      // Read after the component exists, since the hook applies what it reads to it.
      const RecordHeader &header = recordHeaders()[cid];
      if (header.read && !header.read(component, stream))
        return loadFailed("its record header does not load", cid, savedId, stream);
      if (!component->LoadFromFile(stream))
        return loadFailed("its record does not load", cid, savedId, stream);
      // Catches a record that reads too little or too much before the next one is misread: if the
      // check value lies at byte 200 and reading stopped at 196, the number found there is
      // compared with 196.
      if (!readCheck(stream))
        return loadFailed("its record does not end at its check value", cid, savedId, stream);
    }
  }
  if (!readCheck(stream))
    return loadFailed("the section does not end at its check value", NUM_COMPONENT_IDS, 0, stream);
  // The AI components are there now: the objects' moves get their movers.
  KVGameObj::ResolveSavedMovers();
  return true;
}

} // namespace KVG
