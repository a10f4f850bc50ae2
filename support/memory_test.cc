/*
 * Checks the manager by reading the chunk list straight from its block after allocations and
 * frees, so the tests depend on the exact byte layout. Further tests follow MemoryBase objects
 * from each source back to it through the prefix before them. The last one makes a chosen
 * allocation fail and compares the counters.
 */
#include "support/memory.h"
#include "support/memory_fault.h"

#include <gtest/gtest.h>

#include <cstdint>
#include <cstring>
#include <vector>

namespace {

struct Chunk {
  unsigned size;
  int used;
  bool operator==(const Chunk& o) const { return size == o.size && used == o.used; }
};

std::ostream& operator<<(std::ostream& os, const Chunk& c) {
  return os << "{" << c.size << "," << c.used << "}";
}

// The chunk list of a manager's block, read from its bytes.
std::vector<Chunk> Chunks(const MemoryManager& m) {
  // Walks the layout as the manager does: each step skips a 3-byte header and its payload, and a
  // size of 0 ends the list.
  std::vector<Chunk> out;
  unsigned off = 0;
  while (off + 2 <= m.size) {
    unsigned size = m.base[off] | (m.base[off + 1] << 8);
    if (size == 0) break;
    out.push_back({size, m.base[off + 2]});
    off += 3 + size;
  }
  return out;
}

TEST(MemoryManager, NewBlockIsOneFreeChunkAndAnEndMark) {
  MemoryManager m(30000, "Messages");
  ASSERT_NE(m.block, nullptr);
  EXPECT_EQ(Chunks(m), (std::vector<Chunk>{{29995, 0}}));
  EXPECT_EQ(m.base[29998], 0);
  EXPECT_EQ(m.base[29999], 0);
}

TEST(MemoryManager, AllocationSplitsOnlyWhenThirtyTwoBytesAreLeft) {
  MemoryManager m(30000, "test");
  unsigned char* p = static_cast<unsigned char*>(m.Allocate(100));
  ASSERT_NE(p, nullptr);
  EXPECT_EQ(p, m.base + 3);
  // The split costs a header of its own: 29995 - 100 - 3 = 29892.
  EXPECT_EQ(Chunks(m), (std::vector<Chunk>{{100, 1}, {29892, 0}}));

  // A free chunk of exactly 120 bytes: 100 of them are asked for, 20 would be
  // left, so the whole chunk is handed out.
  MemoryManager small(125, "test");
  ASSERT_EQ(Chunks(small), (std::vector<Chunk>{{120, 0}}));
  ASSERT_NE(small.Allocate(100), nullptr);
  EXPECT_EQ(Chunks(small), (std::vector<Chunk>{{120, 1}}));

  // 32 left over is enough to split.
  MemoryManager edge(137, "test");
  ASSERT_EQ(Chunks(edge), (std::vector<Chunk>{{132, 0}}));
  ASSERT_NE(edge.Allocate(100), nullptr);
  // 132 - 100 leaves 32 bytes, of which 3 become the new header and 29 the free payload.
  EXPECT_EQ(Chunks(edge), (std::vector<Chunk>{{100, 1}, {29, 0}}));
}

TEST(MemoryManager, FreeingNeighboursInEitherOrderLeavesOneChunk) {
  for (int order = 0; order < 2; ++order) {
    MemoryManager m(1000, "test");
    void* a = m.Allocate(100);
    void* b = m.Allocate(200);
    void* c = m.Allocate(50);
    ASSERT_TRUE(a && b && c);
    // Order 0 frees c, which joins the free tail, and b then absorbs the result. Order 1 frees b
    // while c is still used, so c must later merge backwards into b and then take in the tail.
    m.Free(order ? b : c);
    m.Free(order ? c : b);
    EXPECT_EQ(Chunks(m), (std::vector<Chunk>{{100, 1}, {200 + 3 + 50 + 3 + (995 - 100 - 200 - 50 - 9), 0}}))
        << "order " << order;
  }
}

TEST(MemoryManager, FreeingTheFirstChunkJoinsAFreeSecond) {
  MemoryManager m(1000, "test");
  void* a = m.Allocate(100);
  ASSERT_NE(a, nullptr);
  // The first chunk has no predecessor, so Free handles it apart and only looks forward: 100 + 3 +
  // 892 = 995.
  m.Free(a);
  EXPECT_EQ(Chunks(m), (std::vector<Chunk>{{995, 0}}));
}

TEST(MemoryManager, FirstFitReusesAHoleAndFreeingAMiddleChunkKeepsUsedNeighbours) {
  MemoryManager m(1000, "test");
  void* a = m.Allocate(100);
  void* b = m.Allocate(100);
  void* c = m.Allocate(100);
  m.Free(b);
  EXPECT_EQ(Chunks(m), (std::vector<Chunk>{{100, 1}, {100, 0}, {100, 1}, {686, 0}}));
  EXPECT_EQ(m.Allocate(90), b);  // 10 left: no split
  EXPECT_EQ(Chunks(m), (std::vector<Chunk>{{100, 1}, {100, 1}, {100, 1}, {686, 0}}));
  (void)a;
  (void)c;
}

TEST(MemoryManager, TooLargeAnAllocationFailsAndChangesNothing) {
  MemoryManager m(1000, "test");
  ASSERT_NE(m.Allocate(500), nullptr);
  std::vector<unsigned char> before(m.base, m.base + m.size);
  // 995 - 500 - 3 = 492 bytes are free, so 493 fails and 492 takes the whole rest.
  EXPECT_EQ(m.Allocate(493), nullptr);
  EXPECT_EQ(std::vector<unsigned char>(m.base, m.base + m.size), before);
  EXPECT_NE(m.Allocate(492), nullptr);
}

TEST(MemoryManager, ForeignPointersAndNullAreIgnored) {
  MemoryManager m(1000, "test");
  void* a = m.Allocate(100);
  std::vector<unsigned char> before(m.base, m.base + m.size);
  m.Free(nullptr);
  // Free walks the chunk headers and acts only when one starts exactly 3 bytes before the pointer.
  m.Free(static_cast<unsigned char*>(a) + 1);  // inside a chunk, not a payload
  int outside;
  m.Free(&outside);
  EXPECT_EQ(std::vector<unsigned char>(m.base, m.base + m.size), before);
}

TEST(MemoryManager, ABlockTooSmallToHoldAChunkIsNotHad) {
  MemoryManager m(4, "test");
  EXPECT_EQ(m.block, nullptr);
  EXPECT_EQ(m.Allocate(1), nullptr);
}

TEST(MemoryManager, TheStaticHeapHasItsBlock) {
  EXPECT_TRUE(MemoryManagerOK());
  ASSERT_NE(static_heap, nullptr);
  EXPECT_EQ(static_heap->size, 60000);
}

// Counts live objects through a pointer to the test's own variable, which stays readable after the
// object is gone.
struct Probe : MemoryBase {
  explicit Probe(int* alive) : alive(alive) { ++*alive; }
  ~Probe() override { --*alive; }
  int* alive;
  double d = 1.5;
};

TEST(MemoryBase, EachKindCarriesItsPrefixAndGoesBackToItsSource) {
  int alive = 0;
  for (MEMORYBASE kind : {MEMORY_LOCAL, MEMORY_FAR}) {
    Probe* p = new (kind) Probe(&alive);
    ASSERT_NE(p, nullptr);
    EXPECT_EQ(reinterpret_cast<unsigned char*>(p)[-1], kind);
    EXPECT_EQ(reinterpret_cast<std::uintptr_t>(p) % alignof(std::max_align_t), 0u);
    EXPECT_EQ(alive, 1);
    delete p;
    EXPECT_EQ(alive, 0);
  }
}

TEST(MemoryBase, ManagedObjectsReturnTheirChunk) {
  MemoryManager m(2000, "test");
  int alive = 0;
  Probe* a = new (m) Probe(&alive);
  Probe* b = new (m) Probe(&alive);
  ASSERT_TRUE(a && b);
  EXPECT_EQ(reinterpret_cast<unsigned char*>(a)[-1], MEMORY_MANAGED);
  // Payloads follow 3-byte headers without regard to alignment, so operator new has to move the
  // object forward inside its payload.
  EXPECT_EQ(reinterpret_cast<std::uintptr_t>(b) % alignof(std::max_align_t), 0u);
  EXPECT_EQ(Chunks(m).size(), 3u);
  // The chunk of a stays a separate hole while b is used; deleting b merges it into that hole and
  // then with the tail.
  delete a;
  delete b;
  EXPECT_EQ(alive, 0);
  EXPECT_EQ(Chunks(m), (std::vector<Chunk>{{1995, 0}}));
}

TEST(MemoryBase, FailedAllocationsGiveNullAndRunNoConstructor) {
  int alive = 0;
  // operator new is noexcept, so a null result makes the new expression skip the constructor, and
  // alive stays 0.
  EXPECT_EQ(new (static_cast<MEMORYBASE>(7)) Probe(&alive), nullptr);
  MemoryManager tiny(40, "test");
  // The block offers 35 payload bytes, while an object needs its own size plus 31 for prefix and
  // alignment.
  EXPECT_EQ(new (tiny) Probe(&alive), nullptr);
  EXPECT_EQ(alive, 0);
  delete static_cast<Probe*>(nullptr);
}

TEST(OrvelLocal, BlocksAndNull) {
  void* p = OrvelLocalMalloc(64);
  ASSERT_NE(p, nullptr);
  std::memset(p, 0xAB, 64);
  OrvelLocalFree(p);
  OrvelLocalFree(nullptr);
  EXPECT_EQ(FarMalloc(-1), nullptr);
  void* h = FarMalloc(16);
  ASSERT_NE(h, nullptr);
  EXPECT_EQ(FarLock(h), h);
  FarUnlock(h);
  FarFree(h);
}

}  // namespace

