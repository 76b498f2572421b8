// Action maps seen from script: the queries, saving a map as script text and
// the script methods.
#include "console/core/console.h"
#include "console/core/consoleRegistration.h"
#include "console/core/escapeSequences.h"
#include "core/fileStream.h"
#include "core/resManager.h"
#include "platform/platform.h"
#include "platform/platformMemory.h"
#include "sim/actionMap.h"

namespace {
// Answers script queries about a map's bindings and writes a map out as script that rebuilds it
// when run. Queries by device and event go through findBinding, which parses both texts before the
// lookup; getBinding searches the other way, from a function name to its events. Saving walks
// every device's bindings and hands each to writeLine, which sends the finished line to a file or
// to the console. The script methods at the end pass their arguments on to these members or change
// the set of active maps.
constexpr U32 kLineSize = 1024;

void notInMap(const char *device, const char *event)
{
  Con::errorf("The input event specified by %s %s is not in this action map!", device, event);
}

void writeText(Stream &stream, const char *text) { stream.write(dStrlen(text), text); }

// ", " and the command in quotes, escaped for a file; as it is for the console.
void appendCommand(char *line, const char *command, bool escape)
{
  // A null command is written as empty quotes, so the make and break commands keep their places in
  // the argument list.
  const char *text = command ? command : "";
  // Appends at the current end of the line, which must be zero-terminated and kLineSize bytes
  // long, since the remaining room is worked out from that constant.
  const dsize_t length = dStrlen(line);
  if (escape) {
    // Leaves room for four characters in place of each one, plus the final zero: a command of 3
    // characters gets 13 bytes.
    char *escaped = static_cast<char *>(dMalloc(dStrlen(text) * 4 + 1));
    expandEscapeSequences(escaped, text);
    dSprintf(line + length, kLineSize - length, ", \"%s\"", escaped);
    dFree(escaped);
  } else {
    dSprintf(line + length, kLineSize - length, ", \"%s\"", text);
  }
}
} // namespace

// Null means either that a text could not be parsed or that nothing is bound there; callers cannot
// tell the two apart.
ActionMap::Binding *ActionMap::findBinding(const char *device, const char *event)
{
  U32 kind, number;
  EventKey key;
  if (!parseDeviceName(device, kind, number) || !parseEventDescriptor(event, key))
    return nullptr;
  return lookupBinding(kind, number, key.modifiers, key.code);
}

// Lists each event bound to the function as device and event, all separated by tabs, for example
// "keyboard", "shift a", "mouse0", "button1". The name is compared without regard to case, and no
// match gives an empty text.
const char *ActionMap::getBinding(const char *function)
{
  char *out = Con::getReturnBuffer(kLineSize);
  out[0] = 0;
  for (DeviceBindings *d : mDevices)
    for (const Binding &b : d->bindings) {
      // Command bindings are passed over because they run script text and are not tied to a
      // function name.
      if ((b.flags & CommandFlag) || !b.function || dStricmp(b.function, function) != 0)
        continue;
      char device[32], key[64], entry[128];
      if (!getDeviceName(d->kind, d->number, device) || !getKeyString(b.code, key))
        continue;
      dSprintf(entry, sizeof(entry), "%s\t%s%s", device, modifierText(b.modifiers), key);
      // The separating tab goes in front of every entry but the first, so the list never ends in
      // one. Each append leaves one byte for the final zero.
      if (out[0])
        dStrncat(out, "\t", kLineSize - dStrlen(out) - 1);
      dStrncat(out, entry, kLineSize - dStrlen(out) - 1);
    }
  return out;
}

