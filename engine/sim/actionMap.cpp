// Action maps: binding, lookup, running an event, the release table and the
// dispatch through the active maps.
#include "sim/actionMap.h"

#include "console/core/console.h"
#include "core/stringTable.h"
#include "platform/platform.h"
#include "platform/platformMemory.h"

IMPLEMENT_CONOBJECT(ActionMap);

namespace {

// The binding that handled a make, kept until its break arrives, even when
// the map was popped or the modifiers changed meanwhile.
struct ReleaseEntry {
  U32 deviceKind;
  U32 deviceNumber;
  U32 objectCode;
  StringTableEntry function;
  // A copy owned by the entry, since the binding's text may be freed before the break arrives.
  char *breakCommand;
  U32 flags;
  F32 deadZoneLow;
  F32 deadZoneHigh;
  F32 scale;
};
// Holds at most one entry per device and object code. Modifiers are not part of the key, so
// letting go of shift before the key still finds the entry.
Vector<ReleaseEntry> gReleases;

// The length includes the terminator. The caller owns the result and releases it with dFree.
char *copyText(const char *text)
{
  const dsize_t length = dStrlen(text);
  char *copy = static_cast<char *>(dMalloc(length + 1));
  dMemcpy(copy, text, length + 1);
  return copy;
}

// Binding has no destructor, so this must run before a binding is erased or its device deleted, or
// the texts leak.
void freeCommands(ActionMap::Binding &b)
{
  dFree(b.makeCommand);
  dFree(b.breakCommand);
  b.makeCommand = b.breakCommand = nullptr;
}

// The order matters: invert, then scale, then the dead zone on the result. With both flags and
// scale 2, a value of 0.25 becomes 0.75 and then 1.5, and it is 1.5 that the dead zone sees.
// Inversion suits values from 0 to 1; Move events negate instead.
F32 bindingValue(F32 v, U32 flags, F32 scale, F32 low, F32 high)
{
  if (flags & ActionMap::InvertFlag)
    v = 1.0f - v;
  if (flags & ActionMap::ScaleFlag)
    v *= scale;
  if ((flags & ActionMap::DeadZoneFlag) && low <= v && v <= high)
    v = 0.0f;
  return v;
}

void callFunction(StringTableEntry function, F32 value)
{
  if (!function || !function[0])
    return;
  char text[32];
  // Six significant digits reach the script: 0.1234567 arrives as 0.123457.
  dSprintf(text, sizeof(text), "%g", value);
  Con::executeFunctionV(2, function, text);
}

// A second make without a break in between overwrites the existing entry, so a repeating key still
// gets a single break call.
void recordRelease(const InputEvent &event, const ActionMap::Binding &b)
{
  ReleaseEntry *entry = nullptr;
  for (ReleaseEntry &r : gReleases)
    if (r.deviceKind == event.deviceType && r.deviceNumber == event.deviceInstance &&
        r.objectCode == event.objectInstance)
      entry = &r;
  if (!entry) {
    ReleaseEntry fresh{};
    fresh.deviceKind = event.deviceType;
    fresh.deviceNumber = event.deviceInstance;
    fresh.objectCode = event.objectInstance;
    entry = &gReleases.push_back(fresh);
  }
  dFree(entry->breakCommand);
  entry->function = b.function;
  entry->breakCommand = b.breakCommand ? copyText(b.breakCommand) : nullptr;
  entry->flags = b.flags;
  entry->deadZoneLow = b.deadZoneLow;
  entry->deadZoneHigh = b.deadZoneHigh;
  entry->scale = b.scale;
}

} // namespace

ActionMap::~ActionMap()
{
  for (DeviceBindings *device : mDevices) {
    for (Binding &b : device->bindings)
      freeCommands(b);
    delete device;
  }
}

bool ActionMap::onAdd()
{
  if (!Parent::onAdd())
    return false;
  Sim::getActionMapGroup()->addObject(this);
  return true;
}

// Expects canonical modifiers, as lookups compare against those. The returned pointer leads into
// the device's vector and may dangle once a binding is added or removed.
ActionMap::Binding *ActionMap::obtainBinding(U32 kind, U32 number, U32 modifiers, U32 code)
{
  DeviceBindings *device = nullptr;
  for (DeviceBindings *d : mDevices)
    if (d->kind == kind && d->number == number) {
      device = d;
      break;
    }
  if (!device) {
    device = new DeviceBindings;
    device->kind = kind;
    device->number = number;
    mDevices.push_back(device);
  }
  for (Binding &b : device->bindings)
    if (b.modifiers == modifiers && b.code == code)
      return &b;
  Binding fresh;
  fresh.modifiers = modifiers;
  fresh.code = code;
  return &device->bindings.push_back(fresh);
}

