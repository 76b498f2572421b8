// Red-black size tree of the engine heap, with a shared nil sentinel.
#include "platform/heapSizeTree.h"

#include "platform/platform.h"

namespace Memory {

// Keeps free heap blocks grouped by size and hands out the smallest one that fits. Each distinct
// size has one red-black tree node carrying a doubly linked list of its blocks, and small sizes
// are also indexed by a pointer table with a two-level bitmap, so they are found without walking
// the tree. Insertion and removal must update the table, both bitmap levels and the tree together,
// since lookups trust the bitmaps and take tree positions from them. Nodes come from malloc'd
// chunks and are recycled through a free list; the chunks themselves are released only on
// destruction.
SizeTree::~SizeTree()
{
  while (mChunks) {
    NodeChunk *next = mChunks->next;
    dRealFree(mChunks);
    mChunks = next;
  }
}

// Pops a node from the free list, which is threaded through `right`; when the list is empty, one
// allocation supplies a chunk header followed directly by NodesPerChunk nodes. The result is red
// with all its tree links on the sentinel, as insertFixup expects, but is not yet linked into the
// tree.
SizeNode *SizeTree::newNode(U32 size)
{
  if (!mFreeNodes) {
    void *mem = dRealMalloc(sizeof(NodeChunk) + NodesPerChunk * sizeof(SizeNode));
    if (!mem)
      outOfMemory();
    NodeChunk *chunk = static_cast<NodeChunk *>(mem);
    chunk->next = mChunks;
    mChunks = chunk;
    SizeNode *nodes = reinterpret_cast<SizeNode *>(chunk + 1);
    for (U32 i = 0; i < NodesPerChunk; ++i) {
      nodes[i].right = mFreeNodes;
      mFreeNodes = &nodes[i];
    }
  }
  SizeNode *node = mFreeNodes;
  mFreeNodes = node->right;
  node->size = size;
  node->color = NodeRed;
  node->parent = node->left = node->right = &mNil;
  node->first = node->last = nullptr;
  return node;
}

// Overwrites `right`, so the node must already be unlinked from the tree.
void SizeTree::releaseNode(SizeNode *node)
{
  node->right = mFreeNodes;
  mFreeNodes = node;
}

static_assert(SizeTree::DirectSizes == 64 * 64, "one summary word over the held bits");

// Finds the smallest held direct size that is at least `size`, which must be a multiple of 16
// below DirectSizes * 16. Size 1040 gives index 65, so the search starts at bit 1 of word 1.
inline SizeNode *SizeTree::directFit(U32 size) const
{
  U32 word = size / 16 / 64;
  U64 bits = mDirectHeld[word] & (~U64(0) << (size / 16 % 64));
  if (!bits) {
    // Selects only words after this one. Shifting ~1 by `word`, instead of ~0 by `word + 1`, stays
    // defined for word 63, where it yields 0.
    const U64 later = mDirectWords & (~U64(1) << word);
    if (!later)
      return nullptr;
    word = U32(__builtin_ctzll(later));
    bits = mDirectHeld[word];
  }
  return mDirect[word * 64 + U32(__builtin_ctzll(bits))];
}

// Mirror of directFit: finds the largest held size strictly below `index`. For index 130 it looks
// at bits 0 and 1 of word 2, then at the highest bit of the nearest earlier non-empty word.
inline SizeNode *SizeTree::directBelow(U32 index) const
{
  U32 word = index / 64;
  U64 bits = mDirectHeld[word] & ((U64(1) << (index % 64)) - 1);
  if (!bits) {
    const U64 earlier = mDirectWords & ((U64(1) << word) - 1);
    if (!earlier)
      return nullptr;
    word = 63 - U32(__builtin_clzll(earlier));
    bits = mDirectHeld[word];
  }
  return mDirect[word * 64 + 63 - U32(__builtin_clzll(bits))];
}

// A new key's place is the one free slot between the sizes next below and
// above it: the right child of the one below when free, else the left child
// of the one above (the smallest of the right subtree of the one below).
SizeNode *SizeTree::directParent(U32 index) const
{
  SizeNode *below = directBelow(index);
  if (below && below->right == &mNil)
    return below;
  // Reached when the size below has a right child or does not exist; either way the next size
  // above has a free left slot.
  if (index + 1 < DirectSizes)
    if (SizeNode *above = directFit((index + 1) * 16))
      return above;
  // No direct size lies above, so the next one up is a larger node without a table entry and has
  // to be reached by walking left. With no size below either, that is the smallest node of the
  // whole tree, or the sentinel if the tree is empty.
  SizeNode *at = below ? below->right : mRoot;
  if (at == &mNil)
    return at;
  while (at->left != &mNil)
    at = at->left;
  return at;
}

// Files the block under its size, which must be final by now because it selects the node. Direct
// sizes get node and parent from the table; others descend from the root.
void SizeTree::insert(BlockHeader *block)
{
  const U32 index = block->size / 16;
  const bool direct = index < DirectSizes;
  SizeNode *parent = &mNil;
  SizeNode *at;
  if (direct) {
    at = mDirect[index] ? mDirect[index] : &mNil;
    if (at == &mNil)
      parent = directParent(index);
  } else {
    at = mRoot;
    while (at != &mNil && at->size != block->size) {
      parent = at;
      at = block->size < at->size ? at->left : at->right;
    }
  }

  FreeLinks *l = links(block);
  l->nextFree = nullptr;
  // The size already has a node, so the block joins the end of its list and the tree keeps its
  // shape. takeBestFit takes from the front, so blocks of equal size leave in the order they came.
  if (at != &mNil) {
    l->prevFree = at->last;
    links(at->last)->nextFree = block;
    at->last = block;
    block->node = at;
    return;
  }

  SizeNode *node = newNode(block->size);
  l->prevFree = nullptr;
  node->first = node->last = block;
  block->node = node;
  if (direct) {
    mDirect[index] = node;
    mDirectHeld[index / 64] |= U64(1) << (index % 64);
    mDirectWords |= U64(1) << (index / 64);
  }
  node->parent = parent;
  if (parent == &mNil)
    mRoot = node;
  else if (node->size < parent->size)
    parent->left = node;
  else
    parent->right = node;
  insertFixup(node);
}

// The block must currently be in the tree: its `node` pointer leads straight to the list, with no
// search by size. When the list empties, the node goes too, so no node in the tree is left without
// blocks.
void SizeTree::remove(BlockHeader *block)
{
  SizeNode *node = block->node;
  FreeLinks *l = links(block);
  if (l->prevFree)
    links(l->prevFree)->nextFree = l->nextFree;
  else
    node->first = l->nextFree;
  if (l->nextFree)
    links(l->nextFree)->prevFree = l->prevFree;
  else
    node->last = l->prevFree;
  block->node = nullptr;
  if (!node->first) {
    if (const U32 index = node->size / 16; index < DirectSizes) {
      mDirect[index] = nullptr;
      // The summary bit may drop only when the whole word is zero, as other sizes among the same
      // 64 may still be held.
      if (!(mDirectHeld[index / 64] &= ~(U64(1) << (index % 64))))
        mDirectWords &= ~(U64(1) << (index / 64));
    }
    eraseNode(node);
    releaseNode(node);
  }
}

// Returns a block of the smallest size that is at least `size`, already unlinked, or null if none
// is large enough. The block keeps its full size, which may exceed the request.
BlockHeader *SizeTree::takeBestFit(U32 size)
{
  // Every direct size is below every other.
  if (mDirectWords && size / 16 < DirectSizes)
    if (SizeNode *node = directFit(size)) {
      // Read the block before calling remove, which may release the node.
      BlockHeader *block = node->first;
      remove(block);
      return block;
    }
  // No direct size fits, so search the tree, remembering the last node that was large enough. With
  // sizes 70000 and 90000, a request for 80000 goes right from 70000 and settles on 90000.
  SizeNode *best = &mNil;
  SizeNode *at = mRoot;
  while (at != &mNil) {
    if (at->size == size) {
      best = at;
      break;
    }
    if (at->size < size) {
      at = at->right;
    } else {
      best = at;
      at = at->left;
    }
  }
  if (best == &mNil)
    return nullptr;
  BlockHeader *block = best->first;
  remove(block);
  return block;
}

// Lifts x's right child into x's place while keeping the size order; that child must not be the
// sentinel.
void SizeTree::rotateLeft(SizeNode *x)
{
  SizeNode *y = x->right;
  x->right = y->left;
  // The guard keeps the sentinel's `parent` intact, which eraseFixup may be using while it
  // rotates.
  if (y->left != &mNil)
    y->left->parent = x;
  y->parent = x->parent;
  if (x->parent == &mNil)
    mRoot = y;
  else if (x == x->parent->left)
    x->parent->left = y;
  else
    x->parent->right = y;
  y->left = x;
  x->parent = y;
}

void SizeTree::rotateRight(SizeNode *x)
{
  SizeNode *y = x->left;
  x->left = y->right;
  if (y->right != &mNil)
    y->right->parent = x;
  y->parent = x->parent;
  if (x->parent == &mNil)
    mRoot = y;
  else if (x == x->parent->right)
    x->parent->right = y;
  else
    x->parent->left = y;
  y->right = x;
  x->parent = y;
}

// Repairs a red node under a red parent. A red uncle allows recolouring, which moves the problem
// two levels up; a black uncle ends it with one or two rotations. The root's parent is the black
// sentinel, which stops the loop there.
void SizeTree::insertFixup(SizeNode *z)
{
  while (z->parent->color == NodeRed) {
    SizeNode *grand = z->parent->parent;
    if (z->parent == grand->left) {
      SizeNode *uncle = grand->right;
      if (uncle->color == NodeRed) {
        z->parent->color = NodeBlack;
        uncle->color = NodeBlack;
        grand->color = NodeRed;
        z = grand;
      } else {
        // An inner child is first rotated to the outside, so that the single rotation below can
        // balance the three nodes.
        if (z == z->parent->right) {
          z = z->parent;
          rotateLeft(z);
        }
        z->parent->color = NodeBlack;
        z->parent->parent->color = NodeRed;
        rotateRight(z->parent->parent);
      }
    } else {
      SizeNode *uncle = grand->left;
      if (uncle->color == NodeRed) {
        z->parent->color = NodeBlack;
        uncle->color = NodeBlack;
        grand->color = NodeRed;
        z = grand;
      } else {
        if (z == z->parent->left) {
          z = z->parent;
          rotateRight(z);
        }
        z->parent->color = NodeBlack;
        z->parent->parent->color = NodeRed;
        rotateLeft(z->parent->parent);
      }
    }
  }
  mRoot->color = NodeBlack;
}

void SizeTree::transplant(SizeNode *u, SizeNode *v)
{
  if (u->parent == &mNil)
    mRoot = v;
  else if (u == u->parent->left)
    u->parent->left = v;
  else
    u->parent->right = v;
  v->parent = u->parent; // may write the sentinel's parent; eraseFixup relies on it
}

void SizeTree::eraseNode(SizeNode *z)
{
  // `y` is the node whose colour leaves its position, and `x` is what moves into that position,
  // possibly the sentinel.
  SizeNode *y = z;
  U32 removedColor = y->color;
  SizeNode *x;
  if (z->left == &mNil) {
    x = z->right;
    transplant(z, z->right);
  } else if (z->right == &mNil) {
    x = z->left;
    transplant(z, z->left);
  } else {
    // With two children, the next larger node is relinked into z's place. Its size and list are
    // not copied into z, so table entries and the `node` pointers of its blocks stay valid.
    y = z->right;
    while (y->left != &mNil)
      y = y->left;
    removedColor = y->color;
    x = y->right;
    if (y->parent == z) {
      // Looks redundant, but x may be the sentinel with a stale parent, and eraseFixup climbs from
      // x->parent.
      x->parent = y;
    } else {
      transplant(y, y->right);
      y->right = z->right;
      y->right->parent = y;
    }
    transplant(z, y);
    y->left = z->left;
    y->left->parent = y;
    // Taking z's colour keeps z's old position balanced, so only the loss of y's own colour can
    // need repair.
    y->color = z->color;
  }
  if (removedColor == NodeBlack)
    eraseFixup(x);
}

// Paths through x are one black node short. Each round either moves the shortage up a level or
// ends it by rotation. The sibling `w` is never the sentinel, since its side has more black nodes
// than x's.
void SizeTree::eraseFixup(SizeNode *x)
{
  while (x != mRoot && x->color == NodeBlack) {
    if (x == x->parent->left) {
      SizeNode *w = x->parent->right;
      // A red sibling is rotated above the parent, giving x a black sibling for the cases below.
      if (w->color == NodeRed) {
        w->color = NodeBlack;
        x->parent->color = NodeRed;
        rotateLeft(x->parent);
        w = x->parent->right;
      }
      if (w->left->color == NodeBlack && w->right->color == NodeBlack) {
        w->color = NodeRed;
        x = x->parent;
      } else {
        // Only the near child is red, so rotate it up to make the far child red, as the final
        // rotation needs.
        if (w->right->color == NodeBlack) {
          w->left->color = NodeBlack;
          w->color = NodeRed;
          rotateRight(w);
          w = x->parent->right;
        }
        w->color = x->parent->color;
        x->parent->color = NodeBlack;
        w->right->color = NodeBlack;
        rotateLeft(x->parent);
        // The shortage is gone; moving x to the root ends the loop.
        x = mRoot;
      }
    } else {
      SizeNode *w = x->parent->left;
      if (w->color == NodeRed) {
        w->color = NodeBlack;
        x->parent->color = NodeRed;
        rotateRight(x->parent);
        w = x->parent->left;
      }
      if (w->right->color == NodeBlack && w->left->color == NodeBlack) {
        w->color = NodeRed;
        x = x->parent;
      } else {
        if (w->left->color == NodeBlack) {
          w->right->color = NodeBlack;
          w->color = NodeRed;
          rotateLeft(w);
          w = x->parent->left;
        }
        w->color = x->parent->color;
        x->parent->color = NodeBlack;
        w->left->color = NodeBlack;
        rotateRight(x->parent);
        x = mRoot;
      }
    }
  }
  // Turning a red x black supplies the missing black node.
  x->color = NodeBlack;
}

// Returns the black height of the subtree, or -1 after setting `error`.
S32 SizeTree::verifyNode(const SizeNode *node, U32 lo, U32 hi, U32 &blocks, U64 &bytes, const char *&error) const
{
  if (node == &mNil)
    return 1;
  if (node->size < lo || node->size > hi) {
    error = "size tree out of order";
    return -1;
  }
  if (node->color == NodeRed && (node->left->color == NodeRed || node->right->color == NodeRed)) {
    error = "red node with a red child";
    return -1;
  }
  if ((node->left != &mNil && node->left->parent != node) || (node->right != &mNil && node->right->parent != node)) {
    error = "size tree parent link broken";
    return -1;
  }
  if (!node->first || !node->last) {
    error = "size tree node with an empty list";
    return -1;
  }
  const BlockHeader *prev = nullptr;
  // Checking each back link against the block just visited also stops the walk if the list loops.
  for (BlockHeader *b = node->first; b; b = links(b)->nextFree) {
    if (b->size != node->size || b->flags != BlockFree || b->node != node || links(b)->prevFree != prev) {
      error = "free list holds a block that does not belong to it";
      return -1;
    }
    prev = b;
    ++blocks;
    bytes += b->size;
  }
  if (prev != node->last) {
    error = "free list end does not match its node";
    return -1;
  }
  if (node->size / 16 < DirectSizes && mDirect[node->size / 16] != node) {
    error = "size table misses a node";
    return -1;
  }
  // The bounds are inclusive and exclude this node's size, so duplicates fail as well: below a
  // node of 64, the left side must stay at or under 63 and the right side start at 65.
  S32 left = verifyNode(node->left, lo, node->size - 1, blocks, bytes, error);
  if (left < 0)
    return -1;
  S32 right = verifyNode(node->right, node->size + 1, hi, blocks, bytes, error);
  if (right < 0)
    return -1;
  if (left != right) {
    error = "unequal black heights";
    return -1;
  }
  return left + (node->color == NodeBlack ? 1 : 0);
}

// Returns null if the structure is consistent, otherwise a message for the first fault found. The
// totals are complete only on success, because the walk stops at an error.
const char *SizeTree::verify(U32 &blocks, U64 &bytes) const
{
  blocks = 0;
  bytes = 0;
  if (mRoot->color != NodeBlack)
    return "size tree root is red";
  if (mRoot != &mNil && mRoot->parent != &mNil)
    return "size tree root has a parent";
  const char *error = nullptr;
  verifyNode(mRoot, 0, U32_MAX, blocks, bytes, error);
  // Every listed direct size is a node of the tree (each node was matched
  // against its entry above).
  for (U32 i = 0; i < DirectSizes && !error; ++i)
    if (bool(mDirect[i]) != bool(mDirectHeld[i / 64] >> (i % 64) & 1) ||
        bool(mDirectHeld[i / 64]) != bool(mDirectWords >> (i / 64) & 1) ||
        (mDirect[i] && (mDirect[i]->size != i * 16 || !mDirect[i]->first)))
      error = "size table holds a size that has no free block";
  return error;
}

} // namespace Memory
