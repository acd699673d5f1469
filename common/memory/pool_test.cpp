/*
 * Tests the numbered pool table. Each fixture test opens the table before it runs and closes it
 * afterwards, after first resetting failure injection through MemFailAfter(0). The tests check how
 * pool ids are handed out and reused, and how the table grows and survives a failed growth. They
 * also check what blocks look like, that reallocation keeps each pool's block links intact, and
 * that calls with bad ids or foreign blocks are refused. The last two check that the table is
 * reference counted and that threads can create and destroy pools at once.
 */
#include "common/memory/pool.h"

#include <gtest/gtest.h>

#include <cstring>
#include <thread>
#include <vector>

#include "common/memory/memory.h"
#include "testing/base/test_env.h"

namespace {

class Pool : public ::testing::Test {
 protected:
  void SetUp() override { PoolTableInit(); }
  void TearDown() override {
    // MemFailAfter(0) runs before the table is closed, so a failure count that a test left armed
    // does not reach the teardown.
    MemFailAfter(0);
    PoolTableTerm();
  }
};

TEST_F(Pool, IdsStartAtOneAndTheTableGrowsByTwentyFive) {
  // Id 0 is never handed out: the first id is 1.
  for (int32_t expected = 1; expected <= 99; ++expected) ASSERT_EQ(PoolCreate(), expected);
  EXPECT_EQ(PoolCreate(), 100);  // grows the table from 100 to 125 heads
  for (int32_t expected = 101; expected <= 124; ++expected) ASSERT_EQ(PoolCreate(), expected);
  EXPECT_EQ(PoolAllocId(), 125);
  // A block in the newest id proves the added heads are usable.
  EXPECT_NE(PoolAlloc(125, 10), nullptr);
}

TEST_F(Pool, FailedGrowthLeavesTheTableUsable) {
  for (int i = 1; i <= 99; ++i) ASSERT_GT(PoolCreate(), 0);
  MemFailAfter(1);
  // The test expects the one armed failure to hit the table growth. Creation therefore returns -1,
  // pool 99 still allocates, and the next creation still gets id 100.
  EXPECT_EQ(PoolCreate(), -1);
  EXPECT_NE(PoolAlloc(99, 4), nullptr);
  EXPECT_EQ(PoolCreate(), 100);
}

TEST_F(Pool, AnEmptiedPoolKeepsItsIdUntilDestroyed) {
  int32_t id = PoolCreate();
  void* only = PoolAlloc(id, 32);
  ASSERT_NE(only, nullptr);
  // Freeing the pool's only block returns 1 but does not retire the id: the next creation gets id
  // + 1.
  EXPECT_EQ(PoolFree(id, only), 1);
  EXPECT_NE(PoolAlloc(id, 8), nullptr);  // still a live pool
  EXPECT_EQ(PoolCreate(), id + 1);
  PoolDestroy(id);
  EXPECT_EQ(PoolAlloc(id, 8), nullptr);
  // Once destroyed, the id is handed out again before any higher one.
  EXPECT_EQ(PoolCreate(), id);
}

TEST_F(Pool, BlocksAreZeroedAlignedAndSized) {
  int32_t id = PoolCreate();
  for (size_t size : {size_t{1}, size_t{16}, size_t{100}, size_t{5000}}) {
    auto* p = static_cast<unsigned char*>(PoolAlloc(id, size));
    ASSERT_NE(p, nullptr);
    // Every size, from 1 byte to 5000, must come back 16-byte aligned, at least as large as asked,
    // and all zeros.
    EXPECT_EQ(reinterpret_cast<uintptr_t>(p) % 16, 0u);
    EXPECT_GE(PoolBlockSize(id, p), size);
    for (size_t i = 0; i < size; ++i) ASSERT_EQ(p[i], 0);
  }
}

TEST_F(Pool, ReallocKeepsTheChainWhetherItMovesOrFails) {
  int32_t id = PoolCreate();
  auto* oldest = static_cast<char*>(PoolAlloc(id, 8));
  auto* middle = static_cast<char*>(PoolAlloc(id, 8));
  auto* newest = static_cast<char*>(PoolAlloc(id, 8));
  std::strcpy(middle, "middle");
  MemFailAfter(1);
  // With one failure armed, growing the middle block to 65536 bytes fails, and the test expects
  // the old block and its text to be untouched.
  EXPECT_EQ(PoolRealloc(id, middle, 1 << 16), nullptr);
  EXPECT_STREQ(middle, "middle");
  auto* moved = static_cast<char*>(PoolRealloc(id, middle, 1 << 16));
  ASSERT_NE(moved, nullptr);
  EXPECT_STREQ(moved, "middle");
  // Byte 100 lies past the copied text, so this checks that the grown tail reads as zero.
  EXPECT_EQ(moved[100], 0);
  auto* grown_newest = static_cast<char*>(PoolRealloc(id, newest, 1 << 16));
  ASSERT_NE(grown_newest, nullptr);
  // Unlinking each one walks the neighbours' links; a stale link would make
  // the sanitizer see a use after free.
  EXPECT_EQ(PoolFree(id, moved), 1);
  EXPECT_EQ(PoolFree(id, oldest), 1);
  EXPECT_EQ(PoolFree(id, grown_newest), 1);
}

TEST_F(Pool, CallsOnBadIdsOrForeignBlocksAreRefused) {
  int32_t a = PoolCreate();
  int32_t b = PoolCreate();
  void* in_a = PoolAlloc(a, 8);
  // Only ids 1 and 2 are live, so 77 is an unused head, 100 would need a grown table, and 0, -1
  // and 1 << 30 are out of range. Destroying any of them must do nothing.
  for (int32_t bad : {0, -1, 77, 100, 1 << 30}) {
    EXPECT_EQ(PoolAlloc(bad, 8), nullptr) << bad;
    EXPECT_EQ(PoolFree(bad, in_a), 0) << bad;
    PoolDestroy(bad);
  }
  EXPECT_EQ(PoolFree(a, nullptr), 0);
  EXPECT_EQ(PoolFree(b, in_a), 0);
  EXPECT_EQ(PoolRealloc(b, in_a, 64), nullptr);
  EXPECT_EQ(PoolRealloc(a, nullptr, 64), nullptr);
  EXPECT_EQ(PoolBlockSize(b, in_a), 0u);
  void* plain = MemAlloc(64);
  // Looks like a pool block only if someone wrote the marker into it.
  EXPECT_EQ(PoolFree(a, static_cast<char*>(plain) + 32), 0);
  MemFree(plain);
  // A SIZE_MAX request is refused, and the final free shows that none of the refused calls
  // disturbed block in_a.
  EXPECT_EQ(PoolAlloc(a, SIZE_MAX), nullptr);
  EXPECT_EQ(PoolFree(a, in_a), 1);
}

TEST(PoolTable, TeardownFreesEverythingAndLaterCallsFailQuietly) {
  PoolTableInit();
  // Two inits need two terms: the first term only drops a reference.
  PoolTableInit();
  int32_t id = PoolCreate();
  void* p = PoolAlloc(id, 100);
  ASSERT_NE(p, nullptr);
  PoolTableTerm();  // one reference left: the table stays
  EXPECT_NE(PoolAlloc(id, 1), nullptr);
  PoolTableTerm();  // the leak checker sees whether the blocks went too
  // After the last term every call fails: creation returns -1, frees return 0 and sizes 0.
  EXPECT_EQ(PoolCreate(), -1);
  EXPECT_EQ(PoolAlloc(id, 1), nullptr);
  EXPECT_EQ(PoolFree(id, p), 0);
  EXPECT_EQ(PoolBlockSize(id, p), 0u);
  PoolDestroy(id);
  PoolTableInit();  // and the table can come back
  // A reopened table starts ids at 1 again.
  EXPECT_EQ(PoolCreate(), 1);
  PoolTableTerm();
}

TEST_F(Pool, ThreadsShareTheTable) {
  std::vector<std::thread> threads;
  for (int t = 0; t < 8; ++t)
    threads.emplace_back([t] {
      for (int round = 0; round < 50; ++round) {
        int32_t id = PoolCreate();
        // An ASSERT here returns only from this thread's lambda.
        ASSERT_GT(id, 0);
        std::vector<void*> blocks;
        for (int i = 0; i < 20; ++i) {
          void* p = PoolAlloc(id, 16 + i);
          ASSERT_NE(p, nullptr);
          std::memset(p, t, 16);
          blocks.push_back(p);
        }
        // Even-indexed blocks grow to 256 bytes and may move, so each slot is updated before every
        // third block from index 1 is freed.
        for (size_t i = 0; i < blocks.size(); i += 2) {
          blocks[i] = PoolRealloc(id, blocks[i], 256);
          ASSERT_NE(blocks[i], nullptr);
        }
        for (size_t i = 1; i < blocks.size(); i += 3) ASSERT_EQ(PoolFree(id, blocks[i]), 1);
        PoolDestroy(id);
      }
    });
  for (auto& t : threads) t.join();
  // With every thread joined and each of its pools destroyed, the lowest id, 1, must be free
  // again.
  EXPECT_EQ(PoolCreate(), 1);  // every id came back
}

}  // namespace
