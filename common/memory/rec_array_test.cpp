/*
 * Tests the record array on int32_t records. The fixture opens the pool table, and Make builds an
 * array that owns its pool into array_. TearDown disarms failure injection, destroys array_ and
 * closes the table; Values reads the records in slot order, and Fill appends through ArrAppend.
 * The cases cover creation refusals and leak-free creation failures, and growth by the initial
 * capacity with fixed record addresses. They also cover the spares that removal and clearing leave
 * and insertion reuses, the uniqueness rule, out-of-range calls, lookups, allocation failures,
 * sorting and searching through pointer slots, and arrays on a shared pool.
 */
#include "common/memory/rec_array.h"

#include <gtest/gtest.h>

#include <cstring>
#include <vector>

#include "common/memory/memory.h"
#include "common/memory/pool.h"
#include "testing/base/test_env.h"

namespace {

class RecArrayTest : public ::testing::Test {
 protected:
  void SetUp() override { PoolTableInit(); }
  void TearDown() override {
    MemFailAfter(0);
    // The array is destroyed before the table closes, since its blocks live in one of that table's
    // pools.
    if (array_ != nullptr) ArrDestroy(array_);
    PoolTableTerm();
  }

  // Pool id 0 makes the array create and own its pool, so ArrDestroy also returns the pool.
  RecArray* Make(uint32_t capacity, int unique = 0) {
    array_ = ArrCreate(capacity, sizeof(int32_t), unique, 0);
    return array_;
  }

  std::vector<int32_t> Values() const {
    std::vector<int32_t> out;
    for (uint32_t i = 0; i < array_->count; ++i)
      out.push_back(*static_cast<int32_t*>(ArrAt(array_, i)));
    return out;
  }

  void Fill(std::initializer_list<int32_t> values) {
    for (int32_t v : values) ASSERT_EQ(ArrAppend(array_, &v), kArrOk);
  }

