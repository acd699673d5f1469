/*
 * Tests the dispatcher by pointing cells of an enlarged conversion matrix at Recorder. Recorder
 * stores in g_call what it was called with and answers with the result, length and timestamp a
 * test placed there beforehand. The tests check the type codes and classes the routine saw, how
 * sources are copied or packed, which inputs are refused before any routine runs, and which
 * results reach the caller's buffer. The fixture resets g_call and registers the types for each
 * test; the last two tests run without it.
 */
#include "driver/odbc/convert/conv_dispatch.h"

#include <gtest/gtest.h>
#include <sqltypes.h>

#include <cstring>
#include <string>

#include "common/memory/memory.h"
#include "driver/odbc/convert/conv_tables.h"
#include "driver/odbc/core/message_ids.h"
#include "testing/base/test_env.h"

namespace {

// What the routine under the dispatcher saw, and what it answers.
struct Call {
  // Counts routine calls, so a test can show that a refusal happened before dispatch.
  int calls = 0;
  int16_t source_class = -1;
  int16_t target_class = -1;
  int32_t source_length = 0;
  int32_t target_length = 0;
  std::string text;  // a text source as read
  CompactDate date = {};
  CompactTimestamp timestamp = {};
  // answer, out_length and write_timestamp are set by the test and handed back by Recorder.
  int32_t answer = 0;
  int32_t out_length = 0;
  CompactTimestamp write_timestamp = {};
};
// Routines are plain functions with no context argument, so the recorder's state must be global;
// each test or case resets it to Call{}.
Call g_call;

int32_t Recorder(const void* source, int16_t source_class, int32_t source_length, void* target,
                 int16_t target_class, int32_t target_length, int32_t, int16_t,
                 int32_t* out_length) {
  ++g_call.calls;
  g_call.source_class = source_class;
  g_call.target_class = target_class;
  g_call.source_length = source_length;
  g_call.target_length = target_length;
  // Read as a NUL-terminated string, which holds because PreparedSource terminates counted CHAR
  // sources; the length the routine was given is kept separately.
  if (source_class == kConvChar) g_call.text = static_cast<const char*>(source);
  if (source_class == kConvDate) g_call.date = *static_cast<const CompactDate*>(source);
  if (source_class == kConvTimestamp) {
    g_call.timestamp = *static_cast<const CompactTimestamp*>(source);
  }
  // Only timestamp targets are written, so tests that check unpacking use a timestamp target.
  if (target_class == kConvTimestamp) {
    *static_cast<CompactTimestamp*>(target) = g_call.write_timestamp;
  }
  *out_length = g_call.out_length;
  return g_call.answer;
}

class ConvDispatchTest : public ::testing::Test {
 protected:
  void SetUp() override {
    g_call = Call{};
    ConvInit();
    // An enlarged matrix, so its cells can be pointed at the recorder.
    ASSERT_EQ(RegisterConvTypes(1), 0);
  }
  void TearDown() override {
    // Disarms any allocation failure a test left armed, then releases registrations until the use
    // count is zero, so a test that stopped midway leaves nothing behind for the next.
    MemFailAfter(0);
    while (TEST_ConvUseCount() > 0) ReleaseConvTypes();
    ConvTerm();
  }
  static void Record(ConvClass from, ConvClass to) {
    ASSERT_EQ(TEST_SetConvRoutine(from, to, Recorder), 0);
  }
};

TEST_F(ConvDispatchTest, BinaryTargetStandsForTheSourcesOwnCType) {
  struct Case {
    int16_t source_type;
    ConvClass source_class;
    ConvClass target_class;
  };
  // The codes -7, -6, -5, -1, 2, 12, -4, 4, 5, 6 and 7 are ODBC's BIT, TINYINT, BIGINT,
  // LONGVARCHAR, NUMERIC, VARCHAR, LONGVARBINARY, INTEGER, SMALLINT, FLOAT and REAL, and -17 is
  // the unsigned short C code; BIGINT and NUMERIC read as the decimal class yet target CHAR.
  const Case cases[] = {
      {-7, kConvBit, kConvBit},       {-6, kConvTinyInt, kConvTinyInt},
      {-5, kConvDecimal, kConvChar},  {-1, kConvChar, kConvChar},
      {2, kConvDecimal, kConvChar},   {12, kConvChar, kConvChar},
      {-4, kConvBinary, kConvBinary}, {4, kConvLong, kConvLong},
      {5, kConvShort, kConvShort},    {6, kConvDouble, kConvDouble},
      {7, kConvReal, kConvReal},      {-17, kConvUShort, kConvUShort},
  };
  for (const Case& c : cases) {
    g_call = Call{};
    Record(c.source_class, c.target_class);
    char source[8] = "1";
    char target[16];
    // Target -2 is BINARY with restriction 0, and length -3 is SQL_NTS; the text "1" serves every
    // type because the recorder never reads non-text sources.
    EXPECT_EQ(
        ConvertValueEntry(source, c.source_type, -3, 0, target, -2, sizeof target, 0, 0, nullptr),
        kConvOk)
        << "source type " << c.source_type;
    EXPECT_EQ(g_call.calls, 1);
    EXPECT_EQ(g_call.target_class, c.target_class) << "source type " << c.source_type;
  }
}

TEST_F(ConvDispatchTest, BinaryTargetMustHoldTheWholeOwnCForm) {
  Record(kConvLong, kConvLong);
  Record(kConvChar, kConvChar);
  int32_t value = 7;
  char target[8];
  // Source 4 is INTEGER, whose C form takes 4 bytes: lengths 3 and -1 fail the size check before
  // the routine, and length 4 passes.
  EXPECT_EQ(ConvertValueEntry(&value, 4, 4, 0, target, -2, 3, 0, 0, nullptr), kConvOutOfRange);
  EXPECT_EQ(ConvertValueEntry(&value, 4, 4, 0, target, -2, -1, 0, 0, nullptr), kConvOutOfRange);
  EXPECT_EQ(g_call.calls, 0);
  EXPECT_EQ(ConvertValueEntry(&value, 4, 4, 0, target, -2, 4, 0, 0, nullptr), kConvOk);
  // Text keeps its own length rules.
  EXPECT_EQ(ConvertValueEntry("41", 1, -3, 0, target, -2, 1, 0, 0, nullptr), kConvOk);
  EXPECT_EQ(g_call.calls, 2);
}

TEST_F(ConvDispatchTest, RestrictionLetsOnlyTextAndBinaryReachBinary) {
  Record(kConvLong, kConvBinary);
  Record(kConvChar, kConvBinary);
  int32_t value = 7;
  char target[8];
  // Restriction 1 keeps the VARBINARY target -3 binary, and an INTEGER source is refused before
  // lookup.
  EXPECT_EQ(ConvertValueEntry(&value, 4, 4, 1, target, -3, sizeof target, 0, 0, nullptr),
            kConvUnsupported);
  EXPECT_EQ(g_call.calls, 0);
  // A CHAR source passes, and the routine sees the BINARY class rather than the source's own form.
  EXPECT_EQ(ConvertValueEntry("41", 1, -3, 1, target, -2, sizeof target, 0, 0, nullptr), kConvOk);
  EXPECT_EQ(g_call.calls, 1);
  EXPECT_EQ(g_call.target_class, kConvBinary);
}

TEST_F(ConvDispatchTest, UnsignedSourcesReadAsUnsignedCTypes) {
  struct Case {
    int16_t source_type;
    ConvClass seen;
  };
  const Case cases[] = {{5, kConvUShort}, {-6, kConvUTinyInt}, {4, kConvULong}};
  for (const Case& c : cases) {
    g_call = Call{};
    Record(c.seen, kConvChar);
    uint32_t value = 0;
    char target[16];
    // source_unsigned 1 moves each code 22 lower; the value itself is never read.
    EXPECT_EQ(ConvertValue(&value, c.source_type, 4, 0, target, 1, sizeof target, 0, 0, nullptr, 1),
              kConvOk);
    EXPECT_EQ(g_call.source_class, c.seen) << "source type " << c.source_type;
  }
}

TEST_F(ConvDispatchTest, CountedCharSourcesAreTerminatedCopies) {
  Record(kConvChar, kConvLong);
  int32_t target = 0;
  const std::string long_text(300, 'x');
  struct Case {
    const char* source;
    int32_t length;
    std::string seen;
  };
  // Length 259 needs 260 bytes with its NUL and just fits the stack buffer; 300 takes the heap
  // path.
  const Case cases[] = {
      {"12345", 3, "123"},
      {"abc", 0, ""},
      {"terminated", -3, "terminated"},                    // SQL_NTS: read in place
      {long_text.c_str(), 300, long_text},                 // beyond the stack buffer
      {long_text.c_str(), 259, long_text.substr(0, 259)},  // just fits it
  };
  for (const Case& c : cases) {
    g_call = Call{};
    EXPECT_EQ(ConvertValueEntry(c.source, 1, c.length, 0, &target, 4, 4, 0, 0, nullptr), kConvOk);
    EXPECT_EQ(g_call.text, c.seen);
    // The routine still gets the caller's length, -3 included, not the copy's.
    EXPECT_EQ(g_call.source_length, c.length);
  }
}

TEST_F(ConvDispatchTest, CharSourceFailures) {
  Record(kConvChar, kConvLong);
  int32_t target = 0;
  const std::string long_text(300, 'x');
  // With allocation failure armed, the 300-character text cannot get its heap copy.
  MemFailAfter(1);
  EXPECT_EQ(ConvertValueEntry(long_text.c_str(), 1, 300, 0, &target, 4, 4, 0, 0, nullptr),
            kConvNoMemory);
  MemFailAfter(1);  // a short text needs no allocation
  EXPECT_EQ(ConvertValueEntry("12", 1, 2, 0, &target, 4, 4, 0, 0, nullptr), kConvOk);
  MemFailAfter(0);
  // A negative length other than SQL_NTS is no length at all.
  EXPECT_EQ(ConvertValueEntry("12", 1, -5, 0, &target, 4, 4, 0, 0, nullptr), kConvInvalidText);
  // Only the short text reached the routine: the failed allocation and the negative length both
  // stop before it.
  EXPECT_EQ(g_call.calls, 1);
}

TEST_F(ConvDispatchTest, DatesArePackedAndTimestampsUnpacked) {
  Record(kConvDate, kConvTimestamp);
  Record(kConvTimestamp, kConvTimestamp);
  // Source code 9 and target code 11 are ODBC's date and timestamp C types.
  DATE_STRUCT date = {2024, 2, 29};
  TIMESTAMP_STRUCT target;
  // Filled with a pattern, so any field the unpacking misses would show.
  std::memset(&target, 0xEE, sizeof target);
  g_call.write_timestamp = {2024, 2, 29, 10, 11, 12, 0, 5000};
  g_call.answer = kConvTruncated;
  // The routine reports 12 bytes, but a truncated timestamp target still ends with
  // sizeof(TIMESTAMP_STRUCT), 16.
  g_call.out_length = 12;
  int32_t out_length = 0;
  EXPECT_EQ(ConvertValueEntry(&date, 9, 6, 0, &target, 11, sizeof target, 0, 0, &out_length),
            kConvTruncated);
  EXPECT_EQ(g_call.date.year, 2024);
  EXPECT_EQ(g_call.date.month, 2);
  EXPECT_EQ(g_call.date.day, 29);
  // The cut fraction still gives the caller a whole structure.
  EXPECT_EQ(out_length, 16);
  EXPECT_EQ(target.year, 2024);
  EXPECT_EQ(target.month, 2);
  EXPECT_EQ(target.day, 29);
  EXPECT_EQ(target.hour, 10);
  EXPECT_EQ(target.minute, 11);
  EXPECT_EQ(target.second, 12);
  EXPECT_EQ(target.fraction, 5000u);

  // The other direction: a timestamp source reaches the routine packed, its fraction intact.
  TIMESTAMP_STRUCT source = {1999, 12, 31, 23, 59, 58, 123456789};
  g_call.answer = kConvOk;
  EXPECT_EQ(ConvertValueEntry(&source, 11, 16, 0, &target, 11, sizeof target, 0, 0, nullptr),
            kConvOk);
  EXPECT_EQ(g_call.timestamp.year, 1999);
  EXPECT_EQ(g_call.timestamp.second, 58);
  EXPECT_EQ(g_call.timestamp.fraction, 123456789u);
}

// Packing keeps one byte per field; a value that does not fit is refused
// before any routine sees a wrapped field.
TEST_F(ConvDispatchTest, DateFieldsBeyondAByteAreInvalidNotWrapped) {
  Record(kConvDate, kConvTimestamp);
  Record(kConvTime, kConvTimestamp);
  Record(kConvTimestamp, kConvTimestamp);
  TIMESTAMP_STRUCT target;
  // Month 257, minute 256 and second 300 each exceed one byte, so FitsCompact refuses them.
  DATE_STRUCT date = {2024, 257, 1};
  TIME_STRUCT time = {10, 256, 0};
  TIMESTAMP_STRUCT stamp = {2024, 1, 1, 0, 0, 300, 0};
  g_call.calls = 0;
  EXPECT_EQ(ConvertValueEntry(&date, 9, 6, 0, &target, 11, sizeof target, 0, 0, nullptr),
            kConvInvalidDateTime);
  EXPECT_EQ(ConvertValueEntry(&time, 10, 6, 0, &target, 11, sizeof target, 0, 0, nullptr),
            kConvInvalidDateTime);
  EXPECT_EQ(ConvertValueEntry(&stamp, 11, 16, 0, &target, 11, sizeof target, 0, 0, nullptr),
            kConvInvalidDateTime);
  EXPECT_EQ(g_call.calls, 0);
}

TEST_F(ConvDispatchTest, RoutineResultsMapAndOnlySuccessesUnpack) {
  Record(kConvChar, kConvTimestamp);
  struct Case {
    int32_t routine;
    int32_t result;
    bool unpacked;
  };
  // Results outside the routines' own set, kConvUnsupported included, come back as kConvFailed and
  // are never unpacked.
  const Case cases[] = {
      {kConvOk, kConvOk, true},
      {kConvTruncated, kConvTruncated, true},
      {kConvOutOfRange, kConvOutOfRange, false},
      {kConvInvalidText, kConvInvalidText, false},
      {kConvInvalidDateTime, kConvInvalidDateTime, false},
      {kConvNoMemory, kConvNoMemory, false},
      {1, kConvFailed, false},                 // unknown codes never count as success
      {kConvUnsupported, kConvFailed, false},  // a result of ConvertValue, never of a routine
      {-12, kConvFailed, false},
      {-99, kConvFailed, false},
  };
  for (const Case& c : cases) {
    g_call = Call{};
    g_call.answer = c.routine;
    g_call.write_timestamp = {2000, 1, 2, 3, 4, 5, 0, 6};
    TIMESTAMP_STRUCT target = {};
    // The recorder sets out_length to 0 on every call, so 16 can only come from the unpacking.
    int32_t out_length = -1;
    EXPECT_EQ(ConvertValueEntry("x", 1, -3, 0, &target, 11, 16, 0, 0, &out_length), c.result)
        << "routine result " << c.routine;
    EXPECT_EQ(target.year == 2000, c.unpacked) << "routine result " << c.routine;
    EXPECT_EQ(out_length == 16, c.unpacked) << "routine result " << c.routine;
  }
}

// Runs without the fixture on the plain matrix of RegisterConvTypes(0): a date-to-time pair finds
// no routine there, and 1234 is no known type.
TEST(ConvDispatch, UnsupportedPairsAndUnknownCodes) {
  ConvInit();
  ASSERT_EQ(RegisterConvTypes(0), 0);
  DATE_STRUCT date = {2024, 1, 2};
  TIME_STRUCT time;
  EXPECT_EQ(ConvertValueEntry(&date, 9, 6, 0, &time, 10, sizeof time, 0, 0, nullptr),
            kConvUnsupported);
  EXPECT_EQ(ConvertValueEntry("1", 1, -3, 0, &time, 1234, 4, 0, 0, nullptr), kConvUnsupported);
  ReleaseConvTypes();
  ConvTerm();
}

TEST(ConvDispatch, EveryResultHasADiagnostic) {
  struct Case {
    int32_t result;
    uint32_t message;
  };
  const Case cases[] = {
      {kConvOk, kMsgErrSuccess},
      {kConvNoMemory, kMsgErrOutOfMemory},
      {kConvTruncated, kMsgErrDataTruncation},
      {kConvOutOfRange, kMsgErrOutOfRange},
      {kConvInvalidText, kMsgErrAssignment},
      {kConvInvalidDateTime, kMsgErrDatefield},
      {kConvUnsupported, kMsgErrRestrictedConversion},
      {kConvFailed, kMsgErrGeneric},
      {1, kMsgErrGeneric},
      {-4, kMsgErrGeneric},
  };
  // Unknown codes such as 1 and -4 fall to the generic message.
  for (const Case& c : cases) EXPECT_EQ(ConvResultToMessage(c.result), c.message) << c.result;
}

}  // namespace
