#include "game/Utilities/XMLArena.h"

#include "platform/platform.h"

#if KV_XML_ARENA_POISON
#include <sanitizer/asan_interface.h>
#endif

namespace KVG {

namespace {
// Blocks start with their link, padded so that what follows is aligned.
constexpr size_t kHeaderBytes = 16;
} // namespace

XMLArena *XMLArena::Make() { return new XMLArena; }

#if KV_XML_ARENA_POISON
void XMLArena::Poison(void *storage, size_t bytes) { ASAN_POISON_MEMORY_REGION(storage, bytes); }
#endif

XMLArena::~XMLArena()
{
  for (Block *block = mBlocks; block;) {
    Block *next = block->next;
    Memory::freeBlock(block);
    block = next;
  }
  dFree(mBuffer);
}

void XMLArena::Free() { delete this; }

void XMLArena::AdoptBuffer(void *buffer)
{
  dFree(mBuffer);
  mBuffer = buffer;
}

void *XMLArena::CarveSlow(size_t bytes, size_t alignment)
{
  // A large request gets a block of its own; the current block goes on.
  const bool own = bytes > kBlockBytes / 4;
  const size_t size = kHeaderBytes + (own ? bytes + alignment : kBlockBytes);
  Block *block = static_cast<Block *>(Memory::allocBlock(size, false));
  if (!block)
    Memory::outOfMemory();
  block->next = mBlocks;
  mBlocks = block;
  U8 *start = reinterpret_cast<U8 *>(block) + kHeaderBytes;
  if (own) {
    size_t skip = static_cast<size_t>(-reinterpret_cast<uintptr_t>(start)) & (alignment - 1);
    return start + skip;
  }
  mBump = start;
  mLeft = kBlockBytes;
  return Carve(bytes, alignment);
}

} // namespace KVG
