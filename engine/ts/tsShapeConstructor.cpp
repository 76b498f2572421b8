/*
 * Loads a base shape and adds the sequences of the listed files to it, then sends the same list
 * over the network with the shape's folder cut from the names. The shape is a shared resource, so
 * its sequencesConstructed flag keeps a second datablock from importing again. packData and
 * unpackData must agree in order and bit widths.
 */
#include "ts/tsShapeConstructor.h"

#include "console/core/consoleTypes.h"
#include "core/bitStream.h"
#include "core/stream.h"
#include "platform/platform.h"

IMPLEMENT_CO_DATABLOCK_V1(TSShapeConstructor);

TSShapeConstructor::TSShapeConstructor()
{
  for (StringTableEntry &s : mSequence)
    s = nullptr;
}

TSShapeConstructor::~TSShapeConstructor() = default;

void TSShapeConstructor::initPersistFields()
{
  Parent::initPersistFields();
  addGroup("Media");
  addField("baseShape", TypeFilename, Offset(mBaseShape, TSShapeConstructor));
  endGroup("Media");
  addGroup("Sequences");
  static char names[MaxSequences][16];
  for (S32 i = 0; i < MaxSequences; i++) {
    dSprintf(names[i], sizeof(names[i]), "sequence%i", i);
    // Each slot is its own field, found by offset: sequence2 lies two pointers past the start of
    // mSequence.
    addField(names[i], TypeFilename, Offset(mSequence, TSShapeConstructor) + i * sizeof(StringTableEntry));
  }
  endGroup("Sequences");
}

bool TSShapeConstructor::preload(bool server, char errorBuffer[256])
{
  if (!Parent::preload(server, errorBuffer))
    return false;
  mShape.assign(mBaseShape ? ResourceManager->load(mBaseShape) : nullptr);
  if (!mShape.isValid())
    return false;
  TSShape *shape = mShape;
  if (shape->sequencesConstructed)
    return true;

  // The mImported marks hold for one shape object only; another one has none of these sequences
  // yet, so they start over.
  if (mImportedInto != shape) {
    mImportedInto = shape;
    for (bool &b : mImported)
      b = false;
  }
  bool missing = false;
  // The first empty slot ends the list. A missing file does not stop the loop, so the others still
  // get in, and the next preload tries only the unmarked ones.
  for (S32 i = 0; i < MaxSequences && mSequence[i]; i++) {
    if (mImported[i])
      continue;
    // "file [alias]": the name ends at the first space or tab.
    char entry[256];
    dStrncpy(entry, mSequence[i], sizeof(entry) - 1);
    entry[sizeof(entry) - 1] = 0;
    char *space = dStrchr(entry, ' '), *tab = dStrchr(entry, '\t');
    // The earlier separator ends the file name and the alias search starts after the later one:
    // "a.dsq run" gives "a.dsq" and "run".
    char *end = !space ? tab : !tab ? space : (space < tab ? space : tab);
    char *later = space > tab ? space : tab;
    const char *alias = nullptr;
    if (end) {
      *end = 0;
      alias = later + 1;
      while (*alias == ' ' || *alias == '\t')
        alias++;
      if (!*alias)
        alias = nullptr;
    }
    Stream *stream = ResourceManager->openStream(entry);
    if (!stream || stream->getStatus() != Stream::Ok) {
      if (stream)
        ResourceManager->closeStream(stream);
      dSprintf(errorBuffer, 256, "Missing sequence %s for %s", mSequence[i], mBaseShape);
      missing = true;
      continue;
    }
    // The shape rolls a failed import back, so a retry adds nothing twice.
    const bool imported = shape->importSequences(*stream);
    // Reading up to the last byte may leave the stream at its end, so EOS counts as success.
    const bool good = imported && (stream->getStatus() == Stream::Ok || stream->getStatus() == Stream::EOS);
    ResourceManager->closeStream(stream);
    if (!good) {
      dSprintf(errorBuffer, 256, "Load sequence %s failed for %s", mSequence[i], mBaseShape);
      return false;
    }
    mImported[i] = true;
    // Imported sequences are appended, so a file with several gets the alias on its last one only.
    if (alias && !shape->sequences.empty())
      shape->sequences.last().nameIndex = shape->addName(alias);
  }
  if (missing)
    return false;
  shape->sequencesConstructed = true;
  return true;
}

static void folderPrefix(const char *base, char out[256])
{
  out[0] = 0;
  const char *slash = base ? dStrrchr(base, '/') : nullptr;
  // The result has no trailing slash: "shapes/elf/elf.dts" gives "shapes/elf". At most 255
  // characters fit beside the terminator; a longer folder, or none, leaves it empty.
  if (slash && slash - base < 256) {
    dMemcpy(out, base, dsize_t(slash - base));
    out[slash - base] = 0;
  }
}

void TSShapeConstructor::packData(BitStream *stream)
{
  Parent::packData(stream);
  stream->writeString(mBaseShape);
  char prefix[256];
  folderPrefix(mBaseShape, prefix);
  const S32 prefixLength = dStrlen(prefix);
  S32 count = 0;
  for (StringTableEntry s : mSequence)
    count += s != nullptr;
  stream->writeInt(count, 7);
  for (StringTableEntry s : mSequence) {
    if (!s)
      continue;
    // The slash stays on the shortened name: "shapes/elf/run.dsq" goes out as "/run.dsq", and
    // unpackData takes that slash as the sign to put the folder back.
    if (prefixLength && dStrncmp(s, prefix, dsize_t(prefixLength)) == 0)
      stream->writeString(s + prefixLength);
    else
      stream->writeString(s);
  }
}

void TSShapeConstructor::unpackData(BitStream *stream)
{
  Parent::unpackData(stream);
  char buffer[256];
  stream->readString(buffer);
  mBaseShape = StringTable->insert(buffer, false);
  char prefix[256];
  // The prefix comes from the base shape just received, which is why that name has to travel
  // first.
  folderPrefix(mBaseShape, prefix);
  S32 count = stream->readInt(7);
  for (S32 i = 0; i < MaxSequences; i++) {
    if (i >= count) {
      mSequence[i] = nullptr;
      continue;
    }
    stream->readString(buffer);
    char full[256];
    if (buffer[0] == '/')
      dSprintf(full, sizeof(full), "%s%s", prefix, buffer);
    else
      dStrncpy(full, buffer, sizeof(full) - 1), full[255] = 0;
    mSequence[i] = StringTable->insert(full, false);
  }
}
