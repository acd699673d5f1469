// Character and decimal text to the other classes, through the dispatcher.
#include <cmath>
#include <limits>

#include "driver/odbc/convert/conv_types.h"
#include "driver/odbc/convert/type_predicates.h"
#include "testing/driver/conv_test_support.h"

namespace {

using Routine = ConvRoutineTest;

// Reads the outcome's bytes as the target's own integer type and widens them to int64_t, so signed
// and unsigned results compare against one expected column; kSqlBit is read as one unsigned byte,
// and any type not listed falls to the uint32_t read used for kSqlCULong.
int64_t WholeValue(const ConvOutcome& outcome, int16_t type) {
  switch (type) {
    case kSqlCSTinyInt:
      return outcome.Value<int8_t>();
    case kSqlCUTinyInt:
    case kSqlBit:
      return outcome.Value<uint8_t>();
    case kSqlCSShort:
      return outcome.Value<int16_t>();
    case kSqlCUShort:
      return outcome.Value<uint16_t>();
    case kSqlCSLong:
      return outcome.Value<int32_t>();
    default:
      return outcome.Value<uint32_t>();
  }
}

// A dropped fraction gives kConvTruncated with the value cut toward zero (-3.75 becomes -3). The
// range is judged on the full value before cutting, so "2147483647.5" into a long and "-0.5" into
// kSqlCULong are out of range even though their cut values would fit.
TEST_F(Routine, TextToWholeNumbers) {
  struct Case {
    const char* text;
    int16_t type;
    int32_t result;
    int64_t value;  // checked when the result is 0 or -6
  };
  const Case cases[] = {
      {"12.000", kSqlCSLong, kConvOk, 12},
      {"12.5", kSqlCSLong, kConvTruncated, 12},
      {"-12.5", kSqlCSLong, kConvTruncated, -12},
      {"12.000001", kSqlCSLong, kConvOk, 12},  // below the noise of a printed double
      {" 12 ", kSqlCSLong, kConvOk, 12},
      {"+7", kSqlCSLong, kConvOk, 7},
      {"1e3", kSqlCSLong, kConvOk, 1000},
      {".5", kSqlCSLong, kConvTruncated, 0},
      {"12abc", kSqlCSLong, kConvInvalidText, 0},
      {"0x1A", kSqlCSLong, kConvInvalidText, 0},
      {"1,5", kSqlCSLong, kConvInvalidText, 0},
      {"", kSqlCSLong, kConvInvalidText, 0},
      {"   ", kSqlCSLong, kConvInvalidText, 0},
      {".", kSqlCSLong, kConvInvalidText, 0},
      {"-", kSqlCSLong, kConvInvalidText, 0},
      {"- 5", kSqlCSLong, kConvInvalidText, 0},
      {"2147483647", kSqlCSLong, kConvOk, 2147483647},
      {"-2147483648", kSqlCSLong, kConvOk, -2147483648LL},
      // 64-bit parsing must not let these through as 32-bit values.
      {"2147483648", kSqlCSLong, kConvOutOfRange, 0},
      {"-2147483649", kSqlCSLong, kConvOutOfRange, 0},
      {"4294967296", kSqlCSLong, kConvOutOfRange, 0},
      {"99999999999999999999999", kSqlCSLong, kConvOutOfRange, 0},
      {"2147483647.5", kSqlCSLong, kConvOutOfRange, 0},
      {"3e9", kSqlCSLong, kConvOutOfRange, 0},
      {"1e999", kSqlCSLong, kConvOutOfRange, 0},
      {"32767", kSqlCSShort, kConvOk, 32767},
      {"32768", kSqlCSShort, kConvOutOfRange, 0},
      {"-32769", kSqlCSShort, kConvOutOfRange, 0},
      {"-128", kSqlCSTinyInt, kConvOk, -128},
      {"128", kSqlCSTinyInt, kConvOutOfRange, 0},
      {"-3.75", kSqlCSTinyInt, kConvTruncated, -3},
      {"4294967295", kSqlCULong, kConvOk, 4294967295LL},
      {"4294967296", kSqlCULong, kConvOutOfRange, 0},
      {"-1", kSqlCULong, kConvOutOfRange, 0},  // never wrapped to 4294967295
      {"-0", kSqlCULong, kConvOk, 0},
      {"-0.5", kSqlCULong, kConvOutOfRange, 0},
      {"1.5", kSqlCULong, kConvTruncated, 1},
      {"65535", kSqlCUShort, kConvOk, 65535},
      {"65536", kSqlCUShort, kConvOutOfRange, 0},
      {"255", kSqlCUTinyInt, kConvOk, 255},
      {"256", kSqlCUTinyInt, kConvOutOfRange, 0},
      {"0", kSqlBit, kConvOk, 0},
      {"1.0", kSqlBit, kConvOk, 1},
      {"0.5", kSqlBit, kConvTruncated, 0},
      {"1.5", kSqlBit, kConvTruncated, 1},
      {"2", kSqlBit, kConvOutOfRange, 0},
      {"-1", kSqlBit, kConvOutOfRange, 0},
      {"yes", kSqlBit, kConvInvalidText, 0},
  };
  for (const Case& c : cases) {
    ConvOutcome outcome = ConvertText(c.text, c.type, 0, 0, 0, 8);
    SCOPED_TRACE(std::string("'") + c.text + "' to type " + std::to_string(c.type));
    EXPECT_EQ(outcome.result, c.result);
    // Out-of-range and invalid text only compare the result code. For the rest, the stored value
    // and the reported length are checked, and that length must equal DisplaySizeOf for the target
    // type with a null first argument.
    if (c.result == kConvOk || c.result == kConvTruncated) {
      EXPECT_EQ(WholeValue(outcome, c.type), c.value);
      EXPECT_EQ(static_cast<size_t>(outcome.out_length), DisplaySizeOf(nullptr, c.type));
    }
  }
}

// 1E999 in either case, with or without a minus sign, comes back as an infinity, while other
// exponents past the double range, such as 1E400 or 1E-400, are out of range. A real target is
// also out of range above the largest float (3.5e38) but takes 3.4028234663852886e38.
TEST_F(Routine, TextToRealAndDouble) {
  const double inf = std::numeric_limits<double>::infinity();
  struct Case {
    const char* text;
    int16_t type;
    int32_t result;
    double value;
  };
  const Case cases[] = {
      {"1.5", kSqlDouble, kConvOk, 1.5},
      {" -2.5E2 ", kSqlDouble, kConvOk, -250},
      {"+.5", kSqlDouble, kConvOk, 0.5},
      {"1E999", kSqlDouble, kConvOk, inf},
      {"1e999", kSqlDouble, kConvOk, inf},
      {"-1E999", kSqlDouble, kConvOk, -inf},
      {"1E400", kSqlDouble, kConvOutOfRange, 0},
      {"-1E400", kSqlDouble, kConvOutOfRange, 0},
      {"1E-400", kSqlDouble, kConvOutOfRange, 0},  // too small to be told from 0
      // Only plain decimal forms: what the C library would also take is not.
      {"inf", kSqlDouble, kConvInvalidText, 0},
      {"nan", kSqlDouble, kConvInvalidText, 0},
      {"0x10", kSqlDouble, kConvInvalidText, 0},
      {"1,5", kSqlDouble, kConvInvalidText, 0},
      {"2.5 x", kSqlDouble, kConvInvalidText, 0},
      {"1.5.2", kSqlDouble, kConvInvalidText, 0},
      {"+-5", kSqlDouble, kConvInvalidText, 0},
      {"", kSqlDouble, kConvInvalidText, 0},
      {"  ", kSqlDouble, kConvInvalidText, 0},
      {"2.5", kSqlReal, kConvOk, 2.5},
      {"1E999", kSqlReal, kConvOk, inf},
      {"3.4028234663852886e38", kSqlReal, kConvOk, 3.4028234663852886e38},
      {"3.5e38", kSqlReal, kConvOutOfRange, 0},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(std::string("'") + c.text + "' to type " + std::to_string(c.type));
    ConvOutcome outcome = ConvertText(c.text, c.type, 0, 0, 0, 8);
    EXPECT_EQ(outcome.result, c.result);
    if (c.result != kConvOk) continue;
    // A real result is stored as a float, so the expected double is cast before comparing, and the
    // reported length is that float's 4 bytes against 8 for a double.
    if (c.type == kSqlReal) {
      EXPECT_EQ(outcome.Value<float>(), static_cast<float>(c.value));
      EXPECT_EQ(outcome.out_length, 4);
    } else {
      EXPECT_EQ(outcome.Value<double>(), c.value);
      EXPECT_EQ(outcome.out_length, 8);
    }
  }
}

// target_length counts the terminating NUL: 6 bytes hold "hello" whole, 5 give "hell" plus a NUL
// with kConvTruncated, and 0 writes nothing. The bytes shown as '#' in the expected buffers are
// ones the routine did not write.
TEST_F(Routine, TextToTextCutsToTheBuffer) {
  struct Case {
    const char* text;
    int32_t target_length;
    int32_t result;
    std::string written;  // the whole buffer
  };
  const Case cases[] = {
      {"hello", 8, kConvOk, std::string("hello\0##", 8)},
      {"hello", 6, kConvOk, std::string("hello\0", 6)},
      {"hello", 5, kConvTruncated, std::string("hell\0", 5)},
      {"hello", 1, kConvTruncated, std::string("\0", 1)},
      {"hello", 0, kConvTruncated, ""},
      {"", 1, kConvOk, std::string("\0", 1)},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE("target length " + std::to_string(c.target_length));
    ConvOutcome outcome = ConvertText(c.text, kSqlChar, c.target_length);
    EXPECT_EQ(outcome.result, c.result);
    EXPECT_EQ(outcome.bytes, c.written);
    // Whatever the buffer, out_length is the full source length, 5 for "hello", so a caller can
    // tell how much room a complete copy needs.
    EXPECT_EQ(outcome.out_length, static_cast<int32_t>(std::strlen(c.text)));
  }
}

// Text is rescaled to the target scale within the precision. "123.456" at precision 5, scale 2
// keeps three integer and two fraction digits as "123.45", truncated. Precision 4 leaves room for
// only two integer digits, so it is out of range, and "1e5" at precision 3 needs six digits and is
// likewise refused.
TEST_F(Routine, NumericTextRescaledToDecimal) {
  struct Case {
    const char* text;
    int32_t target_length;
    int32_t precision;
    int16_t scale;
    int32_t result;
    const char* written;
    int32_t out_length;
  };
  const Case cases[] = {
      {"123.456", 20, 5, 2, kConvTruncated, "123.45", 6},
      {"123.456", 20, 4, 2, kConvOutOfRange, nullptr, 0},
      {"123.45", 20, 10, 2, kConvOk, "123.45", 6},
      // A fraction keeps the zeros it was written with, up to the scale;
      // zeros left out lose nothing.
      {"0012.3400", 20, 10, 4, kConvOk, "12.3400", 7},
      {"1.10", 20, 5, 2, kConvOk, "1.10", 4},
      {"100.00", 20, 10, 2, kConvOk, "100.00", 6},
      {"0.50", 20, 4, 2, kConvOk, "0.50", 4},
      {"-0.05", 20, 4, 2, kConvOk, "-0.05", 5},
      {"0.00", 20, 4, 2, kConvOk, "0.00", 4},
      {"1.5", 20, 10, 2, kConvOk, "1.5", 3},
      {"1.2300", 20, 10, 2, kConvOk, "1.23", 4},
      {"12.000", 20, 10, 0, kConvOk, "12", 2},
      {"1.2305", 20, 10, 2, kConvTruncated, "1.23", 4},
      {"0.005", 20, 10, 2, kConvTruncated, "0.00", 4},
      {"5E-3", 20, 10, 2, kConvTruncated, "0.00", 4},
      {"-0012.5", 20, 10, 0, kConvTruncated, "-12", 3},
      {"1.5E2", 20, 10, 2, kConvOk, "150", 3},
      {"5E-3", 20, 10, 4, kConvOk, "0.0050", 6},
      {"5E-6", 20, 10, 4, kConvTruncated, "0", 1},
      {" 42 ", 20, 10, 0, kConvOk, "42", 2},
      {".", 20, 10, 2, kConvOk, "0", 1},
      {"-", 20, 10, 2, kConvOk, "-0", 2},
      {"1e5", 20, 3, 0, kConvOutOfRange, nullptr, 0},
      // The integer part needs its room; the fraction is cut to the buffer.
      {"123.45", 4, 10, 2, kConvTruncated, "123", 6},
      {"123.45", 3, 10, 2, kConvOutOfRange, nullptr, 0},
      {"0.5", 1, 10, 2, kConvTruncated, "", 3},
      {"0.5", 0, 10, 2, kConvTruncated, nullptr, 3},
      // Longer than any decimal text the driver writes.
      {"5E-2", 300, 300, 200, kConvOutOfRange, nullptr, 0},
      {"1E200", 300, 300, 0, kConvOutOfRange, nullptr, 0},
      {"", 20, 10, 2, kConvInvalidText, nullptr, 0},
      {"12a", 20, 10, 2, kConvInvalidText, nullptr, 0},
      {"1-2", 20, 10, 2, kConvInvalidText, nullptr, 0},
      {"1 2", 20, 10, 2, kConvInvalidText, nullptr, 0},
      {"E5", 20, 10, 2, kConvInvalidText, nullptr, 0},
      {"1.2.3", 20, 10, 2, kConvInvalidText, nullptr, 0},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(std::string("'") + c.text + "' length " + std::to_string(c.target_length) +
                 " precision " + std::to_string(c.precision) + " scale " + std::to_string(c.scale));
    // Each case runs from both a character and a decimal source, which must give the same outcome;
    // -3 is the ODBC null-terminated length for the source text.
    for (int16_t source_type : {kSqlChar, kSqlDecimal}) {
      ConvOutcome outcome =
          ConvertInto(c.text, source_type, -3, kSqlDecimal, c.target_length, c.precision, c.scale);
      EXPECT_EQ(outcome.result, c.result);
      // A null expected text leaves the buffer unchecked, as for refused text or a zero-length
      // buffer.
      if (c.written != nullptr) {
        EXPECT_EQ(outcome.Text(), c.written);
      }
      // out_length is the length of the whole rescaled text, not of what fit: "123.45" into 4
      // bytes writes "123" yet reports 6.
      if (c.result == kConvOk || c.result == kConvTruncated) {
        EXPECT_EQ(outcome.out_length, c.out_length);
      }
    }
  }
}

// Hex digits in either case pair into bytes. out_length counts the bytes written, so "010203" into
// two bytes reports 2 with kConvTruncated, and a non-hex digit writes nothing and reports -99.
TEST_F(Routine, HexTextToBinary) {
  struct Case {
    const char* text;
    int32_t target_length;
    int32_t result;
    std::string written;
    int32_t out_length;
  };
  const Case cases[] = {
      {"01AB", 4, kConvOk, std::string("\x01\xAB##", 4), 2},
      {"01ab", 2, kConvOk, std::string("\x01\xAB", 2), 2},
      {"0aF", 2, kConvOk, std::string("\x0A#", 2), 1},  // a lone last character is no byte
      {"010203", 2, kConvTruncated, std::string("\x01\x02", 2), 2},
      {"01", 0, kConvTruncated, "", 0},
      {"", 1, kConvOk, "#", 0},
      {"0G", 2, kConvInvalidText, "##", -99},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(std::string("'") + c.text + "' into " + std::to_string(c.target_length));
    ConvOutcome outcome = ConvertText(c.text, kSqlVarBinary, c.target_length);
    EXPECT_EQ(outcome.result, c.result);
    EXPECT_EQ(outcome.bytes, c.written);
    EXPECT_EQ(outcome.out_length, c.out_length);
  }
}

TEST_F(Routine, CountedTextIsReadToItsLength) {
  // The source length 3 limits the read to "123", although the text runs on to "12345".
  ConvOutcome outcome = ConvertInto("12345", kSqlChar, 3, kSqlCSLong, 4);
  EXPECT_EQ(outcome.result, kConvOk);
  EXPECT_EQ(outcome.Value<int32_t>(), 123);
}

TEST_F(Routine, FixedTargetsRefuseAShortBuffer) {
  // A buffer length of 0 leaves a fixed-size target to the type's size; a
  // positive one below it is a buffer known to be short.
  EXPECT_EQ(ConvertText("7", kSqlCSLong, 0, 0, 0, 4).result, kConvOk);
  // A 2-byte buffer is below the 4 bytes of a long, so nothing is written (the buffer stays "##")
  // and the result is kConvOutOfRange; a 4-byte buffer for a double fails the same way.
  ConvOutcome shorter = ConvertText("7", kSqlCSLong, 2);
  EXPECT_EQ(shorter.result, kConvOutOfRange);
  EXPECT_EQ(shorter.bytes, "##");
  EXPECT_EQ(ConvertText("7", kSqlDouble, 4).result, kConvOutOfRange);
}

}  // namespace
