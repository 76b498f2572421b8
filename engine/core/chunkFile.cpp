/*
 * Saves and loads a tree of chunks as a signature, a file version and one record per chunk, each
 * parent before its children. A record is a header length byte, a bit-packed header and the
 * chunk's data; the header carries the version, data length, fourCC, child count and CRC. Loading
 * checks each record, picks a class through the registered mappings and falls back to the
 * unknown-chunk creator. Mappings and handlers are shared by the whole program, so they must be
 * set before a load that relies on them.
 */
#include "core/chunkFile.h"

#include "console/core/console.h"
#include "core/bitStream.h"
#include "core/crc.h"
#include "core/fileStream.h"
#include "core/stringTable.h"
#include "core/tVector.h"
#include "platform/platform.h"

StringTableEntry fourCCString(U32 fourCC)
{
  char text[4];
  S32 len = 0;
  // Takes characters from the low byte upward and stops at a zero byte: 0x00434241 gives "ABC".
  // The text has no terminator, so its length is passed along.
  while (len < 4 && ((fourCC >> (8 * len)) & 0xFF)) {
    text[len] = static_cast<char>((fourCC >> (8 * len)) & 0xFF);
    ++len;
  }
  return StringTable->insertn(text, len, true);
}

// ---- unknown chunks ------------------------------------------------------------------

UnknownChunkData::~UnknownChunkData() { dFree(mData); }

void UnknownChunkData::read(Stream &stream, U32 length, U32 version, U32 fourCC)
{
  dFree(mData);
  mData = static_cast<U8 *>(dMalloc(length ? length : 1));
  // A failed read leaves length 0, so a later write emits nothing rather than undefined bytes.
  mLength = stream.read(length, mData) ? length : 0;
  mVersion = version;
  mFourCC = fourCC;
}

void UnknownChunkData::write(Stream &stream) const
{
  if (mLength)
    stream.write(mLength, mData);
}

// ---- mappings ----------------------------------------------------------------------

namespace {
struct ChunkMapping {
  U32 fourCC;
  const char *className;
  ChunkClassCreateFn create;
};
// The list is constructed on first use, so mappings can be added even while other static objects
// are being initialised.
Vector<ChunkMapping> &mappings()
{
  static Vector<ChunkMapping> list;
  return list;
}
ChunkCreateFn gUnknownCreate = nullptr;
void (*gAdoptRoot)(ChunkObject *) = nullptr;

char printable(U32 c) { return c >= 32 && c < 127 ? static_cast<char>(c) : '?'; }
} // namespace

// Only the className pointer is stored, so the string must live as long as the mapping. If a
// fourCC is added twice, the earlier mapping wins, because the lookup scans from the front.
void addChunkMapping(U32 fourCC, const char *className, ChunkClassCreateFn create)
{
  mappings().push_back(ChunkMapping{fourCC, className, create});
}

void clearChunkMappings() { mappings().clear(); }
void setUnknownChunkCreate(ChunkCreateFn create) { gUnknownCreate = create; }
void setChunkFileRootHandler(void (*adopt)(ChunkObject *root)) { gAdoptRoot = adopt; }

// Returns null for an unknown code when no unknown-chunk creator is set, so callers must test the
// result as well as isUnknown.
ChunkObject *createChunkFromFourCC(U32 fourCC, bool *isUnknown)
{
  for (const ChunkMapping &m : mappings()) {
    if (m.fourCC == fourCC) {
      if (isUnknown)
        *isUnknown = false;
      return m.create(m.className);
    }
  }
  // Most significant byte first, as the code reads in a little-endian dump.
  Con::warnf("SimChunk::createChunkFromFourCC - encountered unknown fourCC '%c%c%c%c'", printable(fourCC >> 24),
             printable((fourCC >> 16) & 0xFF), printable((fourCC >> 8) & 0xFF), printable(fourCC & 0xFF));
  if (isUnknown)
    *isUnknown = true;
  return gUnknownCreate ? gUnknownCreate() : nullptr;
}

// ---- compressed values --------------------------------------------------------------

namespace {
// Value ranges 0–15, 0–255, 0–65535, 0–16777215 and the rest.
constexpr struct {
  U32 max;
  S32 bits;
} CompressedWidths[] = {{15, 4}, {255, 8}, {65535, 16}, {16777215, 24}};
} // namespace

// Zero is a single flag. 300 fails the tests for 0, 15 and 255, passes the one for 65535 and takes
// 4 flags and 16 bits.
void writeCompressedU32(BitStream &stream, U32 value)
{
  if (stream.writeFlag(value == 0))
    return;
  for (const auto &w : CompressedWidths) {
    if (stream.writeFlag(value <= w.max)) {
      stream.writeInt(static_cast<S32>(value), w.bits);
      return;
    }
  }
  stream.writeInt(static_cast<S32>(value), 31);
}

