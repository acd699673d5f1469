/*
 * Checks the MsgBuf wire codec against literal byte strings: each number kind is packed and
 * compared with its big-endian bytes, then unpacked from those same bytes. Failure cases first
 * clear the thread's last error with TlsSlotSet(0), and for allocation faults use MemFailAfter,
 * before they check the return value and the error code. They also check that read_pos, write_len
 * and capacity did not move. The Put and Get helpers route each Kind to its codec, so the one
 * table kNumbers feeds the round-trip, short-read and cannot-grow tests.
 */
#include "wire/msg_buf.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cstring>

#include "common/memory/memory.h"
#include "common/sync/tls_slot.h"
#include "testing/base/test_env.h"
#include "testing/wire/wire_test_bytes.h"

namespace {

using namespace wire_test;

enum class Kind { kU8, kU16, kU32, kI32, kI64 };

// Casts the table's int64 down to each codec's parameter type. For kU16 the value goes through as
// uint32_t, so dropping the high bits is left to MsgBufPutU16 itself.
int Put(MsgBuf* buf, Kind kind, int64_t v) {
  switch (kind) {
    case Kind::kU8:
      return MsgBufPutU8(buf, static_cast<uint8_t>(v));
    case Kind::kU16:
      return MsgBufPutU16(buf, static_cast<uint32_t>(v));
    case Kind::kU32:
      return MsgBufPutU32(buf, static_cast<uint32_t>(v));
    case Kind::kI32:
      return MsgBufPutI32(buf, static_cast<int32_t>(v));
    case Kind::kI64:
      return MsgBufPutI64(buf, v);
  }
  // Reached only for a value outside the enumeration; 0 reads as a failed put.
  return 0;
}

int Get(MsgBuf* buf, Kind kind, int64_t* v) {
  int ok = 0;
  switch (kind) {
    case Kind::kU8: {
      uint8_t x = 0;
      // There is no u8 getter, so a kU8 read goes through a one-byte MsgBufGetBytes. On failure x
      // stays 0 and *v gets 0.
      ok = MsgBufGetBytes(buf, &x, 1);
      *v = x;
      break;
    }
    case Kind::kU16: {
      uint16_t x = 0;
      ok = MsgBufGetU16(buf, &x);
      *v = x;
      break;
    }
    case Kind::kU32: {
      uint32_t x = 0;
      ok = MsgBufGetU32(buf, &x);
      *v = x;
      break;
    }
    case Kind::kI32: {
      int32_t x = 0;
      ok = MsgBufGetI32(buf, &x);
      *v = x;
      break;
    }
    // Reads straight into the caller's int64, since the i64 getter's out type already matches.
    case Kind::kI64:
      ok = MsgBufGetI64(buf, v);
      break;
  }
  return ok;
}

struct NumberCase {
  const char* name;
  Kind kind;
  int64_t value;
  Bytes wire;
};

// Each value is paired with the exact bytes it must produce. 0xFFFE and -2 check that a set top
// bit survives both directions. The last i64 case fails if only the low word were written or read.
const NumberCase kNumbers[] = {
    {"u8", Kind::kU8, 0xAB, {0xAB}},
    {"u16", Kind::kU16, 0x1234, {0x12, 0x34}},
    {"u16 high bit", Kind::kU16, 0xFFFE, {0xFF, 0xFE}},
    {"u32", Kind::kU32, 0xDEADBEEF, {0xDE, 0xAD, 0xBE, 0xEF}},
    {"i32 negative", Kind::kI32, -2, {0xFF, 0xFF, 0xFF, 0xFE}},
    {"i32 small", Kind::kI32, 0x102, {0x00, 0x00, 0x01, 0x02}},
    {"i64 01..08", Kind::kI64, 0x0102030405060708, {1, 2, 3, 4, 5, 6, 7, 8}},
    {"i64 high word matters",
     Kind::kI64,
     int64_t{-4294967296},  // 0xFFFFFFFF00000000
     {0xFF, 0xFF, 0xFF, 0xFF, 0, 0, 0, 0}},
};

TEST(MsgBuf, NumbersAreBigEndianBothWays) {
  for (const NumberCase& c : kNumbers) {
    SCOPED_TRACE(c.name);
    BufPtr out = NewBuf();
    ASSERT_EQ(Put(out.get(), c.kind, c.value), 1);
    EXPECT_EQ(Written(out.get()), c.wire);

    BufPtr in = BufFrom(c.wire);
    int64_t v = 0;
    ASSERT_EQ(Get(in.get(), c.kind, &v), 1);
    EXPECT_EQ(v, c.value);
    // The whole encoding must be consumed, so a getter that read too few bytes fails here even
    // when the value happened to match.
    EXPECT_EQ(MsgBufAllRead(in.get()), 1);
  }
}

TEST(MsgBuf, U16PutKeepsTheLow16Bits) {
  BufPtr out = NewBuf();
  ASSERT_EQ(MsgBufPutU16(out.get(), 0x12345678), 1);
  EXPECT_EQ(Written(out.get()), (Bytes{0x56, 0x78}));
}

TEST(MsgBuf, ShortReadFailsAndLeavesThePosition) {
  for (const NumberCase& c : kNumbers) {
    SCOPED_TRACE(c.name);
    // One byte already consumed, then one byte fewer than the number needs.
    Bytes wire = {0x99};
    wire.insert(wire.end(), c.wire.begin(), c.wire.end() - 1);
    BufPtr in = BufFrom(wire);
    uint8_t first;
    // Consuming the 0x99 first makes read_pos 1. The check below then shows that the failed get
    // left it at 1, and did not reset it to 0 or move it forward.
    ASSERT_EQ(MsgBufGetBytes(in.get(), &first, 1), 1);
    // Clears the last error so that a 202 seen afterwards can only come from this get.
    TlsSlotSet(0);
    int64_t v = 0;
    EXPECT_EQ(Get(in.get(), c.kind, &v), 0);
    EXPECT_EQ(TlsSlotGet(), kWireErrBadRead);
    EXPECT_EQ(in->read_pos, 1u);
  }
  // A raw read of 4 bytes from 3 also fails without consuming anything.
  BufPtr in = BufFrom({1, 2, 3});
  uint8_t raw[4];
  EXPECT_EQ(MsgBufGetBytes(in.get(), raw, 4), 0);
  EXPECT_EQ(in->read_pos, 0u);
}

TEST(MsgBuf, AllReadFailsWhileABytesRemains) {
  BufPtr in = BufFrom({0, 0, 0, 7, 0xEE});
  int32_t v;
  ASSERT_EQ(MsgBufGetI32(in.get(), &v), 1);
  TlsSlotSet(0);
  // Four of the five bytes have been read, so AllRead fails with 202 until the last byte is
  // consumed.
  EXPECT_EQ(MsgBufAllRead(in.get()), 0);
  EXPECT_EQ(TlsSlotGet(), kWireErrBadRead);
  uint8_t last;
  ASSERT_EQ(MsgBufGetBytes(in.get(), &last, 1), 1);
  EXPECT_EQ(MsgBufAllRead(in.get()), 1);
}

TEST(MsgBuf, GrowthDoublesUntilTheRequestFitsInOneStep) {
  struct {
    uint32_t n;
    uint32_t capacity;
  } cases[] = {{1024, 1024}, {1025, 2048}, {5000, 8192}};
  for (const auto& c : cases) {
    SCOPED_TRACE(c.n);
    BufPtr buf = NewBuf();
    ASSERT_EQ(buf->capacity, 1024u);
    Bytes data(c.n);
    // Varying bytes, so a lost or shifted copy during reallocation shows up in the comparison.
    for (uint32_t i = 0; i < c.n; ++i) data[i] = static_cast<uint8_t>(i * 7);
    // The second allocation from now would fail: growing must take one.
    MemFailAfter(2);
    EXPECT_EQ(MsgBufPutBytes(buf.get(), data.data(), c.n), 1);
    MemFailAfter(0);
    EXPECT_EQ(buf->capacity, c.capacity);
    EXPECT_EQ(Written(buf.get()), data);
  }
}

// A message of known length read in steps never takes more room than its
// length, where doubling would take up to twice that.
TEST(MsgBuf, GrowthWithinAKnownLengthStopsAtIt) {
  BufPtr buf = NewBuf();
  const uint32_t total = 5000;
  for (uint32_t have = 0; have < total;) {
    // Steps are max(have, 1000) capped at what is left: 1000, 1000, 2000, then 1000, reaching 5000
    // after four reservations.
    uint32_t step = std::min<uint32_t>(total - have, std::max<uint32_t>(have, 1000));
    ASSERT_EQ(MsgBufReserveWithin(buf.get(), step, total), 1);
    // Plain doubling from 1024 would pass 5000 on its way to 8192; each step must stay at or under
    // the total.
    EXPECT_LE(buf->capacity, std::max<uint32_t>(total, 1024));
    // Advances write_len by hand, as a reader filling the reserved room would, so the next
    // reservation counts from the new end.
    buf->write_len += step;
    have += step;
  }
  EXPECT_EQ(buf->capacity, total);
  // More than the length given still fits, exactly.
  ASSERT_EQ(MsgBufReserveWithin(buf.get(), 10, total), 1);
  // Past the given total, growth takes exactly the bytes asked for: 5000 + 10.
  EXPECT_EQ(buf->capacity, total + 10);
}

TEST(MsgBuf, PutThatCannotGrowFailsAndWritesNothing) {
  for (const NumberCase& c : kNumbers) {
    SCOPED_TRACE(c.name);
    BufPtr buf = NewBuf();
    Bytes fill(1024, 0x55);
    // Filling the whole 1024-byte capacity forces any further put to reallocate.
    ASSERT_EQ(MsgBufPutBytes(buf.get(), fill.data(), 1024), 1);
    // Makes the next allocation, the one that growing needs, fail.
    MemFailAfter(1);
    TlsSlotSet(0);
    EXPECT_EQ(Put(buf.get(), c.kind, c.value), 0);
    MemFailAfter(0);
    // Number puts report 201 (cannot grow) rather than the allocator's code 2.
    EXPECT_EQ(TlsSlotGet(), kWireErrCannotGrow);
    EXPECT_EQ(buf->write_len, 1024u);
    EXPECT_EQ(buf->capacity, 1024u);
  }
  BufPtr buf = NewBuf();
  Bytes big(2000);
  MemFailAfter(1);
  // A raw byte put that cannot grow reports the allocator's code 2 instead, with nothing written
  // and the capacity still 1024.
  EXPECT_EQ(MsgBufPutBytes(buf.get(), big.data(), 2000), 0);
  MemFailAfter(0);
  EXPECT_EQ(TlsSlotGet(), kWireErrNoMemory);
  EXPECT_EQ(buf->write_len, 0u);
  EXPECT_EQ(buf->capacity, 1024u);
}

TEST(MsgBuf, CreateFailsCleanlyWhenEitherAllocationFails) {
  // n = 1 fails the first of Create's allocations and n = 2 the second; each must yield null with
  // code 2.
  for (long n : {1L, 2L}) {
    MemFailAfter(n);
    TlsSlotSet(0);
    EXPECT_EQ(MsgBufCreate(), nullptr);
    MemFailAfter(0);
    EXPECT_EQ(TlsSlotGet(), kWireErrNoMemory);
  }
  MsgBufFree(nullptr);
}

// Null packs as length -1 and the empty string as length 0 with no bytes, so the two stay distinct
// on the wire.
TEST(MsgBuf, StringsPack) {
  struct {
    const char* s;
    Bytes wire;
  } cases[] = {
      {nullptr, {0xFF, 0xFF, 0xFF, 0xFF}},
      {"", {0, 0, 0, 0}},
      {"abc", {0, 0, 0, 3, 'a', 'b', 'c'}},
  };
  for (const auto& c : cases) {
    BufPtr out = NewBuf();
    ASSERT_EQ(MsgBufPutString(out.get(), c.s), 1);
    EXPECT_EQ(Written(out.get()), c.wire);
  }
}

// Any negative length decodes as null. A length the remaining bytes cannot cover fails with 202
// and hands out nothing, even 0x7FFFFFFF with only one byte left.
TEST(MsgBuf, StringsUnpack) {
  struct {
    const char* name;
    Bytes wire;
    int ok;
    const char* text;  // null: no string handed out
  } cases[] = {
      {"empty is an allocated empty text", {0, 0, 0, 0}, 1, ""},
      {"-1 is null", {0xFF, 0xFF, 0xFF, 0xFF}, 1, nullptr},
      {"other negatives are null", {0xFF, 0xFF, 0xFF, 0xFB}, 1, nullptr},
      {"text", {0, 0, 0, 3, 'a', 'b', 'c'}, 1, "abc"},
      {"fewer bytes than the length", {0, 0, 0, 4, 'a', 'b', 'c'}, 0, nullptr},
      {"absurd length", {0x7F, 0xFF, 0xFF, 0xFF, 'a'}, 0, nullptr},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    BufPtr in = BufFrom(c.wire);
    // A non-null sentinel shows that the getter resets *out to null itself, including on failure.
    char* out = reinterpret_cast<char*>(1);
    TlsSlotSet(0);
    EXPECT_EQ(MsgBufGetString(in.get(), &out), c.ok);
    if (c.text == nullptr) {
      EXPECT_EQ(out, nullptr);
    } else {
      ASSERT_NE(out, nullptr);
      EXPECT_STREQ(out, c.text);
    }
    if (!c.ok) {
      EXPECT_EQ(TlsSlotGet(), kWireErrBadRead);
    }
    MemFree(out);
  }
}

TEST(MsgBuf, FixedFieldTakesAtMostSizeMinusOneBytes) {
  struct {
    const char* name;
    Bytes wire;
    int ok;
    const char* field;  // afterwards
  } cases[] = {
      {"size - 1 fits with its NUL", {0, 0, 0, 3, 'a', 'b', 'c'}, 1, "abc"},
      {"shorter", {0, 0, 0, 1, 'a'}, 1, "a"},
      {"empty", {0, 0, 0, 0}, 1, ""},
      {"size leaves no room for the NUL", {0, 0, 0, 4, 'a', 'b', 'c', 'd'}, 0, "zzz"},
      {"null leaves the field", {0xFF, 0xFF, 0xFF, 0xFF}, 1, "zzz"},
      {"bytes missing", {0, 0, 0, 2, 'a'}, 0, "zzz"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    BufPtr in = BufFrom(c.wire);
    char field[5] = "zzz";
    TlsSlotSet(0);
    // The array holds 5 bytes but size 4 is passed, and field[4] starts as NUL. If field[4] is
    // still NUL afterwards, nothing was written beyond the 4 bytes given.
    EXPECT_EQ(MsgBufGetStringInto(in.get(), field, 4), c.ok);
    EXPECT_STREQ(field, c.field);
    EXPECT_EQ(field[4], '\0');  // nothing written past the field
    if (!c.ok) {
      EXPECT_EQ(TlsSlotGet(), kWireErrBadRead);
    }
  }
}

TEST(MsgBuf, ByteArraysBothWays) {
  const uint8_t two[] = {0xAA, 0xBB};
  struct {
    const void* p;
    int32_t n;
    Bytes wire;
  } puts[] = {
      {nullptr, 3, {0xFF, 0xFF, 0xFF, 0xFF}},
      {two, 0, {0xFF, 0xFF, 0xFF, 0xFF}},
      {two, 2, {0, 0, 0, 2, 0xAA, 0xBB}},
  };
  // Both a null pointer with count 3 and a real pointer with count 0 pack as -1 alone.
  for (const auto& c : puts) {
    BufPtr out = NewBuf();
    ASSERT_EQ(MsgBufPutByteArray(out.get(), c.p, c.n), 1);
    EXPECT_EQ(Written(out.get()), c.wire);
  }

  struct {
    const char* name;
    Bytes wire;
    int ok;
    uint32_t length;
  } gets[] = {
      {"bytes", {0, 0, 0, 2, 0xAA, 0xBB}, 1, 2},
      {"zero is none", {0, 0, 0, 0}, 1, 0},
      {"negative is none", {0xFF, 0xFF, 0xFF, 0xF9}, 1, 0},
      {"fewer bytes than the length", {0, 0, 0, 5, 0xAA, 0xBB}, 0, 0},
  };
  for (const auto& c : gets) {
    SCOPED_TRACE(c.name);
    BufPtr in = BufFrom(c.wire);
    uint8_t* out = nullptr;
    // 99 is never a valid result, so each case shows the getter set length itself: to 0 when
    // nothing was copied or the read failed.
    uint32_t length = 99;
    EXPECT_EQ(MsgBufGetByteArray(in.get(), &out, &length), c.ok);
    EXPECT_EQ(length, c.length);
    // Storage is handed out exactly when bytes were copied.
    EXPECT_EQ(out == nullptr, c.length == 0);
    if (out != nullptr) {
      EXPECT_EQ(std::memcmp(out, two, 2), 0);
    }
    MemFree(out);
  }
}

// Typed element codecs, which MsgBufGetElem and MsgBufPutElem turn into the void-pointer callbacks
// the array functions take.
int GetU16Elem(MsgBuf* buf, uint16_t* v) {
  return MsgBufGetU16(buf, v);
}
int PutU16Elem(MsgBuf* buf, const uint16_t* v) {
  return MsgBufPutU16(buf, *v);
}

TEST(MsgBuf, ArraysPack) {
  const uint16_t values[] = {1, 0x0203};
  BufPtr out = NewBuf();
  // Packs two elements, then count 0, then a null base; each of the last two packs as -1 alone.
  // That gives 0,0,0,2, then 0x0001 and 0x0203, then two all-0xFF words.
  ASSERT_EQ(MsgBufPutArray(out.get(), values, MsgBufPutElem<PutU16Elem>, 2, 2), 1);
  ASSERT_EQ(MsgBufPutArray(out.get(), values, MsgBufPutElem<PutU16Elem>, 2, 0), 1);
  ASSERT_EQ(MsgBufPutArray(out.get(), nullptr, MsgBufPutElem<PutU16Elem>, 2, 2), 1);
  EXPECT_EQ(Written(out.get()),
            (Bytes{0, 0, 0, 2, 0, 1, 2, 3, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF}));
}

TEST(MsgBuf, ArraysUnpack) {
  struct {
    const char* name;
    Bytes wire;
    int ok;
    uint32_t count;
  } cases[] = {
      {"two elements", {0, 0, 0, 2, 0, 1, 2, 3}, 1, 2},
      {"-1 is absent", {0xFF, 0xFF, 0xFF, 0xFF}, 1, 0},
      {"0 is absent", {0, 0, 0, 0}, 1, 0},
      {"-2 is absent", {0xFF, 0xFF, 0xFF, 0xFE}, 1, 0},
      {"most negative is absent", {0x80, 0, 0, 0}, 1, 0},
      {"element cut short", {0, 0, 0, 2, 0, 1, 2}, 0, 0},
      // Refused before allocating: count * 480 bytes would be 1 TB.
      {"count beyond the bytes left", {0x7F, 0xFF, 0xFF, 0xFF, 0, 1, 2, 3}, 0, 0},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    BufPtr in = BufFrom(c.wire);
    void* out = reinterpret_cast<void*>(1);
    uint32_t count = 99;
    TlsSlotSet(0);
    // Only the huge-count case uses 480-byte elements. There, count times size dwarfs the 4 bytes
    // left, and the get must refuse before allocating.
    size_t size = c.wire[0] == 0x7F ? 480 : 2;
    EXPECT_EQ(MsgBufGetArray(in.get(), &out, MsgBufGetElem<GetU16Elem>, size, &count), c.ok);
    EXPECT_EQ(count, c.count);
    if (!c.ok) {
      EXPECT_EQ(TlsSlotGet(), kWireErrBadRead);
    }
    if (c.count == 0) {
      EXPECT_EQ(out, nullptr);
    } else {
      ASSERT_NE(out, nullptr);
      // The array's block must report back exactly 2 elements.
      EXPECT_EQ(MsgBufArrayCount(out, 2), c.count);
      EXPECT_EQ(static_cast<uint16_t*>(out)[0], 1);
      EXPECT_EQ(static_cast<uint16_t*>(out)[1], 0x0203);
    }
    MemFree(out);
  }
}

// The array grows with the elements that decode and ends at exactly the count,
// which MsgBufArrayCount reads back from the block's size.
TEST(MsgBuf, ArraysGrowWithTheElementsThatDecode) {
  // Counts below, at and above 64 and well beyond it, each checked to end at exactly n elements.
  for (uint32_t n : {1u, 63u, 64u, 65u, 200u, 1000u}) {
    SCOPED_TRACE(n);
    // A big-endian count, then element i as the u16 i, so the last slot must read n - 1.
    Bytes wire = {static_cast<uint8_t>(n >> 24), static_cast<uint8_t>(n >> 16),
                  static_cast<uint8_t>(n >> 8), static_cast<uint8_t>(n)};
    for (uint32_t i = 0; i < n; ++i) {
      wire.push_back(static_cast<uint8_t>(i >> 8));
      wire.push_back(static_cast<uint8_t>(i));
    }
    BufPtr in = BufFrom(wire);
    void* out = nullptr;
    uint32_t count = 0;
    ASSERT_EQ(MsgBufGetArray(in.get(), &out, MsgBufGetElem<GetU16Elem>, 2, &count), 1);
    EXPECT_EQ(count, n);
    EXPECT_EQ(MsgBufArrayCount(out, 2), n);
    EXPECT_EQ(static_cast<uint16_t*>(out)[n - 1], static_cast<uint16_t>(n - 1));
    MemFree(out);
  }
}

TEST(MsgBuf, ArrayAllocationFailureIsOutOfMemory) {
  BufPtr in = BufFrom({0, 0, 0, 1, 0, 1});
  void* out = nullptr;
  // Fails the first allocation the get makes. The get must report 2 and leave out null.
  MemFailAfter(1);
  EXPECT_EQ(MsgBufGetArray(in.get(), &out, MsgBufGetElem<GetU16Elem>, 2), 0);
  MemFailAfter(0);
  EXPECT_EQ(TlsSlotGet(), kWireErrNoMemory);
  EXPECT_EQ(out, nullptr);
}

}  // namespace
