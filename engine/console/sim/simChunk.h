// The sim side of chunk files: SimChunk, a group that writes and reads its
// own data as one chunk of a file (core/chunkFile.h), and the chunk classes
// TextChunk and UnknownChunk; the mappings from four-character codes to
// chunk classes that game start-up builds from the class registry; the
// script functions saveChunkFile and loadChunkFile.
#pragma once

#include "console/sim/simBase.h"
#include "core/chunkFile.h"

class SimChunk : public SimGroup, public ChunkObject {
  typedef SimGroup Parent;

public:
  static constexpr U32 FourCC = makeFourCC('S', 'C', 'H', 'K');

  SimChunk() = default;
  DECLARE_CONOBJECT(SimChunk);

  // ---- virtual operations added to those of SimGroup, in slot order ----
  U32 getChunkFourCC() const override { return FourCC; }
  U32 getChunkVersion() const override { return 1; }
  // A plain chunk has no data of its own.
  void readChunk(Stream &stream, U32 length, U32 version, U32 crc, U32 fourCC) override {}
  void writeChunk(Stream &stream) override {}

  // A new chunk of the class mapped to the code, else a new UnknownChunk
  // (with a warning).
  static SimChunk *createChunkFromFourCC(U32 fourCC);

  // ---- the chunk tree is the group's members ----
  U32 getChunkChildCount() const override { return size(); }
  // Null for a member that is not a chunk.
  ChunkObject *getChunkChild(U32 index) const override;
  const char *getChunkChildClassName(U32 index) const override { return at(index)->getClassName(); }
  U32 getChunkId() const override { return getId(); }
  bool registerChunk() override { return registerObject(); }
  void addChunkChild(ChunkObject *child) override;
  void deleteChunk() override { deleteObject(); }
};

// A chunk holding one text, the script-visible field "textData".
//   version 2 data: the text's length (U32), then the text as a long string
//                   (again a U32 length, then the characters)
//   version 1 data: the text as a short string (one length byte)
class TextChunk : public SimChunk {
  typedef SimChunk Parent;

public:
  static constexpr U32 FourCC = makeFourCC('T', 'E', 'X', 'T');

  TextChunk();
  DECLARE_CONOBJECT(TextChunk);
  static void initPersistFields();

  U32 getChunkFourCC() const override { return FourCC; }
  U32 getChunkVersion() const override { return 2; }
  // Other versions leave the text as it is.
  void readChunk(Stream &stream, U32 length, U32 version, U32 crc, U32 fourCC) override;
  void writeChunk(Stream &stream) override;

protected:
  StringTableEntry mTextData;
};

// Keeps a chunk that no class reads (its code has no class, or its version is
// newer than its class reads) and writes it back unchanged, under the code
// and version it was loaded with. One that has read nothing answers the
// SimChunk code and version.
class UnknownChunk : public SimChunk {
  typedef SimChunk Parent;

public:
  UnknownChunk() = default;
  DECLARE_CONOBJECT(UnknownChunk);

  U32 getChunkFourCC() const override { return mLoaded ? mData.getFourCC() : Parent::getChunkFourCC(); }
  U32 getChunkVersion() const override { return mLoaded ? mData.getVersion() : Parent::getChunkVersion(); }
  void readChunk(Stream &stream, U32 length, U32 version, U32 crc, U32 fourCC) override;
  void writeChunk(Stream &stream) override { mData.write(stream); }

  const UnknownChunkData &getChunkData() const { return mData; }

private:
  UnknownChunkData mData;
  bool mLoaded = false;
};

// Game start-up: maps the code of every chunk class in the class registry
// (UnknownChunk aside, which takes what no mapping does), makes loaded roots
// members of "ChunkFileGroup" and registers ".chunk" resources. Game shutdown
// frees the mappings with clearChunkMappings (core/chunkFile.h).
void initChunkMappings();
