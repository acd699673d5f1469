/*
 * Keeps a process-wide array of heads indexed by pool id, each pool's blocks forming a doubly
 * linked chain back from its newest block, with a PoolBlock header from MemAlloc in front of the
 * caller's bytes. Each pool call checks that the table lock is valid and holds it for the whole
 * operation. PoolTableInit and PoolTableTerm count references on both locks, and only the last
 * Term frees all chains and the heads array. Id 0 is never handed out.
 */
#include "common/memory/pool.h"

#include <cstring>

#include "common/memory/memory.h"
#include "common/sync/shared_mutex.h"

namespace {

constexpr int32_t kInitialHeads = 100;
constexpr int32_t kHeadsGrowth = 25;
// kMaxHeads plus kHeadsGrowth is INT32_MAX, so g_table.size + kHeadsGrowth cannot overflow
// int32_t.
constexpr int32_t kMaxHeads = 0x7FFFFFE6;
constexpr uint32_t kLiveMarker = 0x504F4F4Cu;

// In front of every pool allocation. Its size keeps the caller's address
// 16-byte aligned. The pool id and marker let a free or realloc of a foreign,
// stale or null address be refused instead of corrupting a chain.
struct alignas(16) PoolBlock {
  PoolBlock* newer;  // null for the newest block
  PoolBlock* older;  // null for the oldest block
  int32_t pool_id;
  uint32_t marker;
};

// A head is 0 for a free id, kEmptyPool for a pool without blocks, else its
// newest block.
const uintptr_t kEmptyPool = ~uintptr_t{0};

struct PoolTable {
  // An array of size slots; slot 0 stays unused because ids start at 1.
  uintptr_t* heads = nullptr;
  int32_t size = 0;
  // Guards heads and every chain; Init and Term also count references on it.
  SharedMutex table_lock;
  SharedMutex teardown_lock;
};

PoolTable g_table;

PoolBlock* BlockOf(const void* address) {
  return reinterpret_cast<PoolBlock*>(const_cast<char*>(static_cast<const char*>(address)) -
                                      sizeof(PoolBlock));
}

// Caller holds the table lock.
bool IdInUse(int32_t pool_id) {
  return g_table.heads != nullptr && pool_id >= 1 && pool_id < g_table.size &&
         g_table.heads[pool_id] != 0;
}

PoolBlock* Newest(int32_t pool_id) {
  uintptr_t head = g_table.heads[pool_id];
  return head == kEmptyPool ? nullptr : reinterpret_cast<PoolBlock*>(head);
}

void SetNewest(int32_t pool_id, PoolBlock* block) {
  g_table.heads[pool_id] = block == nullptr ? kEmptyPool : reinterpret_cast<uintptr_t>(block);
}

bool IsLiveBlock(int32_t pool_id, const void* address) {
  if (address == nullptr) return false;
  const PoolBlock* block = BlockOf(address);
  return block->marker == kLiveMarker && block->pool_id == pool_id;
}

void FreeChain(int32_t pool_id) {
  PoolBlock* block = Newest(pool_id);
  while (block != nullptr) {
    PoolBlock* older = block->older;
    // The marker is cleared first so the old header no longer reads as live.
    block->marker = 0;
    MemFree(block);
    block = older;
  }
}

}  // namespace

SharedMutex* PoolTableLock() {
  return &g_table.table_lock;
}

void PoolTableInit() {
  SharedMutex::Acquire(&g_table.teardown_lock);
  if (!SharedMutex::Acquire(&g_table.table_lock)) return;
  SharedMutexHold hold(&g_table.table_lock);
  if (g_table.size >= kInitialHeads) return;
  // MemAlloc zero-fills, so all 100 heads start as free ids.
  auto* heads = static_cast<uintptr_t*>(MemAlloc(kInitialHeads * sizeof(uintptr_t)));
  if (heads == nullptr) return;
  g_table.heads = heads;
  g_table.size = kInitialHeads;
}

void PoolTableTerm() {
  SharedMutex::Lock(&g_table.teardown_lock);
  {
    // The blocks are freed while the table lock is still held, so no other
    // thread can be inside a pool call while its chain goes away.
    SharedMutexHold hold(&g_table.table_lock);
    // A reference count of 1 means this Term is the table's last user.
    if (SharedMutex::References(&g_table.table_lock) == 1 && g_table.heads != nullptr) {
      for (int32_t id = 1; id < g_table.size; ++id)
        if (g_table.heads[id] != 0) FreeChain(id);
      MemFree(g_table.heads);
      g_table.heads = nullptr;
      g_table.size = 0;
    }
  }
  // Drops the references Init took on both locks, after the hold on the table lock is given back.
  SharedMutex::Release(&g_table.table_lock);
  SharedMutex::Unlock(&g_table.teardown_lock);
  SharedMutex::Release(&g_table.teardown_lock);
}

