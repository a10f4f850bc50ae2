#include "support/memory.h"

#include <atomic>
#include <climits>
#include <cstdint>
#include <cstdlib>
#include <cstring>

#include "support/memory_fault.h"

// Every MemoryBase object is preceded by a prefix whose last byte is the kind
// and whose owner value (block handle or manager) sits just before the kind
// byte. The prefix is padded to kPrefix bytes so that objects keep the
// alignment the heap guarantees: an object with a virtual table at an odd
// address would be undefined behaviour.
namespace {

const std::size_t kPrefix = 16;
const std::size_t kAlign = 16;
const std::size_t kOwnerAt = kPrefix - 1 - sizeof(void*);  // from the prefix start

unsigned char* PlaceObject(unsigned char* prefix_start, unsigned char kind, void* owner) {
  unsigned char* object = prefix_start + kPrefix;
  std::memcpy(object - 1 - sizeof(void*), &owner, sizeof(void*));
  object[-1] = kind;
  return object;
}

void* OwnerOf(const unsigned char* object) {
  void* owner;
  std::memcpy(&owner, object - 1 - sizeof(void*), sizeof(void*));
  return owner;
}

// Chunk header inside a manager's block: 16-bit payload size, used byte.
const unsigned kHeader = 3;
const unsigned kSplitMinimum = 32;

unsigned ChunkSize(const unsigned char* base, unsigned off) {
  return unsigned(base[off] | (base[off + 1] << 8));
}
void SetChunkSize(unsigned char* base, unsigned off, unsigned n) {
  base[off] = static_cast<unsigned char>(n);
  base[off + 1] = static_cast<unsigned char>(n >> 8);
}

}  // namespace

static_assert(kOwnerAt + sizeof(void*) + 1 == kPrefix, "owner and kind end the prefix");

namespace {
std::atomic<unsigned long> failures{0};  // from any thread

void* Counted(void* p) {
  if (!p) ++failures;
  return p;
}
}  // namespace

unsigned long MemoryFailures() { return failures; }

void* OrvelLocalMalloc(unsigned n) {
  if (MemoryShouldFail()) return Counted(nullptr);
  return Counted(std::malloc(n ? n : 1));
}

void OrvelLocalFree(void* p) { std::free(p); }

// The far heap is the ordinary heap: a handle is the block's address.
void* FarMalloc(long n) {
  if (n < 0 || MemoryShouldFail()) return Counted(nullptr);
  return Counted(std::malloc(n ? static_cast<std::size_t>(n) : 1));
}
void* FarLock(void* handle) { return handle; }
void FarUnlock(void*) {}
void FarFree(void* handle) { std::free(handle); }

void* MemoryBase::operator new(std::size_t n, MEMORYBASE kind) noexcept {
  if (n > SIZE_MAX - kPrefix) return nullptr;
  if (kind == MEMORY_LOCAL) {
    if (n + kPrefix > 0xFFFFFFFFu) return nullptr;
    unsigned char* p = static_cast<unsigned char*>(OrvelLocalMalloc(static_cast<unsigned>(n + kPrefix)));
    return p ? PlaceObject(p, MEMORY_LOCAL, nullptr) : nullptr;
  }
  if (kind == MEMORY_FAR) {
    if (n + kPrefix > static_cast<std::size_t>(LONG_MAX)) return nullptr;
    void* handle = FarMalloc(static_cast<long>(n + kPrefix));
    if (!handle) return nullptr;
    return PlaceObject(static_cast<unsigned char*>(FarLock(handle)), MEMORY_FAR, handle);
  }
  return nullptr;
}

// A manager's payloads are only byte aligned, so the object is placed at the
// next aligned address that leaves room for the prefix; the byte at the start
// of the prefix records how far the object lies from the payload.
void* MemoryBase::operator new(std::size_t n, MemoryManager& manager) noexcept {
  const std::size_t want = n + kPrefix + kAlign - 1;
  if (n > 0xFFFF || want > 0xFFFF) return nullptr;
  unsigned char* payload = static_cast<unsigned char*>(manager.Allocate(static_cast<unsigned short>(want)));
  if (!payload) return nullptr;
  unsigned char* object = payload + kPrefix;
  object += (kAlign - reinterpret_cast<std::uintptr_t>(object) % kAlign) % kAlign;
  object[-static_cast<std::ptrdiff_t>(kPrefix)] = static_cast<unsigned char>(object - payload);
  return PlaceObject(object - kPrefix, MEMORY_MANAGED, &manager);
}

