/*
 * Implements a growable message buffer with a write length and a separate read position, and the
 * packing and unpacking of numbers, strings, byte arrays and record arrays on it. Every failure
 * returns 0 and stores its reason in the thread's slot through TlsSlotSet, so callers propagate
 * the 0 and read the code later. Strings, byte arrays and arrays carry a 32-bit length or count,
 * and a negative one stands for null. Unpacked strings and arrays are allocated with MemAlloc and
 * belong to the caller, and MsgBufFreeArray recovers an array's length from the size of its block.
 */
#include "wire/msg_buf.h"

#include <algorithm>
#include <cstring>

#include "common/memory/memory.h"
#include "common/sync/tls_slot.h"
#include "wire/byte_order.h"

namespace {

// Also the starting point for Grow when a buffer has no capacity yet.
constexpr uint32_t kInitialCapacity = 1024;

// Returns 0 so that callers can end with return Fail(code).
int Fail(uint32_t code) {
  TlsSlotSet(code);
  return 0;
}

// Clamped to zero, so a read position past the written length never wraps into a huge count.
uint32_t Unread(const MsgBuf* buf) {
  return buf->read_pos < buf->write_len ? buf->write_len - buf->read_pos : 0;
}

// Room for a fixed-width number; a buffer that cannot grow is a packing
// failure, whatever the allocator said.
bool RoomFor(MsgBuf* buf, uint32_t width) {
  if (buf->capacity - buf->write_len >= width) return true;
  if (MsgBufReserve(buf, width)) return true;
  // Replaces the no-memory code that Grow stored.
  TlsSlotSet(kWireErrCannotGrow);
  return false;
}

int PutNumber(MsgBuf* buf, uint64_t value, int width) {
  if (!RoomFor(buf, static_cast<uint32_t>(width))) return 0;
  StoreBeN(buf->data + buf->write_len, value, width);
  buf->write_len += static_cast<uint32_t>(width);
  return 1;
}

// A short read leaves read_pos and *value untouched.
int GetNumber(MsgBuf* buf, uint64_t* value, int width) {
  if (Unread(buf) < static_cast<uint32_t>(width)) return Fail(kWireErrBadRead);
  *value = LoadBeN(buf->data + buf->read_pos, width);
  buf->read_pos += static_cast<uint32_t>(width);
  return 1;
}

}  // namespace

// The buffer and its first 1024-byte block are separate allocations; if the second fails, the
// first is freed.
MsgBuf* MsgBufCreate() {
  auto* buf = static_cast<MsgBuf*>(MemAlloc(sizeof(MsgBuf)));
  if (buf == nullptr) {
    TlsSlotSet(kWireErrNoMemory);
    return nullptr;
  }
  buf->data = static_cast<uint8_t*>(MemAlloc(kInitialCapacity));
  if (buf->data == nullptr) {
    MemFree(buf);
    TlsSlotSet(kWireErrNoMemory);
    return nullptr;
  }
  buf->capacity = kInitialCapacity;
  buf->write_len = 0;
  buf->read_pos = 0;
  return buf;
}

// Accepts null.
void MsgBufFree(MsgBuf* buf) {
  if (buf == nullptr) return;
  MemFree(buf->data);
  MemFree(buf);
}

namespace {

// Doubles from the current capacity until the write fits, then caps the result at most but never
// below what is needed. For example, with write_len 1000, n 100 and capacity 1024, needed is 1100
// and doubling gives 2048. A most of 1500 gives 1500, and a most of 1050 still gives 1100.
int Grow(MsgBuf* buf, uint32_t n, uint64_t most) {
  if (buf->capacity - buf->write_len >= n) return 1;
  uint64_t needed = uint64_t{buf->write_len} + n;
  uint64_t capacity = buf->capacity != 0 ? buf->capacity : kInitialCapacity;
  while (capacity < needed) capacity *= 2;
  if (capacity > most) capacity = std::max(needed, most);
  // The lengths are 32-bit on the wire and in the frame, so no message may
  // outgrow them.
  if (capacity > UINT32_MAX) return Fail(kWireErrNoMemory);
  // MemRealloc works on a copy of the pointer, so on failure the buffer keeps its old block and
  // capacity.
  void* data = buf->data;
  if (MemRealloc(&data, static_cast<size_t>(capacity)) != 0) return Fail(kWireErrNoMemory);
  buf->data = static_cast<uint8_t*>(data);
  buf->capacity = static_cast<uint32_t>(capacity);
  return 1;
}

}  // namespace

int MsgBufReserve(MsgBuf* buf, uint32_t n) {
  // Unbounded apart from the 32-bit limit in Grow.
  return Grow(buf, n, UINT64_MAX);
}

int MsgBufReserveWithin(MsgBuf* buf, uint32_t n, uint32_t total) {
  return Grow(buf, n, total);
}

int MsgBufAllRead(MsgBuf* buf) {
  // A read position at or past the end counts as fully read.
  if (buf->read_pos >= buf->write_len) return 1;
  return Fail(kWireErrBadRead);
}

