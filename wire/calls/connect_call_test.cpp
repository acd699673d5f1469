/*
 * Checks the login codec against byte layouts assembled with the wire_test helpers, with nested
 * records compared to the bytes their own codecs write. The request is checked by a round trip and
 * by a set of malformed inputs that must all be refused. The reply is checked for its field order,
 * for being read at the length the client sent, for keeping a stated count larger than the
 * records, and for refusing any truncation.
 */
#include "wire/calls/connect_call.h"

#include <gtest/gtest.h>

#include <cstring>

#include "testing/wire/wire_test_bytes.h"

namespace {

using namespace wire_test;

// Fails the test if the encode does not return 1, then returns the bytes written.
Bytes Encoded(const ConnectReply& reply) {
  BufPtr out = NewBuf();
  EXPECT_EQ(Encode(out.get(), reply), 1);
  return Written(out.get());
}

// The nested records as their own codecs write them (tested on their own).
template <typename T>
Bytes Record(int (*put)(MsgBuf*, const T*), const T& record) {
  // The put function is passed in, so every nested record is laid out by the same codec the reply
  // uses.
  BufPtr out = NewBuf();
  EXPECT_EQ(put(out.get(), &record), 1);
  return Written(out.get());
}

// The arrays hold one type and two table types, so the two counts differ. The flags set both the
// first and the last slot so that both ends of the 100 are exercised.
ConnectReply SampleReply() {
  ConnectReply r;
  r.connection_id = 7;
  r.cancel_key = 0xBEEF;
  r.text = {0xAA, 0xBB, 0xCC};
  r.extra = 0x01020304;
  std::strcpy(r.info.dbms_name, "SQLite");
  r.info154.longs[0] = 9;
  r.info96.masks[23] = 5;
  LnaTypeInfo type{};
  std::strcpy(type.type_name, "INTEGER");
  type.sql_type = 4;
  r.types = {type};
  LnaTableType table{};
  std::strcpy(table.name, "TABLE");
  table.bit = 1;
  r.table_types = {table, table};
  r.functions[0] = 1;
  r.functions[99] = 0xFFFF;
  r.result.packet_size = 8192;
  r.info52.values[12] = 3;
  return r;
}

TEST(ConnectCall, RequestIsTheScrambledTextAndTheOutputSize) {
  // Three bytes pass the decode's lower bound of 2.
  ConnectRequest request{{0x11, 0x22, 0x33}, 8192};
  BufPtr out = NewBuf();
  ASSERT_EQ(Encode(out.get(), request), 1);
  // The request is a big-endian length, the raw bytes with no terminator, then the output size.
  Bytes wire = Cat({Be32(3), {0x11, 0x22, 0x33}, Be32(8192)});
  EXPECT_EQ(Written(out.get()), wire);

  BufPtr in = BufFrom(wire);
  ConnectRequest back;
  ASSERT_EQ(Decode(in.get(), &back), 1);
  // Nothing may remain unread, which proves the decode consumed the whole request.
  EXPECT_EQ(MsgBufAllRead(in.get()), 1);
  EXPECT_EQ(back.text, request.text);
  EXPECT_EQ(back.output_size, 8192);
}

// Each case breaks one rule. A 2-byte input has no full i32. A length of 1 is below the prefix.
// 0xFFFFFFFF reads as -1. kConnectMaxText + 1 is over the limit. A stated 3 has only 2 bytes. A
// valid text has no output size.
TEST(ConnectCall, RequestsWithoutAUsableTextAreRefused) {
  struct Case {
    const char* name;
    Bytes wire;
  } cases[] = {
      {"no length", Be16(0)},
      {"shorter than its prefix", Cat({Be32(1), {0x11}, Be32(8192)})},
      {"negative length", Cat({Be32(0xFFFFFFFFu), Be32(8192)})},
      {"longer than any login", Cat({Be32(kConnectMaxText + 1), Be32(8192)})},
      {"text cut short", Cat({Be32(3), {0x11, 0x22}})},
      {"no output size", Cat({Be32(2), {0x11, 0x22}})},
  };
  for (const Case& c : cases) {
    BufPtr in = BufFrom(c.wire);
    ConnectRequest back;
    EXPECT_EQ(Decode(in.get(), &back), 0) << c.name;
  }
}

TEST(ConnectCall, ReplyTravelsFieldByField) {
  ConnectReply r = SampleReply();
  Bytes functions;
  // All 100 flags are written as Be16, with no count in front.
  for (uint16_t f : r.functions) functions = Cat({functions, Be16(f)});
  // Each array is a Be32 element count then its records; the u16 count follows the array in
  // `wire`.
  Bytes type_array = Cat({Be32(1), Record(XdrPutTypeInfo, r.types[0])});
  Bytes table_array = Cat({Be32(2), Record(XdrPutTableType, r.table_types[0]),
                           Record(XdrPutTableType, r.table_types[1])});
  Bytes wire = Cat({Be32(7),
                    Be16(0xBEEF),
                    Be32(3),
                    {0xAA, 0xBB, 0xCC},
                    Be32(0x01020304),
                    Record(XdrPutServerInfo, r.info),
                    Record(XdrPutLoginInfo154, r.info154),
                    Record(XdrPutLoginInfo96, r.info96),
                    type_array,
                    Be16(1),
                    table_array,
                    Be16(2),
                    functions,
                    Record(XdrPutConnectResult, r.result),
                    Record(XdrPutLoginInfo52, r.info52)});
  EXPECT_EQ(Encoded(r), wire);

  BufPtr in = BufFrom(wire);
  ConnectReply back;
  // The decode reads `text` at its current size, so the test sizes it to what was sent.
  back.text.resize(3);
  ASSERT_EQ(Decode(in.get(), &back), 1);
  EXPECT_EQ(MsgBufAllRead(in.get()), 1);
  EXPECT_EQ(back.type_count, 1);
  EXPECT_EQ(back.table_type_count, 2);
  // Re-encoding the decoded reply gives the same bytes, so every field survived the round trip.
  EXPECT_EQ(Encoded(back), wire);
}

TEST(ConnectCall, ReplyIsReadAsTheClientSentIt) {
  ConnectReply sent = SampleReply();
  Bytes wire = Encoded(sent);
  // The stated length says 3, but a client that sent 3 bytes reads 3 and one
  // that trusted another length would read the rest out of step.
  wire[6 + 3] = 9;
  BufPtr in = BufFrom(wire);
  ConnectReply back;
  back.text.resize(3);
  ASSERT_EQ(Decode(in.get(), &back), 1);
  EXPECT_EQ(back.text, sent.text);
  EXPECT_EQ(MsgBufAllRead(in.get()), 1);

  // A count larger than the records that came is kept as stated: the reader
  // decides what to trust.
  Bytes type_count_at = Cat({Be32(1), Record(XdrPutTypeInfo, sent.types[0])});
  size_t at = 0;
  // The test searches for the array's bytes rather than computing the offset, so the test does not
  // depend on the sizes of the nested records ahead of it.
  for (size_t i = 0; i + type_count_at.size() <= wire.size(); ++i) {
    if (std::equal(type_count_at.begin(), type_count_at.end(), wire.begin() + i)) {
      at = i + type_count_at.size();
      break;
    }
  }
  // An offset of 0 would mean the pattern was not found.
  ASSERT_NE(at, 0u);
  // This is the low byte of the big-endian u16 count, changing 1 into 5.
  wire[at + 1] = 5;
  in = BufFrom(wire);
  // The same `back` is reused, so its text is still sized 3.
  ASSERT_EQ(Decode(in.get(), &back), 1);
  EXPECT_EQ(back.type_count, 5);
  EXPECT_EQ(back.types.size(), 1u);
}

TEST(ConnectCall, ShortRepliesAreRefused) {
  Bytes wire = Encoded(SampleReply());
  // The cut points fall inside the request, as follows. 0 is empty. 5 is inside the cancel key. 12
  // is inside the text. The others are the middle and one byte short of the end.
  for (size_t cut : {size_t{0}, size_t{5}, size_t{12}, wire.size() / 2, wire.size() - 1}) {
    Bytes part(wire.begin(), wire.begin() + static_cast<long>(cut));
    BufPtr in = BufFrom(part);
    ConnectReply back;
    back.text.resize(3);
    EXPECT_EQ(Decode(in.get(), &back), 0) << "cut at " << cut;
  }
}

}  // namespace