void ActionMap::dropBinding(U32 kind, U32 number, U32 modifiers, U32 code)
{
  modifiers = canonicalModifiers(modifiers);
  for (DeviceBindings *d : mDevices) {
    if (d->kind != kind || d->number != number)
      continue;
    for (S32 i = 0; i < d->bindings.size(); ++i)
      if (d->bindings[i].modifiers == modifiers && d->bindings[i].code == code) {
        freeCommands(d->bindings[i]);
        d->bindings.erase(U32(i));
        // obtainBinding never stores the same key twice, so the first match is the only one, and
        // the loop need not go on over shifted elements.
        break;
      }
    return;
  }
}

// Everything is checked before obtainBinding is called, so a rejected bind leaves an earlier
// binding for the key intact.
bool ActionMap::processBind(S32 argc, const char **argv)
{
  if (argc < 3)
    return false;
  U32 kind, number;
  if (!parseDeviceName(argv[0], kind, number)) {
    Con::printf("processBind: unknown device: %s", argv[0]);
    return false;
  }
  EventKey key;
  if (!parseEventDescriptor(argv[1], key)) {
    Con::printf("Could not create a description for binding: %s", argv[1]);
    return false;
  }
  U32 flags = 0;
  F32 low = 0.0f, high = 0.0f, scale = 1.0f;
  // The function is the last argument in both forms.
  const char *function = argv[argc - 1];
  if (argc > 3) {
    for (const char *p = argv[2]; *p; ++p) {
      switch (dToupper(*p)) {
      case 'D':
        flags |= DeadZoneFlag;
        break;
      case 'I':
        flags |= InvertFlag;
        break;
      case 'R':
      case 'S':
        flags |= ScaleFlag;
        break;
      default:
        break;
      }
    }
    // Flags "DS" expect six arguments: device, event, flags, dead zone, scale and function. The
    // dead zone comes before the scale, whichever order the letters have.
    const S32 expected = 4 + ((flags & DeadZoneFlag) ? 1 : 0) + ((flags & ScaleFlag) ? 1 : 0);
    if (argc != expected) {
      Con::printf("Improperly specified bind for key: %s", argv[1]);
      return false;
    }
    S32 next = 3;
    if (flags & DeadZoneFlag)
      dSscanf(argv[next++], "%g %g", &low, &high);
    if (flags & ScaleFlag)
      scale = dAtof(argv[next++]);
  }
  Binding *b = obtainBinding(kind, number, canonicalModifiers(key.modifiers), key.code);
  freeCommands(*b);
  b->flags = flags;
  b->deadZoneLow = low;
  b->deadZoneHigh = high;
  b->scale = scale;
  b->function = StringTable->insert(function);
  return true;
}

bool ActionMap::processBindCmd(const char *device, const char *event, const char *makeCommand, const char *breakCommand)
{
  U32 kind, number;
  if (!parseDeviceName(device, kind, number)) {
    Con::printf("processBindCmd: unknown device: %s", device);
    return false;
  }
  EventKey key;
  if (!parseEventDescriptor(event, key)) {
    Con::printf("Could not create a description for binding: %s", event);
    return false;
  }
  Binding *b = obtainBinding(kind, number, canonicalModifiers(key.modifiers), key.code);
  // The key may already be bound; its old command texts are released before the new ones replace
  // them.
  freeCommands(*b);
  b->flags = CommandFlag;
  b->deadZoneLow = b->deadZoneHigh = 0.0f;
  b->scale = 1.0f;
  b->makeCommand = copyText(makeCommand ? makeCommand : "");
  b->breakCommand = copyText(breakCommand ? breakCommand : "");
  return true;
}

void ActionMap::unbind(const char *device, const char *event)
{
  U32 kind, number;
  EventKey key;
  if (parseDeviceName(device, kind, number) && parseEventDescriptor(event, key))
    dropBinding(kind, number, key.modifiers, key.code);
}

// Returns null when nothing matches. The pointer holds just until the bindings change, so it must
// not be kept across a script call.
ActionMap::Binding *ActionMap::lookupBinding(U32 kind, U32 number, U32 modifiers, U32 code)
{
  DeviceBindings *device = nullptr;
  for (DeviceBindings *d : mDevices)
    if (d->kind == kind && d->number == number) {
      device = d;
      break;
    }
  if (!device)
    return nullptr;
  modifiers = canonicalModifiers(modifiers);
  for (Binding &b : device->bindings) {
    if (b.modifiers != modifiers)
      continue;
    // The first match in binding order wins, so an AnyKey binding made earlier hides a later one
    // for a single key with the same modifiers. Code 65 is answered by AnyKey, code 32 is not.
    if ((b.code == AnyKey && code >= 33 && code <= 126) || b.code == code)
      return &b;
  }
  return nullptr;
}