int MsgBufPutBytes(MsgBuf* buf, const void* src, uint32_t n) {
  if (!MsgBufReserve(buf, n)) return 0;
  // With n of 0 nothing is copied, so src may then be null.
  if (n > 0) std::memcpy(buf->data + buf->write_len, src, n);
  buf->write_len += n;
  return 1;
}

int MsgBufGetBytes(MsgBuf* buf, void* dst, uint32_t n) {
  // A short read copies nothing and leaves read_pos where it was.
  if (Unread(buf) < n) return Fail(kWireErrBadRead);
  if (n > 0) std::memcpy(dst, buf->data + buf->read_pos, n);
  buf->read_pos += n;
  return 1;
}

int MsgBufPutU8(MsgBuf* buf, uint8_t value) {
  return PutNumber(buf, value, 1);
}
int MsgBufPutU16(MsgBuf* buf, uint32_t value) {
  // Keeps only the low 16 bits, so -2 passed as 0xFFFFFFFE goes out as 0xFFFE.
  return PutNumber(buf, value & 0xFFFFu, 2);
}
int MsgBufPutU32(MsgBuf* buf, uint32_t value) {
  return PutNumber(buf, value, 4);
}
int MsgBufPutI32(MsgBuf* buf, int32_t value) {
  return PutNumber(buf, static_cast<uint32_t>(value), 4);
}
int MsgBufPutI64(MsgBuf* buf, int64_t value) {
  return PutNumber(buf, static_cast<uint64_t>(value), 8);
}

int MsgBufGetU16(MsgBuf* buf, uint16_t* out) {
  uint64_t v;
  if (!GetNumber(buf, &v, 2)) return 0;
  *out = static_cast<uint16_t>(v);
  return 1;
}

int MsgBufGetU32(MsgBuf* buf, uint32_t* out) {
  uint64_t v;
  if (!GetNumber(buf, &v, 4)) return 0;
  *out = static_cast<uint32_t>(v);
  return 1;
}

int MsgBufGetI32(MsgBuf* buf, int32_t* out) {
  uint64_t v;
  if (!GetNumber(buf, &v, 4)) return 0;
  *out = static_cast<int32_t>(static_cast<uint32_t>(v));
  return 1;
}

int MsgBufGetI64(MsgBuf* buf, int64_t* out) {
  uint64_t v;
  if (!GetNumber(buf, &v, 8)) return 0;
  *out = static_cast<int64_t>(v);
  return 1;
}

int MsgBufPutString(MsgBuf* buf, const char* s) {
  // Null is sent as length -1; no NUL is sent, and an empty string is length 0 with no bytes.
  if (s == nullptr) return MsgBufPutI32(buf, -1);
  size_t n = std::strlen(s);
  if (n > INT32_MAX) return Fail(kWireErrCannotGrow);
  if (!MsgBufPutI32(buf, static_cast<int32_t>(n))) return 0;
  return MsgBufPutBytes(buf, s, static_cast<uint32_t>(n));
}

int MsgBufGetString(MsgBuf* buf, char** out) {
  *out = nullptr;
  int32_t n;
  if (!MsgBufGetI32(buf, &n)) return 0;
  if (n < 0) return 1;
  // The length is checked against the unread bytes before allocating, so a large length from the
  // network cannot force a large allocation.
  if (Unread(buf) < static_cast<uint32_t>(n)) return Fail(kWireErrBadRead);
  auto* text = static_cast<char*>(MemAlloc(static_cast<size_t>(n) + 1));
  if (text == nullptr) return Fail(kWireErrNoMemory);
  // This cannot fail after the check above.
  MsgBufGetBytes(buf, text, static_cast<uint32_t>(n));
  *out = text;
  return 1;
}

int MsgBufGetStringInto(MsgBuf* buf, char* field, uint32_t size) {
  int32_t n;
  if (!MsgBufGetI32(buf, &n)) return 0;
  if (n < 0) return 1;
  auto length = static_cast<uint32_t>(n);
  // The length must be below size to leave room for the NUL: with size 64, 63 bytes fit and 64 are
  // refused. A null (-1) leaves the field as it was.
  if (length >= size || Unread(buf) < length) return Fail(kWireErrBadRead);
  MsgBufGetBytes(buf, field, length);
  field[length] = '\0';
  return 1;
}

int MsgBufPutByteArray(MsgBuf* buf, const void* p, int32_t n) {
  // An empty array is sent as null (-1), unlike an empty string.
  if (p == nullptr || n <= 0) return MsgBufPutI32(buf, -1);
  if (!MsgBufPutI32(buf, n)) return 0;
  return MsgBufPutBytes(buf, p, static_cast<uint32_t>(n));
}