  RecArray* array_ = nullptr;
};

TEST_F(RecArrayTest, CreateRefusesAZeroCapacity) {
  EXPECT_EQ(ArrCreate(0, 4, 0, 0), nullptr);
  EXPECT_EQ(ArrCreate(4, 0, 0, 0), nullptr);
  // Id 1 being free shows that neither refused call created a pool.
  EXPECT_EQ(PoolCreate(), 1);  // no pool was left behind
}

TEST_F(RecArrayTest, CreateFailuresGiveBackThePool) {
  for (long nth : {1L, 2L, 3L}) {  // pool growth is not needed: pool, header, table
    MemFailAfter(nth);
    RecArray* a = ArrCreate(4, 4, 0, 0);
    MemFailAfter(0);
    if (a != nullptr) ArrDestroy(a);
  }
  // Id 1 being free after all three passes shows that each failed creation gave its pool back.
  EXPECT_EQ(PoolCreate(), 1);
}

TEST_F(RecArrayTest, GrowsByTheInitialCapacityAndRecordsNeverMove) {
  Make(4);
  std::vector<void*> addresses;
  std::vector<uint32_t> capacities;
  for (int32_t v = 0; v < 13; ++v) {
    ASSERT_EQ(ArrAppend(array_, &v), kArrOk);
    addresses.push_back(ArrAt(array_, v));
    capacities.push_back(array_->capacity);
  }
  // The fifth append finds 4 slots full and grows by the initial capacity 4 to 8; the ninth grows
  // it to 12 and the thirteenth to 16.
  EXPECT_EQ(capacities, (std::vector<uint32_t>{4, 4, 4, 4, 8, 8, 8, 8, 12, 12, 12, 12, 16}));
  // Growth reallocates only the pointer table, so each record keeps the address it had when it was
  // added.
  for (uint32_t i = 0; i < 13; ++i) EXPECT_EQ(ArrAt(array_, i), addresses[i]);
}

TEST_F(RecArrayTest, SlotMechanics) {
  struct Case {
    const char* name;
    void (*act)(RecArray*);
    std::vector<int32_t> values;
    uint32_t spares;
  };
  const Case cases[] = {
      {"remove middle", [](RecArray* a) { ArrRemoveAt(a, 1); }, {10, 30}, 1},
      {"remove then append reuses the spare",
       [](RecArray* a) {
         ArrRemoveAt(a, 0);
         int32_t v = 40;
         ArrAppend(a, &v);
       },
       {20, 30, 40},
       0},
      {"insert in front",
       [](RecArray* a) {
         int32_t v = 5;
         ArrInsertAt(a, &v, 0);
       },
       {5, 10, 20, 30},
       0},
      {"insert above count appends",
       [](RecArray* a) {
         int32_t v = 99;
         ArrInsertAt(a, &v, 17);
       },
       {10, 20, 30, 99},
       0},
      {"set overwrites",
       [](RecArray* a) {
         int32_t v = 21;
         ArrSetAt(a, &v, 1);
       },
       {10, 21, 30},
       0},
      {"set at count appends",
       [](RecArray* a) {
         int32_t v = 40;
         ArrSetAt(a, &v, 3);
       },
       {10, 20, 30, 40},
       0},
      {"set three above count pads with zeros",
       [](RecArray* a) {
         int32_t v = 7;
         // Count is 3, so slots 3 to 5 become zero records and 7 lands at index 6; the capacity of
         // 4 grows to 8 on the way.
         ArrSetAt(a, &v, 6);
       },
       {10, 20, 30, 0, 0, 0, 7},
       0},
      {"clear makes every record a spare", [](RecArray* a) { ArrClear(a); }, {}, 3},
      {"append new is zero", [](RecArray* a) { ArrAppendNew(a); }, {10, 20, 30, 0}, 0},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    // Each case starts from a fresh array holding 10, 20 and 30, with capacity 4 and no spares.
    if (array_ != nullptr) ArrDestroy(array_);
    Make(4);
    Fill({10, 20, 30});
    c.act(array_);
    EXPECT_EQ(Values(), c.values);
    EXPECT_EQ(array_->spares, c.spares);
    // Spares are always zero-filled.
    for (uint32_t i = array_->count; i < array_->count + array_->spares; ++i)
      EXPECT_EQ(*static_cast<int32_t*>(array_->table[i]), 0);
  }
}

TEST_F(RecArrayTest, SpareBlocksAreReusedInOrder) {
  Make(4);
  Fill({10, 20, 30});
  void* first = ArrAt(array_, 0);
  void* second = ArrAt(array_, 1);
  ArrRemoveAt(array_, 0);  // spares: [first]
  // The second removal at index 0 takes 20, whose block is second, and parks it after first.
  ArrRemoveAt(array_, 0);  // spares: [first, second]
  int32_t v = 1;
  ASSERT_EQ(ArrAppend(array_, &v), kArrOk);  // append takes the first spare
  EXPECT_EQ(ArrAt(array_, 1), first);
  ASSERT_EQ(ArrInsertAt(array_, &v, 0), kArrOk);  // insert takes the last one
  EXPECT_EQ(ArrAt(array_, 0), second);
  EXPECT_EQ(array_->spares, 0u);
}

TEST_F(RecArrayTest, UniqueArraysRefuseEqualRecords) {
  Make(2, 1);
  Fill({1, 2});
  int32_t one = 1, two = 2, three = 3;
  EXPECT_EQ(ArrAppend(array_, &one), kArrDuplicate);
  EXPECT_EQ(ArrInsertAt(array_, &two, 0), kArrDuplicate);
  EXPECT_EQ(ArrSetAt(array_, &one, 0), kArrDuplicate);  // its own content too
  EXPECT_EQ(ArrSetAt(array_, &two, 0), kArrDuplicate);
  // Count 2 is padded with zeros at indices 2, 3 and 4 before 3 lands at 5; growth steps of 2 take
  // the capacity from 2 through 4 to 6.
  EXPECT_EQ(ArrSetAt(array_, &three, 5), kArrOk);  // padding zeros are not refused
  EXPECT_EQ(Values(), (std::vector<int32_t>{1, 2, 0, 0, 0, 3}));
  EXPECT_EQ(ArrAppendNew(array_), nullptr);  // an all-zero record is there
  // The duplicate is found before GrowIfFull runs, so the full table of 6 slots was not grown.
  EXPECT_EQ(array_->capacity, 6u);
}

TEST_F(RecArrayTest, OutOfRangeChangesNothing) {
  Make(4);
  int32_t out = -1;
  EXPECT_EQ(ArrRemoveAt(array_, 0), kArrOutOfRange);
  EXPECT_EQ(ArrGetAt(array_, &out, 0), kArrOutOfRange);
  EXPECT_EQ(out, -1);
  Fill({10, 20});
  EXPECT_EQ(ArrRemoveAt(array_, 2), kArrOutOfRange);
  EXPECT_EQ(Values(), (std::vector<int32_t>{10, 20}));
  EXPECT_EQ(array_->spares, 0u);
  EXPECT_EQ(ArrGetAt(array_, &out, 1), kArrOk);
  EXPECT_EQ(out, 20);
}

TEST_F(RecArrayTest, FindByContentAndByAddress) {
  Make(4);
  uint32_t index = 99;
  int32_t twenty = 20;
  EXPECT_EQ(ArrFind(array_, &twenty, &index), kArrNotFound);
  Fill({10, 20, 30, 20});
  EXPECT_EQ(ArrFind(array_, &twenty, &index), kArrOk);
  EXPECT_EQ(index, 1u);
  EXPECT_EQ(ArrFindPtr(array_, ArrAt(array_, 2), &index), kArrOk);
  EXPECT_EQ(index, 2u);
  EXPECT_EQ(ArrFindPtr(array_, &twenty, &index), kArrNotFound);
  EXPECT_EQ(ArrCount(array_), 4u);
  EXPECT_EQ(ArrElementSize(array_), sizeof(int32_t));
}

TEST_F(RecArrayTest, FailedGrowthOrAllocationLeavesTheArrayUnchanged) {
  Make(2);
  Fill({1, 2});
  int32_t v = 3;
  MemFailAfter(1);  // the table cannot grow
  EXPECT_EQ(ArrAppend(array_, &v), kArrNoMemory);
  EXPECT_EQ(array_->capacity, 2u);
  MemFailAfter(2);  // the table grows, the record block fails
  EXPECT_EQ(ArrInsertAt(array_, &v, 0), kArrNoMemory);
  EXPECT_EQ(Values(), (std::vector<int32_t>{1, 2}));
  EXPECT_EQ(array_->capacity, 4u);  // a grown table stays grown
  // Capacity 4 leaves a free slot, so the one armed failure hits the new record block and null
  // comes back.
  MemFailAfter(1);
  EXPECT_EQ(ArrAppendNew(array_), nullptr);
  MemFailAfter(2);  // the second padding record fails; the first stays
  EXPECT_EQ(ArrSetAt(array_, &v, 4), kArrNoMemory);
  // Padding went into slot 2 before slot 3 failed, so the array keeps one zero record and 3 is
  // never stored.
  EXPECT_EQ(Values(), (std::vector<int32_t>{1, 2, 0}));
}

int CompareInts(const void* a, const void* b) {
  // Slots hold record pointers, so each argument is dereferenced twice.
  int32_t x = **static_cast<int32_t* const*>(a);
  int32_t y = **static_cast<int32_t* const*>(b);
  return (x > y) - (x < y);
}

int CompareWithContext(const void* a, const void* b) {
  // Context 1 reverses the order; any other value sorts ascending.
  int sign = ArrSortContext() == 1 ? -1 : 1;
  return sign * CompareInts(a, b);
}

TEST_F(RecArrayTest, SortMovesSlotsNotRecords) {
  Make(4);
  Fill({30, 10, 20});
  void* thirty = ArrAt(array_, 0);
  ArrSort(array_, CompareInts);
  EXPECT_EQ(Values(), (std::vector<int32_t>{10, 20, 30}));
  // The record holding 30 moved from index 0 to 2 without changing address.
  EXPECT_EQ(ArrAt(array_, 2), thirty);
  ArrSortWithContext(array_, CompareWithContext, 1);
  EXPECT_EQ(Values(), (std::vector<int32_t>{30, 20, 10}));
  ArrSort(array_, CompareInts);
  int32_t key_value = 20;
  // The key must look like a slot, a pointer to a record, because bsearch hands it to the
  // comparison as one.
  int32_t* key = &key_value;
  EXPECT_EQ(ArrSearchWithContext(array_, &key, CompareWithContext, 0), ArrAt(array_, 1));
  key_value = 25;
  // The search runs on the ascending order with context 0, which keeps CompareWithContext
  // ascending; 25 is absent, so null comes back.
  EXPECT_EQ(ArrSearchWithContext(array_, &key, CompareWithContext, 0), nullptr);
}

TEST_F(RecArrayTest, ArraysShareAPoolTheyDoNotOwn) {
  int32_t pool = PoolCreate();
  RecArray* a = ArrCreate(2, 8, 0, pool);
  ASSERT_NE(a, nullptr);
  // A pool the caller supplies is not owned, so ArrDestroy frees the array's blocks but leaves the
  // pool.
  EXPECT_EQ(a->owns_pool, 0);
  ArrAppendNew(a);
  ArrDestroy(a);
  EXPECT_NE(PoolAlloc(pool, 4), nullptr);  // the pool outlives the array
  PoolDestroy(pool);
}

}  // namespace
