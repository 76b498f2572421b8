// Objects written as script text ("new Class(name) { ... };"), the save of
// one object into a file between marker lines, and the console field dump.
#include <cstdio>

#include "console/core/consoleInternal.h"
#include "console/core/consoleTypes.h"
#include "console/core/escapeSequences.h"
#include "console/sim/simBase.h"
#include "console/sim/simFieldDictionary.h"
#include "core/fileStream.h"
#include "core/resManager.h"
#include "core/stringTable.h"
#include "math/mBox.h"
#include "math/mRect.h"
#include "platform/platform.h"
#include "platform/platformFile.h"

namespace {
// saveObjectToFile compares whole lines with these markers to find the block to replace, so
// changing the text would leave blocks in existing files unrecognised.
const char *const kBeginMarker = "//--- OBJECT WRITE BEGIN ---";
const char *const kEndMarker = "//--- OBJECT WRITE END ---";

// Both hooks are null until setMissionAreaHooks is called; until then isInMissionArea answers
// false.
SimObject::MissionAreaRectHook gMissionAreaHook = nullptr;
SimObject::PlacementHook gPlacementHook = nullptr;

// Classes written even when the class filter is on.
const char *const kAlwaysWrittenClasses[] = {"ScriptObject", "MissionArea", "Sky",        "Sun",
                                             "ObjectSun",    "TerrainBlock", "SpawnSphere"};

// Group marks and deprecated names are skipped by both the script writer and the console dump.
bool isMarkerOrDeprecated(const AbstractClassRep::Field &field)
{
  return field.type == AbstractClassRep::StartGroupFieldType || field.type == AbstractClassRep::EndGroupFieldType ||
         field.type == AbstractClassRep::DeprecatedFieldType;
}

// The value with its escapes expanded, in a buffer sized for the worst case.
class EscapedText {
public:
  explicit EscapedText(const char *text)
  {
    // Four bytes for each character plus the terminator: "abc" gets 3 * 4 + 1 = 13 bytes.
    mText.setSize(static_cast<U32>(dStrlen(text)) * 4 + 1);
    expandEscapeSequences(mText.address(), text);
  }
  const char *c_str() const { return mText.address(); }

private:
  Vector<char> mText;
};

// One field line: name = "value"; or name[index] = "value"; (index >= 0).
void writeFieldLine(Stream &stream, U32 tabStop, const char *name, S32 index, const char *value)
{
  EscapedText escaped(value);
  // The 32 spare bytes cover everything around name and value. The indexed form needs at most 19:
  // two brackets, ten digits, six characters of spacing, equals sign, quotes and semicolon, and
  // the terminator.
  U32 size = static_cast<U32>(dStrlen(name) + dStrlen(escaped.c_str())) + 32;
  Vector<char> line;
  line.setSize(size);
  if (index < 0)
    dSprintf(line.address(), size, "%s = \"%s\";", name, escaped.c_str());
  else
    dSprintf(line.address(), size, "%s[%d] = \"%s\";", name, index, escaped.c_str());
  SimObject::writeTabs(stream, tabStop);
  stream.writeLine(line.address());
}

void writeOpening(SimObject *obj, Stream &stream, U32 tabStop, U32 flags)
{
  char buffer[1024];
  // An unnamed object is written with empty parentheses, as in "new Class() {".
  const char *name = obj->getName() ? obj->getName() : "";
  if (flags & SimObject::DatablockForm)
    dSprintf(buffer, sizeof(buffer), "datablock %s(%s) {", obj->getClassName(), name);
  else
    dSprintf(buffer, sizeof(buffer), "new %s(%s) {", obj->getClassName(), name);
  SimObject::writeTabs(stream, tabStop);
  stream.writeLine(buffer);
}

void writeClosing(Stream &stream, U32 tabStop)
{
  SimObject::writeTabs(stream, tabStop);
  stream.writeLine("};");
}

// A file path in the saved file's folder as "./...", in its first folder as
// "~/..."; other paths unchanged.
const char *shortenFilename(const char *value, Vector<char> &scratch)
{
  // The file's own folder is tried before the first folder, which is usually a prefix of it; the
  // other order would give "~/" where "./" fits. Both variables are set only around a save, and an
  // empty root is skipped.
  const char *roots[2] = {Con::getVariable("$DocRoot"), Con::getVariable("$ModRoot")};
  const char leads[2] = {'.', '~'};
  for (U32 i = 0; i < 2; ++i) {
    dsize_t len = dStrlen(roots[i]);
    if (len && !dStrnicmp(value, roots[i], len)) {
      // With the root "game/data/" of length 10, "game/data/a.png" leaves "/a.png" from position
      // 9, and the lead makes it "./a.png". The size is the length 6 plus one lead and one
      // terminator. The result points into scratch, which must outlive its use.
      const char *rest = value + len - 1; // keeps the slash
      scratch.setSize(static_cast<U32>(dStrlen(rest)) + 2);
      scratch[0] = leads[i];
      dStrcpy(scratch.address() + 1, rest);
      return scratch.address();
    }
  }
  return value;
}

// ---- the file around the block --------------------------------------------------

// Lines of a text file; carriage return, line feed or both end a line and the
// last needs no end. A missing file gives no lines.
void readLines(const char *fileName, Vector<char> &text, Vector<const char *> &lines)
{
  FileStream stream;
  if (!stream.open(fileName, File::Read))
    return;
  U32 size = stream.getStreamSize();
  // The extra byte ends a last line that has no line end. The pointers in lines point into text,
  // so text must stay alive and unchanged while they are used.
  text.setSize(size + 1);
  stream.read(size, text.address());
  text[size] = 0;
  char *p = text.address();
  char *end = p + size;
  while (p < end) {
    lines.push_back(p);
    while (p < end && *p != '\r' && *p != '\n')
      p++;
    // A carriage return takes a following line feed with it, so "a\r\nb" gives two lines and not
    // an empty one between them. Truly empty lines are kept.
    if (p < end && *p == '\r') {
      *p++ = 0;
      if (p < end && *p == '\n')
        p++;
    } else if (p < end) {
      *p++ = 0;
    }
  }
}

// The folder of a path up to and including its last "/" (first when first),
// or the empty text.
void setRootVariable(const char *name, const char *path, bool first)
{
  char buffer[256];
  // Paths are cut at 255 characters; dStrncpy writes no terminator when it fills its count, so the
  // next line sets one. "game/data/main.mis" gives "game/data/" for the last slash and "game/" for
  // the first.
  dStrncpy(buffer, path, sizeof(buffer) - 1);
  buffer[sizeof(buffer) - 1] = 0;
  char *slash = first ? dStrchr(buffer, '/') : dStrrchr(buffer, '/');
  if (slash)
    slash[1] = 0;
  else
    buffer[0] = 0;
  Con::setVariable(name, buffer);
}
} // namespace

