/*
 * Implements the record array. The header, a table of record pointers and every record are
 * allocated from one pool, and only the table slots ever move, so a record keeps its address while
 * it is in the array. Removal zero-fills a record and parks it as a spare just past count. Insert
 * reuses spares before asking the pool for a new block, and grows the table by growth_step once
 * every slot is taken. Uniqueness is a linear byte comparison against every record. The context
 * variants store a word in one global, read back through ArrSortContext, while holding the pool
 * table's lock.
 */
#include "common/memory/rec_array.h"

#include <cstdlib>
#include <cstring>

#include "common/memory/pool.h"
#include "common/sync/shared_mutex.h"

// Slot counts are 32-bit, so a table size in bytes always fits a size_t.
static_assert(sizeof(size_t) >= 8);

namespace {

// Set only by the context variants and read by comparisons through ArrSortContext; the plain
// ArrSort neither sets it nor takes the lock.
uintptr_t g_sort_context = 0;

bool IsZero(const void* record, uint32_t size) {
  const auto* bytes = static_cast<const unsigned char*>(record);
  for (uint32_t i = 0; i < size; ++i)
    if (bytes[i] != 0) return false;
  return true;
}

// Index of the first record equal to `record` (null: all-zero), or -1.
int64_t FindEqual(const RecArray* array, const void* record) {
  // The scan runs in slot order, so with duplicates the lowest index wins; spares are not
  // searched.
  for (uint32_t i = 0; i < array->count; ++i) {
    bool equal = record == nullptr ? IsZero(array->table[i], array->element_size)
                                   : std::memcmp(array->table[i], record, array->element_size) == 0;
    if (equal) return i;
  }
  return -1;
}

int32_t GrowIfFull(RecArray* array) {
  if (array->count < array->capacity) return kArrOk;
  // Refuses growth that would wrap the 32-bit capacity, leaving the array unchanged.
  if (array->capacity > UINT32_MAX - array->growth_step) return kArrNoMemory;
  uint32_t capacity = array->capacity + array->growth_step;
  // With capacity 4 and growth step 4, a full table is reallocated to 8 slots, or 64 bytes. On
  // failure no field is touched and the old table stays in use.
  void* table = PoolRealloc(array->pool_id, array->table, capacity * sizeof(void*));
  if (table == nullptr) return kArrNoMemory;
  array->table = static_cast<void**>(table);
  array->capacity = capacity;
  return kArrOk;
}

// Puts a copy of `record` (null: zeros) at `index` <= count. Returns the
// new record through `added`.
int32_t Insert(RecArray* array, const void* record, uint32_t index, bool check_unique,
               void** added) {
  // The check runs before any growth or allocation, so a duplicate changes nothing; a null record
  // matches an existing all-zero record.
  if (check_unique && array->unique && FindEqual(array, record) >= 0) return kArrDuplicate;
  int32_t grown = GrowIfFull(array);
  if (grown != kArrOk) return grown;
  void** table = array->table;
  void* block;
  uint32_t used = array->count + array->spares;
  if (array->spares > 0) {
    // Appending takes the first spare, which already sits in slot count;
    // inserting takes the last one and shifts everything above the index.
    if (index == array->count) {
      block = table[index];
    } else {
      block = table[used - 1];
      // Example: with count 2, two spares and index 0, used is 4. The last spare comes from slot
      // 3, and slots 0 to 2 shift up to 1 to 3.
      std::memmove(&table[index + 1], &table[index], (used - 1 - index) * sizeof(void*));
    }
    --array->spares;
  } else {
    block = PoolAlloc(array->pool_id, array->element_size);
    if (block == nullptr) return kArrNoMemory;
    // With no spares, slots from count up are empty and GrowIfFull left at least one free, so
    // shifting count - index slots up stays inside the table.
    std::memmove(&table[index + 1], &table[index], (array->count - index) * sizeof(void*));
  }
  table[index] = block;
  // A null record leaves the block as it came: spares are kept zero-filled, and the pool tests
  // require fresh pool blocks to be zeroed.
  if (record != nullptr) std::memcpy(block, record, array->element_size);
  ++array->count;
  if (added != nullptr) *added = block;
  return kArrOk;
}

}  // namespace

RecArray* ArrCreate(uint32_t initial_capacity, uint32_t element_size, int unique, int32_t pool_id) {
  // A zero capacity would also mean a zero growth step, so the table could never grow.
  if (initial_capacity == 0 || element_size == 0) return nullptr;
  bool owns_pool = pool_id == 0;
  if (owns_pool) {
    pool_id = PoolCreate();
    if (pool_id == -1) return nullptr;
  }
  auto* array = static_cast<RecArray*>(PoolAlloc(pool_id, sizeof(RecArray)));
  // The table is requested only if the header came back. Either failure frees whatever was taken
  // and destroys a pool this call created.
  void* table = array == nullptr ? nullptr : PoolAlloc(pool_id, initial_capacity * sizeof(void*));
  if (table == nullptr) {
    if (array != nullptr) PoolFree(pool_id, array);
    if (owns_pool) PoolDestroy(pool_id);
    return nullptr;
  }
  array->capacity = initial_capacity;
  array->count = 0;
  array->spares = 0;
  // The initial capacity doubles as the fixed growth step: 4 grows to 8, then 12, then 16.
  array->growth_step = initial_capacity;
  array->element_size = element_size;
  array->unique = unique;
  array->pool_id = pool_id;
  array->owns_pool = owns_pool ? 1 : 0;
  array->table = static_cast<void**>(table);
  return array;
}

