// Blocks of the engine heap and the red-black tree that finds free blocks by
// size. The tree has one node per distinct free size; each node keeps the
// list of free blocks of that size, so best fit is O(log sizes) and taking or
// giving back a block of a known size is O(1) once its node is found. The
// nodes of sizes up to DirectSizes * 16 bytes are also found by the size
// itself, and the nearest of them above or below a size through a bit per
// size; a new such size finds its place in the tree beside those.
#pragma once

#include "platform/types.h"

namespace Memory {

struct SizeNode;

// Sits directly before every payload. On 64-bit the two pointers, the size
// and the flags take 24 bytes; the header is padded to 32 so that payloads stay
// 16-byte aligned, and the padding holds a free block's tree node (the
// smallest payload, 16 bytes, has only room for the free-list links).
struct BlockHeader {
  BlockHeader *next; // next block of the page in address order, or null
  BlockHeader *prev; // previous block of the page in address order, or null
  U32 size;          // payload bytes, a multiple of 16
  U32 flags;         // BlockFree, BlockAllocated or BlockArray
  SizeNode *node;    // free blocks only: the node of their size
};
static_assert(sizeof(BlockHeader) == 32, "block header must keep payloads 16-byte aligned");

enum BlockFlags : U32 { BlockFree = 0, BlockAllocated = 1, BlockArray = 3 };

// Kept in the payload of a free block: its neighbours in the list of its size.
struct FreeLinks {
  BlockHeader *nextFree;
  BlockHeader *prevFree;
};

struct SizeNode {
  U32 size;
  U32 color; // NodeRed or NodeBlack
  SizeNode *parent;
  SizeNode *left;
  SizeNode *right;
  BlockHeader *first; // list of free blocks of this size
  BlockHeader *last;
};

enum NodeColor : U32 { NodeRed = 0, NodeBlack = 1 };

class SizeTree {
public:
  // Nodes are taken from the system allocator this many at a time, so the
  // tree never allocates from the heap it serves.
  static constexpr U32 NodesPerChunk = 2048;
  // Sizes below DirectSizes * 16 bytes have their node in a table.
  static constexpr U32 DirectSizes = 4096;

  constexpr SizeTree() : mRoot(&mNil) {}
  ~SizeTree();
  SizeTree(const SizeTree &) = delete;
  SizeTree &operator=(const SizeTree &) = delete;

  // Appends a free block to the list of its size (a new node when the size is new).
  void insert(BlockHeader *block);
  // Unlinks a free block; a node whose list becomes empty leaves the tree.
  void remove(BlockHeader *block);
  // Takes the first block of the list of exactly `size`, else of the smallest
  // larger size; null when no free block is large enough.
  BlockHeader *takeBestFit(U32 size);

  const SizeNode *root() const { return mRoot; }
  bool isNil(const SizeNode *node) const { return node == &mNil; }

  // Checks order, colours, black heights and the lists; null when sound.
  // Counts the listed blocks and their payload bytes.
  const char *verify(U32 &blocks, U64 &bytes) const;

  static FreeLinks *links(BlockHeader *block) { return reinterpret_cast<FreeLinks *>(block + 1); }

private:
  struct NodeChunk {
    NodeChunk *next;
  };

  SizeNode *newNode(U32 size);
  void releaseNode(SizeNode *node);
  void rotateLeft(SizeNode *x);
  void rotateRight(SizeNode *x);
  void insertFixup(SizeNode *z);
  void eraseNode(SizeNode *z);
  void eraseFixup(SizeNode *x);
  void transplant(SizeNode *u, SizeNode *v);
  S32 verifyNode(const SizeNode *node, U32 lo, U32 hi, U32 &blocks, U64 &bytes, const char *&error) const;
  // The smallest direct size's node at or above size, or null.
  SizeNode *directFit(U32 size) const;
  // The largest direct size's node below index (size / 16), or null.
  SizeNode *directBelow(U32 index) const;
  // Where a node of a new direct size hangs: its parent (the sentinel for an
  // empty tree), as the root walk would find it.
  SizeNode *directParent(U32 index) const;

  SizeNode mNil{0, NodeBlack, nullptr, nullptr, nullptr, nullptr, nullptr};
  SizeNode *mRoot;
  SizeNode *mFreeNodes = nullptr; // unused nodes, chained through `right`
  NodeChunk *mChunks = nullptr;
  SizeNode *mDirect[DirectSizes] = {}; // by size / 16
  U64 mDirectHeld[DirectSizes / 64] = {};
  U64 mDirectWords = 0; // a bit for each mDirectHeld word that is not 0
};

} // namespace Memory