void SimObject::writeTabs(Stream &stream, U32 count)
{
  for (U32 i = 0; i < count; ++i)
    stream.write(3, "   ");
}

void SimObject::setMissionAreaHooks(MissionAreaRectHook areaHook, PlacementHook placementHook)
{
  gMissionAreaHook = areaHook;
  gPlacementHook = placementHook;
}

bool SimObject::isInMissionArea()
{
  SimObject *missionArea = Sim::findObject("MissionArea");
  RectI area;
  Point3F p, s;
  Box3F box;
  // The order matters: the hooks are tested before they are called, and area, p, s and box are
  // used only after both hooks have returned true.
  if (!missionArea || !gMissionAreaHook || !gPlacementHook || !gMissionAreaHook(missionArea, &area) ||
      !gPlacementHook(this, &p, &s, &box))
    return false;
  const F32 slack = 0.01f;
  // Each side is the position plus the scaled box edge, and the whole box must lie inside; height
  // is not tested. With an area from 0 to 100, p.x 99, s.x 2 and box.max.x 0.5 the edge is 100,
  // within the limit of 100.01.
  return p.x + s.x * box.min.x >= area.point.x - slack && p.x + s.x * box.max.x <= area.point.x + area.extent.x + slack &&
         p.y + s.y * box.min.y >= area.point.y - slack && p.y + s.y * box.max.y <= area.point.y + area.extent.y + slack;
}

// ---- writing ---------------------------------------------------------------------

bool SimObject::writeField(StringTableEntry, const char *value) { return value && *value; }

void SimObject::write(Stream &stream, U32 tabStop, U32 flags)
{
  // An unselected object is dropped before the class filter is consulted, so being in the
  // always-written list does not bring it back.
  if ((flags & SelectedOnly) && !isSelected())
    return;
  // Without AllClasses an object needs either a listed class, compared with case, or a place
  // inside the mission area.
  if (!(flags & AllClasses)) {
    bool listed = false;
    for (const char *name : kAlwaysWrittenClasses)
      listed = listed || !dStrcmp(getClassName(), name);
    if (!listed && !isInMissionArea())
      return;
  }
  writeOpening(this, stream, tabStop, flags);
  writeFields(stream, tabStop + 1);
  writeClosing(stream, tabStop);
}