int MsgBufGetByteArray(MsgBuf* buf, uint8_t** out, uint32_t* length) {
  *out = nullptr;
  if (length != nullptr) *length = 0;
  int32_t n;
  if (!MsgBufGetI32(buf, &n)) return 0;
  // A count of 0 and a negative count both yield a null array and length 0, successfully.
  if (n < 1) return 1;
  if (Unread(buf) < static_cast<uint32_t>(n)) return Fail(kWireErrBadRead);
  auto* bytes = static_cast<uint8_t*>(MemAlloc(static_cast<size_t>(n)));
  if (bytes == nullptr) return Fail(kWireErrNoMemory);
  MsgBufGetBytes(buf, bytes, static_cast<uint32_t>(n));
  *out = bytes;
  if (length != nullptr) *length = static_cast<uint32_t>(n);
  return 1;
}

int MsgBufPutArray(MsgBuf* buf, const void* base, MsgBufPutFn put, size_t element_size,
                   int32_t count) {
  // A count of 0 or less, or a null base, is sent as -1.
  if (base == nullptr || count <= 0) return MsgBufPutI32(buf, -1);
  if (!MsgBufPutI32(buf, count)) return 0;
  return MsgBufEachElem(buf, base, put, element_size, count);
}

int MsgBufGetArray(MsgBuf* buf, void** out, MsgBufGetFn get, size_t element_size, uint32_t* count,
                   MsgBufReleaseFn release) {
  *out = nullptr;
  // Reset first, so that every failure leaves a null array and a count of 0.
  if (count != nullptr) *count = 0;
  int32_t n;
  if (!MsgBufGetI32(buf, &n)) return 0;
  if (n < 1) return 1;
  // Every record of the protocol takes at least one byte on the wire, so a
  // count beyond the bytes left cannot be honest.
  if (Unread(buf) < static_cast<uint32_t>(n)) return Fail(kWireErrBadRead);
  // Guards the later size multiplications against overflow.
  if (element_size != 0 && static_cast<size_t>(n) > SIZE_MAX / element_size)
    return Fail(kWireErrBadRead);
  // A record is far larger in memory than its smallest wire form, so the
  // count alone could still ask for hundreds of times the reply's size. The
  // array grows with the elements that really decode, ending at exactly n.
  constexpr int32_t kFirstCapacity = 64;
  // Starts at the smaller of n and 64.
  int32_t capacity = n < kFirstCapacity ? n : kFirstCapacity;
  auto* array = static_cast<uint8_t*>(MemAlloc(static_cast<size_t>(capacity) * element_size));
  if (array == nullptr) return Fail(kWireErrNoMemory);
  for (int32_t i = 0; i < n; ++i) {
    if (i == capacity) {
      // Doubles until more than half of n is reached, then jumps to n, so the final block holds
      // exactly n elements. For n of 200 the capacity goes 64, 128, 200, which keeps
      // MsgBufArrayCount exact.
      capacity = capacity > n / 2 ? n : capacity * 2;
      void* block = array;
      // Elements already decoded are released before the array is freed.
      if (MemRealloc(&block, static_cast<size_t>(capacity) * element_size) != 0) {
        if (release != nullptr)
          for (int32_t j = 0; j < i; ++j) release(array + static_cast<size_t>(j) * element_size);
        MemFree(array);
        return Fail(kWireErrNoMemory);
      }
      array = static_cast<uint8_t*>(block);
    }
    if (!get(buf, array + static_cast<size_t>(i) * element_size)) {
      if (release != nullptr) {
        // The failing element released its own allocations; the ones before
        // it are whole.
        for (int32_t j = 0; j < i; ++j) release(array + static_cast<size_t>(j) * element_size);
      }
      MemFree(array);
      return 0;
    }
  }
  *out = array;
  if (count != nullptr) *count = static_cast<uint32_t>(n);
  return 1;
}

// Decodes into storage the caller supplies and stops at the first failure, leaving the earlier
// elements decoded and unreleased.
int MsgBufEachElem(MsgBuf* buf, void* base, MsgBufGetFn get, size_t element_size, int32_t count) {
  auto* p = static_cast<uint8_t*>(base);
  for (int32_t i = 0; i < count; ++i)
    if (!get(buf, p + static_cast<size_t>(i) * element_size)) return 0;
  return 1;
}

int MsgBufEachElem(MsgBuf* buf, const void* base, MsgBufPutFn put, size_t element_size,
                   int32_t count) {
  const auto* p = static_cast<const uint8_t*>(base);
  for (int32_t i = 0; i < count; ++i)
    if (!put(buf, p + static_cast<size_t>(i) * element_size)) return 0;
  return 1;
}

uint32_t MsgBufArrayCount(const void* array, size_t element_size) {
  if (array == nullptr || element_size == 0) return 0;
  // Derives the count from the allocated size of the block, so it holds only for blocks sized to
  // exactly n elements, as MsgBufGetArray leaves them.
  return static_cast<uint32_t>(MemSize(array) / element_size);
}

void MsgBufFreeArray(void* array, size_t element_size, MsgBufReleaseFn release) {
  // A null array is a no-op; release, when given, frees what each element owns before the block
  // goes.
  if (array == nullptr) return;
  if (release != nullptr) {
    uint32_t n = MsgBufArrayCount(array, element_size);
    for (uint32_t i = 0; i < n; ++i) release(static_cast<uint8_t*>(array) + i * element_size);
  }
  MemFree(array);
}
