// MessageVector: lines, spectators, the dump file and script methods.
#include "gui/utility/messageVector.h"

#include "console/core/consoleRegistration.h"
#include "console/core/escapeSequences.h"
#include "console/builtins/fileObject.h"

// Keeps the lines and tells the spectators of each change, so that a view can mirror the list by
// index alone. Insertions and deletions pass through insertLine and deleteLine, which change the
// list first and call notify afterwards. Joining replays the lines as insertions and leaving
// replays them as deletions, so a spectator starts and ends with an empty picture. The script
// methods check their indices and then call the same functions.
IMPLEMENT_CONOBJECT(MessageVector);

MessageVector::MessageVector() = default;

MessageVector::~MessageVector()
{
  for (MessageLine &line : mMessageLines)
    dFree(line.message);
}

void MessageVector::notify(MessageCode code, U32 index)
{
  // A callback may unregister its spectator: walk a copy.
  const Vector<SpectatorRef> spectators = mSpectators;
  for (const SpectatorRef &ref : spectators)
    ref.callback(ref.spectator, code, index);
}

// The spectator list is emptied before the callbacks run, so nothing they do to it disturbs this
// walk. With three lines a spectator hears deletions 2, 1, 0 and then VectorDeletion. The lines
// themselves stay until the destructor frees them.
void MessageVector::onRemove()
{
  const Vector<SpectatorRef> spectators = mSpectators;
  mSpectators.clear();
  for (const SpectatorRef &ref : spectators) {
    for (U32 i = U32(mMessageLines.size()); i-- > 0;)
      ref.callback(ref.spectator, LineDeleted, i);
    ref.callback(ref.spectator, VectorDeletion, 0);
  }
  Parent::onRemove();
}

void MessageVector::insertLine(U32 index, const char *text, S32 tag)
{
  // An index past the end appends instead of failing.
  if (index > U32(mMessageLines.size()))
    index = U32(mMessageLines.size());
  // The line owns this copy, which deleteLine or the destructor must free with dFree. A null text
  // is stored as an empty one.
  mMessageLines.insert(index, MessageLine{dStrdup(text ? text : ""), tag});
  // Sent after the insertion, so a spectator can already read the new line at index.
  notify(LineInserted, index);
}

void MessageVector::deleteLine(U32 index)
{
  if (index >= U32(mMessageLines.size()))
    return;
  dFree(mMessageLines[index].message);
  mMessageLines.erase(index);
  // The line is gone by now: index tells where it was, and getLine(index) gives the following
  // line, if there is one.
  notify(LineDeleted, index);
}

// Deletes from the back, so no remaining line changes its index and spectators hear each deletion.
// The loop ends only because deleteLine shrinks the list, which an override must keep doing.
void MessageVector::clear()
{
  while (!mMessageLines.empty())
    deleteLine(U32(mMessageLines.size()) - 1);
}

void MessageVector::registerSpectator(SpectatorCallback callback, void *spectator)
{
  // The spectator pointer alone is the identity; a second registration with another callback is
  // ignored.
  for (const SpectatorRef &ref : mSpectators)
    if (ref.spectator == spectator)
      return;
  mSpectators.push_back(SpectatorRef{callback, spectator});
  for (U32 i = 0; i < U32(mMessageLines.size()); i++)
    callback(spectator, LineInserted, i);
}

void MessageVector::unregisterSpectator(void *spectator)
{
  for (U32 s = 0; s < U32(mSpectators.size()); s++) {
    if (mSpectators[s].spectator != spectator)
      continue;
    // A copy, since the callbacks below could change the list that the entry lives in.
    const SpectatorRef ref = mSpectators[s];
    for (U32 i = U32(mMessageLines.size()); i-- > 0;)
      ref.callback(ref.spectator, LineDeleted, i);
    mSpectators.erase(s);
    // One match is enough, as registerSpectator refuses duplicates.
    return;
  }
  Con::errorf("MessageVector::unregisterSpectator: tried to unregister a spectator that isn't subscribed!");
}