int32_t ArrAppend(RecArray* array, const void* record) {
  return Insert(array, record, array->count, true, nullptr);
}

int32_t ArrInsertAt(RecArray* array, const void* record, uint32_t index) {
  // Any index above count becomes an append.
  if (index > array->count) index = array->count;
  return Insert(array, record, index, true, nullptr);
}

void* ArrAppendNew(RecArray* array) {
  void* added = nullptr;
  if (Insert(array, nullptr, array->count, true, &added) != kArrOk) return nullptr;
  return added;
}

int32_t ArrRemoveAt(RecArray* array, uint32_t index) {
  if (index >= array->count) return kArrOutOfRange;
  void** table = array->table;
  void* block = table[index];
  // Zeroing here keeps the rule that every spare is all zeros, which Insert relies on for null
  // records.
  std::memset(block, 0, array->element_size);
  uint32_t used = array->count + array->spares;
  // Example: with count 3, no spares and index 1, slot 2 moves down to 1, and the removed block
  // goes to slot 2 as the one spare.
  std::memmove(&table[index], &table[index + 1], (used - 1 - index) * sizeof(void*));
  table[used - 1] = block;
  --array->count;
  ++array->spares;
  return kArrOk;
}

int32_t ArrSetAt(RecArray* array, const void* record, uint32_t index) {
  if (index < array->count) {
    // The scan includes the slot being overwritten, so writing a record's own content back is
    // refused as a duplicate.
    if (array->unique && FindEqual(array, record) >= 0) return kArrDuplicate;
    std::memcpy(array->table[index], record, array->element_size);
    return kArrOk;
  }
  // Padding records skip the uniqueness check, so a unique array can hold several all-zero
  // records. A failure keeps the padding already added.
  while (array->count < index) {
    int32_t padded = Insert(array, nullptr, array->count, false, nullptr);
    if (padded != kArrOk) return padded;
  }
  return ArrAppend(array, record);
}

int32_t ArrGetAt(const RecArray* array, void* destination, uint32_t index) {
  if (index >= array->count) return kArrOutOfRange;
  std::memcpy(destination, array->table[index], array->element_size);
  return kArrOk;
}

uint32_t ArrCount(const RecArray* array) {
  return array->count;
}

uint32_t ArrElementSize(const RecArray* array) {
  return array->element_size;
}

int32_t ArrFind(const RecArray* array, const void* record, uint32_t* index) {
  int64_t found = FindEqual(array, record);
  if (found < 0) return kArrNotFound;
  if (index != nullptr) *index = static_cast<uint32_t>(found);
  return kArrOk;
}

int32_t ArrFindPtr(const RecArray* array, const void* record, uint32_t* index) {
  for (uint32_t i = 0; i < array->count; ++i) {
    if (array->table[i] == record) {
      if (index != nullptr) *index = i;
      return kArrOk;
    }
  }
  return kArrNotFound;
}

RecArray* ArrClear(RecArray* array) {
  for (uint32_t i = 0; i < array->count; ++i) std::memset(array->table[i], 0, array->element_size);
  // The cleared records become spares in place; with count 0 they now head the spare range.
  array->spares += array->count;
  array->count = 0;
  return array;
}

void ArrDestroy(RecArray* array) {
  if (array == nullptr) return;
  int32_t pool_id = array->pool_id;
  bool owns_pool = array->owns_pool != 0;
  // Spares are live pool blocks too, so every used slot is freed, then the table, then the header
  // itself.
  uint32_t used = array->count + array->spares;
  for (uint32_t i = 0; i < used; ++i) PoolFree(pool_id, array->table[i]);
  PoolFree(pool_id, array->table);
  PoolFree(pool_id, array);
  if (owns_pool) PoolDestroy(pool_id);
}

void ArrSort(RecArray* array, ArrCompare compare) {
  // qsort rearranges only the pointer slots, so the comparison receives slot addresses and no
  // record changes address.
  if (array->count >= 2 && compare != nullptr)
    std::qsort(array->table, array->count, sizeof(void*), compare);
}

void ArrSortWithContext(RecArray* array, ArrCompare compare, uintptr_t context) {
  SharedMutexHold hold(PoolTableLock());
  // Comparisons read this value through ArrSortContext for the whole sort.
  g_sort_context = context;
  ArrSort(array, compare);
}

void* ArrSearchWithContext(RecArray* array, const void* key, ArrCompare compare,
                           uintptr_t context) {
  SharedMutexHold hold(PoolTableLock());
  g_sort_context = context;
  if (array->count == 0 || compare == nullptr) return nullptr;
  void* slot = std::bsearch(key, array->table, array->count, sizeof(void*), compare);
  // bsearch returns a slot address; dereferencing it yields the record.
  return slot == nullptr ? nullptr : *static_cast<void**>(slot);
}

uintptr_t ArrSortContext() {
  return g_sort_context;
}
