// The system's heap: MemoryBase objects, the first-fit MemoryManager and the
// allocation wrappers for texts and buffers. See the contracts below.
#pragma once

#include <cstddef>
#include <cstdint>

// Any int may arrive (callers pass what they were given): a fixed type keeps
// the refusal of an unknown kind well defined.
enum MEMORYBASE : int { MEMORY_LOCAL = 0, MEMORY_FAR = 1 };
const unsigned char MEMORY_MANAGED = 2;

class MemoryManager;

// Base of every heap object of the system's own classes. Objects are made
// with `new (MEMORY_FAR) T(...)` (or from a manager) and deleted through the
// virtual destructor; a failed allocation yields null. The byte just before
// an object is its kind; for MEMORY_FAR and MEMORY_MANAGED the owner (block
// handle or manager) lies just before that. The prefix is padded to 16 bytes
// so that objects stay aligned.
class MemoryBase {
 public:
  virtual ~MemoryBase() {}
  static void* operator new(std::size_t n, MEMORYBASE kind) noexcept;
  static void* operator new(std::size_t n, MemoryManager& manager) noexcept;
  static void operator delete(void* p) noexcept;
  // Matching placement forms, used only if a constructor does not return.
  static void operator delete(void* p, MEMORYBASE) noexcept;
  static void operator delete(void* p, MemoryManager&) noexcept;
};

// A first-fit sub-allocator inside one fixed block of at most 65535 bytes.
// Chunks: 16-bit payload size, used byte, payload; size 0 ends the block.
class MemoryManager {
 public:
  MemoryManager(unsigned short size, const char* name);
  ~MemoryManager();
  // A payload of at least n bytes, or null when no free chunk is big enough.
  void* Allocate(unsigned short n);
  // Frees a payload from Allocate, joining free neighbours.
  void Free(void* p);

  void* block;          // handle from FarMalloc, null if none was had
  unsigned char* base;  // the block's bytes
  unsigned short size;  // block size in bytes
};

void* OrvelLocalMalloc(unsigned n);  // null when no memory
void OrvelLocalFree(void* p);        // null is ignored
void* FarMalloc(long n);             // a block handle, null when no memory
void* FarLock(void* handle);         // the block's address
void FarUnlock(void* handle);
void FarFree(void* handle);

// How many allocations of OrvelLocalMalloc and FarMalloc have answered null
// since the process started. A run that must not lose work silently (a walk
// whose file or directory objects could not all be had) compares it before
// and after.
unsigned long MemoryFailures();

// The static heap (60000 bytes, "Static heap") reserved at start-up.
extern MemoryManager* static_heap;
// True when the static heap has its block.
int MemoryManagerOK();
