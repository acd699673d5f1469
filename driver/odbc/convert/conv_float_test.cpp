// Real and double sources, through the dispatcher.
#include <cmath>
#include <cstring>
#include <limits>
#include <string>

#include "driver/odbc/convert/conv_types.h"
#include "testing/driver/conv_test_support.h"

namespace {

using Routine = ConvRoutineTest;

// Non-finite inputs. In the cases below, NaN fails with kConvOutOfRange for every target, while
// infinity becomes "1E999" as text, converts to infinity as a real or double, and fails for
// decimal and whole-number targets.
const double kInf = std::numeric_limits<double>::infinity();
const double kNan = std::numeric_limits<double>::quiet_NaN();

// The address of a local copy is passed with source length 8; FromReal does the same with length
// 4. `buffer_size` is handed through unchanged.
ConvOutcome FromDouble(double value, int16_t target, int32_t target_length, int32_t precision = 0,
                       int16_t scale = 0, int32_t buffer_size = -1) {
  return ConvertInto(&value, kSqlDouble, 8, target, target_length, precision, scale, buffer_size);
}

ConvOutcome FromReal(float value, int16_t target, int32_t target_length, int32_t precision = 0,
                     int16_t scale = 0, int32_t buffer_size = -1) {
  return ConvertInto(&value, kSqlReal, 4, target, target_length, precision, scale, buffer_size);
}

// `target_length` counts the terminating NUL. "1234.5" is 6 characters, so 7 fits and gives
// kConvOk. With 6 it is cut to "1234." and with 5 to "1234", both kConvTruncated, with out_length
// still 6. With 4 even the whole part "1234" plus NUL has no room, so the result is
// kConvOutOfRange.
TEST_F(Routine, DoublesToTextInTheRuntimesGeneralForm) {
  struct Case {
    double value;
    int32_t target_length;
    int32_t result;
    const char* text;  // what the buffer holds
    // The full length of the text, reported even when the buffer held less.
    int32_t out_length;
  };
  // Fixed notation keeps up to 15 significant digits: 1/3 gives 15 threes after "0.", 17
  // characters in all.
  const Case cases[] = {
      {1234.5, 4, kConvOutOfRange, nullptr, 0},
      {1234.5, 5, kConvTruncated, "1234", 6},
      {1234.5, 6, kConvTruncated, "1234.", 6},
      {1234.5, 7, kConvOk, "1234.5", 6},
      {1234.0, 10, kConvOk, "1234", 4},  // no point left at the end
      {-1.5, 10, kConvOk, "-1.5", 4},
      {0.0, 10, kConvOk, "0", 1},
      {0.5, 10, kConvOk, "0.5", 3},
      {0.1, 20, kConvOk, "0.1", 3},
      {1.0 / 3, 20, kConvOk, "0.333333333333333", 17},
      {2.0 / 3, 20, kConvOk, "0.666666666666667", 17},
      {100000000000000.0, 20, kConvOk, "100000000000000", 15},
      // Beyond 15 digits before the point, or below 0.1, the exponent form
      // with three exponent digits; only the zeros of the fraction go.
      {1e15, 20, kConvOk, "1.e+015", 7},
      {0.05, 20, kConvOk, "5.e-002", 7},
      {-0.0123, 20, kConvOk, "-1.23e-002", 10},
      {123456789012345678.0, 30, kConvOk, "1.23456789012346e+017", 21},
      {1e300, 20, kConvOk, "1.e+300", 7},
      {1e20, 7, kConvOutOfRange, nullptr, 0},  // an exponent form must fit whole
      {1e20, 8, kConvOk, "1.e+020", 7},
      {kInf, 6, kConvOk, "1E999", 5},
      {kInf, 5, kConvOutOfRange, nullptr, 0},
      {-kInf, 7, kConvOk, "-1E999", 6},
      {kNan, 20, kConvOutOfRange, nullptr, 0},
  };
  // Rows with a null text fail outright, so only the result code is checked for them.
  for (const Case& c : cases) {
    SCOPED_TRACE(std::to_string(c.value) + " into " + std::to_string(c.target_length));
    ConvOutcome outcome = FromDouble(c.value, kSqlChar, c.target_length);
    EXPECT_EQ(outcome.result, c.result);
    if (c.text == nullptr) continue;
    EXPECT_EQ(outcome.Text(), c.text);
    EXPECT_EQ(outcome.out_length, c.out_length);
  }
}

// A real is written with at most seven significant digits, so 16777216 rounds to 1.677722e+07, and
// its exponent takes two digits where a double's takes three.
TEST_F(Routine, RealsToTextWithSevenDigits) {
  struct Case {
    float value;
    const char* text;
  };
  const Case cases[] = {
      {0.1f, "0.1"},
      {1.5f, "1.5"},
      {16777216.0f, "1.677722e+07"},
      {1.5e38f, "1.5e+38"},  // two exponent digits where they suffice
      {1e-5f, "1.e-05"},
      {std::numeric_limits<float>::max(), "3.402823e+38"},
      {-2.25f, "-2.25"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.text);
    // A length of 20 fits every expected text here, so each case must return kConvOk.
    ConvOutcome outcome = FromReal(c.value, kSqlChar, 20);
    EXPECT_EQ(outcome.result, kConvOk);
    EXPECT_EQ(outcome.Text(), c.text);
  }
}

// Precision bounds the digits and scale the fraction. 1234.5 with scale 0 loses its ".5" and is
// kConvTruncated, while precision 3 cannot hold four whole digits and gives kConvOutOfRange. 1e15
// comes out in full digits, not in exponent form.
TEST_F(Routine, FloatsToDecimalText) {
  struct Case {
    double value;
    bool real;
    int32_t precision;
    int16_t scale;
    int32_t result;
    const char* text;
  };
  const Case cases[] = {
      {1234.5, false, 10, 2, kConvOk, "1234.5"},
      {1234.5, false, 10, 0, kConvTruncated, "1234"},
      {1234.5, false, 3, 0, kConvOutOfRange, nullptr},
      {0.05, false, 10, 4, kConvOk, "0.0500"},
      {1e15, false, 20, 0, kConvOk, "1000000000000000"},
      {-2.25, true, 10, 2, kConvOk, "-2.25"},
      {0.1, true, 10, 3, kConvOk, "0.1"},
      {kInf, false, 10, 2, kConvOutOfRange, nullptr},
      {kNan, false, 10, 2, kConvOutOfRange, nullptr},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(std::to_string(c.value));
    // With `real` set, the value is narrowed to float and sent as a 4-byte real, not an 8-byte
    // double.
    ConvOutcome outcome =
        c.real ? FromReal(static_cast<float>(c.value), kSqlDecimal, 30, c.precision, c.scale)
               : FromDouble(c.value, kSqlDecimal, 30, c.precision, c.scale);
    EXPECT_EQ(outcome.result, c.result);
    if (c.text != nullptr) {
      EXPECT_EQ(outcome.Text(), c.text);
    }
  }
}

// The fraction is dropped toward zero and reported as kConvTruncated. The range test is made on
// the original value, so 4294967295.5 fails for an unsigned long although 4294967295 would fit.
// For a bit, 0 and 1 within rounding error are exact, other values in [0, 2) truncate, and
// anything else is out of range.
TEST_F(Routine, FloatsToWholeNumbersAndBits) {
  struct Case {
    double value;
    int16_t target;
    int32_t result;
    int64_t written;
  };
  const Case cases[] = {
      {12.7, kSqlCSLong, kConvTruncated, 12},
      {-12.7, kSqlCSLong, kConvTruncated, -12},
      {12.0, kSqlCSLong, kConvOk, 12},
      {2147483647.0, kSqlCSLong, kConvOk, 2147483647},
      {2147483648.0, kSqlCSLong, kConvOutOfRange, 0},
      {-2147483648.9, kSqlCSLong, kConvTruncated, -2147483648LL},
      {1e300, kSqlCSLong, kConvOutOfRange, 0},
      {kInf, kSqlCSLong, kConvOutOfRange, 0},
      {kNan, kSqlCSLong, kConvOutOfRange, 0},
      {-128.5, kSqlCSTinyInt, kConvTruncated, -128},
      {128.0, kSqlCSTinyInt, kConvOutOfRange, 0},
      {32767.9, kSqlCSShort, kConvTruncated, 32767},
      {65534.9, kSqlCUShort, kConvTruncated, 65534},
      {65535.9, kSqlCUShort, kConvOutOfRange, 0},  // unsigned: the value itself must fit
      {255.0, kSqlCUTinyInt, kConvOk, 255},
      {-0.5, kSqlCULong, kConvOutOfRange, 0},  // below 0, though it truncates to 0
      {4294967295.0, kSqlCULong, kConvOk, 4294967295LL},
      {4294967295.5, kSqlCULong, kConvOutOfRange, 0},
      {1.0, kSqlBit, kConvOk, 1},
      {0.0, kSqlBit, kConvOk, 0},
      {1e-17, kSqlBit, kConvOk, 0},
      {1.0 + 1e-16, kSqlBit, kConvOk, 1},
      {0.5, kSqlBit, kConvTruncated, 0},
      {1.5, kSqlBit, kConvTruncated, 1},
      {2.0, kSqlBit, kConvOutOfRange, 0},
      {-0.1, kSqlBit, kConvOutOfRange, 0},
      {kNan, kSqlBit, kConvOutOfRange, 0},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(std::to_string(c.value) + " to " + std::to_string(c.target));
    // A buffer of 8 bytes leaves room for the widest target in the table.
    ConvOutcome outcome = FromDouble(c.value, c.target, 0, 0, 0, 8);
    EXPECT_EQ(outcome.result, c.result);
    if (c.result != kConvOk && c.result != kConvTruncated) continue;
    int64_t written = 0;
    // Reads the written bytes with the target's own width and sign, so -12 stored as an int32
    // compares equal to the int64 -12.
    switch (c.target) {
      case kSqlCSTinyInt:
        written = outcome.Value<int8_t>();
        break;
      case kSqlCUTinyInt:
      case kSqlBit:
        written = outcome.Value<uint8_t>();
        break;
      case kSqlCSShort:
        written = outcome.Value<int16_t>();
        break;
      case kSqlCUShort:
        written = outcome.Value<uint16_t>();
        break;
      case kSqlCSLong:
        written = outcome.Value<int32_t>();
        break;
      // Only kSqlCULong reaches here, read unsigned so 4294967295 does not turn negative.
      default:
        written = outcome.Value<uint32_t>();
    }
    EXPECT_EQ(written, c.written);
  }
  // A real is read as a real, with the real's epsilon for bits.
  EXPECT_EQ(FromReal(-3.5f, kSqlCSShort, 0, 0, 0, 2).Value<int16_t>(), -3);
  EXPECT_EQ(FromReal(0.5f, kSqlBit, 0, 0, 0, 1).result, kConvTruncated);
  // 1e-8 is smaller than float's epsilon, about 1.19e-7, but far larger than double's, so only
  // reading it as a real lets it count as 0.
  EXPECT_EQ(FromReal(1e-8f, kSqlBit, 0, 0, 0, 1).result, kConvOk);
}

TEST_F(Routine, RealsAndDoublesBetweenEachOther) {
  ConvOutcome narrowed = FromDouble(1.5, kSqlReal, 0, 0, 0, 4);
  EXPECT_EQ(narrowed.result, kConvOk);
  EXPECT_EQ(narrowed.Value<float>(), 1.5f);
  EXPECT_EQ(narrowed.out_length, 4);
  // 1e39 exceeds float's largest value, about 3.4e38, in either sign, yet infinity passes through
  // as infinity.
  EXPECT_EQ(FromDouble(1e39, kSqlReal, 0, 0, 0, 4).result, kConvOutOfRange);
  EXPECT_EQ(FromDouble(-1e39, kSqlReal, 0, 0, 0, 4).result, kConvOutOfRange);
  EXPECT_EQ(FromDouble(kInf, kSqlReal, 0, 0, 0, 4).Value<float>(),
            std::numeric_limits<float>::infinity());

  ConvOutcome widened = FromReal(0.1f, kSqlDouble, 0, 0, 0, 8);
  EXPECT_EQ(widened.result, kConvOk);
  // Widening keeps the float's exact value, which differs from the double 0.1.
  EXPECT_EQ(widened.Value<double>(), static_cast<double>(0.1f));
  EXPECT_EQ(widened.out_length, 8);
  EXPECT_EQ(
      FromReal(-std::numeric_limits<float>::infinity(), kSqlDouble, 0, 0, 0, 8).Value<double>(),
      -kInf);
}

// A float is copied as its raw native bytes, so the target must hold all 8 or 4 of them. A shorter
// buffer gives kConvOutOfRange and holds only '#' characters, none of the value's bytes.
TEST_F(Routine, FloatsToBinaryNeedRoomForTheirBytes) {
  const double value = 2.5;
  const float real = 2.5f;
  ConvOutcome whole = FromDouble(value, kSqlVarBinary, 8);
  EXPECT_EQ(whole.result, kConvOk);
  EXPECT_EQ(whole.bytes, std::string(reinterpret_cast<const char*>(&value), 8));
  EXPECT_EQ(whole.out_length, 8);
  EXPECT_EQ(FromDouble(value, kSqlVarBinary, 7).result, kConvOutOfRange);
  EXPECT_EQ(FromReal(real, kSqlVarBinary, 4).bytes,
            std::string(reinterpret_cast<const char*>(&real), 4));
  ConvOutcome short_real = FromReal(real, kSqlVarBinary, 3);
  EXPECT_EQ(short_real.result, kConvOutOfRange);
  EXPECT_EQ(short_real.bytes, "###");
}

}  // namespace
