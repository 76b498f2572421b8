// Chunk files: a tree of chunks saved to one binary file.
//
//   file    = "TCHK" (U32 0x4B484354), file version (U32, 2), root record
//   record  = header length H (U8), H header bytes, D data bytes, children
//   header  = a bit stream of: chunk version (compressed U32), D (compressed
//             U32), the four-character code (bit-stream string of at most 4
//             characters), child count (compressed U32), CRC-32 register of
//             the data started at 0xFFFFFFFF (32 bits)
//
// Loading checks each chunk's CRC and refuses the file on a mismatch, on a
// header or data that runs past the file, on a child that does not load and
// on bytes after the tree.
// A chunk whose code has no class, or whose version is newer than its class
// reads, loads as an unknown chunk that keeps its bytes, code and version and
// writes all three back when saved again.
//
// The chunks themselves are objects of the sim (groups that read and write
// their own data); this file knows them only through ChunkObject and through
// the creation hooks below, which the sim fills at start-up, and holds a
// loaded root through a sim-object pointer.
#pragma once

#include "console/sim/simObject.h"
#include "core/resManager.h"
#include "platform/types.h"

class BitStream;
class Stream;

// Four-character codes: the low byte is the first character.
constexpr U32 makeFourCC(char a, char b, char c, char d)
{
  return U32(U8(a)) | U32(U8(b)) << 8 | U32(U8(c)) << 16 | U32(U8(d)) << 24;
}
// The code as an interned (case-sensitive) string of its characters.
StringTableEntry fourCCString(U32 fourCC);

// What a chunk file needs of a chunk.
class ChunkObject {
public:
  virtual ~ChunkObject() = default;

  virtual U32 getChunkFourCC() const = 0;
  // The highest version this class reads; also the version it is saved under.
  virtual U32 getChunkVersion() const = 0;
  // stream holds exactly the chunk's data (length bytes).
  virtual void readChunk(Stream &stream, U32 length, U32 version, U32 crc, U32 fourCC) = 0;
  virtual void writeChunk(Stream &stream) = 0;
  StringTableEntry getChunkFourCCString() const { return fourCCString(getChunkFourCC()); }

  // The children in order; getChunkChild is null for a child that is not a
  // chunk (it is reported and left out of the file).
  virtual U32 getChunkChildCount() const = 0;
  virtual ChunkObject *getChunkChild(U32 index) const = 0;
  // For reports: a child's class name and this chunk's object id.
  virtual const char *getChunkChildClassName(U32 index) const = 0;
  virtual U32 getChunkId() const = 0;

  // Loading: the chunk's data has been read; make it known (the sim registers
  // it). False fails the load.
  virtual bool registerChunk() = 0;
  virtual void addChunkChild(ChunkObject *child) = 0;
  // Deletes the chunk and the children added to it.
  virtual void deleteChunk() = 0;
};

// The raw data of a chunk no class reads, with the code and version it was
// loaded under. Unknown chunk classes keep one and answer their code and
// version from it.
class UnknownChunkData {
public:
  UnknownChunkData() = default;
  ~UnknownChunkData();
  UnknownChunkData(const UnknownChunkData &) = delete;
  UnknownChunkData &operator=(const UnknownChunkData &) = delete;

  void read(Stream &stream, U32 length, U32 version, U32 fourCC);
  void write(Stream &stream) const;

  U32 getFourCC() const { return mFourCC; }
  U32 getVersion() const { return mVersion; }
  U32 getLength() const { return mLength; }
  const U8 *getData() const { return mData; }

private:
  U8 *mData = nullptr;
  U32 mLength = 0;
  U32 mVersion = 0;
  U32 mFourCC = 0;
};

// ---- the chunk mappings (filled by the sim at start-up) ---------------------------

typedef ChunkObject *(*ChunkCreateFn)();
// Makes a chunk of the named class.
typedef ChunkObject *(*ChunkClassCreateFn)(const char *className);

// The first record of a code wins.
void addChunkMapping(U32 fourCC, const char *className, ChunkClassCreateFn create);
void clearChunkMappings();
// The class that keeps chunks no other class reads.
void setUnknownChunkCreate(ChunkCreateFn create);
// Receives the root of every loaded file (the sim adds it to "ChunkFileGroup").
void setChunkFileRootHandler(void (*adopt)(ChunkObject *root));

// A new chunk of the class mapped to the code; without one, a warning and a
// new unknown chunk (*isUnknown set). Null when no unknown class is set.
ChunkObject *createChunkFromFourCC(U32 fourCC, bool *isUnknown = nullptr);

// The header's compressed 32-bit value: a run of flags picks one of the
// widths 0, 4, 8, 16, 24 and 31 bits (values of 2^31 and above lose their
// top bit).
void writeCompressedU32(BitStream &stream, U32 value);
U32 readCompressedU32(BitStream &stream);

// ---- the file -----------------------------------------------------------------------

class ChunkFile : public ResourceInstance {
public:
  static constexpr U32 Signature = makeFourCC('T', 'C', 'H', 'K');
  static constexpr U32 FileVersion = 2;

  ChunkFile() = default;

  // The root is not owned: the sim owns the chunks. A root that is a sim
  // object is held through an object pointer and reads as null once the
  // object is deleted.
  void setRoot(ChunkObject *root);
  ChunkObject *getRoot() const;

  // Writes through the resource manager; false when the file cannot be
  // opened or written (what was written so far stays).
  bool save(const char *path);
  // Reads a whole file; false (and nothing kept) for a damaged one.
  bool load(Stream &stream);

  // The resource create function of ".chunk" files.
  static ResourceInstance *construct(Stream &stream);
  static void registerResourceType();

private:
  ChunkObject *mRoot = nullptr;        // a root that is not a sim object
  SimObjectPtr<SimObject> mRootObject; // a root that is
};
