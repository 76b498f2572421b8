// The component core: KVG::IComponent, the part every component has (owner
// id, attached flag, last update stamp and the component operations), and
// its two concrete bases: KVG::IDataComponent, a ghosted game-base object
// with a data block (KVG::IDataComponentData), and KVG::INetComponent, a
// ghosted net object without one.
//
// Components are keyed by their owner's sim id and created, filed and
// destroyed through the object manager. A data component never ticks through
// the engine's process list: only the object manager's update runs it.
//
// Owner record of the update form, behind the base's part:
//   flag owner changed; flag attached; flag owner ghosted; U32 ghost index.
// An owner without a ghost on the connection, or whose ghost-always ghost the
// client has not yet confirmed, keeps the owner bit dirty.
#pragma once

#include "game/Utilities/componentIds.h"
#include "game/gameBase.h"
#include "math/mRect.h"
#include "sim/netObject.h"

namespace KVG {

class FileStream;
class KVMsg;

// The interfaces that group the component ids.
enum InterfaceId : S32 {
  IID_AI = 0,
  IID_CAMERA = 1,
  IID_BUILDING = 2,
  IID_CHARACTER = 3,
  IID_PROP = 4,
  IID_COMBAT = 5,
  IID_COMMAND = 6,
  IID_INVENTORY = 7,
  NUM_INTERFACE_IDS = 8,
};

// $TypeMasks::ComponentObjectType, on every component.
enum { ComponentObjectType = 0x800 };

class IComponent {
public:
  // Stamped with the counter at construction.
  IComponent();
  virtual ~IComponent();

  // dt in seconds; the object manager passes flag 0.
  virtual void Update(F32 dt, S32 flag) {}
  virtual S32 GetComponentId() const { return CID_INVALID; }
  // The object manager ignores the result.
  virtual S32 HandleMsg(KVMsg *msg) { return 2; }
  virtual void Attach(U32 ownerId);
  virtual void Detach();
  // Takes over the state of the predecessor of the same id (class change).
  virtual void InheritFrom(IComponent *other) {}
  // Cells of the pathing grid changed: a path that crosses the rectangle
  // (columns and rows) is planned again. Only the AI has paths.
  virtual void RepathAroundRect(const RectI &cells) {}
  virtual void OnAttach() {}
  virtual bool IsNetComponent() const { return false; }
  virtual bool IsDataComponent() const { return false; }
  virtual bool SaveToFile(FileStream &stream) { return true; }
  virtual bool LoadFromFile(FileStream &stream) { return true; }
  // Takes over the state of the component it replaces (component upgrade);
  // other may be of another class.
  virtual void CopyFrom(IComponent *other) {}
  // The component's sim object (null for a bare component).
  virtual SimObject *GetSimObject() { return nullptr; }

  bool IsAttached() const { return mAttached; }
  // 0 while detached.
  U32 GetOwnerId() const { return mOwnerId; }
  // The game clock at the last update (64-bit, see KVGameObjDB).
  U64 GetLastUpdateStamp() const { return mLastUpdateStamp; }
  void SetLastUpdateStamp(U64 stamp) { mLastUpdateStamp = stamp; }
  // A data or net component whose object is a client ghost.
  bool IsClientGhost();
  // A data or net component whose object is not a client ghost.
  bool IsServerComponent();

  // The script callbacks of the command component: "onAdd" when the
  // namespace has "OnAdd"; "OnUpdate" with the time when it has "onUpdate".
  void ScriptOnAdd();
  void ScriptOnUpdate(F32 dt);

protected:
  bool mAttached = false;
  U32 mOwnerId = 0;
  U64 mLastUpdateStamp = 0;
};

// Base of every component data block.
class IDataComponentData : public GameBaseData {
public:
  typedef GameBaseData Parent;

  DECLARE_CONOBJECT(IDataComponentData);
  // The registered type name the data block creates.
  virtual const char *GetComponentName() const { return ""; }
  // A building data block's repair amount and its gold, wood and stone
  // repair costs, which the game-object data block fills where they are
  // left open; false for the other kinds.
  virtual bool GetRepairSlots(F32 *&amount, F32 *costs[3]) { return false; }
};

class IDataComponent : public GameBase, public IComponent {
public:
  typedef GameBase Parent;

  enum { OwnerMask = 0x20 };

  IDataComponent();
  DECLARE_CONOBJECT(IDataComponent);

  bool onAdd() override;
  void onRemove() override;
  void onDeleteNotify(SimObject *object) override;
  U32 packUpdate(NetConnection *connection, U32 mask, BitStream *stream) override;
  void unpackUpdate(NetConnection *connection, BitStream *stream) override;

  void Attach(U32 ownerId) override;
  void Detach() override;
  bool IsDataComponent() const override { return true; }
  SimObject *GetSimObject() override { return this; }

protected:
  S32 mPendingOwnerGhost = -1;
};

class INetComponent : public NetObject, public IComponent {
public:
  typedef NetObject Parent;

  enum { OwnerMask = 0x1 };

  INetComponent();
  DECLARE_CONOBJECT(INetComponent);

  bool onAdd() override;
  void onRemove() override;
  void onDeleteNotify(SimObject *object) override;
  U32 packUpdate(NetConnection *connection, U32 mask, BitStream *stream) override;
  void unpackUpdate(NetConnection *connection, BitStream *stream) override;

  void Attach(U32 ownerId) override;
  void Detach() override;
  bool IsNetComponent() const override { return true; }
  SimObject *GetSimObject() override { return this; }

protected:
  S32 mPendingOwnerGhost = -1;
};

// The component part of a sim object, or null.
IComponent *ToComponent(SimObject *object);

// The object's ghost index on the connection once its ghost can be on the
// client, else -1: a ghost-always object may reach the client after the
// record that names it, so until the client confirms its ghost-always
// objects it counts as not ghosted.
S32 ConfirmedGhostIndex(NetConnection *connection, NetObject *object);

} // namespace KVG
