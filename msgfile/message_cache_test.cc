/*
 * Checks the cache's order of use, its eviction by count and by memory, and its handling of empty
 * texts, looking straight at the list's links and count. Each test builds its own Cache, but all
 * of them draw on one shared memory block. A cache's entries therefore take room from the others
 * until its destructor returns them.
 */
#include <gtest/gtest.h>

#include <string>

#include "msgfile/messages.h"

namespace {

TEST(MessageCache, EvictsTheLeastRecentlyUsed) {
  ASSERT_TRUE(CacheMemoryManagerOK());
  Cache cache(2);
  cache.AddString(1, "one", 3);
  cache.AddString(2, "two", 3);
  char out[256];
  // This lookup puts 1 ahead of 2, so adding 3 to the full cache drops 2.
  EXPECT_EQ(cache.GetString(1, out), 3);
  EXPECT_STREQ(out, "one");
  cache.AddString(3, "three", 5);
  EXPECT_EQ(cache.InCache(1), 1);
  EXPECT_EQ(cache.InCache(2), 0);
  EXPECT_EQ(cache.InCache(3), 1);
  EXPECT_EQ(cache.count, 2);
  EXPECT_EQ(cache.head->key, 3);
  EXPECT_EQ(cache.tail->key, 1);
  EXPECT_EQ(cache.GetString(2, out), -1);
  EXPECT_STREQ(out, "");
}

TEST(MessageCache, OrderFollowsUseAndInCacheDoesNotChangeIt) {
  Cache cache(3);
  cache.AddString(1, "a", 1);
  cache.AddString(2, "b", 1);
  cache.AddString(3, "c", 1);
  EXPECT_EQ(cache.InCache(1), 1);  // does not refresh 1
  cache.AddString(2, "b", 1);      // already held: refreshes 2, adds nothing
  EXPECT_EQ(cache.count, 3);
  cache.AddString(4, "d", 1);  // evicts 1
  EXPECT_EQ(cache.InCache(1), 0);
  std::string order;
  for (strings_struct* n = cache.head; n; n = n->next) order += char('0' + n->key);
  // From head to tail the list was 3, 2, 1; refreshing 2 gave 2, 3, 1, and adding 4 dropped 1,
  // leaving 4, 2, 3.
  EXPECT_EQ(order, "423");
  std::string backwards;
  for (strings_struct* n = cache.tail; n; n = n->prev) backwards += char('0' + n->key);
  EXPECT_EQ(backwards, "324");
  // A null buffer still counts as a use: 4, 2, 3 becomes 3, 4, 2.
  EXPECT_EQ(cache.GetString(3, nullptr), 1);  // the tail moves to the front
  EXPECT_EQ(cache.tail->key, 2);
  EXPECT_EQ(cache.head->key, 3);
  EXPECT_EQ(cache.head->prev, nullptr);
  EXPECT_EQ(cache.tail->next, nullptr);
}

TEST(MessageCache, EmptyTextsAreNotCachedAndEvictionEmptiesCleanly) {
  Cache cache(2);
  cache.AddString(1, "", 0);
  EXPECT_EQ(cache.count, 0);
  cache.AddString(1, "x", 1);
  cache.DeleteLast();
  cache.DeleteLast();  // nothing left: no effect
  EXPECT_EQ(cache.count, 0);
  EXPECT_EQ(cache.head, nullptr);
  EXPECT_EQ(cache.tail, nullptr);
  cache.AddString(5, "y", 1);
  EXPECT_EQ(cache.head, cache.tail);
}

TEST(MessageCache, AFullBlockEvictsOlderTextsAndReturnsTheirMemory) {
  const std::string text(254, 't');
  {
    Cache cache(10000);
    for (int key = 0; key < 1000; ++key) {
      cache.AddString(key, text.c_str(), 254);
      ASSERT_EQ(cache.InCache(key), 1) << key;  // the newest text always finds room
    }
    // 1000 texts of 254 bytes need 254000 bytes against a block made with 30000, so memory runs
    // out long before the capacity of 10000 and forces the evictions.
    EXPECT_LT(cache.count, 1000);
    EXPECT_GT(cache.count, 50);
    EXPECT_EQ(cache.InCache(0), 0);
  }
  // Everything went back to the block: a new cache holds as many again.
  Cache again(10000);
  int held = 0;
  for (int key = 0; key < 1000; ++key) {
    again.AddString(key, text.c_str(), 254);
    held = again.count;
  }
  EXPECT_GT(held, 50);
}

}  // namespace
