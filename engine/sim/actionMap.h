// Action maps: input events bound to script. A key, button, axis or hat of
// a device, with modifier keys, calls a global script function with the
// event's value, or evaluates one script command on make and another on
// break. Maps are sim objects of the script class "ActionMap"; the active
// ones are the members of ActiveActionMapSet, whose first member is the
// bottom map "GlobalActionMap". Main thread only.
#pragma once

#include "console/sim/simBase.h"
#include "core/tVector.h"
#include "platform/event.h"

class Stream;

class ActionMap : public SimObject {
  typedef SimObject Parent;

public:
  enum BindingFlags : U32 { ScaleFlag = 0x02, DeadZoneFlag = 0x04, InvertFlag = 0x08, CommandFlag = 0x10 };
  // The code of an "anykey" binding: it answers every key of codes 33 to 126.
  static constexpr U32 AnyKey = 0xFFFE;

  struct Binding {
    U32 modifiers = 0; // canonical
    U32 code = 0;
    U32 flags = 0;
    F32 deadZoneLow = 0.0f;
    F32 deadZoneHigh = 0.0f;
    F32 scale = 1.0f;
    StringTableEntry function = nullptr;
    char *makeCommand = nullptr;
    char *breakCommand = nullptr;
  };
  struct DeviceBindings {
    U32 kind = 0;
    U32 number = 0;
    Vector<Binding> bindings;
  };
  // What an event text names.
  struct EventKey {
    U8 modifiers = 0;
    U8 kind = 0; // 10 key, 2 button, 3 axis or hat
    U16 code = 0;
  };

  ActionMap() = default;
  ~ActionMap() override;
  DECLARE_CONOBJECT(ActionMap);

  // Also files the map in ActionMapGroup.
  bool onAdd() override;

  // The arguments of bind after the object: device, event text, then the
  // function, or the flag letters, their arguments and the function.
  bool processBind(S32 argc, const char **argv);
  bool processBindCmd(const char *device, const char *event, const char *makeCommand, const char *breakCommand);
  // Parses both texts (nothing on failure) and drops that binding.
  void unbind(const char *device, const char *event);
  // To the file (appended when asked) or, without a name, to the console.
  void writeBindings(const char *fileName, bool append);

  Binding *lookupBinding(U32 kind, U32 number, U32 modifiers, U32 code);
  // One event in this map; true when the map handled it.
  bool runEvent(const InputEvent &event);

  // The queries of the script methods.
  const char *getBinding(const char *function);
  const char *getCommand(const char *device, const char *event);
  bool isInverted(const char *device, const char *event);
  F32 getScale(const char *device, const char *event);
  const char *getDeadZone(const char *device, const char *event);

  const Vector<DeviceBindings *> &getDevices() const { return mDevices; }

  // The input dispatch: the active maps from the top down to the second
  // (handleEvent, for events the canvas did not consume), then the bottom
  // map alone (handleEventGlobal, for every event).
  static bool handleEvent(const InputEvent *event);
  static bool handleEventGlobal(const InputEvent *event);

  static bool parseEventDescriptor(const char *text, EventKey &key);
  static bool parseDeviceName(const char *text, U32 &kind, U32 &number);
  // At most 15 characters; false (and an error) for an unknown kind.
  static bool getDeviceName(U32 kind, U32 number, char *buffer);
  static bool getKeyString(U32 code, char *buffer);
  // The modifier text and the key string; empty when the key has none.
  static const char *buildEventString(const InputEvent &event, char *buffer, U32 size);
  static const char *modifierText(U32 modifiers);
  // Both bits of a pair whenever one is set.
  static U32 canonicalModifiers(U32 modifiers);

  // The release table, shared by every map.
  static U32 getReleaseCount();
  static void clearReleases();

private:
  Binding *obtainBinding(U32 kind, U32 number, U32 modifiers, U32 code);
  void dropBinding(U32 kind, U32 number, U32 modifiers, U32 code);
  Binding *findBinding(const char *device, const char *event);
  bool writeLine(Stream *stream, const DeviceBindings &device, const Binding &binding);

  Vector<DeviceBindings *> mDevices;
};