void MemoryBase::operator delete(void* p) noexcept {
  if (!p) return;
  unsigned char* object = static_cast<unsigned char*>(p);
  switch (object[-1]) {
    case MEMORY_LOCAL: OrvelLocalFree(object - kPrefix); break;
    case MEMORY_FAR: {
      void* handle = OwnerOf(object);
      FarUnlock(handle);
      FarFree(handle);
      break;
    }
    case MEMORY_MANAGED: {
      MemoryManager* manager = static_cast<MemoryManager*>(OwnerOf(object));
      manager->Free(object - object[-static_cast<std::ptrdiff_t>(kPrefix)]);
      break;
    }
    default: break;  // not ours: release nothing
  }
}

void MemoryBase::operator delete(void* p, MEMORYBASE) noexcept { operator delete(p); }
void MemoryBase::operator delete(void* p, MemoryManager&) noexcept { operator delete(p); }

MemoryManager::MemoryManager(unsigned short size_in, const char*)
    : block(nullptr), base(nullptr), size(size_in) {
  // The smallest usable block holds one header, one payload byte and the end mark.
  if (size < kHeader + 1 + 2) return;
  block = FarMalloc(size);
  if (!block) return;
  base = static_cast<unsigned char*>(FarLock(block));
  SetChunkSize(base, 0, size - 5u);
  base[2] = 0;
  SetChunkSize(base, size - 2u, 0);
}

MemoryManager::~MemoryManager() {
  if (!block) return;
  std::memset(base, 0, size);
  FarUnlock(block);
  FarFree(block);
}

void* MemoryManager::Allocate(unsigned short n) {
  if (!block) return nullptr;
  // A zero-byte chunk would read as the end mark, so the least is one byte.
  const unsigned want = n ? n : 1;
  unsigned off = 0;
  while (off + kHeader <= size) {
    const unsigned b = ChunkSize(base, off);
    if (b == 0) return nullptr;
    if (!base[off + 2] && b >= want) {
      if (b - want >= kSplitMinimum) {
        SetChunkSize(base, off, want);
        const unsigned rest = off + kHeader + want;
        SetChunkSize(base, rest, b - want - kHeader);
        base[rest + 2] = 0;
      }
      base[off + 2] = 1;
      return base + off + kHeader;
    }
    off += kHeader + b;
  }
  return nullptr;
}

void MemoryManager::Free(void* p) {
  if (!block || !p) return;
  unsigned char* q = static_cast<unsigned char*>(p);
  if (q < base + kHeader || q >= base + size) return;
  const unsigned target = static_cast<unsigned>(q - base) - kHeader;

  unsigned freed;
  if (target == 0) {
    base[2] = 0;
    freed = 0;
  } else {
    unsigned prev = 0;
    unsigned off = kHeader + ChunkSize(base, 0);
    while (off < target && ChunkSize(base, off) != 0) {
      prev = off;
      off += kHeader + ChunkSize(base, off);
    }
    if (off != target || ChunkSize(base, off) == 0) return;  // not a chunk of this block
    if (base[prev + 2]) {
      base[off + 2] = 0;
      freed = off;
    } else {
      SetChunkSize(base, prev, ChunkSize(base, prev) + ChunkSize(base, off) + kHeader);
      freed = prev;
    }
  }
  const unsigned next = freed + kHeader + ChunkSize(base, freed);
  if (ChunkSize(base, next) != 0 && !base[next + 2])
    SetChunkSize(base, freed, ChunkSize(base, freed) + ChunkSize(base, next) + kHeader);
}

// Reserved for the program's whole life and tested at start-up; it serves no
// allocation of its own.
static MemoryManager static_heap_block(60000, "Static heap");
MemoryManager* static_heap = &static_heap_block;

int MemoryManagerOK() { return static_heap && static_heap->block ? 1 : 0; }
