// Values into fetch slots: every C type the driver fetches in, from a
// single-row reply and out of a column block, with nulls, empty values,
// values longer than their buffer, and lengths that lie.
#include "driver/lna/fetch/lna_value_decode.h"

#include <gtest/gtest.h>

#include <cstring>
#include <optional>
#include <string>
#include <vector>

#include "testing/wire/wire_test_bytes.h"
#include "wire/blocks/row_block_encoder.h"
#include "wire/records/typed_value.h"

namespace {

using namespace wire_test;

// The bytes a native value occupies in the application's buffer.
template <typename T>
Bytes Native(const T& v) {
  // A byte-for-byte copy of the object, so the expected bytes are in the machine's byte order and
  // layout, as the decoder stores them.
  Bytes out(sizeof(T));
  std::memcpy(out.data(), &v, sizeof(T));
  return out;
}
// No NUL is added; cases that expect one say so through their `nul` field.
Bytes Text(const std::string& s) {
  return Bytes(s.begin(), s.end());
}
// Three uint16_t values in a row, the layout the decoder uses for dates and times.
Bytes Dates(uint16_t a, uint16_t b, uint16_t c) {
  const uint16_t parts[3] = {a, b, c};
  return Native(parts);
}
Bytes Stamp(uint16_t y, uint16_t mo, uint16_t d, uint16_t h, uint16_t mi, uint16_t s,
            uint32_t fraction) {
  return Native(LnaTimestamp{y, mo, d, h, mi, s, fraction});
}
// The bit pattern lets a float be written to the wire big-endian with Be32.
uint32_t Bits(float f) {
  uint32_t u;
  std::memcpy(&u, &f, 4);
  return u;
}
uint64_t Bits(double d) {
  uint64_t u;
  std::memcpy(&u, &d, 8);
  return u;
}
// High word first, which gives the 8-byte big-endian form a double travels in.
Bytes Be64(uint64_t v) {
  return Cat({Be32(static_cast<uint32_t>(v >> 32)), Be32(static_cast<uint32_t>(v))});
}

// Every buffer byte starts as this, so a test can tell which bytes a decode wrote.
constexpr uint8_t kFill = '#';

struct Slot {
  // 24 bytes, more than the largest buffer length a test declares (16), so a write past the
  // declared length shows up.
  std::vector<uint8_t> buffer = std::vector<uint8_t>(24, kFill);
  LnaFetchSlot slot{};
  Slot(int16_t c_type, int32_t buffer_length) {
    // result_length starts at -77, so a result length the decoder never wrote cannot pass for one
    // it did.
    slot = {c_type, buffer.data(), buffer_length, -77};
  }
  // True only if no byte was written, whether inside or past the declared buffer length.
  bool Untouched() const {
    for (uint8_t b : buffer)
      if (b != kFill) return false;
    return true;
  }
  // The buffer's first bytes equal `want`, and nothing after them changed
  // beyond `extra` bytes.
  void Expect(const Bytes& want, size_t extra) const {
    ASSERT_LE(want.size(), buffer.size());
    EXPECT_EQ(Bytes(buffer.begin(), buffer.begin() + static_cast<long>(want.size())), want);
    for (size_t i = want.size() + extra; i < buffer.size(); ++i) EXPECT_EQ(buffer[i], kFill) << i;
  }
};

// Each value is followed by "next", so the returned count shows the decoder stops at the end of
// the value.
TEST(SingleRowValue, EveryCTypeIsStoredInTheMachinesForm) {
  struct Case {
    const char* name;
    int16_t c_type;
    Bytes value;  // what follows the length
    int32_t buffer_length;
    Bytes stored;  // the buffer's first bytes afterwards
    size_t nul;    // 1: a NUL follows them
  };
  // Traced: 0xFFFFFC18 is -1000 in two's complement. "text as long as the buffer" leaves no room
  // for a NUL, so none is written. C type 0 has no fixed size, so it takes the byte path without a
  // NUL.
  const Case cases[] = {
      {"long", kCTypeLong, Be32(0xFFFFFC18u), 4, Native(int32_t{-1000}), 0},
      {"signed long", kCTypeSLong, Be32(7), 4, Native(int32_t{7}), 0},
      {"unsigned long", kCTypeULong, Be32(0xFFFFFFFFu), 4, Native(uint32_t{0xFFFFFFFFu}), 0},
      {"float", kCTypeFloat, Be32(Bits(1.5f)), 4, Native(1.5f), 0},
      {"short", kCTypeShort, Be16(0xFFFE), 2, Native(int16_t{-2}), 0},
      {"unsigned short", kCTypeUShort, Be16(65535), 2, Native(uint16_t{65535}), 0},
      {"signed short", kCTypeSShort, Be16(300), 2, Native(int16_t{300}), 0},
      {"double", kCTypeDouble, Be64(Bits(-2.25)), 8, Native(-2.25), 0},
      {"date", kCTypeDate, Cat({Be16(2026), Be16(12), Be16(10)}), 6, Dates(2026, 12, 10), 0},
      {"time", kCTypeTime, Cat({Be16(13), Be16(45), Be16(7)}), 6, Dates(13, 45, 7), 0},
      {"timestamp", kCTypeTimestamp,
       Cat({Be16(1999), Be16(1), Be16(2), Be16(3), Be16(4), Be16(5), Be32(123456789)}), 16,
       Stamp(1999, 1, 2, 3, 4, 5, 123456789), 0},
      {"text shorter than the buffer", kCTypeChar, Text("abc"), 8, Text("abc"), 1},
      {"text as long as the buffer", kCTypeChar, Text("abcd"), 4, Text("abcd"), 0},
      {"text longer than the buffer", kCTypeChar, Text("abcdef"), 4, Text("abcd"), 0},
      {"empty text", kCTypeChar, {}, 4, {}, 1},
      {"binary", kCTypeBinary, {1, 0, 2}, 8, {1, 0, 2}, 0},
      {"binary longer than the buffer", kCTypeBinary, {1, 2, 3, 4, 5}, 2, {1, 2}, 0},
      {"other C type", 0, {9, 8}, 8, {9, 8}, 0},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    // The length prefix counts only the value, not the trailing "next".
    Bytes row = Cat({Be32(static_cast<uint32_t>(c.value.size())), c.value, Text("next")});
    Slot s(c.c_type, c.buffer_length);
    EXPECT_EQ(LnaNextRowValue(&s.slot, row.data(), row.size()),
              static_cast<int64_t>(4 + c.value.size()));
    // result_length is the value's full length even when fewer bytes fit, for example 6 for
    // "abcdef" in a 4-byte buffer.
    EXPECT_EQ(s.slot.result_length, static_cast<int32_t>(c.value.size()));
    s.Expect(c.stored, c.nul);
    if (c.nul) {
      EXPECT_EQ(s.buffer[c.stored.size()], 0);
    }
  }
}

// A negative length carries no bytes. -1 and -95 are kept as they are, and any other negative
// length reads as -1.
TEST(SingleRowValue, ValuesWithoutBytesLeaveTheBuffer) {
  struct Case {
    const char* name;
    uint32_t length;
    int32_t result;
  };
  // 0x80000000 is the most negative 32-bit length; with it, only the sign test can decide the
  // case.
  const Case cases[] = {
      {"null", 0xFFFFFFFFu, -1},
      {"-95", static_cast<uint32_t>(-95), -95},
      {"any other negative length is no value", static_cast<uint32_t>(-4), -1},
      {"the most negative length", 0x80000000u, -1},
  };
  // A text type, an integer and a structure type show the rule does not depend on the C type.
  for (int16_t c_type : {kCTypeChar, kCTypeLong, kCTypeTimestamp}) {
    for (const Case& c : cases) {
      SCOPED_TRACE(std::string(c.name) + " as C type " + std::to_string(c_type));
      Bytes row = Cat({Be32(c.length), Text("abcdefgh")});
      Slot s(c_type, 16);
      // 4: only the length prefix is consumed; "abcdefgh" belongs to whatever comes next.
      EXPECT_EQ(LnaNextRowValue(&s.slot, row.data(), row.size()), 4);
      EXPECT_EQ(s.slot.result_length, c.result);
      EXPECT_TRUE(s.Untouched());
    }
  }
}

TEST(SingleRowValue, LengthsThatLieAreRefusedWithoutACopy) {
  struct Case {
    const char* name;
    int16_t c_type;
    Bytes row;
  };
  // "largest length" asks for 0x7FFFFFFF bytes with only 3 after the prefix. "empty long" gives 0
  // bytes where a long needs exactly 4.
  const Case cases[] = {
      {"no room for the length", kCTypeChar, {0, 0, 0}},
      {"length past the reply", kCTypeChar, Cat({Be32(10), Text("abc")})},
      {"largest length", kCTypeBinary, Cat({Be32(0x7FFFFFFFu), Text("abc")})},
      {"long of two bytes", kCTypeLong, Cat({Be32(2), Be16(1)})},
      {"short of four bytes", kCTypeShort, Cat({Be32(4), Be32(1)})},
      {"double of four bytes", kCTypeDouble, Cat({Be32(4), Be32(1)})},
      {"date of sixteen bytes", kCTypeDate, Cat({Be32(16), Bytes(16, 1)})},
      {"timestamp of six bytes", kCTypeTimestamp, Cat({Be32(6), Bytes(6, 1)})},
      {"empty long", kCTypeLong, Be32(0)},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    Slot s(c.c_type, 16);
    // -1 comes back before anything is stored, so the buffer keeps every fill byte.
    EXPECT_EQ(LnaNextRowValue(&s.slot, c.row.data(), c.row.size()), -1);
    EXPECT_TRUE(s.Untouched());
  }
  Slot s(kCTypeChar, 16);
  // A null row is refused just like a reply too short to hold a length.
  EXPECT_EQ(LnaNextRowValue(&s.slot, nullptr, 0), -1);
}

TEST(SingleRowValue, FixedValueNeverOverrunsASmallerBuffer) {
  // A correct 16-byte timestamp aimed at an 8-byte buffer: Store skips the copy entirely rather
  // than writing part of it, yet 20 bytes are consumed and the length reads 16.
  Bytes row = Cat({Be32(16), Bytes(16, 1)});
  Slot s(kCTypeTimestamp, 8);
  EXPECT_EQ(LnaNextRowValue(&s.slot, row.data(), row.size()), 20);
  EXPECT_EQ(s.slot.result_length, 16);
  EXPECT_TRUE(s.Untouched());
}

// A column block of `values` (nullopt: null), decoded for reading.
class BlockValueTest : public ::testing::Test {
 protected:
  // The given bytes are the values as they travel, already in their short forms. They are encoded
  // into one column block and decoded again, so LnaExtractValue hands them out in order; nullopt
  // becomes length -1.
  void Load(const std::vector<std::optional<Bytes>>& values) {
    std::vector<BlockValue> in;
    for (const auto& v : values)
      in.push_back(v ? BlockValue{v->data(), static_cast<int32_t>(v->size())}
                     : BlockValue{nullptr, -1});
    std::vector<uint8_t> block;
    ColumnBlockEncoder encoder{};
    ASSERT_EQ(EncodeColumnBlock(&encoder, in.data(), static_cast<uint32_t>(in.size()),
                                BlockForm::kSmallest, BlockCompression::kNone, 0, &block),
              1);
    FreeColumnBlockEncoder(&encoder);
    // The decoder is given the member's bytes, which outlive this call, so values it hands out can
    // still be read by the test.
    block_ = block;
    uint32_t consumed = 0;
    ASSERT_EQ(DecodeRowBlock(&decoder_, block_.data(), static_cast<uint32_t>(block_.size()),
                             static_cast<uint32_t>(in.size()), &consumed, 0),
              1);
  }
  // Frees what the last Load decoded. The table tests also free after each case, so every Load
  // starts from a decoder they have freed.
  void TearDown() override { FreeRowBlock(&decoder_); }

