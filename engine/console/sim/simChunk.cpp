// SimChunk, TextChunk and UnknownChunk, the chunk mappings and the chunk-file
// script functions.
#include "console/sim/simChunk.h"

#include "console/core/consoleRegistration.h"
#include "console/core/consoleTypes.h"
#include "core/resManager.h"
#include "core/stream.h"
#include "core/stringTable.h"
#include "platform/platform.h"
#include "platform/platformAssert.h"
#include "platform/platformMemory.h"

IMPLEMENT_CONOBJECT(SimChunk);
IMPLEMENT_CONOBJECT(TextChunk);
IMPLEMENT_CONOBJECT(UnknownChunk);

// ---- SimChunk ------------------------------------------------------------------------

SimChunk *SimChunk::createChunkFromFourCC(U32 fourCC)
{
  ChunkObject *made = ::createChunkFromFourCC(fourCC);
  SimChunk *chunk = dynamic_cast<SimChunk *>(made);
  if (made && !chunk)
    made->deleteChunk();
  return chunk;
}

ChunkObject *SimChunk::getChunkChild(U32 index) const { return dynamic_cast<SimChunk *>(at(index)); }

void SimChunk::addChunkChild(ChunkObject *child)
{
  // Every chunk the mappings make is a sim object.
  SimObject *object = dynamic_cast<SimObject *>(child);
  AssertFatal(object, "SimChunk::addChunkChild - the child is not a sim object");
  if (object)
    addObject(object);
  else
    child->deleteChunk();
}

// ---- TextChunk ------------------------------------------------------------------------

TextChunk::TextChunk() : mTextData(StringTable->insert("")) {}

void TextChunk::initPersistFields()
{
  Parent::initPersistFields();
  addField("textData", TypeString, Offset(mTextData, TextChunk));
}

void TextChunk::writeChunk(Stream &stream)
{
  U32 length = static_cast<U32>(dStrlen(mTextData));
  stream.write(length);
  stream.writeLongString(length, mTextData);
}

// The text is interned with its case, as it was saved: a case-blind insert
// would hand back any other spelling interned before.
void TextChunk::readChunk(Stream &stream, U32 length, U32 version, U32 crc, U32 fourCC)
{
  if (version == 1) {
    // The plain short string: the stream here is a bit stream, whose own
    // readString is the Huffman form.
    char text[256];
    stream.Stream::readString(text);
    mTextData = StringTable->insert(text, true);
    return;
  }
  if (version != 2)
    return;

  U32 maxLength = 0;
  if (!stream.read(&maxLength) || maxLength > length) {
    Con::errorf("TextChunk::readChunk - damaged text data (%u bytes).", length);
    return;
  }
  char *text = static_cast<char *>(dMalloc(maxLength + 1));
  text[0] = 0;
  stream.readLongString(maxLength, text);
  if (stream.getStatus() == Stream::Ok)
    mTextData = StringTable->insert(text, true);
  else
    Con::errorf("TextChunk::readChunk - damaged text data (%u bytes).", length);
  dFree(text);
}

// ---- UnknownChunk ----------------------------------------------------------------------

void UnknownChunk::readChunk(Stream &stream, U32 length, U32 version, U32 crc, U32 fourCC)
{
  mData.read(stream, length, version, fourCC);
  mLoaded = true;
}

// ---- mappings ---------------------------------------------------------------------------

namespace {
ChunkObject *createMappedChunk(const char *className)
{
  ConsoleObject *object = AbstractClassRep::createByName(className);
  if (SimChunk *chunk = dynamic_cast<SimChunk *>(object))
    return chunk;
  delete object;
  return nullptr;
}

ChunkObject *createUnknownChunk() { return new UnknownChunk; }

void adoptLoadedRoot(ChunkObject *root)
{
  SimGroup *group = Sim::getChunkFileGroup();
  SimObject *object = dynamic_cast<SimObject *>(root);
  if (group && object)
    group->addObject(object);
}
} // namespace

void initChunkMappings()
{
  Con::printf("Initializing chunk mappings...");
  for (AbstractClassRep *rep = AbstractClassRep::getClassList(); rep; rep = rep->getNextClass()) {
    ConsoleObject *object = rep->create();
    SimChunk *chunk = dynamic_cast<SimChunk *>(object);
    if (chunk && !dynamic_cast<UnknownChunk *>(chunk)) {
      Con::printf("   o '%s' maps to %s", chunk->getChunkFourCCString(), rep->getClassName());
      addChunkMapping(chunk->getChunkFourCC(), rep->getClassName(), createMappedChunk);
    }
    delete object;
  }
  setUnknownChunkCreate(createUnknownChunk);
  setChunkFileRootHandler(adoptLoadedRoot);
  if (ResourceManager)
    ChunkFile::registerResourceType();
}

// ---- script functions ----------------------------------------------------------------------

// (root chunk name or id, path): saves the tree under that chunk.
ConsoleFunction(saveChunkFile, bool, 3, 3, "")
{
  SimChunk *root = nullptr;
  if (!Sim::findObject(argv[1], root)) {
    Con::errorf("writeChunkFile - Unable to locate root chunk '%s'", argv[1]);
    return false;
  }
  ChunkFile file;
  file.setRoot(root);
  if (!file.save(argv[2])) {
    Con::errorf("writeChunkFile - Failed to save '%s' to '%s'", argv[1], argv[2]);
    return false;
  }
  return true;
}

namespace {
ChunkFile *chunkFileOf(ResourceObject *obj) { return obj ? dynamic_cast<ChunkFile *>(obj->mInstance) : nullptr; }
} // namespace

// (path): loads the file as a resource; the id of its root chunk, 0 on failure.
ConsoleFunction(loadChunkFile, S32, 2, 2, "")
{
  ResourceObject *obj = ResourceManager ? ResourceManager->load(argv[1]) : nullptr;
  // A file kept from an earlier load whose tree has been deleted since is
  // read again, unless someone else still holds it.
  if (ChunkFile *kept = chunkFileOf(obj); kept && !kept->getRoot() && obj->lockCount == 1) {
    obj->destroyInstance();
    ResourceManager->unlock(obj);
    obj = ResourceManager->load(argv[1]);
  }
  ChunkFile *file = chunkFileOf(obj);
  ChunkObject *root = file ? file->getRoot() : nullptr;
  if (!root) {
    if (obj)
      ResourceManager->unlock(obj);
    Con::errorf("loadChunkFile - failed to open '%s'", argv[1]);
    return 0;
  }
  S32 id = static_cast<S32>(root->getChunkId());
  ResourceManager->unlock(obj);
  return id;
}