// Must try the widths in the writer's order, since the number of clear flags before the set one is
// what selects the width.
U32 readCompressedU32(BitStream &stream)
{
  if (stream.readFlag())
    return 0;
  for (const auto &w : CompressedWidths)
    if (stream.readFlag())
      return static_cast<U32>(stream.readInt(w.bits));
  return static_cast<U32>(stream.readInt(31));
}

// ---- saving ------------------------------------------------------------------------

// One record and, after it, the records of its chunk children. Children that
// are not chunks are reported and neither counted nor written.
static bool saveChunk(Stream &out, ChunkObject *chunk)
{
  // The data is built in memory first, because its length and CRC belong in the header, which
  // comes before it in the file.
  InfiniteBitStream data;
  chunk->writeChunk(data);
  // Whole bytes, rounded up; the CRC and the file cover this same range.
  U32 length = data.getPosition();

  U32 children = 0;
  for (U32 i = 0; i < chunk->getChunkChildCount(); ++i) {
    if (chunk->getChunkChild(i))
      ++children;
    else
      Con::errorf("ChunkFile::saveInner - got unexpected class '%s' as child of object %d!",
                  chunk->getChunkChildClassName(i), static_cast<S32>(chunk->getChunkId()));
  }

  InfiniteBitStream header;
  writeCompressedU32(header, chunk->getChunkVersion());
  writeCompressedU32(header, length);
  header.writeString(chunk->getChunkFourCCString(), 4);
  writeCompressedU32(header, children);
  header.writeInt(static_cast<S32>(calculateCrc(data.getBuffer(), static_cast<S32>(length), InitialCRC)), 32);
  U32 headerLength = header.getPosition(); // at most 27 bytes

  bool ok = out.write(static_cast<U8>(headerLength)) && out.write(headerLength, header.getBuffer()) &&
            (length == 0 || out.write(length, data.getBuffer()));
  // Skips the same children as the count above, so the stored count matches the records that
  // follow. The first failed write ends the recursion.
  for (U32 i = 0; ok && i < chunk->getChunkChildCount(); ++i)
    if (ChunkObject *child = chunk->getChunkChild(i))
      ok = saveChunk(out, child);
  return ok;
}

void ChunkFile::setRoot(ChunkObject *root)
{
  // A root that is also a SimObject is kept in mRootObject alone, any other in mRoot, so at most
  // one of them is set. A null root clears both.
  SimObject *object = dynamic_cast<SimObject *>(root);
  mRootObject = object;
  mRoot = object ? nullptr : root;
}

ChunkObject *ChunkFile::getRoot() const
{
  if (SimObject *object = mRootObject)
    return dynamic_cast<ChunkObject *>(object);
  return mRoot;
}

bool ChunkFile::save(const char *path)
{
  ChunkObject *root = getRoot();
  if (!root)
    return false;
  FileStream out;
  if (!ResourceManager || !ResourceManager->openFileForWrite(out, path)) {
    Con::errorf("ChunkFile::save - cannot open '%s' for write.", path);
    return false;
  }
  // The steps run in file order and stop at the first failure; the outcome goes to finish, whose
  // result is returned.
  bool ok = out.write(Signature) && out.write(FileVersion) && saveChunk(out, root);
  return out.finish(ok);
}

// ---- loading -----------------------------------------------------------------------

