// KVG::XMLArena: the storage of one parse. Its elements and their texts are
// carved in parse order from large blocks, it holds the names they bear and
// the byte text the parse read (texts may lie in it). It lives while any
// element carved from it does.
//
// While the tree keeps the shape the parse gave it (no element of the arena
// has left the top element's tree, none from elsewhere has joined it, and no
// element holds storage of its own) the arena is intact, and deleting the top
// element frees everything at once. Any other change breaks it: from then on
// each element goes on its own and the last one frees the arena.
#pragma once

#include <atomic>
#include <cstddef>
#include <cstdint>

#include "game/Utilities/XMLName.h"
#include "platform/types.h"

#if defined(__SANITIZE_ADDRESS__)
#define KV_XML_ARENA_POISON 1
#elif defined(__has_feature)
#if __has_feature(address_sanitizer)
#define KV_XML_ARENA_POISON 1
#endif
#endif
#ifndef KV_XML_ARENA_POISON
#define KV_XML_ARENA_POISON 0
#endif

namespace KVG {

class XMLElement;

class XMLArena {
public:
  // A new, empty arena. In sanitizer builds its blocks are heap blocks the
  // tools see, and each element gone is poisoned until the arena goes.
  static XMLArena *Make();
  XMLArena(const XMLArena &) = delete;
  XMLArena &operator=(const XMLArena &) = delete;

  // Storage for one element, which counts as live until ElementGone. Only
  // the parse carves, and no element goes before it ends.
  void *CarveElement(size_t bytes)
  {
    mCarved++;
    return Carve(bytes, alignof(void *));
  }
  // Text storage, freed with the arena.
  void *CarveText(size_t bytes, size_t alignment) { return Carve(bytes, alignment); }

  XMLNameTable &Names() { return mNames; }
  // The buffer (from dMalloc) the parse read; freed with the arena.
  void AdoptBuffer(void *buffer);

  // The top element of the parse.
  XMLElement *GetRoot() const { return mRoot; }
  void SetRoot(XMLElement *root) { mRoot = root; }
  bool IsIntact() const { return mIntact; }
  void Break() { mIntact = false; }

  // An element carved here (bytes at storage) is gone; the arena goes after
  // the last.
  void ElementGone(void *storage, size_t bytes)
  {
    Poison(storage, bytes);
    if (mGone.fetch_add(1, std::memory_order_acq_rel) + 1 == mCarved)
      Free();
  }
  // The intact arena's top element is deleted: every element goes with it.
  void Drop() { Free(); }

private:
  struct Block {
    Block *next;
  };
  static constexpr size_t kBlockBytes = 256 * 1024;

  XMLArena() = default;
  ~XMLArena();
  void Free();
  void *Carve(size_t bytes, size_t alignment)
  {
    size_t skip = static_cast<size_t>(-reinterpret_cast<uintptr_t>(mBump)) & (alignment - 1);
    if (bytes + skip > mLeft)
      return CarveSlow(bytes, alignment);
    U8 *at = mBump + skip;
    mBump = at + bytes;
    mLeft -= bytes + skip;
    return at;
  }
  void *CarveSlow(size_t bytes, size_t alignment);
#if KV_XML_ARENA_POISON
  static void Poison(void *storage, size_t bytes);
#else
  static void Poison(void *, size_t) {}
#endif

  U8 *mBump = nullptr;
  size_t mLeft = 0;
  Block *mBlocks = nullptr;
  void *mBuffer = nullptr;
  S64 mCarved = 0;
  std::atomic<S64> mGone{0};
  XMLElement *mRoot = nullptr;
  bool mIntact = true;
  XMLNameTable mNames;
};

} // namespace KVG