  std::vector<uint8_t> block_;
  RowBlockDecoder decoder_{};
};

TEST_F(BlockValueTest, EveryCTypeIsRebuiltFromItsShortForm) {
  struct Expected {
    int32_t result;
    Bytes stored;
    size_t nul;
  };
  struct Case {
    const char* name;
    int16_t c_type;
    int32_t buffer_length;
    std::vector<std::optional<Bytes>> wire;
    std::vector<Expected> expected;
  };
  // Its last byte, 0xFB, is repeated to fill eight bytes, which gives 0x400921FBFBFBFBFB.
  const Bytes d4 = {0x40, 0x09, 0x21, 0xFB};  // a double shortened to four bytes
  // Traced through LnaExtractValue: one byte 199 gives 199+1 = 200, and two bytes 4536 give
  // 4536-5536 = -1000. No bytes give 0 for integers, floats and doubles. An unsigned 255 gives
  // 256. A one-byte time gives 13:00:00, and a four-byte timestamp leaves time and fraction 0.
  const Case cases[] = {
      {"integers in 0, 1, 2 and 4 bytes",
       kCTypeLong,
       4,
       {Bytes{}, Bytes{199}, Be16(4536), Be32(0x01020304), std::nullopt},
       {{4, Native(int32_t{0}), 0},
        {4, Native(int32_t{200}), 0},
        {4, Native(int32_t{-1000}), 0},
        {4, Native(int32_t{0x01020304}), 0},
        {-1, {}, 0}}},
      {"unsigned long", kCTypeULong, 4, {Bytes{255}}, {{4, Native(uint32_t{256}), 0}}},
      {"short",
       kCTypeShort,
       2,
       {Be16(0xFFFE), std::nullopt},
       {{2, Native(int16_t{-2}), 0}, {-1, {}, 0}}},
      {"float",
       kCTypeFloat,
       4,
       {Be32(Bits(1.5f)), Bytes{}},
       {{4, Native(1.5f), 0}, {4, Native(0.0f), 0}}},
      {"double",
       kCTypeDouble,
       8,
       {d4, Bytes{}, Be64(Bits(-2.25))},
       {{8, Native(uint64_t{0x400921FBFBFBFBFBull}), 0},
        {8, Native(0.0), 0},
        {8, Native(-2.25), 0}}},
      {"date", kCTypeDate, 6, {Bytes{0x07, 0xEA, 12, 10}}, {{6, Dates(2026, 12, 10), 0}}},
      {"time",
       kCTypeTime,
       6,
       {Bytes{13, 45, 7}, Bytes{13}},
       {{6, Dates(13, 45, 7), 0}, {6, Dates(13, 0, 0), 0}}},
      {"timestamp",
       kCTypeTimestamp,
       16,
       {Cat({Bytes{0x07, 0xCF, 1, 2, 3, 4, 5}, Be32(123456789)}), Bytes{0x07, 0xCF, 1, 2}},
       {{16, Stamp(1999, 1, 2, 3, 4, 5, 123456789), 0}, {16, Stamp(1999, 1, 2, 0, 0, 0, 0), 0}}},
      {"text",
       kCTypeChar,
       4,
       {Text("abc"), Text("abcd"), Text("abcdefgh"), Bytes{}, std::nullopt},
       {{3, Text("abc"), 1}, {4, Text("abcd"), 0}, {8, Text("abcd"), 0}, {0, {}, 1}, {-1, {}, 0}}},
      // Every C type read straight into the buffer gets the NUL.
      {"binary", kCTypeBinary, 8, {Bytes{1, 0, 2}}, {{3, {1, 0, 2}, 1}}},
  };
  // Each case loads a fresh block and reads its values in order, one new slot per value.
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    Load(c.wire);
    for (size_t i = 0; i < c.expected.size(); ++i) {
      SCOPED_TRACE(i);
      Slot s(c.c_type, c.buffer_length);
      EXPECT_EQ(LnaExtractValue(&s.slot, &decoder_), 1);
      EXPECT_EQ(s.slot.result_length, c.expected[i].result);
      // A null writes nothing, so every fill byte must remain.
      if (c.expected[i].result < 0) {
        EXPECT_TRUE(s.Untouched());
      } else {
        s.Expect(c.expected[i].stored, c.expected[i].nul);
        if (c.expected[i].nul) {
          EXPECT_EQ(s.buffer[c.expected[i].stored.size()], 0);
        }
      }
    }
    // Freed here so the next case's Load decodes into a freed decoder.
    FreeRowBlock(&decoder_);
  }
}