void SimObject::writeFields(Stream &stream, U32 tabStop)
{
  if (AbstractClassRep *rep = getClassRep()) {
    for (const AbstractClassRep::Field &field : rep->mFieldList) {
      if (isMarkerOrDeprecated(field))
        continue;
      for (S32 j = 0; j < field.elementCount; ++j) {
        char index[16];
        dSprintf(index, sizeof(index), "%d", j);
        // The index is passed even for a single element, where "0" is valid; with a null index a
        // field of several elements would read as empty text.
        const char *value = getDataField(field.pFieldname, index);
        if (!value)
          continue;
        // Copied: the text may sit in a return buffer that writeField reuses.
        char *copy = dStrdup(value);
        // writeField decides whether a value is written. The SimObject version refuses empty text,
        // so such fields are left out of the output.
        if (writeField(field.pFieldname, copy)) {
          Vector<char> scratch;
          // A shortened path lives in scratch and any other text in copy, so the line must be
          // written before scratch leaves scope and copy is freed.
          const char *text = field.type == TypeFilename ? shortenFilename(copy, scratch) : copy;
          writeFieldLine(stream, tabStop, field.pFieldname, field.elementCount == 1 ? -1 : j, text);
        }
        dFree(copy);
      }
    }
  }
  // Dynamic fields follow the member fields, and only when the object allows its dictionary to be
  // saved.
  if (mFieldDictionary && mCanSaveFieldDictionary)
    mFieldDictionary->writeFields(this, stream, tabStop);
}

void SimFieldDictionary::writeFields(SimObject *obj, Stream &stream, U32 tabStop)
{
  AbstractClassRep *rep = obj->getClassRep();
  for (SimFieldDictionaryIterator it(this); *it; it.advance()) {
    Entry *entry = *it;
    // The dictionary can hold a name that is also a member field, for example when it was set
    // while ModStaticFields was off. The member field has already been handled, so the entry is
    // passed over.
    if (rep && rep->findField(entry->slotName))
      continue;
    if (obj->writeField(entry->slotName, entry->value))
      writeFieldLine(stream, tabStop + 1, entry->slotName, -1, entry->value);
  }
}

namespace {
// The sets whose text is being written, outermost first.
Vector<SimSet *> gSetsBeingWritten;

// Ties the entry in gSetsBeingWritten to a scope, so each return from SimSet::write takes it off
// again. Scopes nest like the calls, so the last entry is the set now being written.
class SetWriteScope {
public:
  explicit SetWriteScope(SimSet *set) { gSetsBeingWritten.push_back(set); }
  ~SetWriteScope() { gSetsBeingWritten.pop_back(); }
};
} // namespace

void SimSet::write(Stream &stream, U32 tabStop, U32 flags)
{
  // A set that holds itself, directly or through other sets, is written once.
  if (gSetsBeingWritten.contains(this)) {
    Con::warnf("SimSet::write - %d is a member of itself; written once.", static_cast<S32>(getId()));
    return;
  }
  SetWriteScope scope(this);
  // An unselected set still writes its selected members, in its place.
  if ((flags & SelectedOnly) && !isSelected()) {
    // The indent is not raised because no enclosing block was opened. Members get the same flags
    // and apply the filters themselves.
    for (SimObject *member : objectList)
      member->write(stream, tabStop, flags);
    return;
  }
  // Unlike SimObject::write, no class filter is applied to the set itself; AllClasses reaches the
  // members through flags.
  writeOpening(this, stream, tabStop, flags);
  writeFields(stream, tabStop + 1);
  if (!objectList.empty()) {
    stream.writeLine("");
    for (SimObject *member : objectList)
      member->write(stream, tabStop + 1, flags);
  }
  writeClosing(stream, tabStop);
}

bool SimObject::saveObjectToFile(const char *fileName, bool datablockForm, bool allClasses, bool selectedOnly)
{
  // The folder variables are taken from the slashes in the path, so a name without one is refused.
  if (!fileName || !dStrchr(fileName, '/'))
    return false;
  // The folder rule of every write through the resource manager.
  if (!ResManager::isValidWriteFileName(fileName)) {
    Con::errorf("ResourceManager::openFileForWrite: '%s' is outside the game and user data folders.", fileName);
    return false;
  }
  U32 flags = (datablockForm ? DatablockForm : 0) | (selectedOnly ? SelectedOnly : 0) | (allClasses ? AllClasses : 0);

  Vector<char> oldText;
  Vector<const char *> lines;
  // The old lines must be in memory before the file is opened for writing. A missing file gives
  // none, and the new file then holds just the block.
  readLines(fileName, oldText, lines);

  // The new text replaces the old file only once it is complete.
  FileStream stream;
  if (!ResourceManager)
    Platform::createPath(fileName);
  if (ResourceManager ? !ResourceManager->openFileForWrite(stream, fileName) : !stream.openWhole(fileName))
    return false;

  // Set before write, because shortenFilename reads them for each filename field, and cleared
  // after it so that later writes do not shorten against this folder.
  setRootVariable("$DocRoot", fileName, false);
  setRootVariable("$ModRoot", fileName, true);

  U32 line = 0;
  U32 count = static_cast<U32>(lines.size());
  // Copies what stands before the old block. With no begin marker this copies the whole file, and
  // the new block lands at its end.
  for (; line < count && dStrcmp(lines[line], kBeginMarker); ++line)
    stream.writeLine(lines[line]);
  U32 afterBegin = line < count ? line + 1 : count;

  stream.writeLine(kBeginMarker);
  write(stream, 0, flags);
  stream.writeLine(kEndMarker);

  // Without an end marker nothing of the old text is dropped.
  U32 tail = afterBegin;
  for (U32 i = afterBegin; i < count; ++i) {
    if (!dStrcmp(lines[i], kEndMarker)) {
      tail = i + 1;
      break;
    }
  }
  for (U32 i = tail; i < count; ++i)
    stream.writeLine(lines[i]);

  Con::setVariable("$DocRoot", "");
  Con::setVariable("$ModRoot", "");
  // An end-of-stream status also counts as success. The result goes to finish, so a failed write
  // is not passed off as complete.
  const bool written = stream.getStatus() == Stream::Ok || stream.getStatus() == Stream::EOS;
  if (!stream.finish(written)) {
    Con::errorf("SimObject::saveObjectToFile - could not write %s.", fileName);
    return false;
  }
  return true;
}

