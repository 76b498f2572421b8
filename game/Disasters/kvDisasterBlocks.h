// The parameter blocks of the disasters. One block class is embedded both in
// a disaster's datablock and in a disaster scenario object; both owners
// register the block's fields bound to their own copy (AddFields with the
// block's offset inside the owner). Blocks are copied whole, and write and
// read their records on a FileStream. The common block is here; each kind's
// block is in the kind's own header, its saved members named once in
// Saved(io) for both ways (KVKindBlockOf).
#pragma once

#include <initializer_list>
#include <utility>
#include <vector>

#include "console/core/consoleObject.h"
#include "console/core/typeValidators.h"
#include "console/sim/simObject.h"
#include "game/Spawn/spawnLinks.h"

class GameBaseData;
class SimDataBlock;

namespace KVG {

class FileStream;
class KVDisasterBase;
class KVAttackDisasterBase;

// A block of a disaster's parameters: copied whole, told apart by its class.
class KVKindBlock {
public:
  KVKindBlock() = default;
  KVKindBlock(const KVKindBlock &) = default;
  KVKindBlock &operator=(const KVKindBlock &) = default;
  virtual ~KVKindBlock() = default;
};

// What the validators ask of a datablock or scenario object: its blocks.
class KVDisasterBlockOwner {
public:
  virtual ~KVDisasterBlockOwner() = default;
  virtual KVDisasterBase *GetCommonBlock() = 0;
  // The kind block (a KVDroughtBase, a KVFireBase ...), null without one.
  virtual KVKindBlock *GetKindBlock() { return nullptr; }
  virtual KVAttackDisasterBase *GetAttackBlock() { return nullptr; }
};

// The common block: requirements, chance, duration and chance boosts.
class KVDisasterBase : public KVKindBlock {
public:
  struct Boost {
    F32 boost;
    StringTableEntry function;
  };

  virtual bool SaveToFile(FileStream &stream);
  virtual bool LoadFromFile(FileStream &stream);

  // The chance plus the boosts whose script function answers true.
  F32 GetChance() const;

  static void AddFields(dsize_t blockOffset);

  // The required datablocks (game object datablocks), in the order added.
  std::vector<SimObjectPtr<SimDataBlock>> mRequirements;
  F32 mChance = 100.0f;
  F32 mDuration = 0.0f;
  GameBaseData *mRequirementInput = nullptr;
  StringTableEntry mBoostInput = nullptr;
  std::vector<Boost> mBoosts;
};

// One field of a block: its name, console type, offset inside the block,
// help text and, for an input field, the validator that takes the value in.
struct BlockField {
  const char *name;
  S32 type;
  dsize_t offset;
  const char *help;
  TypeValidator *validator = nullptr;
};
// Registers a block's fields, in the order given, at the block's offset
// inside its owner.
void AddBlockFields(dsize_t blockOffset, std::initializer_list<BlockField> fields);

// Reads two words of at most 255 characters each; a missing word is "".
void ReadTwoWords(const char *text, char first[256], char second[256]);

// The validator of a kind block's input field: runs the block's step on the
// owner's kind block of that class.
template <class Block> class KindValidator : public TypeValidator {
public:
  explicit KindValidator(void (Block::*step)()) : mStep(step) {}
  void validateType(SimObject *object, void *) override
  {
    KVDisasterBlockOwner *owner = dynamic_cast<KVDisasterBlockOwner *>(object);
    if (Block *block = owner ? dynamic_cast<Block *>(owner->GetKindBlock()) : nullptr)
      (block->*mStep)();
  }
  void (Block::*mStep)();
};

// An element of a saved list: a name, a pair, or a record with its own
// Saved(io).
template <class Io> void SavedItem(Io &io, StringTableEntry &name) { io(name); }
template <class Io, class A, class B> void SavedItem(Io &io, std::pair<A, B> &pair) { io(pair.first)(pair.second); }
template <class Io, class T> void SavedItem(Io &io, T &record) { record.Saved(io); }

// Writes a block's saved members: whole 32-bit numbers, floats by their
// bits, names ("" for none), and lists as a count and their elements.
class BlockWriter {
public:
  explicit BlockWriter(FileStream &stream) : mStream(stream) {}
  BlockWriter &operator()(S32 &value);
  BlockWriter &operator()(F32 &value);
  BlockWriter &operator()(StringTableEntry &name);
  template <class T> BlockWriter &operator()(std::vector<T> &list)
  {
    WriteCount(S32(list.size()));
    for (T &item : list)
      SavedItem(*this, item);
    return *this;
  }
  bool Good() const;

private:
  void WriteCount(S32 count);
  FileStream &mStream;
};

// Reads them back in the same order; a list count below 0 or above 100000
// fails the read and nothing after it is read.
class BlockReader {
public:
  explicit BlockReader(FileStream &stream) : mStream(stream) {}
  BlockReader &operator()(S32 &value);
  BlockReader &operator()(F32 &value);
  BlockReader &operator()(StringTableEntry &name);
  template <class T> BlockReader &operator()(std::vector<T> &list)
  {
    const S32 count = ReadCount();
    if (count < 0)
      return *this;
    list.clear();
    for (S32 i = 0; i < count; i++) {
      T item{};
      SavedItem(*this, item);
      list.push_back(item);
    }
    return *this;
  }
  bool Good() const;

private:
  S32 ReadCount();
  FileStream &mStream;
  bool mFailed = false;
};

// A kind block whose record is its Saved(io) members.
template <class Self> class KVKindBlockOf : public KVKindBlock {
public:
  bool SaveToFile(FileStream &stream)
  {
    BlockWriter io(stream);
    static_cast<Self *>(this)->Saved(io);
    return io.Good();
  }
  bool LoadFromFile(FileStream &stream)
  {
    BlockReader io(stream);
    static_cast<Self *>(this)->Saved(io);
    return io.Good();
  }
};

} // namespace KVG
