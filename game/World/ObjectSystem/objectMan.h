// KVG::ObjectMan: the object manager: component registry and component updates.
// So far the component registry (kinds with their create and destroy
// functions and the interfaces they implement), the components of each
// object keyed by the owner's id, and the per-kind update switches; the
// entry points of the per-tick game update are virtual so that a stand-in can
// take the manager's place.
//
// KVG::IComponent is the base of every component, KVG::INetComponent of the
// networked ones: a server object whose attached state and owner reach its
// client ghost, which then attaches itself to the owner's ghost.
#pragma once

#include <array>
#include <unordered_map>

#include "console/sim/simBase.h"
#include "game/Utilities/componentIds.h"
#include "game/Utilities/singleton.h"
#include "sim/netObject.h"

struct Move;

namespace KVG {

class IComponent {
public:
  virtual ~IComponent();

  virtual S32 GetComponentId() const = 0;
  // One step of the component; dt in seconds, the move may be null.
  virtual void Update(F32 dt, const Move *move) {}
  // The component as a sim object, when it is one.
  virtual SimObject *GetSimObject() { return nullptr; }

  bool IsAttached() const { return mAttached; }
  // The id of the object the component belongs to; 0 while detached.
  U32 GetOwnerId() const { return mOwnerId; }

protected:
  friend class ObjectMan;
  // Told when the object manager attaches or detaches the component.
  virtual void OnAttachedChanged() {}

  bool mAttached = false;
  U32 mOwnerId = 0;
};

// Update form (mask bit 1): flag attached, then when attached a flag for
// "the owner has a ghost on this connection" followed by its ghost index. An
// owner not ghosted yet keeps the bit dirty for the next packet.
class INetComponent : public NetObject, public IComponent {
  typedef NetObject Parent;

public:
  enum { OwnerMask = 1 };

  INetComponent();
  ~INetComponent() override;

  // Detaches the component from its owner (ghosts and server objects alike).
  void onRemove() override;
  U32 packUpdate(NetConnection *connection, U32 mask, BitStream *stream) override;
  void unpackUpdate(NetConnection *connection, BitStream *stream) override;
  SimObject *GetSimObject() override { return this; }

protected:
  void OnAttachedChanged() override;
};

class ObjectMan : public Singleton<ObjectMan> {
public:
  typedef IComponent *(*CreateFunction)();
  typedef void (*DestroyFunction)(IComponent *component);

  // Makes the component look-up of the save hooks find components here.
  ObjectMan();
  ~ObjectMan() override;

  // The time-sliced component updates, then the manager's own queued
  // messages; step in seconds.
  virtual void Update(F32 step);

  // ---- the registry (process-wide, filled at start-up) ----
  static void RegisterComponentType(S32 componentId, CreateFunction create, DestroyFunction destroy,
                                    StringTableEntry name);
  static void RegisterInterfaceWithComponent(S32 interfaceId, S32 componentId);
  // Null for an id that names no registered kind.
  static StringTableEntry GetComponentTypeName(S32 componentId);

  // ---- components of objects ----
  // The owner's component of that id (0 to 10), or null.
  IComponent *QueryInterface(U32 ownerId, S32 componentId) const;
  // The first component of the object that implements the interface, or null.
  IComponent *GetInterface(U32 ownerId, S32 interfaceId) const;
  // A new component of a registered kind, not yet attached; null for an
  // unknown kind or a failed creation.
  IComponent *CreateComponent(S32 componentId);
  // Attaches the component to the owner, in the slot of its id; a component
  // already in that slot is detached (not destroyed). False for no component
  // or an id outside 0 to 10.
  bool AddComponentToObject(U32 ownerId, IComponent *component);
  // Detaches the component without destroying it.
  void RemoveComponentFromObject(IComponent *component);
  // Detaches the component and hands it to its kind's destroy function.
  void DestroyComponent(IComponent *component);
  // The owner is going: its server components are destroyed, its ghost
  // components (which the network deletes) only detached.
  void OnObjectRemoved(U32 ownerId);

  // Per-kind switches of the component updates, all on at start.
  bool GetUpdateFlag(S32 componentId) const;
  void SetUpdateFlag(S32 componentId, bool on);

  // The manager, or null while none exists (components outliving it).
  static ObjectMan *Find() { return smInstance; }

private:
  typedef std::array<IComponent *, NUM_COMPONENT_IDS> Slots;
  std::unordered_map<U32, Slots> mObjects;
  bool mUpdateFlags[NUM_COMPONENT_IDS];

  static ObjectMan *smInstance;
};

} // namespace KVG
