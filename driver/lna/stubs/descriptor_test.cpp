/*
 * Round-trip tests of the descriptor wire format. Each case encodes a descriptor or list, compares
 * the bytes with a fixed image, then decodes that image, checks every field and checks that
 * nothing is left unread. Further cases check that the list decoder rejects counts the array
 * cannot back, and how an empty character or binary value is copied into a buffer.
 */
#include "wire/records/descriptor.h"

#include <gtest/gtest.h>

#include <cstring>

#include "common/memory/memory.h"
#include "common/sync/tls_slot.h"
#include "driver/lna/call/lna_param_values.h"
#include "testing/wire/wire_test_bytes.h"

namespace {

using namespace wire_test;

// The text the character column's value points at; its two characters match value.length 2.
char kText[] = "hi";

LnaDescriptor IntegerParam() {
  LnaDescriptor d;
  // Zeroing first makes every byte not set below, such as padding and unused union members,
  // deterministic.
  std::memset(&d, 0, sizeof(d));
  d.number = 1;
  d.param_type = 1;
  d.sql_type = 4;
  d.precision = 10;
  d.scale = 0;
  d.buffer_size = 4;
  d.value.c_type = kCTypeLong;
  d.value.length = 4;
  d.value.value.i32 = 42;
  return d;
}

LnaDescriptor TextColumn() {
  LnaDescriptor d;
  std::memset(&d, 0, sizeof(d));
  d.number = 2;
  d.param_type = 4;
  d.sql_type = -1;
  // 0x10000 needs more than 16 bits, so the image shows precision as a 32-bit field: 00 01 00 00.
  d.precision = 0x10000;
  d.scale = -3;
  d.buffer_size = 255;
  d.value.c_type = kCTypeChar;
  d.value.length = 2;
  d.value.value.text = kText;
  return d;
}

// All fields are big-endian. The value is a 16-bit field, then the 32-bit length 4, then 42 as 00
// 00 00 2A.
const Bytes kIntegerParamWire = {
    0x00, 0x01,                                                  // number
    0x00, 0x01,                                                  // parameter type
    0x00, 0x04,                                                  // SQL type
    0x00, 0x00, 0x00, 0x0A,                                      // precision
    0x00, 0x00,                                                  // scale
    0x00, 0x00, 0x00, 0x04,                                      // buffer size
    0x00, 0x04, 0x00, 0x00, 0x00, 0x04, 0x00, 0x00, 0x00, 0x2A,  // value
};

const Bytes kTextColumnWire = {
    0x00, 0x02, 0x00, 0x04, 0xFF, 0xFF, 0x00, 0x01, 0x00, 0x00, 0xFF, 0xFD, 0x00, 0x00, 0x00,
    0xFF, 0x00, 0x01, 0x00, 0x00, 0x00, 0x02, 0x00, 0x00, 0x00, 0x03, 'h',  'i',  0x00,
};

void ExpectSameDescriptor(const LnaDescriptor& got, const LnaDescriptor& want) {
  EXPECT_EQ(got.number, want.number);
  EXPECT_EQ(got.param_type, want.param_type);
  EXPECT_EQ(got.sql_type, want.sql_type);
  EXPECT_EQ(got.precision, want.precision);
  EXPECT_EQ(got.scale, want.scale);
  EXPECT_EQ(got.buffer_size, want.buffer_size);
  EXPECT_EQ(got.value.c_type, want.value.c_type);
  EXPECT_EQ(got.value.length, want.value.length);
  // Texts are compared by content, since the decoded text has its own memory, which
  // XdrFreeDescriptor releases afterwards.
  if (want.value.c_type == kCTypeChar)
    EXPECT_STREQ(got.value.value.text, want.value.value.text);
  else
    EXPECT_EQ(got.value.value.i32, want.value.value.i32);
}

TEST(Descriptor, BothWays) {
  struct {
    const char* name;
    LnaDescriptor d;
    // A reference is enough here because both wire images are namespace-level constants that
    // outlive the loop.
    const Bytes& wire;
  } cases[] = {
      {"integer parameter", IntegerParam(), kIntegerParamWire},
      {"text column with negative fields", TextColumn(), kTextColumnWire},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    BufPtr out = NewBuf();
    ASSERT_EQ(XdrPutDescriptor(out.get(), &c.d), 1);
    EXPECT_EQ(Written(out.get()), c.wire);

    BufPtr in = BufFrom(c.wire);
    LnaDescriptor got;
    std::memset(&got, 0, sizeof(got));
    ASSERT_EQ(XdrGetDescriptor(in.get(), &got), 1);
    // MsgBufAllRead confirms the decoder consumed the whole image, no more and no less.
    EXPECT_EQ(MsgBufAllRead(in.get()), 1);
    ExpectSameDescriptor(got, c.d);
    XdrFreeDescriptor(&got);
  }
}

// A list goes on the wire as a 16-bit count and a 32-bit array length. An empty list with a null
// array is written as FF FF FF FF, and it decodes back to a null descs.
TEST(DescList, BothWays) {
  LnaDescriptor two[] = {IntegerParam(), TextColumn()};
  struct {
    const char* name;
    LnaDescList list;
    Bytes wire;
  } cases[] = {
      {"no descriptors", {0, nullptr}, {0x00, 0x00, 0xFF, 0xFF, 0xFF, 0xFF}},
      {"two descriptors",
       {2, two},
       Cat({{0x00, 0x02, 0x00, 0x00, 0x00, 0x02}, kIntegerParamWire, kTextColumnWire})},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    BufPtr out = NewBuf();
    ASSERT_EQ(XdrParamDesc(out.get(), &c.list), 1);
    EXPECT_EQ(Written(out.get()), c.wire);

    BufPtr in = BufFrom(c.wire);
    LnaDescList got;
    ASSERT_EQ(XdrGetDescArray(in.get(), &got), 1);
    EXPECT_EQ(MsgBufAllRead(in.get()), 1);
    ASSERT_EQ(got.count, c.list.count);
    EXPECT_EQ(got.descs == nullptr, c.list.count == 0);
    for (uint16_t i = 0; i < got.count; ++i) ExpectSameDescriptor(got.descs[i], c.list.descs[i]);
    XdrFreeDescList(&got);
    // The free must also reset descs to null.
    EXPECT_EQ(got.descs, nullptr);
  }
}

// An array length below the count is rejected, and so is a descriptor cut short. A longer array is
// accepted, and only its first count descriptors are reported. On failure count is 0, descs is
// null and kWireErrBadRead is the last error.
TEST(DescList, CountMustNotExceedTheDescriptorsThatCame) {
  struct {
    const char* name;
    Bytes wire;
    int ok;
    uint16_t count;
  } cases[] = {
      {"count above the array", Cat({{0x00, 0x02, 0x00, 0x00, 0x00, 0x01}, kTextColumnWire}), 0, 0},
      {"count with no array", {0x00, 0x01, 0xFF, 0xFF, 0xFF, 0xFF}, 0, 0},
      {"count below the array",
       Cat({{0x00, 0x01, 0x00, 0x00, 0x00, 0x02}, kTextColumnWire, kTextColumnWire}), 1, 1},
      {"second descriptor cut short",
       Cat({{0x00, 0x02, 0x00, 0x00, 0x00, 0x02},
            kTextColumnWire,
            Bytes(kTextColumnWire.begin(), kTextColumnWire.end() - 1)}),
       0, 0},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    BufPtr in = BufFrom(c.wire);
    LnaDescList got;
    TlsSlotSet(0);
    EXPECT_EQ(XdrGetDescArray(in.get(), &got), c.ok);
    EXPECT_EQ(got.count, c.count);
    if (!c.ok) {
      EXPECT_EQ(TlsSlotGet(), kWireErrBadRead);
      EXPECT_EQ(got.descs, nullptr);  // the texts already read were freed
    }
    XdrFreeDescList(&got);  // frees every descriptor of the array, counted or not
  }
}

// The last piece of a long value may be empty: it arrives without bytes,
// and the caller's buffer gets an empty text or nothing.
TEST(TypedValueCopyTest, ValuesWithoutBytes) {
  // For char the empty value still writes the terminating NUL at buffer[0]; for binary nothing is
  // written. In neither case is anything written past the first byte.
  for (int16_t c_type : {kCTypeChar, kCTypeBinary}) {
    SCOPED_TRACE(c_type);
    LnaTypedValue empty{};
    empty.c_type = c_type;
    empty.length = 0;
    char buffer[4] = {'x', 'x', 'x', 'x'};
    EXPECT_EQ(CopyTypedValue(&empty, c_type, buffer, sizeof buffer), 1);
    EXPECT_EQ(buffer[0], c_type == kCTypeChar ? '\0' : 'x');
    EXPECT_EQ(buffer[1], 'x');
  }
}

}  // namespace