// Forms that no number, date or time travels in return 0, make the slot a null and leave its
// buffer as it was.
TEST_F(BlockValueTest, NoNumberTravelsInSuchAForm) {
  struct Case {
    const char* name;
    int16_t c_type;
    Bytes wire;
  };
  // A three-byte integer is refused even though it is shorter than 4. The others exceed their
  // type's longest form: 4 for an integer, 2 for a short, 8 for a double and 16 for a timestamp.
  const Case cases[] = {
      {"integer of three bytes", kCTypeLong, {1, 2, 3}},
      {"integer of five bytes", kCTypeSLong, {1, 2, 3, 4, 5}},
      {"short of three bytes", kCTypeShort, {1, 2, 3}},
      {"double of nine bytes", kCTypeDouble, Bytes(9, 1)},
      {"timestamp of seventeen bytes", kCTypeTimestamp, Bytes(17, 1)},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    Load({c.wire});
    Slot s(c.c_type, 16);
    // 0 rather than 1 tells the caller that the value, not memory, was the problem.
    EXPECT_EQ(LnaExtractValue(&s.slot, &decoder_), 0);
    EXPECT_EQ(s.slot.result_length, -1);
    // The check on the form comes before any Store, so not even a fixed-size copy happens.
    EXPECT_TRUE(s.Untouched());
    FreeRowBlock(&decoder_);
  }
}

}  // namespace