// Reads one record (not its children) and makes its chunk; null, reported,
// for a damaged record.
static ChunkObject *loadChunk(Stream &in, U32 *childCount)
{
  const U32 at = in.getPosition();
  U8 headerLength = 0;
  // The length is one byte, so 255 bytes hold any header.
  U8 headerBytes[255];
  if (!in.read(&headerLength) || !in.read(headerLength, headerBytes)) {
    Con::errorf("ChunkFile::loadInner - the file ends inside the chunk header at byte %u.", at);
    return nullptr;
  }
  BitStream header(headerBytes, headerLength);
  // The fields must be read in the order saveChunk writes them.
  U32 version = readCompressedU32(header);
  U32 length = readCompressedU32(header);
  char code[256];
  header.readString(code);
  *childCount = readCompressedU32(header);
  U32 storedCrc = static_cast<U32>(header.readInt(32));
  // The error flag persists, so one test covers all the fields above. It comes before any of them
  // is used.
  if (header.getErrorFlag()) {
    Con::errorf("ChunkFile::loadInner - damaged chunk header at byte %u.", at);
    return nullptr;
  }
  U32 fourCC = 0;
  // The reverse of fourCCString, first character in the low byte: "ABC" gives 0x00434241.
  for (U32 i = 0; i < 4 && code[i]; ++i)
    fourCC |= U32(U8(code[i])) << (8 * i);

  U32 size = in.getStreamSize(), pos = in.getPosition();
  // Compared by subtraction, as pos + length could wrap around for a damaged length. With 100
  // bytes in the file and the position at 90, a length of 11 is refused, before any memory is
  // allocated for it.
  if (length > size - pos) {
    Con::errorf("ChunkFile::loadInner - the data of the '%s' chunk at byte %u runs past the end of the file.", code,
                at);
    return nullptr;
  }
  U8 *data = static_cast<U8 *>(dMalloc(length ? length : 1));
  if (length && !in.read(length, data)) {
    Con::errorf("ChunkFile::loadInner - cannot read the data of the '%s' chunk at byte %u.", code, at);
    dFree(data);
    return nullptr;
  }
  U32 crc = calculateCrc(data, static_cast<S32>(length), InitialCRC);
  // Checked before a chunk is created, so a chunk never parses data that fails its CRC.
  if (crc != storedCrc) {
    Con::errorf("ChunkFile::loadInner - CRC mismatch in the '%s' chunk at byte %u (stored %08x, computed %08x).",
                code, at, storedCrc, crc);
    dFree(data);
    return nullptr;
  }

  bool unknown = false;
  ChunkObject *chunk = createChunkFromFourCC(fourCC, &unknown);
  // Older data goes to the class, which gets the version and must cope with it. Newer data does
  // not: a version 3 record for a class at version 2 goes to an unknown chunk instead.
  if (chunk && !unknown && chunk->getChunkVersion() < version) {
    Con::warnf("ChunkFile::loadInner - found a '%s' chunk with version %d; highest supported version is %d. "
               "Treating as unknown chunk...",
               code, static_cast<S32>(version), static_cast<S32>(chunk->getChunkVersion()));
    chunk->deleteChunk();
    chunk = gUnknownCreate ? gUnknownCreate() : nullptr;
  }
  if (!chunk) {
    Con::errorf("ChunkFile::loadInner - no class keeps the '%s' chunk at byte %u.", code, at);
    dFree(data);
    return nullptr;
  }

  BitStream dataStream(data, static_cast<S32>(length));
  // The chunk reads from a temporary buffer that is freed right afterwards, so it must copy
  // whatever it keeps. The file position is already past the data, so a chunk that reads too
  // little does not shift the next record.
  chunk->readChunk(dataStream, length, version, storedCrc, fourCC);
  dFree(data);
  if (!chunk->registerChunk()) {
    Con::errorf("ChunkFile::loadInner - cannot register the '%s' chunk at byte %u.", code, at);
    chunk->deleteChunk();
    return nullptr;
  }
  return chunk;
}

bool ChunkFile::load(Stream &stream)
{
  U32 signature = 0, version = 0;
  if (!stream.read(&signature) || signature != Signature || !stream.read(&version)) {
    Con::errorf("ChunkFile::load - unexpected header value!");
    return false;
  }
  if (version < FileVersion) {
    Con::errorf("ChunkFile::load - encountered file header version from the past!");
    return false;
  }
  if (version > FileVersion) {
    Con::errorf("ChunkFile::load - encountered file header version from the future!");
    return false;
  }

  // Depth first without recursion: a file may nest as deep as it likes.
  struct Pending {
    ChunkObject *chunk;
    U32 childrenLeft;
  };
  U32 count = 0;
  ChunkObject *root = loadChunk(stream, &count);
  if (!root)
    return false;
  Vector<Pending> open;
  open.push_back(Pending{root, count});
  // The last entry is the chunk whose children come next in the file. For a root with children A
  // and B, where A has child C, the records arrive as root, A, C, B; A is popped after C, and B
  // then goes to the root.
  while (!open.empty()) {
    if (open.last().childrenLeft == 0) {
      open.pop_back();
      continue;
    }
    // Counted down before the push below, after which last() is the child and no longer its
    // parent.
    --open.last().childrenLeft;
    ChunkObject *child = loadChunk(stream, &count);
    if (!child) {
      root->deleteChunk();
      return false;
    }
    // A chunk joins its parent before its own children are read, so on a failure everything loaded
    // so far hangs from the root, the one object deleted.
    open.last().chunk->addChunkChild(child);
    open.push_back(Pending{child, count});
  }

  // A file is one tree: bytes after it mean a child count was damaged.
  if (stream.getPosition() != stream.getStreamSize()) {
    Con::errorf("ChunkFile::load - %u unexpected bytes after the last chunk.",
                stream.getStreamSize() - stream.getPosition());
    root->deleteChunk();
    return false;
  }
  // Set only once the whole file has proved good, so a failed load leaves the previous root in
  // place.
  setRoot(root);
  if (gAdoptRoot)
    gAdoptRoot(root);
  return true;
}

// The resource system gets either a fully loaded file or null, never a partly loaded one.
ResourceInstance *ChunkFile::construct(Stream &stream)
{
  ChunkFile *file = new ChunkFile;
  if (file->load(stream))
    return file;
  delete file;
  return nullptr;
}

// Needs ResourceManager to exist already; from then on the extension ".chunk" is tied to
// construct.
void ChunkFile::registerResourceType() { ResourceManager->registerExtension(".chunk", ChunkFile::construct); }