// ---- the console dump -------------------------------------------------------------

namespace {
// The sorted elements are pointers themselves, so the sort hands over pointers to pointers. Names
// are ordered without regard to case.
S32 compareFieldNames(const void *a, const void *b)
{
  return dStricmp((*static_cast<const AbstractClassRep::Field *const *>(a))->pFieldname,
                  (*static_cast<const AbstractClassRep::Field *const *>(b))->pFieldname);
}

S32 compareEntryNames(const void *a, const void *b)
{
  return dStricmp((*static_cast<SimFieldDictionary::Entry *const *>(a))->slotName,
                  (*static_cast<SimFieldDictionary::Entry *const *>(b))->slotName);
}

void printFieldLine(const char *name, S32 index, const char *value)
{
  // The whole line, with name and escaped value, shares these 4096 bytes.
  char line[4096];
  EscapedText escaped(value);
  if (index < 0)
    dSprintf(line, sizeof(line), "  %s = \"%s\"", name, escaped.c_str());
  else
    dSprintf(line, sizeof(line), "  %s[%d] = \"%s\"", name, index, escaped.c_str());
  // The line goes through "%s" so that a percent sign in a value is not read as a format.
  Con::printf("%s", line);
}
} // namespace

void SimObject::dumpFields()
{
  Con::printf("Member Fields:");
  AbstractClassRep *rep = getClassRep();
  if (rep) {
    // Sorts a list of pointers, which leaves the class's own field list in its declared order for
    // the code that writes and copies fields.
    Vector<const AbstractClassRep::Field *> fields;
    for (const AbstractClassRep::Field &field : rep->mFieldList)
      if (!isMarkerOrDeprecated(field))
        fields.push_back(&field);
    if (!fields.empty())
      dQsort(fields.address(), static_cast<U32>(fields.size()), sizeof(fields[0]), compareFieldNames);
    for (const AbstractClassRep::Field *field : fields) {
      for (S32 j = 0; j < field->elementCount; ++j) {
        // Reads the stored value directly, so neither getDataFn nor the ModStaticFields flag
        // affects the dump, unlike getDataField.
        const char *text =
            Con::getData(field->type, reinterpret_cast<char *>(this) + field->offset, j, field->table, field->flag);
        if (text)
          printFieldLine(field->pFieldname, field->elementCount == 1 ? -1 : j, text);
      }
    }
  }
  Con::printf("Tagged Fields:");
  // dumpDynamicFields relies on this test and does not check the dictionary itself.
  if (mFieldDictionary)
    dumpDynamicFields();
  Con::printf("Methods:");
  if (mNameSpace) {
    Vector<NamespaceEntry *> entries;
    mNameSpace->getEntryList(&entries);
    for (NamespaceEntry *entry : entries)
      Con::printf("  %s() - %s", entry->mFunctionName, entry->mUsage ? entry->mUsage : "");
  }
}

void SimObject::dumpDynamicFields()
{
  AbstractClassRep *rep = getClassRep();
  Vector<SimFieldDictionary::Entry *> entries;
  // Entries that share a name with a member field are left out, as they are when fields are
  // written to a file.
  for (SimFieldDictionaryIterator it(mFieldDictionary); *it; it.advance())
    if (!rep || !rep->findField((*it)->slotName))
      entries.push_back(*it);
  if (!entries.empty())
    dQsort(entries.address(), static_cast<U32>(entries.size()), sizeof(entries[0]), compareEntryNames);
  // Index -1 prints the bare name, since an indexed dynamic field already has its index text
  // joined into its key.
  for (SimFieldDictionary::Entry *entry : entries)
    printFieldLine(entry->slotName, -1, entry->value);
}