TEST(MemoryFault, TheNthAllocationOfEitherKindFailsAndOnlyThatOne) {
  MemoryFailNth(3);
  void* a = OrvelLocalMalloc(10);
  void* b = FarMalloc(10);
  // The failure count runs from process start and earlier tests have raised it, so only the
  // difference is compared.
  const unsigned long failures = MemoryFailures();
  void* c = OrvelLocalMalloc(10);  // the third
  void* d = FarMalloc(10);
  EXPECT_NE(a, nullptr);
  EXPECT_NE(b, nullptr);
  EXPECT_EQ(c, nullptr);
  EXPECT_NE(d, nullptr);
  EXPECT_EQ(MemoryFailures(), failures + 1);
  // The failed call is counted too.
  EXPECT_EQ(MemoryAllocationsSeen(), 4);
  OrvelLocalFree(a);
  FarFree(b);
  FarFree(d);

  // Objects fail through it as well; a disarmed seam fails nothing.
  struct Thing : MemoryBase {
    int x = 1;
  };
  MemoryFailNth(1);
  EXPECT_EQ(new (MEMORY_FAR) Thing, nullptr);
  MemoryFaultReset();
  Thing* t = new (MEMORY_FAR) Thing;
  ASSERT_NE(t, nullptr);
  delete t;
  // The reset also cleared the count, so only the allocation of t is in it.
  EXPECT_EQ(MemoryAllocationsSeen(), 1);
}