// False is returned just when no script has run, which handleEvent relies on to go on to the next
// map.
bool ActionMap::runEvent(const InputEvent &event)
{
  switch (event.action) {
  case InputAction::Make: {
    Binding *b = lookupBinding(event.deviceType, event.deviceInstance, event.modifier, event.objectInstance);
    // A key held with a modifier falls back to its plain binding, so a movement key keeps working
    // while shift is down.
    if (!b && event.modifier)
      b = lookupBinding(event.deviceType, event.deviceInstance, 0, event.objectInstance);
    if (!b)
      return false;
    const F32 v = bindingValue(event.value, b->flags, b->scale, b->deadZoneLow, b->deadZoneHigh);
    if (b->flags & CommandFlag) {
      if (b->makeCommand && b->makeCommand[0])
        Con::evaluate(b->makeCommand);
    } else {
      callFunction(b->function, v);
    }
    // The call may have changed this map: the binding is looked up again.
    b = lookupBinding(event.deviceType, event.deviceInstance, event.modifier, event.objectInstance);
    // If the script unbound the key, nothing new is recorded for its break.
    if (!b && event.modifier)
      b = lookupBinding(event.deviceType, event.deviceInstance, 0, event.objectInstance);
    if (b)
      recordRelease(event, *b);
    return true;
  }
  // Bindings are not consulted here. The table is shared, so the first map asked runs the break,
  // whichever map took the make.
  case InputAction::Break: {
    for (S32 i = 0; i < gReleases.size(); ++i) {
      ReleaseEntry &r = gReleases[i];
      if (r.deviceKind != event.deviceType || r.deviceNumber != event.deviceInstance ||
          r.objectCode != event.objectInstance)
        continue;
      // Taken out first: the call may post or handle other events.
      ReleaseEntry entry = r;
      gReleases.erase(U32(i));
      const F32 v = bindingValue(event.value, entry.flags, entry.scale, entry.deadZoneLow, entry.deadZoneHigh);
      if (entry.flags & CommandFlag) {
        if (entry.breakCommand && entry.breakCommand[0])
          Con::evaluate(entry.breakCommand);
      } else {
        callFunction(entry.function, v);
      }
      dFree(entry.breakCommand);
      return true;
    }
    return false;
  }
  case InputAction::Move: {
    // Moves are looked up by objectType, whereas makes use objectInstance.
    Binding *b = lookupBinding(event.deviceType, event.deviceInstance, event.modifier, event.objectType);
    if (!b && event.modifier)
      b = lookupBinding(event.deviceType, event.deviceInstance, 0, event.objectType);
    if (!b)
      return false;
    // A binding without a function still counts as handled and keeps the event from lower maps.
    if (!b->function || !b->function[0])
      return true;
    F32 v = event.value;
    // Axis values are mirrored around zero, so 0.3 becomes -0.3.
    if (b->flags & InvertFlag)
      v = -v;
    if (b->flags & ScaleFlag)
      v *= b->scale;
    // The dead zone applies after scaling: 0.04 at scale 2 is 0.08, which a zone from -0.1 to 0.1
    // turns into 0. Mouse movement skips it.
    if (event.deviceType != InputDevice::Mouse && (b->flags & DeadZoneFlag) && b->deadZoneLow <= v &&
        v <= b->deadZoneHigh)
      v = 0.0f;
    callFunction(b->function, v);
    return true;
  }
  default:
    return false;
  }
}

bool ActionMap::handleEvent(const InputEvent *event)
{
  SimSet *active = Sim::getActiveActionMapSet();
  if (!active || active->size() < 2)
    return false;
  // Index 0 is left out because the bottom map belongs to handleEventGlobal. The loop ends with
  // the first map that handles the event, so a script that pushes or pops maps cannot upset the
  // iteration.
  for (S32 i = S32(active->size()) - 1; i >= 1; --i)
    if (ActionMap *map = dynamic_cast<ActionMap *>(active->at(U32(i))))
      if (map->runEvent(*event))
        return true;
  return false;
}

bool ActionMap::handleEventGlobal(const InputEvent *event)
{
  SimSet *active = Sim::getActiveActionMapSet();
  if (!active || active->empty())
    return false;
  ActionMap *map = dynamic_cast<ActionMap *>(active->first());
  // A first member that is not an ActionMap leaves the event unhandled.
  return map && map->runEvent(*event);
}

U32 ActionMap::getReleaseCount() { return U32(gReleases.size()); }

// Pending breaks are dropped without running their functions or commands. The texts are freed
// first, since clearing the vector does not do it.
void ActionMap::clearReleases()
{
  for (ReleaseEntry &r : gReleases)
    dFree(r.breakCommand);
  gReleases.clear();
}
