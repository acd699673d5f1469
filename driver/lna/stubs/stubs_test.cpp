// Every stub against the procedure table: the request bytes it sends behind
// the header, and what it makes of a reply.
#include <cstring>
#include <functional>
#include <string>

#include "common/memory/memory.h"
#include "common/sync/tls_slot.h"
#include "driver/lna/stubs/catalog_stubs.h"
#include "driver/lna/stubs/conn_stubs.h"
#include "driver/lna/stubs/option_stubs.h"
#include "driver/lna/stubs/stmt_stubs.h"
#include "driver/lna/transport/net_error.h"
#include "driver/lna/transport/rpc_call.h"
#include "testing/wire/net_test_support.h"

namespace {

using namespace lna_test;
using testing_peer::ExpectRequest;
using testing_peer::Greet;
using testing_peer::ScriptedPeer;

// One raw byte, the encoding of the async flags.
Bytes U8(uint8_t v) {
  return {v};
}

// The wire form of one column description; ExpectOneColumn later finds the label and a nullable
// value of 1 in what the stubs unpack from it.
Bytes ColumnBytes(const std::string& label) {
  return Cat({Be32(10), Be32(4), Be32(0), Be16(4), Be32(10), Be16(0), Be16(1), Str(label),
              Str("name"), Str("tbl"), Str("own"), Str("qual")});
}

Bytes ParamBytes() {
  return Cat({Be16(4), Be32(10), Be16(0), Be16(1)});
}

// A diagnostic record with sqlstate 42000, the given native error and a message; the count tests
// use the native error to tell records apart.
Bytes DiagBytes(int32_t native) {
  return Cat({Str("42000"), Be32(static_cast<uint32_t>(native)), Str("Syntax error")});
}

// A descriptor with a long value 42.
Bytes DescriptorBytes(uint16_t number) {
  return Cat(
      {Be16(number), Be16(1), Be16(4), Be32(10), Be16(0), Be32(4), Be16(4), Be32(4), Be32(42)});
}

// A descriptor list with no entries: count 0 and an absent array. The stubs send this for a null
// list pointer.
Bytes EmptyList() {
  return Cat({Be16(0), Null()});
}

// Count 1, an array length of 1, then the one descriptor.
Bytes OneDescriptorList(uint16_t number) {
  return Cat({Be16(1), Be32(1), DescriptorBytes(number)});
}

// Unpacks to a row block with count 3 and two data bytes.
Bytes RowBlockBytes() {
  return Cat({Be16(0), Be16(3), Be32(12), Be32(2), Bytes{0xAA, 0xBB}});
}

// The in-memory form of DescriptorBytes(number): packing it must give exactly those bytes, as the
// exec-direct case checks by sending it as a bound column.
LnaDescriptor Descriptor(uint16_t number) {
  LnaDescriptor d{};
  d.number = number;
  d.param_type = 1;
  d.sql_type = 4;
  d.precision = 10;
  d.buffer_size = 4;
  d.value.c_type = kCTypeLong;
  d.value.length = 4;
  d.value.value.i32 = 42;
  return d;
}

// ASSERT in a void helper returns only from this helper, so the caller's checks still run after a
// failed assertion.
void ExpectOneColumn(LnaColumnDesc* columns, uint16_t count, const char* label) {
  ASSERT_EQ(count, 1);
  ASSERT_NE(columns, nullptr);
  EXPECT_STREQ(columns[0].label, label);
  EXPECT_EQ(columns[0].nullable, 1);
}

// One stub call: the procedure number and the request fields the peer must receive, and the status
// and reply fields it answers with. call makes the stub call, checks what was handed out and
// returns the stub's status.
struct StubCase {
  const char* name;
  uint32_t procedure;
  Bytes request;  // the fields after the header
  int16_t status;
  Bytes reply;  // the fields after the header
  std::function<int16_t(RpcConnection**)> call;
};

class StubTest : public NetTest {
 protected:
  // Runs the stub against a peer that checks its request and answers.
  void Run(const StubCase& c) {
    // One scripted exchange: greet, demand this exact request, then send a reply header with
    // c.status followed by c.reply.
    ScriptedPeer peer({{Greet(), ExpectRequest(RequestBytes(c.procedure, 1, c.request)),
                        testing_peer::Reply(ReplyBytes(c.status, c.reply))}});
    RpcConnection* conn = RpcConnOpen(peer.address().c_str(), nullptr);
    ASSERT_NE(conn, nullptr) << c.name;
    // Preset so that the check below proves the stub clears the thread's last error on success.
    TlsSlotSet(99);
    EXPECT_EQ(c.call(&conn), c.status) << c.name;
    EXPECT_EQ(TlsSlotGet(), 0u) << c.name;  // cleared by the call
    // A stub that closes the connection (disconnect) leaves conn null.
    if (conn != nullptr) {
      EXPECT_EQ(conn->error_kind, kRpcErrNone) << c.name;
    }
    EXPECT_TRUE(peer.AllStepsPassed()) << c.name;
    // Compared again directly, so a mismatch prints the request bytes rather than only a failed
    // script step.
    std::vector<Bytes> received = peer.Received(0);
    if (received.size() == 1) {
      EXPECT_EQ(received[0], RequestBytes(c.procedure, 1, c.request)) << c.name;
    }
    RpcConnClose(conn);
  }
};

TEST_F(StubTest, StatementProcedures) {
  // Packed as a Be16 count of 2, a Be32 array length of 2, then each request as Be16, Be32, Be16;
  // the -2 travels as 0xFFFE, its two's complement in 16 bits.
  const LnaFetchRequest fetch[] = {{1, 100, 0}, {-2, 0, 1}};
  const Bytes fetch_bytes =
      Cat({Be16(2), Be32(2), Be16(1), Be32(100), Be16(0), Be16(0xFFFE), Be32(0), Be16(1)});
  LnaDescriptor bound = Descriptor(1);
  // One bound descriptor, sent as the bound-column list in the exec-direct case and as the
  // parameter list in the execute case.
  const LnaDescList bound_list{1, &bound};

  const StubCase cases[] = {
      {"1 alloc stmt", 1, Be32(5), 0, Be32(77),
       [](RpcConnection** c) {
         int32_t id = 0;
         int16_t s = _rpcLnaAllocStmtSP(c, 5, &id);
         EXPECT_EQ(id, 77);
         return s;
       }},
      {"2 fetch block", 2, Cat({Be32(9), U8(1), fetch_bytes}), 0, RowBlockBytes(),
       [&](RpcConnection** c) {
         LnaRowBlock block;
         int16_t s = _rpcLnaFetchBlockSP(c, 9, 1, 2, fetch, &block);
         EXPECT_EQ(block.count, 3);
         EXPECT_EQ(block.data_length, 2u);
         XdrFreeRowBlock(&block);
         return s;
       }},
      {"4 cancel", 4, Be32(9), 0, {}, [](RpcConnection** c) { return _rpcLnaCancelSP(c, 9); }},
      {"13 exec direct", 13,
       Cat({Be32(9), Str("SELECT 1"), EmptyList(), OneDescriptorList(1), U8(0)}), 1,
       Cat({Be32(1), ColumnBytes("one"), Be16(1), Null(), Be16(0), Be32(1), OneDescriptorList(1),
            Be32(5)}),
       [&](RpcConnection** c) {
         LnaColumnDesc* columns;
         LnaParamDesc* params;
         uint16_t column_count, param_count;
         LnaDescList returned;
         int32_t rows;
         // The null params pointer goes out as EmptyList(); the server's status 1 comes back as
         // the stub's result.
         int16_t s = _rpcLnaExecDirectMP(c, 9, "SELECT 1", nullptr, &bound_list, 0, &columns,
                                         &column_count, &params, &param_count, &returned, &rows);
         ExpectOneColumn(columns, column_count, "one");
         // The reply's parameter array was absent, so nothing is allocated and the count is 0.
         EXPECT_EQ(params, nullptr);
         EXPECT_EQ(param_count, 0);
         EXPECT_EQ(returned.count, 1);
         EXPECT_EQ(returned.descs[0].value.value.i32, 42);
         EXPECT_EQ(rows, 5);
         MemFree(columns);
         XdrFreeDescList(&returned);
         return s;
       }},
      {"14 execute", 14, Cat({Be32(9), OneDescriptorList(1), EmptyList(), U8(1)}), 0,
       Cat({Null(), Be32(3)}),
       [&](RpcConnection** c) {
         LnaDescList returned;
         int32_t rows;
         // Here the bound list goes out as the parameters and the null bound-column list as
         // EmptyList(); a returned list sent as a bare Null() unpacks with count 0.
         int16_t s = _rpcLnaExecuteMP(c, 9, &bound_list, nullptr, 1, &returned, &rows);
         EXPECT_EQ(returned.count, 0);
         EXPECT_EQ(rows, 3);
         return s;
       }},
      {"15 fetch", 15, Cat({Be32(9), U8(0), fetch_bytes}), 0,
       Cat({Be32(7), Be32(3), Bytes{1, 2, 3}}),
       [&](RpcConnection** c) {
         LnaSizedRow row;
         int16_t s = _rpcLnaFetchSP(c, 9, 0, 2, fetch, &row);
         EXPECT_EQ(row.size, 7);
         EXPECT_EQ(row.data_length, 3u);
         XdrFreeSizedRow(&row);
         return s;
       }},
      {"18 free stmt",
       18,
       Cat({Be32(9), Be16(1)}),
       0,
       {},
       [](RpcConnection** c) { return _rpcLnaFreeStmtSP(c, 9, 1); }},
      {"21 get long data", 21, Cat({Be32(9), Be16(2), Be16(0xFFFE), Be32(100), U8(0)}), 0,
       Cat({Be16(0xFFFE), Be32(3), Be32(3), Bytes{7, 8, 9}, Be32(3)}),
       [](RpcConnection** c) {
         LnaTypedValue value;
         int32_t length;
         // The request carries kCTypeBinary as 0xFFFE and the buffer size 100; the reply's three
         // bytes come back with length 3.
         int16_t s = _rpcLnaGetLongDataSP(c, 9, 2, kCTypeBinary, 100, 0, &value, &length);
         EXPECT_EQ(value.c_type, kCTypeBinary);
         EXPECT_EQ(value.length, 3);
         EXPECT_EQ(value.value.bytes[2], 9);
         EXPECT_EQ(length, 3);
         XdrFreeTypedValue(&value);
         return s;
       }},
      {"24 param data", 24, Be32(9), 0, Be32(2),
       [](RpcConnection** c) {
         int32_t result;
         int16_t s = _rpcLnaParamDataSP(c, 9, &result);
         EXPECT_EQ(result, 2);
         return s;
       }},
      {"25 prepare", 25, Cat({Be32(9), Null(), U8(1)}), 0,
       Cat({Null(), Be16(0), Be32(1), ParamBytes(), Be16(1)}),
       [](RpcConnection** c) {
         LnaColumnDesc* columns;
         LnaParamDesc* params;
         uint16_t column_count, param_count;
         // A null SQL text is sent as Null(), not as an empty string.
         int16_t s =
             _rpcLnaPrepareMP(c, 9, nullptr, 1, &columns, &column_count, &params, &param_count);
         EXPECT_EQ(columns, nullptr);
         EXPECT_EQ(column_count, 0);
         EXPECT_EQ(param_count, 1);
         // Guarded so that a wrong count does not index params out of range.
         if (param_count == 1) {
           EXPECT_EQ(params[0].precision, 10);
         }
         MemFree(params);
         return s;
       }},
      {"32 put long data",
       32,
       Cat({Be32(9), Be16(1), Be32(5), Be32(6), Bytes{'h', 'e', 'l', 'l', 'o', 0}, U8(0)}),
       0,
       {},
       [](RpcConnection** c) {
         // The request shows text going out as type 1, length 5, then a six-byte array that
         // includes the terminating zero.
         char text[] = "hello";
         LnaTypedValue value{};
         value.c_type = kCTypeChar;
         value.length = 5;
         value.value.text = text;
         return _rpcLnaPutLongDataSP(c, 9, &value, 0);
       }},
      {"34 set cursor name",
       34,
       Cat({Be32(9), Str("")}),
       0,
       {},
       [](RpcConnection** c) { return _rpcLnaSetCursorNameSP(c, 9, ""); }},
      {"49 exec direct with a row block", 49,
       Cat({Be32(9), Str("SELECT 1"), EmptyList(), EmptyList(), U8(0)}), 0,
       Cat({Null(), Be16(0), Null(), Be16(0), Null(), Be32(0), RowBlockBytes()}),
       [](RpcConnection** c) {
         LnaColumnDesc* columns;
         LnaParamDesc* params;
         uint16_t column_count, param_count;
         LnaDescList returned;
         int32_t rows;
         LnaRowBlock block;
         // The 49 reply carries empty column, parameter and bound lists before the row block, so
         // the block is the only output checked here.
         int16_t s = _rpcLnaExecDirectArrayMP(c, 9, "SELECT 1", nullptr, nullptr, 0, &columns,
                                              &column_count, &params, &param_count, &returned,
                                              &rows, &block);
         EXPECT_EQ(block.count, 3);
         XdrFreeRowBlock(&block);
         return s;
       }},
      {"50 execute with a row block", 50, Cat({Be32(9), EmptyList(), EmptyList(), U8(1)}), 0,
       Cat({Null(), Be32(0), RowBlockBytes()}),
       [](RpcConnection** c) {
         LnaDescList returned;
         int32_t rows;
         LnaRowBlock block;
         int16_t s = _rpcLnaExecuteArrayMP(c, 9, nullptr, nullptr, 1, &returned, &rows, &block);
         EXPECT_EQ(block.data_length, 2u);
         XdrFreeRowBlock(&block);
         return s;
       }},
  };
  // Each case gets its own peer and connection.
  for (const StubCase& c : cases) Run(c);
}

TEST_F(StubTest, ConnectionAndOptionProcedures) {
  const StubCase cases[] = {
      {"10 disconnect",
       10,
       Be32(5),
       0,
       {},
       [](RpcConnection** c) {
         int16_t s = _rpcLnaDisconnectSP(c, 5);
         // After the stub sets *c to null, Run skips the error-kind check.
         EXPECT_EQ(*c, nullptr);  // closed by the stub
         return s;
       }},
      {"12 get errors", 12, Cat({Be32(5), Be32(9)}), 0, Cat({Be32(1), DiagBytes(207), Be16(1)}),
       [](RpcConnection** c) {
         // Room for the most records the stub hands out.
         LnaDiagRecord records[kGetErrorsMaxRecords];
         uint16_t count;
         int16_t s = _rpcLnaGetErrorsSP(c, 5, 9, records, &count);
         EXPECT_EQ(count, 1);
         EXPECT_STREQ(records[0].sqlstate, "42000");
         EXPECT_EQ(records[0].native_error, 207);
         return s;
       }},
      {"19 get connect option", 19, Cat({Be32(5), Be16(109)}), 0,
       Cat({Be32(1), Be16(4), Be32(4), Be32(3)}),
       [](RpcConnection** c) {
         LnaTypedValue value;
         int16_t s = _rpcLnaGetConnectOptionMP(c, {5, 109}, &value);
         EXPECT_EQ(value.c_type, kCTypeLong);
         EXPECT_EQ(value.value.i32, 3);
         return s;
       }},
      {"20 get info", 20, Cat({Be32(5), Be16(17), Be32(256)}), 1,
       Cat({Be32(1), Be16(1), Be32(5), Be32(6), Bytes{'h', 'e', 'l', 'l', 'o', 0}, Be32(5)}),
       [](RpcConnection** c) {
         LnaTypedValue value;
         int32_t full;
         // full receives the length field that follows the value, 5 here, while value holds the
         // text.
         int16_t s = _rpcLnaGetInfoSP(c, {5, 17, 256}, &value, &full);
         EXPECT_EQ(value.c_type, kCTypeChar);
         EXPECT_STREQ(value.value.text, "hello");
         EXPECT_EQ(full, 5);
         XdrFreeTypedValue(&value);
         return s;
       }},
      {"22 get stmt option, no value", 22, Cat({Be32(9), Be16(0)}), 0, Null(),
       [](RpcConnection** c) {
         LnaTypedValue value;
         int16_t s = _rpcLnaGetStmtOptionSP(c, {9, 0}, &value);
         EXPECT_EQ(value.c_type, 0);
         return s;
       }},
      {"33 set connect option",
       33,
       Cat({Be32(5), Be16(102), Be16(4), Be32(4), Be32(1)}),
       0,
       {},
       [](RpcConnection** c) {
         LnaTypedValue value{};
         value.c_type = kCTypeLong;
         value.length = 4;
         value.value.i32 = 1;
         return _rpcLnaSetConnectOptionMP(c, {5, 102, WireValue::Refer(value)});
       }},
      {"35 set stmt option",
       35,
       Cat({Be32(9), Be16(0), Be16(5), Be32(2), Be16(7)}),
       0,
       {},
       [](RpcConnection** c) {
         // The request shows the value sized by its type: a short goes out as type 5, length 2 and
         // a Be16 value, where the long above used a Be32.
         LnaTypedValue value{};
         value.c_type = kCTypeShort;
         value.length = 2;
         value.value.u16 = 7;
         return _rpcLnaSetStmtOptionSP(c, {9, 0, WireValue::Refer(value)});
       }},
      {"46 transact",
       46,
       Cat({Be32(5), Be16(1)}),
       0,
       {},
       [](RpcConnection** c) { return _rpcLnaTransactSP(c, 5, 1); }},
  };
  for (const StubCase& c : cases) Run(c);
}

TEST_F(StubTest, CatalogProcedures) {
  const Bytes one_column = Cat({Be32(1), ColumnBytes("TABLE_NAME"), Be16(1)});
  // A reply with no column array and a count of 0.
  const Bytes none = Cat({Null(), Be16(0)});
  // nullptr in the list packs as Null(), matching std::nullopt in the request record.
  auto names = [](std::initializer_list<const char*> list) {
    Bytes out;
    for (const char* n : list) {
      Bytes s = n != nullptr ? Str(n) : Null();
      out.insert(out.end(), s.begin(), s.end());
    }
    return out;
  };
  // Each catalog request, with its own names; `expect` says whether the
  // reply carried one column.
  struct CatalogCase {
    const char* name;
    uint32_t procedure;
    Bytes request;
    Bytes reply;
    // The request the stub packs; its names and extra fields must give the bytes in request.
    CatalogRequest record;
  };
  const CatalogCase cases[] = {
      {"55 column privileges",
       55,
       Cat({Be32(9), names({"q", nullptr, "t", "c"}), U8(0)}),
       one_column,
       {.procedure = 55, .statement = 9, .names = {"q", std::nullopt, "t", "c"}}},
      {"56 columns",
       56,
       Cat({Be32(9), names({nullptr, nullptr, "t", "%"}), U8(1)}),
       none,
       {.procedure = 56,
        .statement = 9,
        .names = {std::nullopt, std::nullopt, "t", "%"},
        .async = 1}},
      {"57 foreign keys",
       57,
       Cat({Be32(9), names({"a", "b", "c", "d", "e", "f"}), U8(0)}),
       one_column,
       {.procedure = 57, .statement = 9, .names = {"a", "b", "c", "d", "e", "f"}}},
      {"58 primary keys",
       58,
       Cat({Be32(9), names({"q", "o", "t"}), U8(0)}),
       none,
       {.procedure = 58, .statement = 9, .names = {"q", "o", "t"}}},
      {"59 procedure columns",
       59,
       Cat({Be32(9), names({"q", "o", "p", "c"}), U8(0)}),
       none,
       {.procedure = 59, .statement = 9, .names = {"q", "o", "p", "c"}}},
      {"60 procedures",
       60,
       Cat({Be32(9), names({"q", "o", "p"}), U8(0)}),
       none,
       {.procedure = 60, .statement = 9, .names = {"q", "o", "p"}}},
      {"61 special columns",
       61,
       Cat({Be32(9), Be16(1), names({"q", "o", "t"}), Be16(2), Be16(1), U8(0)}),
       none,
       {.procedure = 61,
        .statement = 9,
        .names = {"q", "o", "t"},
        .column_type = 1,
        .scope = 2,
        .nullable = 1}},
      {"62 statistics",
       62,
       Cat({Be32(9), names({"q", "o", "t"}), Be16(0), Be16(1), U8(0)}),
       none,
       {.procedure = 62, .statement = 9, .names = {"q", "o", "t"}, .unique = 0, .accuracy = 1}},
      {"63 table privileges",
       63,
       Cat({Be32(9), names({"q", "o", "t"}), U8(0)}),
       none,
       {.procedure = 63, .statement = 9, .names = {"q", "o", "t"}}},
      {"64 tables",
       64,
       Cat({Be32(9), names({"q", "o", "t"}), Be32(15), U8(1)}),
       one_column,
       {.procedure = 64, .statement = 9, .names = {"q", "o", "t"}, .table_types = 15, .async = 1}},
  };
  for (const CatalogCase& c : cases) {
    // A reply equal to one_column means the stub must hand out one column; any other reply means
    // none.
    bool has_column = c.reply == one_column;
    // The lambda captures c and has_column by reference; it is safe because Run calls it before
    // this iteration ends.
    Run({c.name, c.procedure, c.request, 0, c.reply, [&](RpcConnection** conn) {
           LnaColumnDesc* columns;
           uint16_t count;
           int16_t s = _rpcLnaCatalogSP(conn, c.record, &columns, &count);
           if (has_column) {
             ExpectOneColumn(columns, count, "TABLE_NAME");
           } else {
             EXPECT_EQ(columns, nullptr);
             EXPECT_EQ(count, 0);
           }
           MemFree(columns);
           return s;
         }});
  }
}

// One call of procedure 1 against a peer that answers `reply`.
int16_t AllocAgainst(const Bytes& reply, int32_t* id, int32_t* kind) {
  // The request is not checked here; only the reply matters.
  ScriptedPeer peer({{Greet(), ExpectRequest(), testing_peer::Reply(reply)}});
  RpcConnection* conn = RpcConnOpen(peer.address().c_str(), nullptr);
  // 1 is a status none of the callers expects, so a failed open fails their checks.
  if (conn == nullptr) return 1;
  int16_t status = _rpcLnaAllocStmtSP(&conn, 5, id);
  *kind = conn->error_kind;
  RpcConnClose(conn);
  return status;
}

TEST_F(StubTest, SurplusOrMissingReplyBytesFailWithKindSeven) {
  const Bytes replies[] = {
      ReplyBytes(0, Cat({Be32(77), Be16(0)})),  // two bytes too many
      ReplyBytes(0, Be16(0)),                   // the id cut short
  };
  for (const Bytes& reply : replies) {
    int32_t id = 0, kind = 0;
    EXPECT_EQ(AllocAgainst(reply, &id, &kind), kReplyFailed);
    EXPECT_EQ(kind, kRpcErrUnpack);
    EXPECT_EQ(TlsSlotGet(), kWireErrBadRead);
  }
}

// A null request array with a nonzero count fails while packing, so nothing goes on the wire and
// the peer's script of just a greeting passes.
TEST_F(StubTest, FetchRequestsMissingForTheirCountAreNeverSent) {
  // The peer expects nothing: a request reaching it would fail the script.
  ScriptedPeer peer({{Greet()}});
  RpcConnection* conn = RpcConnOpen(peer.address().c_str(), nullptr);
  ASSERT_NE(conn, nullptr);
  LnaRowBlock block;
  LnaSizedRow row;
  EXPECT_EQ(_rpcLnaFetchBlockSP(&conn, 9, 0, 2, nullptr, &block), kReplyFailed);
  // A packing failure is told apart from an unpacking one by the error kind, with
  // kWireErrCannotGrow as the thread's error.
  EXPECT_EQ(conn->error_kind, kRpcErrPack);
  EXPECT_EQ(TlsSlotGet(), kWireErrCannotGrow);
  EXPECT_EQ(_rpcLnaFetchSP(&conn, 9, 0, 1, nullptr, &row), kReplyFailed);
  EXPECT_EQ(conn->error_kind, kRpcErrPack);
  RpcConnClose(conn);
}

TEST_F(StubTest, AServerErrorStillCarriesItsFields) {
  int32_t id = 0, kind = 0;
  // The server's own -20 still has its fields unpacked; it is told apart from a local failure
  // because the error kind stays kRpcErrNone.
  EXPECT_EQ(AllocAgainst(ReplyBytes(-20, Be32(77)), &id, &kind), -20);
  EXPECT_EQ(id, 77);
  EXPECT_EQ(kind, kRpcErrNone);
  EXPECT_EQ(TlsSlotGet(), 0u);  // nothing local to blame
}

// The count handed out is the smallest of the records sent, the count field and the output array's
// room. For example, 2 records with a count of 3 give 2, and 3 records with a count of 1 give 1.
TEST_F(StubTest, NoCountExceedsItsArray) {
  struct Case {
    int32_t records;    // records the reply carries
    uint16_t reported;  // the count field after them
    uint16_t expected;  // the count handed out
  };
  // 25 records with a count of 25 give 10, the room of the records array.
  const Case diag_cases[] = {{25, 25, 10}, {2, 3, 2}, {3, 1, 1}, {0, 4, 0}};
  for (const Case& c : diag_cases) {
    // Zero records go out as an absent array.
    Bytes records = c.records > 0 ? Be32(static_cast<uint32_t>(c.records)) : Null();
    for (int32_t i = 0; i < c.records; ++i) {
      Bytes d = DiagBytes(i);
      records.insert(records.end(), d.begin(), d.end());
    }
    ScriptedPeer peer({{Greet(), ExpectRequest(),
                        testing_peer::Reply(ReplyBytes(0, Cat({records, Be16(c.reported)})))}});
    RpcConnection* conn = RpcConnOpen(peer.address().c_str(), nullptr);
    ASSERT_NE(conn, nullptr);
    LnaDiagRecord out[kGetErrorsMaxRecords];
    // Preset so that the check proves the stub wrote the count, including 0.
    uint16_t count = 99;
    EXPECT_EQ(_rpcLnaGetErrorsSP(&conn, 5, 0, out, &count), 0);
    EXPECT_EQ(count, c.expected) << c.records << " records, count " << c.reported;
    if (count > 0) {
      // Record i carries native error i, so the last handed record must be number count - 1, which
      // shows the records stay in order.
      EXPECT_EQ(out[count - 1].native_error, count - 1);
    }
    RpcConnClose(conn);
  }

  // For prepare, only the column array and its count bound the column count.
  const Case column_cases[] = {{2, 5, 2}, {2, 1, 1}, {0, 3, 0}};
  for (const Case& c : column_cases) {
    Bytes columns = c.records > 0 ? Be32(static_cast<uint32_t>(c.records)) : Null();
    for (int32_t i = 0; i < c.records; ++i) {
      Bytes d = ColumnBytes("c");
      columns.insert(columns.end(), d.begin(), d.end());
    }
    ScriptedPeer peer(
        {{Greet(), ExpectRequest(),
          testing_peer::Reply(ReplyBytes(0, Cat({columns, Be16(c.reported), Null(), Be16(4)})))}});
    RpcConnection* conn = RpcConnOpen(peer.address().c_str(), nullptr);
    ASSERT_NE(conn, nullptr);
    LnaColumnDesc* descs;
    LnaParamDesc* params;
    uint16_t column_count, param_count;
    EXPECT_EQ(_rpcLnaPrepareMP(&conn, 9, "x", 0, &descs, &column_count, &params, &param_count), 0);
    EXPECT_EQ(column_count, c.expected);
    EXPECT_EQ(param_count, 0);  // four announced, none sent
    MemFree(descs);
    RpcConnClose(conn);
  }
}

// The reply is complete up to the row count, so the columns, parameters and bound list have all
// been unpacked before the failure.
TEST_F(StubTest, AReplyThatCannotBeUnpackedHandsNothingOut) {
  // Direct execution whose row count is missing after everything else.
  Bytes reply = ReplyBytes(0, Cat({Be32(1), ColumnBytes("one"), Be16(1), Be32(1), ParamBytes(),
                                   Be16(1), Be32(1), OneDescriptorList(1)}));
  ScriptedPeer peer({{Greet(), ExpectRequest(), testing_peer::Reply(reply)}});
  RpcConnection* conn = RpcConnOpen(peer.address().c_str(), nullptr);
  ASSERT_NE(conn, nullptr);
  LnaColumnDesc* columns;
  LnaParamDesc* params;
  uint16_t column_count, param_count;
  LnaDescList returned;
  int32_t rows;
  EXPECT_EQ(_rpcLnaExecDirectMP(&conn, 9, "x", nullptr, nullptr, 0, &columns, &column_count,
                                &params, &param_count, &returned, &rows),
            kReplyFailed);
  EXPECT_EQ(conn->error_kind, kRpcErrUnpack);
  // Even the parts unpacked before the failure are released and set empty.
  EXPECT_EQ(columns, nullptr);
  EXPECT_EQ(column_count, 0);
  EXPECT_EQ(params, nullptr);
  EXPECT_EQ(returned.descs, nullptr);
  RpcConnClose(conn);
}

TEST_F(StubTest, ANegativeStatusHandsNoValueBack) {
  // The reply carries a value behind the negative status; the stub must drop it rather than hand
  // it out.
  Bytes reply = ReplyBytes(-19, Cat({Be32(1), Be16(1), Be32(2), Be32(3), Bytes{'o', 'k', 0}}));
  ScriptedPeer peer({{Greet(), ExpectRequest(), testing_peer::Reply(reply)}});
  RpcConnection* conn = RpcConnOpen(peer.address().c_str(), nullptr);
  ASSERT_NE(conn, nullptr);
  LnaTypedValue value;
  EXPECT_EQ(_rpcLnaGetConnectOptionMP(&conn, {5, 1}, &value), -19);
  // The value is left empty: type 0 and no text.
  EXPECT_EQ(value.c_type, 0);
  EXPECT_EQ(value.value.text, nullptr);
  RpcConnClose(conn);
}

}  // namespace
