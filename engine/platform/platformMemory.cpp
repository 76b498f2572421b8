// The process-wide heap and the entry points that reach it: the Memory::
// functions, dMalloc and friends, the allocation-site stack, the global
// operator new and delete, and the FreeMemoryDump script function.
#include "platform/platformMemory.h"

#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <new>

#include "console/core/consoleRegistration.h"
#include "platform/platform.h"
#include "platform/platformHeap.h"

namespace {

// Constant-initialised, so operator new works during the static construction
// of other objects; never destroyed, because objects destroyed at exit still
// free into it.
union GlobalHeap {
  Memory::Heap heap;
  constexpr GlobalHeap() : heap() {}
  ~GlobalHeap() {}
};
constinit GlobalHeap gGlobalHeap;

// Source positions pushed by setAllocSite and popped by each operator new.
// Nothing reads them; they are there for debugging tools. Guarded by the heap
// lock so that concurrent pushes cannot run past the last entry.
struct AllocSite {
  const char *fileName;
  U32 line;
};
constexpr S32 AllocSiteCount = 257;
constinit AllocSite gAllocSites[AllocSiteCount] = {};
constinit S32 gAllocSiteTop = -1;

} // namespace

namespace Memory {

Heap &globalHeap() { return gGlobalHeap.heap; }

void outOfMemory()
{
  // Nothing is given back first: the process ends at once. The alert box
  // belongs to the window layer; the message goes to stderr.
  std::fputs("Error allocating memory. Shutting down.\n", stderr);
  std::_Exit(-1);
}

#ifdef KV_HEAP_MALLOC

void *allocBlock(dsize_t size, bool)
{
  if (size == 0)
    return nullptr;
  void *ptr = std::malloc(size);
  if (!ptr)
    outOfMemory();
  return ptr;
}

void freeBlock(void *ptr) { std::free(ptr); }

void *reallocBlock(dsize_t size, void *ptr)
{
  if (size == 0) {
    std::free(ptr);
    return nullptr;
  }
  void *moved = std::realloc(ptr, size);
  if (!moved)
    outOfMemory();
  return moved;
}

#else

void *allocBlock(dsize_t size, bool array) { return globalHeap().allocBlock(size, array); }
void freeBlock(void *ptr) { globalHeap().freeBlock(ptr); }
void *reallocBlock(dsize_t size, void *ptr) { return globalHeap().reallocBlock(size, ptr); }

#endif

} // namespace Memory

void *dMalloc_r(dsize_t size, const char *, U32) { return Memory::allocBlock(size, false); }
void *dRealloc_r(void *ptr, dsize_t size, const char *, U32) { return Memory::reallocBlock(size, ptr); }
void dFree(void *ptr) { Memory::freeBlock(ptr); }

S32 setAllocSite(const char *fileName, U32 line)
{
  Memory::Heap &heap = Memory::globalHeap();
  heap.lock();
  if (gAllocSiteTop < AllocSiteCount - 1) {
    ++gAllocSiteTop;
    gAllocSites[gAllocSiteTop] = {fileName, line};
  }
  heap.unlock();
  return 0;
}

ConsoleFunction(FreeMemoryDump, void, 1, 1, "")
{
  Memory::globalHeap().dumpFreeMemory();
}

#ifndef KV_HEAP_MALLOC

namespace {

// C++ requires a distinct non-null pointer even for size 0, which the heap
// answers with null; such requests take the smallest block.
void *newBlock(std::size_t size, bool array)
{
  Memory::Heap &heap = Memory::globalHeap();
  heap.lock();
  if (gAllocSiteTop >= 0)
    --gAllocSiteTop;
  void *ptr = heap.allocBlock(size ? size : 1, array);
  heap.unlock();
  return ptr;
}

// Over-aligned types: the block is over-allocated and the payload pointer is
// kept just below the aligned address. Payloads are already 16-byte aligned,
// so the aligned address is at least 16 bytes into the block.
void *newAligned(std::size_t size, std::align_val_t align, bool array)
{
  std::size_t a = static_cast<std::size_t>(align);
  if (a <= Memory::HeapGranule)
    return newBlock(size, array);
  if (size > Memory::MaxRequestBytes)
    Memory::outOfMemory();
  U8 *raw = static_cast<U8 *>(newBlock(size + a, array));
  U8 *aligned = reinterpret_cast<U8 *>((reinterpret_cast<std::uintptr_t>(raw) + a) & ~std::uintptr_t(a - 1));
  reinterpret_cast<void **>(aligned)[-1] = raw;
  return aligned;
}

void deleteAligned(void *ptr, std::align_val_t align)
{
  if (!ptr)
    return;
  if (static_cast<std::size_t>(align) <= Memory::HeapGranule)
    Memory::globalHeap().freeBlock(ptr);
  else
    Memory::globalHeap().freeBlock(reinterpret_cast<void **>(ptr)[-1]);
}

} // namespace

void *operator new(std::size_t size) { return newBlock(size, false); }
void *operator new[](std::size_t size) { return newBlock(size, true); }
void *operator new(std::size_t size, const std::nothrow_t &) noexcept { return newBlock(size, false); }
void *operator new[](std::size_t size, const std::nothrow_t &) noexcept { return newBlock(size, true); }
void *operator new(std::size_t size, std::align_val_t align) { return newAligned(size, align, false); }
void *operator new[](std::size_t size, std::align_val_t align) { return newAligned(size, align, true); }
void *operator new(std::size_t size, std::align_val_t align, const std::nothrow_t &) noexcept
{
  return newAligned(size, align, false);
}
void *operator new[](std::size_t size, std::align_val_t align, const std::nothrow_t &) noexcept
{
  return newAligned(size, align, true);
}

void operator delete(void *ptr) noexcept { Memory::globalHeap().freeBlock(ptr); }
void operator delete[](void *ptr) noexcept { Memory::globalHeap().freeBlock(ptr); }
void operator delete(void *ptr, std::size_t) noexcept { Memory::globalHeap().freeBlock(ptr); }
void operator delete[](void *ptr, std::size_t) noexcept { Memory::globalHeap().freeBlock(ptr); }
void operator delete(void *ptr, const std::nothrow_t &) noexcept { Memory::globalHeap().freeBlock(ptr); }
void operator delete[](void *ptr, const std::nothrow_t &) noexcept { Memory::globalHeap().freeBlock(ptr); }
void operator delete(void *ptr, std::align_val_t align) noexcept { deleteAligned(ptr, align); }
void operator delete[](void *ptr, std::align_val_t align) noexcept { deleteAligned(ptr, align); }
void operator delete(void *ptr, std::size_t, std::align_val_t align) noexcept { deleteAligned(ptr, align); }
void operator delete[](void *ptr, std::size_t, std::align_val_t align) noexcept { deleteAligned(ptr, align); }
void operator delete(void *ptr, std::align_val_t align, const std::nothrow_t &) noexcept { deleteAligned(ptr, align); }
void operator delete[](void *ptr, std::align_val_t align, const std::nothrow_t &) noexcept
{
  deleteAligned(ptr, align);
}

#endif