bool MessageVector::dump(const char *fileName, const char *header)
{
  Con::printf("Dumping message vector %s to %s...", getName() ? getName() : "", fileName);
  FileObject file;
  if (!file.openForWrite(fileName))
    return false;
  if (header)
    file.writeLine(header);
  char count[16];
  dSprintf(count, sizeof(count), "%d", S32(mMessageLines.size()));
  file.writeLine(count);
  for (const MessageLine &line : mMessageLines) {
    const U32 length = dStrlen(line.message);
    // Four bytes for each character leave room for escapes, and 24 more hold the tag and the
    // terminator: a text of 5 characters gets 44 bytes. The longest prefix, "-2147483648 ", takes
    // 12 characters and fits the limit of 16.
    char *out = static_cast<char *>(dMalloc(length * 4 + 24));
    const S32 prefix = dSprintf(out, 16, "%d ", line.messageTag);
    expandEscapeSequences(out + prefix, line.message);
    file.writeLine(out);
    dFree(out);
  }
  file.close();
  return true;
}

// ---- script methods ---------------------------------------------------------------------------

ConsoleMethod(MessageVector, clear, void, 2, 2, "") { object->clear(); }
ConsoleMethod(MessageVector, pushBackLine, void, 4, 4, "(text, tag)") { object->pushBackLine(argv[2], dAtoi(argv[3])); }
ConsoleMethod(MessageVector, popBackLine, bool, 2, 2, "")
{
  // Without this test the index below would wrap from 0 - 1 to 4294967295.
  if (object->getNumLines() == 0) {
    Con::errorf("MessageVector::popBackLine(): underflow");
    return false;
  }
  object->deleteLine(object->getNumLines() - 1);
  return true;
}
ConsoleMethod(MessageVector, pushFrontLine, void, 3, 4, "(text, tag = 0)")
{
  object->pushFrontLine(argv[2], argc > 3 ? dAtoi(argv[3]) : 0);
}
ConsoleMethod(MessageVector, popFrontLine, bool, 2, 2, "")
{
  if (object->getNumLines() == 0) {
    Con::errorf("MessageVector::popFrontLine(): underflow");
    return false;
  }
  object->deleteLine(0);
  return true;
}
ConsoleMethod(MessageVector, insertLine, bool, 4, 5, "(index, text, tag = 0)")
{
  // A negative number becomes a huge unsigned one and fails the range test. An index equal to the
  // line count is allowed and appends.
  const U32 index = U32(dAtoi(argv[2]));
  if (index > object->getNumLines())
    return false;
  object->insertLine(index, argv[3], argc > 4 ? dAtoi(argv[4]) : 0);
  return true;
}
ConsoleMethod(MessageVector, deleteLine, bool, 3, 3, "(index)")
{
  const U32 index = U32(dAtoi(argv[2]));
  if (index >= object->getNumLines())
    return false;
  object->deleteLine(index);
  return true;
}
ConsoleMethod(MessageVector, dump, void, 3, 4, "(fileName, header)") { object->dump(argv[2], argc > 3 ? argv[3] : nullptr); }
ConsoleMethod(MessageVector, getNumLines, S32, 2, 2, "") { return S32(object->getNumLines()); }
// The first line with the tag wins. An empty result can mean no match or a line without text.
ConsoleMethod(MessageVector, getLineTextByTag, const char *, 3, 3, "(tag)")
{
  const S32 tag = dAtoi(argv[2]);
  for (U32 i = 0; i < object->getNumLines(); i++)
    if (object->getLine(i).messageTag == tag)
      return object->getLine(i).message;
  return "";
}
ConsoleMethod(MessageVector, getLineIndexByTag, S32, 3, 3, "(tag)")
{
  const S32 tag = dAtoi(argv[2]);
  for (U32 i = 0; i < object->getNumLines(); i++)
    if (object->getLine(i).messageTag == tag)
      return S32(i);
  return -1;
}
ConsoleMethod(MessageVector, getLineText, const char *, 3, 3, "(index)")
{
  const U32 index = U32(dAtoi(argv[2]));
  if (index >= object->getNumLines()) {
    Con::errorf("MessageVector::getLineText(con): out of bounds line");
    return "";
  }
  return object->getLine(index).message;
}
ConsoleMethod(MessageVector, getLineTag, S32, 3, 3, "(index)")
{
  const U32 index = U32(dAtoi(argv[2]));
  if (index >= object->getNumLines()) {
    Con::errorf("MessageVector::getLineTag(con): out of bounds line");
    // 0 can also be a real tag; only the console error tells the two apart.
    return 0;
  }
  return object->getLine(index).messageTag;
}