int32_t PoolCreate() {
  if (!SharedMutex::IsValid(&g_table.table_lock)) return -1;
  SharedMutexHold hold(&g_table.table_lock);
  if (g_table.heads == nullptr) return -1;
  int32_t id = 1;
  while (id < g_table.size && g_table.heads[id] != 0) ++id;
  // With 100 heads all in use, id stops at 100, the array grows to 125 and id 100 is returned;
  // MemRealloc zero-fills the 25 new heads, marking them free.
  if (id == g_table.size) {
    if (g_table.size >= kMaxHeads) return -1;
    void* heads = g_table.heads;
    size_t bytes = static_cast<size_t>(g_table.size + kHeadsGrowth) * sizeof(uintptr_t);
    if (MemRealloc(&heads, bytes) != 0) return -1;
    g_table.heads = static_cast<uintptr_t*>(heads);
    g_table.size += kHeadsGrowth;
  }
  // kEmptyPool rather than 0 marks the id as taken while the pool has no block.
  g_table.heads[id] = kEmptyPool;
  return id;
}

int32_t PoolAllocId() {
  return PoolCreate();
}

void PoolDestroy(int32_t pool_id) {
  if (!SharedMutex::IsValid(&g_table.table_lock)) return;
  SharedMutexHold hold(&g_table.table_lock);
  if (!IdInUse(pool_id)) return;
  FreeChain(pool_id);
  g_table.heads[pool_id] = 0;
}

void* PoolAlloc(int32_t pool_id, size_t size) {
  if (!SharedMutex::IsValid(&g_table.table_lock)) return nullptr;
  SharedMutexHold hold(&g_table.table_lock);
  if (!IdInUse(pool_id) || size > SIZE_MAX - sizeof(PoolBlock)) return nullptr;
  auto* block = static_cast<PoolBlock*>(MemAlloc(sizeof(PoolBlock) + size));
  if (block == nullptr) return nullptr;
  PoolBlock* newest = Newest(pool_id);
  block->newer = nullptr;
  block->older = newest;
  block->pool_id = pool_id;
  block->marker = kLiveMarker;
  // The new block goes at the newest end, and the previous newest now points forward to it.
  if (newest != nullptr) newest->newer = block;
  SetNewest(pool_id, block);
  return block + 1;
}

void* PoolRealloc(int32_t pool_id, void* address, size_t new_size) {
  if (!SharedMutex::IsValid(&g_table.table_lock)) return nullptr;
  SharedMutexHold hold(&g_table.table_lock);
  if (!IdInUse(pool_id) || !IsLiveBlock(pool_id, address) ||
      new_size > SIZE_MAX - sizeof(PoolBlock))
    return nullptr;
  // The header moves with the block, keeping pool_id, marker and both links; only the neighbours'
  // pointers to it, or the head, must be repointed.
  void* moved = BlockOf(address);
  if (MemRealloc(&moved, sizeof(PoolBlock) + new_size) != 0) return nullptr;
  auto* block = static_cast<PoolBlock*>(moved);
  if (block->older != nullptr) block->older->newer = block;
  if (block->newer != nullptr)
    block->newer->older = block;
  else
    SetNewest(pool_id, block);
  return block + 1;
}

int PoolFree(int32_t pool_id, void* address) {
  if (!SharedMutex::IsValid(&g_table.table_lock)) return 0;
  SharedMutexHold hold(&g_table.table_lock);
  if (!IdInUse(pool_id) || !IsLiveBlock(pool_id, address)) return 0;
  PoolBlock* block = BlockOf(address);
  // Unlinking the newest block moves the head to the older one; SetNewest turns a null older into
  // kEmptyPool, so the id stays taken.
  if (block->newer == nullptr)
    SetNewest(pool_id, block->older);
  else
    block->newer->older = block->older;
  if (block->older != nullptr) block->older->newer = block->newer;
  block->marker = 0;
  MemFree(block);
  return 1;
}

size_t PoolBlockSize(int32_t pool_id, const void* address) {
  if (!SharedMutex::IsValid(&g_table.table_lock)) return 0;
  SharedMutexHold hold(&g_table.table_lock);
  if (!IdInUse(pool_id) || !IsLiveBlock(pool_id, address)) return 0;
  // MemSize returns the size asked of MemAlloc, so subtracting the header gives the size asked of
  // PoolAlloc or PoolRealloc.
  return MemSize(BlockOf(address)) - sizeof(PoolBlock);
}