const char *ActionMap::getCommand(const char *device, const char *event)
{
  const Binding *b = findBinding(device, event);
  if (!b)
    return "";
  // A function binding answers with the bare function name, a command binding with the make and
  // break commands separated by a tab.
  if (!(b->flags & CommandFlag))
    return b->function ? b->function : "";
  const char *make = b->makeCommand ? b->makeCommand : "";
  const char *brk = b->breakCommand ? b->breakCommand : "";
  // The extra 2 are the tab and the final zero: "jump" with no break command needs 4 + 0 + 2 = 6
  // bytes.
  const U32 size = dStrlen(make) + dStrlen(brk) + 2;
  char *out = Con::getReturnBuffer(size);
  dSprintf(out, size, "%s\t%s", make, brk);
  return out;
}

bool ActionMap::isInverted(const char *device, const char *event)
{
  const Binding *b = findBinding(device, event);
  if (!b) {
    notInMap(device, event);
    return false;
  }
  return (b->flags & InvertFlag) != 0;
}

F32 ActionMap::getScale(const char *device, const char *event)
{
  const Binding *b = findBinding(device, event);
  if (!b) {
    notInMap(device, event);
    return 1.0f;
  }
  // The stored scale counts only while its flag is set; otherwise the neutral factor 1 is
  // reported, as it is for a missing binding.
  return (b->flags & ScaleFlag) ? b->scale : 1.0f;
}

const char *ActionMap::getDeadZone(const char *device, const char *event)
{
  const Binding *b = findBinding(device, event);
  if (!b) {
    notInMap(device, event);
    return "";
  }
  // "0 0" says that the binding exists without a dead zone, while the empty text above says that
  // there is no binding.
  if (!(b->flags & DeadZoneFlag))
    return "0 0";
  char *out = Con::getReturnBuffer(64);
  dSprintf(out, 64, "%g %g", b->deadZoneLow, b->deadZoneHigh);
  return out;
}

// One binding as a line of script; false when its key has no name.
bool ActionMap::writeLine(Stream *stream, const DeviceBindings &device, const Binding &b)
{
  char deviceName[32], key[64];
  if (!getDeviceName(device.kind, device.number, deviceName) || !getKeyString(b.code, key))
    return false;
  char line[kLineSize];
  const bool command = (b.flags & CommandFlag) != 0;
  // The line grows piece by piece in the order the script call takes its arguments. A scale of 2
  // on "shift a" for a map named moveMap gives: moveMap.bind(keyboard, "shift a", S, 2, turn); An
  // unnamed map is addressed by its id.
  dSprintf(line, sizeof(line), "%s.%s(%s, \"%s%s\"", getName() ? getName() : getIdString(),
           command ? "bindCmd" : "bind", deviceName, modifierText(b.modifiers), key);
  if (b.flags & (ScaleFlag | DeadZoneFlag | InvertFlag)) {
    dStrncat(line, ", ", sizeof(line) - dStrlen(line) - 1);
    if (b.flags & ScaleFlag)
      dStrncat(line, "S", sizeof(line) - dStrlen(line) - 1);
    if (b.flags & DeadZoneFlag)
      dStrncat(line, "D", sizeof(line) - dStrlen(line) - 1);
    if (b.flags & InvertFlag)
      dStrncat(line, "I", sizeof(line) - dStrlen(line) - 1);
  }
  dsize_t length = dStrlen(line);
  // The values follow the flag letters with the dead zone before the scale, although the letters
  // put S before D.
  if (b.flags & DeadZoneFlag)
    length += dSprintf(line + length, sizeof(line) - length, ", \"%g %g\"", b.deadZoneLow, b.deadZoneHigh);
  if (b.flags & ScaleFlag)
    dSprintf(line + length, sizeof(line) - length, ", %g", b.scale);
  if (command) {
    // Escaping is used only for a file, where the text will be parsed again; the console shows the
    // command as it was given.
    appendCommand(line, b.makeCommand, stream != nullptr);
    appendCommand(line, b.breakCommand, stream != nullptr);
  } else {
    length = dStrlen(line);
    dSprintf(line + length, sizeof(line) - length, ", %s", b.function ? b.function : "");
  }
  dStrncat(line, ");", sizeof(line) - dStrlen(line) - 1);
  if (stream) {
    writeText(*stream, line);
    writeText(*stream, "\n");
  } else {
    // The line goes through "%s" because a command may contain percent signs, which must not be
    // read as a format.
    Con::printf("%s", line);
  }
  return true;
}

