// KVG::ObjectMan: the object manager, the one registry of the component
// system. Component types register their factories, interfaces and message
// wishes with it; every component is created, filed under its owner's id,
// queried, removed and destroyed through it. It owns the component database
// and the object string table, hands the message types its component types
// asked for on to them, and runs the time-sliced component update.
//
// Operations that can fail throw a KVG::Exception that wraps the one from
// below and names the operation.
#pragma once

#include "game/Message/kvMsg.h"
#include "game/Message/kvMsgRouter.h"
#include "game/Utilities/singleton.h"
#include "game/ObjectSystem/iComponent.h"
#include "game/ObjectSystem/kvGameObjDB.h"
#include "src/kvg/List.h"

namespace KVG {

class FileStream;
class KVGameObj;
class KVStringTable;
class ICmpBuilding;
class ICmpCharacter;
class ICmpProp;

class ObjectMan : public Singleton<ObjectMan>, public KVMsgHandler {
public:
  // A component type's registration: calls RegisterInterfaceWithComponent
  // and RegisterComponentType (and RegisterToMsgType) on the manager.
  typedef void (*TypeRegistration)(ObjectMan *manager);

  // Builds and initialises the database; makes the save hooks' component
  // look-up find components here.
  ObjectMan();
  ~ObjectMan() override;

  // The area of each component type names its registration here (static
  // start-up); Init calls them.
  static void SetTypeRegistration(S32 cid, TypeRegistration registration);

  // The "KVGameObjGroup" group, then every type's registration in the order
  // AI, Command, Combat, GodCamera, PortraitCamera, MinimapCamera, Building,
  // TargetBuilding, Character, Inventory, Prop; the subscription counts go
  // to zero.
  void Init();
  void RegisterComponentType(S32 cid, ComponentCreateFunction create, ComponentDestroyFunction destroy,
                             U32 nameHash);
  void RegisterInterfaceWithComponent(S32 iid, S32 cid);
  void RegisterToMsgType(S32 cid, S32 msgType);

  // ---- creating and destroying ----
  IComponent *CreateComponent(S32 cid);
  IComponent *CreateComponentByName(const char *typeName);
  IComponent *CreateComponentFromData(IDataComponentData *dataBlock);
  S32 DestroyComponent(IComponent *component);
  S32 DestroyComponentByName(U32 ownerId, const char *typeName);
  void DestroyAllComponents();

  // ---- filing under an owner ----
  bool AddComponentToObject(U32 ownerId, IComponent *component);
  void AttachComponent(U32 ownerId, IComponent *component);
  bool AddComponentByName(U32 ownerId, const char *typeName);
  S32 RemoveComponentFromObject(IComponent *component);
  void DetachComponent(U32 ownerId, IComponent *component);
  void RemoveComponentByName(U32 ownerId, const char *typeName);
  // An owner that is no game object (a camera object) going away: its
  // server components are destroyed, its ghost components detached.
  void OnObjectRemoved(U32 ownerId);

  // ---- queries ----
  // cid 4 falls back to the target building (5); never the other way.
  IComponent *QueryInterface(U32 ownerId, S32 cid);
  bool HasInterface(U32 ownerId, S32 iid);
  IComponent *GetInterface(U32 ownerId, S32 iid);
  bool HasBuildingCmp(U32 ownerId) { return QueryInterface(ownerId, CID_BUILDING) != nullptr; }
  bool HasCharacterCmp(U32 ownerId) { return QueryInterface(ownerId, CID_CHARACTER) != nullptr; }
  bool HasPropCmp(U32 ownerId) { return QueryInterface(ownerId, CID_PROP) != nullptr; }
  bool IsBuilding(KVGameObj *object);
  bool IsCharacter(KVGameObj *object);
  static KVGameObj *LookupKVGameObj(U32 id);
  static bool IsGameObject(U32 id);
  static bool IsGameObjList(U32 id);
  // A server game object's ghost on the local client; a client object itself.
  static KVGameObj *GetClientObject(U32 id);
  // Whether the object database's selected group holds the object (a
  // server object by its local ghost); the second wants it alone there.
  static bool IsSelected(U32 id);
  static bool IsOnlySelected(U32 id);
  // Every server AI component re-plans a path that crosses the grid cells.
  void RepathAIAroundRect(const RectI &rect);
  // The data block's component list names a character and a combat block.
  bool IsCombatCharacterData(SimObject *dataBlock);

  // ---- object strings ----
  void LoadObjectStrings();
  bool GetObjectString(const char *name, const char *&text) const;

  // ---- messages and the per-frame update ----
  // The component walk, then the manager's queued messages; dt in seconds.
  virtual void Update(F32 dt);
  bool RegisterForMsgs() override;
  S32 HandleMsg(KVMsg *msg) override;
  void RegisterComponentMsgs(S32 cid);
  void UnregisterComponentMsgs(S32 cid);
  S32 GetMsgSubscriptionCount(S32 msgType) const;

  // ---- saved games ----
  // The component section: for each component id 0 to 10 a count and its
  // records (owner save id, the type's record header, the component's own
  // record, a check value), then a final check value. Only components of
  // registered server game objects with a save id that belong to one of the
  // saved groups are written.
  bool SaveComponents(FileStream &stream);
  // Re-creates a component its owner lacks from the owner's data block;
  // false at the first failure (what was read stays applied).
  bool LoadComponents(FileStream &stream);
  // What a type writes before each of its records and reads back before the
  // component's own record (the AI component: its definition name).
  struct RecordHeader {
    bool (*write)(IComponent *component, FileStream &stream) = nullptr;
    bool (*read)(IComponent *component, FileStream &stream) = nullptr;
  };
  static void SetRecordHeader(S32 cid, const RecordHeader &header);

  KVGameObjDB *GetDatabase() const { return mDb; }

  // Per-type switches of the camera updates, all on at start.
  bool GetUpdateFlag(S32 cid) const;
  void SetUpdateFlag(S32 cid, bool on);

  // The manager, or null while none exists.
  static ObjectMan *Find() { return smInstance; }

private:
  KVGameObjDB *mDb = nullptr;
  KVStringTable *mObjectStrings = nullptr;
  List *mBoosters = nullptr;
  S32 mMsgSubscriptionCounts[32] = {};
  bool mUpdateFlags[NUM_COMPONENT_IDS];

  static ObjectMan *smInstance;
};

// Replaces the format's one placeholder by the value, textually; at most
// size - 1 characters, always terminated.
void FormatObjectString(const char *format, const char *value, char *buffer, U32 size);

} // namespace KVG