// Without a file name the bindings alone are printed to the console. With one, the result is a
// script that can be run, and a file that fails to open ends the call before anything is written.
void ActionMap::writeBindings(const char *fileName, bool append)
{
  FileStream file;
  Stream *stream = nullptr;
  if (fileName && fileName[0]) {
    const File::AccessMode mode = append ? File::WriteAppend : File::Write;
    const bool opened = ResourceManager ? ResourceManager->openFileForWrite(file, fileName, mode)
                                        : file.open(fileName, mode);
    if (!opened) {
      Con::errorf("Unable to open file '%s' for writing.", fileName);
      return;
    }
    // Appending moves to the end of the file first and leaves out the heading line, so one file
    // can hold several maps.
    if (append)
      file.setPosition(file.getStreamSize());
    else
      writeText(file, "// Mireth Input Map File\n");
    const char *name = getName() ? getName() : getIdString();
    char line[kLineSize];
    // Running the saved file deletes a map of the same name and creates an empty one, so old
    // bindings do not mix with the saved ones.
    dSprintf(line, sizeof(line), "if (isObject(%s)) %s.delete();\nnew ActionMap(%s);\n", name, name, name);
    writeText(file, line);
    stream = &file;
  }
  // The result of writeLine is ignored: a binding whose key has no name is left out and the rest
  // are still written.
  for (DeviceBindings *d : mDevices)
    for (const Binding &b : d->bindings)
      writeLine(stream, *d, b);
  if (stream)
    file.close();
}

// ---- script methods ------------------------------------------------------------------

ConsoleMethod(ActionMap, bind, void, 5, 10, "") { object->processBind(argc - 2, argv + 2); }

// The counts include the two leading entries of argv, so 6 means four script arguments: device,
// event, make command and break command.
ConsoleMethod(ActionMap, bindCmd, void, 6, 6, "") { object->processBindCmd(argv[2], argv[3], argv[4], argv[5]); }

ConsoleMethod(ActionMap, unbind, void, 4, 4, "") { object->unbind(argv[2], argv[3]); }

ConsoleMethod(ActionMap, save, void, 2, 4, "")
{
  const char *fileName = nullptr;
  // Declared outside the branch because fileName may point into it until writeBindings has
  // returned.
  char expanded[1024];
  if (argc > 2) {
    fileName = Con::expandScriptFilename(expanded, sizeof(expanded), argv[2]) ? expanded : argv[2];
  }
  object->writeBindings(fileName, argc > 3 ? dAtob(argv[3]) : false);
}

// A map is active while it is in this set; push and pop change only that membership and leave the
// bindings alone.
ConsoleMethod(ActionMap, push, void, 2, 2, "") { Sim::getActiveActionMapSet()->pushObject(object); }
ConsoleMethod(ActionMap, pop, void, 2, 2, "") { Sim::getActiveActionMapSet()->removeObject(object); }
ConsoleMethod(ActionMap, getBinding, const char *, 3, 3, "") { return object->getBinding(argv[2]); }
ConsoleMethod(ActionMap, getCommand, const char *, 4, 4, "") { return object->getCommand(argv[2], argv[3]); }
ConsoleMethod(ActionMap, isInverted, bool, 4, 4, "") { return object->isInverted(argv[2], argv[3]); }
ConsoleMethod(ActionMap, getScale, F32, 4, 4, "") { return object->getScale(argv[2], argv[3]); }
ConsoleMethod(ActionMap, getDeadZone, const char *, 4, 4, "") { return object->getDeadZone(argv[2], argv[3]); }
