// The procedures of a session, driven through the dispatcher over the
// scripted backend. Every reply is unpacked in the driver's order and must
// be consumed exactly.
#include "server/procs/dispatcher.h"

#include <gtest/gtest.h>

#include <cstring>

#include "common/memory/memory.h"
#include "server/session/session.h"
#include "testing/server/dispatch_harness.h"
#include "wire/calls/admin_calls.h"
#include "wire/calls/calls.h"
#include "wire/calls/server_list_calls.h"
#include "wire/calls/statement_calls.h"
#include "wire/protocol.h"
#include "wire/records/row_reply.h"
#include "wire/records/user_list.h"

namespace velsrv_test {
namespace {

using velsrv::CatalogKind;
using velsrv::ColumnInfo;
using velsrv::ScriptedData;

// Field positions of the login's numeric records (in wire order).
constexpr int kLongGetDataExtensions = 4;
// Indices into `info154.longs` and `info154.shorts` that the assertions below read; if the login
// reply packs its numeric records in a different order, these checks read the wrong entry rather
// than fail to compile.
constexpr int kLongScrollConcurrency = 17;
constexpr int kLongScrollOptions = 18;
constexpr int kShortApiConformance = 0;
constexpr int kShortActiveStatements = 21;

// Turns a char* reply field into a std::string so EXPECT_EQ compares contents, not pointers; only
// fields the test expects to be set are passed, since a null pointer cannot become a std::string.
std::string Text(const char* field) {
  return field;
}

// One good login, with its whole reply unpacked by the harness: the connection string the backend
// receives, the announced info records, the type table, the function bitmap and the connection's
// starting state.
TEST(LoginTest, ReplyIsConsumedExactlyAndCarriesWhatTheServerAnnounces) {
  Harness h;
  auto s = h.NewSession();
  int16_t status;
  LoginResult r = h.Login(*s, SalesLogin(), &status);
  ASSERT_EQ(status, 0);
  EXPECT_NE(r.connection_id, 0);
  EXPECT_NE(r.cancel_key, 0);
  // The backend's completed string never comes back.
  EXPECT_EQ(r.completed, "");
  // The backend gets a connection string of its own, built from the client's login with the
  // client's user and password, not the client's text as sent.
  EXPECT_EQ(h.backend().Log().last_connect, "DSN=scripted;UID=scott;PWD=tiger");

  EXPECT_EQ(Text(r.info.dbms_name), "Scripted");
  EXPECT_EQ(Text(r.info.server_name), "sales");  // not the backend's path
  EXPECT_EQ(Text(r.info.mult_result_sets), "N");
  EXPECT_EQ(Text(r.info.row_updates), "N");
  EXPECT_EQ(Text(r.info.identifier_quote_char), "\"");
  EXPECT_EQ(r.info154.longs[kLongScrollOptions], 1u);      // forward-only
  EXPECT_EQ(r.info154.longs[kLongScrollConcurrency], 1u);  // read-only
  EXPECT_EQ(r.info154.longs[kLongGetDataExtensions], 3u);
  EXPECT_EQ(r.info154.shorts[kShortApiConformance], 1u);
  EXPECT_EQ(r.info154.shorts[kShortActiveStatements], 1024u);
  EXPECT_EQ(r.info96.masks[56 - 48], 0x3FFFFu);

  // The backend's types, grouped by code.
  ASSERT_EQ(r.types.size(), 12u);
  // Each adjacent pair must be in non-decreasing `sql_type` order; equal codes are allowed, so
  // several backend types under one code sit together.
  for (size_t i = 1; i < r.types.size(); ++i)
    EXPECT_LE(r.types[i - 1].sql_type, r.types[i].sql_type);
  // The three table types each own one bit; in CatalogTest, mask 1 yields 'TABLE' and mask 6
  // yields 'VIEW','SYSTEM TABLE', so bit 4 here must stay the one for the third entry.
  ASSERT_EQ(r.table_types.size(), 3u);
  EXPECT_EQ(Text(r.table_types[2].name), "SYSTEM TABLE");
  EXPECT_EQ(r.table_types[2].bit, 4);

  EXPECT_EQ(r.functions[40], 1);  // SQLColumns: the backend has it
  EXPECT_EQ(r.functions[56], 0);  // SQLColumnPrivileges: it does not
  EXPECT_EQ(r.functions[47], 1);  // SQLGetTypeInfo: the driver answers it
  EXPECT_EQ(r.functions[59], 0);  // SQLExtendedFetch: not exported

  EXPECT_EQ(r.result.autocommit, 1u);
  EXPECT_EQ(r.result.txn_isolation, 2u);
  EXPECT_EQ(Text(r.result.qualifier), "main");
  EXPECT_EQ(r.info52.values[1], 1u);  // concurrency: read-only
  EXPECT_EQ(r.info52.values[2], 0u);  // cursor type: forward-only
  EXPECT_EQ(r.info52.values[8], 1u);  // retrieve data on
  EXPECT_EQ(r.info52.values[12] & (1u << 6), 1u << 6);
  EXPECT_EQ(r.info52.values[12] & (1u << 4), 0u);  // asynchronous execution: no
}

// Each case gets a fresh Harness, so the backend log and diagnostics start empty. A failed login
// still answers with a connection id, and its one reason is read through that id.
TEST(LoginTest, FailedLoginsLeaveTheirDiagnosticsForProcedure12) {
  struct Case {
    std::string connection_string;
    const char* sqlstate;
    const char* text_start;
  } cases[] = {
      {SalesLogin("scott", "wrong"), "28000", "[scripted]Login failed"},
      {SalesLogin("nobody", "tiger"), "28000", "[scripted]Login failed"},
      {"ServerDSN=nosuch;UID=scott;PWD=tiger", "IM002", "[velsrv]Data source name not found"},
      {"UID=scott;PWD=tiger", "IM002", "[velsrv]The connection string names no ServerDSN"},
      {"ServerDSN=orphan;UID=scott;PWD=tiger", "IM002", "[scripted]Data source name not found"},
      {"ServerDSN=sales;UID=scott;PWD={tiger", "28000", "[velsrv]The user name or password"},
      {"ServerDSN=sales;UID", "08001", "[velsrv]The connection string could not be read"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.connection_string);
    Harness h;
    auto s = h.NewSession();
    int16_t status;
    LoginResult r = h.Login(*s, c.connection_string, &status);
    EXPECT_EQ(status, -20);
    // A connection id all the same, so that the client can ask for them.
    ASSERT_NE(r.connection_id, 0);
    std::vector<LnaDiagRecord> diags = h.Errors(*s, r.connection_id, 0);
    ASSERT_EQ(diags.size(), 1u);
    EXPECT_STREQ(diags[0].sqlstate, c.sqlstate);
    // rfind(prefix, 0) == 0 checks only that the text starts with `text_start`; the rest of the
    // diagnostic may vary.
    EXPECT_EQ(std::string(diags[0].text).rfind(c.text_start, 0), 0u) << diags[0].text;
    // Reading the diagnostics removes them, so a second read of the same connection finds none.
    EXPECT_TRUE(h.Errors(*s, r.connection_id, 0).empty());
    // The id from a failed login carries no backend connection, so allocating a statement on it
    // gives 0.
    EXPECT_EQ(h.AllocStmt(*s, r.connection_id), 0);
    Reply reply;
    // Procedure 10 (the disconnect of SessionEndTest) still answers 0 on a connection whose login
    // failed, and afterwards no backend connection is left open.
    ASSERT_TRUE(h.Call(
        *s, Request(10, [&](MsgBuf* b) { return PutConnection(b, r.connection_id); }), &reply));
    EXPECT_EQ(reply.status, 0);
    EXPECT_EQ(h.backend().Log().open_connections, 0);
  }
}

// A second login on a session that already has one is refused with 08002. It answers with the
// first login's id, never reaches the backend (one connect in the log), and leaves the first login
// usable.
TEST(LoginTest, AConnectionCarriesOneLogin) {
  Harness h;
  auto s = h.NewSession();
  int32_t id = h.LoginOk(*s);
  ASSERT_NE(id, 0);
  int16_t status;
  LoginResult again = h.Login(*s, SalesLogin(), &status);
  EXPECT_EQ(status, -20);
  EXPECT_EQ(again.connection_id, id);
  std::vector<LnaDiagRecord> diags = h.Errors(*s, id, 0);
  ASSERT_EQ(diags.size(), 1u);
  EXPECT_STREQ(diags[0].sqlstate, "08002");
  EXPECT_EQ(h.backend().Log().connects, 1);
  // The first login goes on.
  EXPECT_NE(h.AllocStmt(*s, id), 0);
}

// Ids belong to the session that made them. Session B, using A's statement or connection ids, gets
// the same answers as it would for an id that exists nowhere, and A's objects are unchanged.
TEST(SessionIdsTest, IdsOfAnotherSessionAreRefusedLikeUnknownOnes) {
  Harness h;
  auto a = h.NewSession();
  auto b = h.NewSession();
  int32_t a_id = h.LoginOk(*a);
  int32_t b_id = h.LoginOk(*b);
  ASSERT_NE(a_id, 0);
  ASSERT_NE(b_id, 0);
  int32_t a_stmt = h.AllocStmt(*a, a_id);
  ASSERT_NE(a_stmt, 0);

  // Procedure 18 with option 1 is the drop that StatementTest relies on to free a statement slot;
  // it returns the reply status.
  auto free_stmt = [&](velsrv::Session& s, int32_t stmt) {
    Reply reply;
    EXPECT_TRUE(h.Call(
        s, Request(18, [&](MsgBuf* m) { return MsgBufPutI32(m, stmt) && MsgBufPutU16(m, 1); }),
        &reply));
    EXPECT_TRUE(UnpackNothing(reply.buf.get()));
    return reply.status;
  };
  // a_stmt exists in A; a_stmt + 1000 is taken to exist nowhere. Both must give -20 and one S1000
  // diagnostic, filed under the id as B sent it, so B cannot tell the two apart.
  for (int32_t foreign : {a_stmt, a_stmt + 1000}) {
    EXPECT_EQ(free_stmt(*b, foreign), -20);
    std::vector<LnaDiagRecord> diags = h.Errors(*b, 0, foreign);
    ASSERT_EQ(diags.size(), 1u);
    EXPECT_STREQ(diags[0].sqlstate, "S1000");
  }
  // B cannot reach A's connection either.
  Reply reply;
  // Procedure 1 allocates a statement on a connection; from B, A's connection id is refused.
  ASSERT_TRUE(h.Call(*b, Request(1, [&](MsgBuf* m) { return PutConnection(m, a_id); }), &reply));
  EXPECT_EQ(reply.status, -20);
  // Asking for A's diagnostics from B gives -20 and an empty list, so no record of another session
  // is ever handed out.
  ASSERT_TRUE(h.Call(
      *b, Request(12, [&](MsgBuf* m) { return MsgBufPutI32(m, a_id) && MsgBufPutI32(m, 0); }),
      &reply));
  EXPECT_EQ(reply.status, -20);
  std::vector<LnaDiagRecord> none;
  EXPECT_TRUE(UnpackErrors(reply.buf.get(), &none));
  EXPECT_TRUE(none.empty());
  // A's statement is untouched.
  EXPECT_EQ(free_stmt(*a, a_stmt), 0);
}

// Requests whose fields do not parse: status -20, a diagnostic, and a reply
// of the procedure's whole layout.
TEST(MalformedRequestTest, GetsMinus20AndTheFullReplyLayout) {
  Harness h;
  auto s = h.NewSession();
  int32_t id = h.LoginOk(*s);
  int32_t stmt = h.AllocStmt(*s, id);
  ASSERT_NE(stmt, 0);
  // One request per procedure whose fields do not parse. `unpack` checks that the reply still has
  // the procedure's full layout and is read to the end. `diag_on_statement` says whether the
  // reason is filed under the statement or the connection, following what the request's first
  // field names.
  struct Case {
    const char* what;
    uint32_t procedure;
    std::function<int(MsgBuf*)> body;
    std::function<bool(MsgBuf*)> unpack;
    bool diag_on_statement;
  } cases[] = {
      {"alloc stmt, short", 1, [](MsgBuf* b) { return MsgBufPutU16(b, 7); },
       [](MsgBuf* b) {
         // A 16-bit value where a 32-bit connection id belongs leaves the request short; the reply
         // carries statement id 0.
         int32_t v;
         return UnpackI32(b, &v) && v == 0;
       },
       false},
      {"get info, no size", 20,
       [&](MsgBuf* b) { return MsgBufPutI32(b, id) && MsgBufPutU16(b, 17); },
       [](MsgBuf* b) {
         // The request lacks its trailing buffer size. The reply is a null typed-value array and a
         // length of 0; the array is freed whether or not the check passed.
         void* array = nullptr;
         int32_t n;
         bool ok = MsgBufGetArray(b, &array, MsgBufGetElem<XdrTypedValue>, sizeof(LnaTypedValue)) &&
                   MsgBufGetI32(b, &n) && MsgBufAllRead(b) && array == nullptr && n == 0;
         MsgBufFreeArray(array, sizeof(LnaTypedValue), MsgBufRelease<XdrFreeTypedValue>);
         return ok;
       },
       false},
      {"get connect option, a byte too many", 19,
       [&](MsgBuf* b) { return MsgBufPutI32(b, id) && MsgBufPutU16(b, 109) && MsgBufPutU8(b, 0); },
       [](MsgBuf* b) {
         // A trailing byte after the last field also counts as not parsing, so no value comes
         // back.
         ValueResult v;
         return UnpackValueArray(b, &v) && !v.present;
       },
       false},
      {"columns, no async byte", 56,
       [&](MsgBuf* b) {
         // The columns request ends with no final byte (compare the tables request in CatalogTest,
         // which ends with a u8).
         return MsgBufPutI32(b, stmt) && MsgBufPutString(b, nullptr) &&
                MsgBufPutString(b, nullptr) && MsgBufPutString(b, "t") &&
                MsgBufPutString(b, nullptr);
       },
       [](MsgBuf* b) {
         std::vector<LnaColumnDesc> c;
         return UnpackColumns(b, &c) && c.empty();
       },
       true},
      {"set stmt option, unknown C type", 35,
       [&](MsgBuf* b) {
         // The C type 77 is not one the server reads, so the typed value fails to parse.
         return MsgBufPutI32(b, stmt) && MsgBufPutU16(b, 0) && MsgBufPutU16(b, 77) &&
                MsgBufPutI32(b, 4) && MsgBufPutI32(b, 5);
       },
       UnpackNothing, true},
      {"cursor name, string longer than the message", 34,
       [&](MsgBuf* b) { return MsgBufPutI32(b, stmt) && MsgBufPutI32(b, 1000); }, UnpackNothing,
       true},
      {"transact, short", 46, [&](MsgBuf* b) { return MsgBufPutI32(b, id); }, UnpackNothing, false},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    Reply reply;
    ASSERT_TRUE(h.Call(*s, Request(c.procedure, c.body), &reply));
    EXPECT_EQ(reply.status, -20);
    EXPECT_TRUE(c.unpack(reply.buf.get()));
    // Statement reasons are read with connection 0 and the statement id; connection reasons are
    // read with the id and statement 0.
    std::vector<LnaDiagRecord> diags =
        c.diag_on_statement ? h.Errors(*s, 0, stmt) : h.Errors(*s, id, 0);
    ASSERT_FALSE(diags.empty());
    // Only the last record is checked, so records filed earlier on the same handle do not break
    // the case.
    EXPECT_NE(std::string(diags.back().text).find("could not be read"), std::string::npos);
  }
  // The session goes on.
  EXPECT_NE(h.AllocStmt(*s, id), 0);
}

TEST(MalformedRequestTest, LoginAndListsThatDoNotParseKeepTheirLayout) {
  Harness h;
  auto s = h.NewSession();
  Reply reply;
  // A scrambled text of 1 byte cannot hold the prefix.
  ASSERT_TRUE(h.Call(*s,
                     Request(65,
                             [](MsgBuf* b) {
                               // The body is a length of 1, one byte, then a 32-bit value; per the
                               // comment above, one byte cannot hold the prefix.
                               return MsgBufPutI32(b, 1) && MsgBufPutU8(b, 9) &&
                                      MsgBufPutI32(b, 100);
                             }),
                     &reply));
  EXPECT_EQ(reply.status, -20);
  LoginResult r;
  // The second argument, 0, is the length of the completed text this reply is read with; the reply
  // still carries a nonzero connection id.
  EXPECT_TRUE(UnpackLogin(reply.buf.get(), 0, &r));
  EXPECT_NE(r.connection_id, 0);

  // The server-list request lacks its size field; the reply is the null string and nothing after
  // it.
  ASSERT_TRUE(h.Call(*s, Request(47, [](MsgBuf* b) { return MsgBufPutString(b, "x"); }), &reply));
  EXPECT_EQ(reply.status, -20);
  char* list = nullptr;
  EXPECT_TRUE(MsgBufGetString(reply.buf.get(), &list) && MsgBufAllRead(reply.buf.get()));
  EXPECT_EQ(list, nullptr);

  // The data-sources request holds a single byte; the reply is a byte count of 0 and no bytes.
  ASSERT_TRUE(h.Call(*s, Request(48, [](MsgBuf* b) { return MsgBufPutU8(b, 1); }), &reply));
  EXPECT_EQ(reply.status, -20);
  int32_t n = -1;
  EXPECT_TRUE(UnpackI32(reply.buf.get(), &n));
  EXPECT_EQ(n, 0);
}

// Faults in the header cannot be answered: Call returns false and Dispatch gives kClose. A
// malformed body, by contrast, is answered.
TEST(DispatchTest, HeadersThatCannotBeAnsweredCloseTheConnection) {
  Harness h;
  auto s = h.NewSession();
  Reply reply;
  for (uint32_t unknown : {0u, 5u, 16u, 99u, 0xFFFFFFFFu})
    EXPECT_FALSE(h.Call(*s, Request(unknown, nullptr), &reply)) << unknown;
  // Shorter than a request header.
  MsgBufPtr short_header(MsgBufCreate());
  MsgBufPutU32(short_header.get(), 0);
  MsgBufPutU32(short_header.get(), 47);
  EXPECT_FALSE(h.Call(*s, std::move(short_header), &reply));
  // A length slot that disagrees with the message.
  MsgBufPtr request =
      Request(47, [](MsgBuf* b) { return MsgBufPutString(b, "") && MsgBufPutI32(b, 9); });
  MsgBufPtr out(MsgBufCreate());
  // Overwriting byte 3 of the length slot makes it disagree with the actual message size. Dispatch
  // is called directly with the read position put back to 0, because it reads the request from its
  // length slot on.
  request->data[3] = 0x7F;
  request->read_pos = 0;
  EXPECT_EQ(velsrv::Dispatch(*s, request.get(), out.get()), velsrv::DispatchOutcome::kClose);
}

// Procedure 33 sets a connection option. Each case uses a fresh Harness, so the backend's
// `connection_options` log shows only that case's option. `forwarded` says whether the backend saw
// it; kept or refused options stop at the server.
TEST(OptionTest, ConnectionOptionsReachTheBackendOnlyThroughTheAllowList) {
  struct Case {
    uint16_t option;
    bool text;
    uint32_t number;
    const char* value;
    int16_t status;
    const char* sqlstate;  // of the diagnostic, or null for none
    bool forwarded;
  } cases[] = {
      {102, false, 0, "", 0, nullptr, true},                   // autocommit
      {108, false, 8, "", 0, nullptr, true},                   // isolation
      {109, true, 0, "main", 0, nullptr, true},                // qualifier
      {0, false, 5, "", 0, nullptr, true},                     // query timeout, every statement
      {104, false, 1, "", 0, nullptr, false},                  // tracing
      {105, true, 0, "/tmp/velsrv.trace", 0, nullptr, false},  // trace file
      {106, true, 0, "/tmp/evil.so", -20, "S1C00", false},     // translation library
      {107, false, 1, "", -20, "S1C00", false},
      {111, false, 0x1234, "", 0, nullptr, false},  // quiet mode: a window handle
      {6, false, 3, "", 1, "01S02", false},         // cursor type: forward-only stays
      {7, false, 1, "", 0, nullptr, false},         // read-only concurrency, kept
      {4, false, 1, "", -20, "S1C00", false},       // asynchronous execution
      {999, false, 1, "", -20, "S1092", false},
      {102, true, 0, "on", -20, "S1009", false},  // a text for a number
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.option);
    Harness h;
    auto s = h.NewSession();
    int32_t id = h.LoginOk(*s);
    Reply reply;
    // `text` is declared outside the lambda so that `v.value.text` still points to live bytes
    // while the request is encoded. `length` is the byte count with no terminator.
    std::string text = c.value;
    ASSERT_TRUE(h.Call(*s,
                       Request(33,
                               [&](MsgBuf* b) {
                                 LnaTypedValue v{};
                                 if (c.text) {
                                   v.c_type = kCTypeChar;
                                   v.length = static_cast<int32_t>(text.size());
                                   v.value.text = text.data();
                                 } else {
                                   v.c_type = kCTypeLong;
                                   v.length = 4;
                                   v.value.u32 = c.number;
                                 }
                                 return MsgBufPutI32(b, id) && MsgBufPutU16(b, c.option) &&
                                        XdrPutTypedValue(b, &v);
                               }),
                       &reply));
    EXPECT_TRUE(UnpackNothing(reply.buf.get()));
    EXPECT_EQ(reply.status, c.status);
    std::vector<LnaDiagRecord> diags = h.Errors(*s, id, 0);
    if (c.sqlstate != nullptr) {
      ASSERT_EQ(diags.size(), 1u);
      EXPECT_STREQ(diags[0].sqlstate, c.sqlstate);
    } else {
      EXPECT_TRUE(diags.empty());
    }
    // The option shows up in the backend log once when forwarded, and not at all otherwise.
    EXPECT_EQ(h.backend().Log().connection_options.count(c.option), c.forwarded ? 1u : 0u);
  }
}

// Procedure 35 sets a statement option and procedure 22 reads it back. Status 1 cases ask for
// something unsupported; the read-back shows the value actually kept, e.g. option 7 asked as 2
// still reads 1.
TEST(OptionTest, StatementOptionsAreForwardedKeptOrHeldToWhatIsSupported) {
  Harness h;
  auto s = h.NewSession();
  int32_t id = h.LoginOk(*s);
  int32_t stmt = h.AllocStmt(*s, id);
  auto set = [&](uint16_t option, uint32_t value) {
    Reply reply;
    EXPECT_TRUE(h.Call(*s,
                       Request(35,
                               [&](MsgBuf* b) {
                                 LnaTypedValue v{};
                                 v.c_type = kCTypeLong;
                                 v.length = 4;
                                 v.value.u32 = value;
                                 return MsgBufPutI32(b, stmt) && MsgBufPutU16(b, option) &&
                                        XdrPutTypedValue(b, &v);
                               }),
                       &reply));
    EXPECT_TRUE(UnpackNothing(reply.buf.get()));
    return reply.status;
  };
  auto get = [&](uint16_t option, ValueResult* v) {
    Reply reply;
    EXPECT_TRUE(h.Call(
        *s,
        Request(22, [&](MsgBuf* b) { return MsgBufPutI32(b, stmt) && MsgBufPutU16(b, option); }),
        &reply));
    EXPECT_TRUE(UnpackValueArray(reply.buf.get(), v));
    return reply.status;
  };
  struct Case {
    uint16_t option;
    uint32_t value;
    int16_t status;
    uint32_t read_back;  // what procedure 22 then answers
    bool forwarded;
  } cases[] = {
      {1, 10, 0, 10, true},      // max rows
      {3, 4096, 0, 4096, true},  // max length
      {5, 64, 0, 64, false},     // bind type: the client's buffers
      {9, 20, 0, 20, false},     // rowset size
      {6, 1, 1, 0, false},       // keyset-driven asked, forward-only kept
      {7, 2, 1, 1, false},       // locking concurrency asked, read-only kept
      {12, 1, 1, 0, false},      // bookmarks asked, none kept
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.option);
    EXPECT_EQ(set(c.option, c.value), c.status);
    ValueResult v;
    EXPECT_EQ(get(c.option, &v), 0);
    EXPECT_TRUE(v.present);
    EXPECT_EQ(v.number, c.read_back);
    EXPECT_EQ(h.backend().Log().statement_options.count(c.option), c.forwarded ? 1u : 0u);
    // The diagnostics of status 1 cases are read out so they are gone before the next case; the
    // loop below asserts exactly one record per refusal.
    h.Errors(*s, 0, stmt);
  }
  // Unknown option numbers give -20 with S1092 on set, and also -20 with no value on get.
  for (uint16_t refused : {13, 14, 20, 1000}) {
    EXPECT_EQ(set(refused, 1), -20) << refused;
    std::vector<LnaDiagRecord> d = h.Errors(*s, 0, stmt);
    ASSERT_EQ(d.size(), 1u);
    EXPECT_STREQ(d[0].sqlstate, "S1092");
    ValueResult v;
    EXPECT_EQ(get(refused, &v), -20);
    EXPECT_FALSE(v.present);
    h.Errors(*s, 0, stmt);
  }
}

// Procedure 20 with a buffer size of 4. Successful cases return one typed value plus the full
// length; refused info types (3, 115) return an empty array and leave S1096 on the connection.
TEST(InfoTest, ProcedureTwentyAnswersTheAnnouncedValues) {
  Harness h;
  auto s = h.NewSession();
  int32_t id = h.LoginOk(*s);
  struct Case {
    uint16_t type;
    int16_t status;
    int16_t c_type;
    std::string text;
    uint32_t number;
  } cases[] = {
      {16, 0, kCTypeChar, "scripted.db", 0},  // the file's name, not where it lies
      {47, 0, kCTypeChar, "scott", 0},
      {13, 0, kCTypeChar, "sales", 0},
      {44, 0, kCTypeLong, "", 1},
      {30, 0, kCTypeShort, "", 255},
      {65003, 0, kCTypeLong, "", 0},
      {94, 0, kCTypeChar, "", 0},  // the backend cannot tell: empty
      {3, -20, 0, "", 0},          // a handle of the backend
      {115, -20, 0, "", 0},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.type);
    Reply reply;
    ASSERT_TRUE(h.Call(*s,
                       Request(20,
                               [&](MsgBuf* b) {
                                 return MsgBufPutI32(b, id) && MsgBufPutU16(b, c.type) &&
                                        MsgBufPutI32(b, 4);
                               }),
                       &reply));
    EXPECT_EQ(reply.status, c.status);
    void* array = nullptr;
    uint32_t n = 0;
    // Starting at -1 means the check below fails if the length field were never read.
    int32_t full_length = -1;
    ASSERT_TRUE(MsgBufGetArray(reply.buf.get(), &array, MsgBufGetElem<XdrTypedValue>,
                               sizeof(LnaTypedValue), &n, MsgBufRelease<XdrFreeTypedValue>) &&
                MsgBufGetI32(reply.buf.get(), &full_length) && MsgBufAllRead(reply.buf.get()));
    auto* v = static_cast<LnaTypedValue*>(array);
    if (c.status == 0) {
      ASSERT_EQ(n, 1u);
      EXPECT_EQ(v->c_type, c.c_type);
      if (c.c_type == kCTypeChar) {
        // The whole text, whatever the caller's buffer: the client cuts it.
        EXPECT_EQ(full_length, static_cast<int32_t>(c.text.size()));
        // A null text is compared as empty, which is how case 94 passes with "".
        EXPECT_EQ(v->value.text == nullptr ? std::string() : std::string(v->value.text), c.text);
      } else {
        // Short-typed values are read from `u16` and long ones from `u32` in the value union.
        EXPECT_EQ(c.c_type == kCTypeShort ? v->value.u16 : v->value.u32, c.number);
      }
    } else {
      EXPECT_EQ(n, 0u);
      std::vector<LnaDiagRecord> d = h.Errors(*s, id, 0);
      ASSERT_EQ(d.size(), 1u);
      EXPECT_STREQ(d[0].sqlstate, "S1096");
    }
    // Freed in both branches; MsgBufGetArray allocates the array, and the release callback frees
    // each element's owned text.
    MsgBufFreeArray(array, sizeof(LnaTypedValue), MsgBufRelease<XdrFreeTypedValue>);
  }
}

// Test column: precision doubles as display size and length; nullable defaults to 1.
ColumnInfo Column(const char* name, int16_t type, int32_t precision, int16_t nullable = 1) {
  ColumnInfo c;
  c.name = name;
  c.sql_type = type;
  c.precision = precision;
  c.display_size = precision;
  c.length = precision;
  c.nullable = nullable;
  return c;
}

// The backend reports columns of types the client's type table may not hold. Each column must come
// back with a type that is in the login's `types` or is one of 12, 1, 4 or 5, with precision
// adjusted where needed; for example, type 93 with precision 26 comes back as type 11 with
// precision 23.
TEST(CatalogTest, ColumnsAreDescribedWithTypesTheLoginsTableHolds) {
  ScriptedData data = velsrv::DefaultScriptedData();
  ColumnInfo long_label = Column("LABELLED", 12, 10);
  long_label.label = std::string(70, 'L');
  ColumnInfo attributes = Column("FLAGS", 4, 10, 0);
  attributes.case_sensitive = true;
  attributes.searchable = 2;
  attributes.is_unsigned = false;
  attributes.auto_increment = true;
  data.catalog_columns[CatalogKind::kColumns] = {
      Column("BLOB", -2, 255),
      Column("STAMP", 93, 26),
      Column("AMOUNT", 2, 10),
      Column("WIDE", -9, 40),
      Column("RATIO", 7, 7),
      Column("ODD", -150, 8),
      Column("WHEN", 91, 10),
      Column("MAYBE", 12, 5, 2),
      long_label,
      attributes,
  };
  Harness h(data);
  auto s = h.NewSession();
  int16_t status;
  LoginResult login = h.Login(*s, SalesLogin(), &status);
  int32_t stmt = h.AllocStmt(*s, login.connection_id);
  Reply reply;
  ASSERT_TRUE(h.Call(*s, CatalogRequest(56, stmt, "t"), &reply));
  EXPECT_EQ(reply.status, 0);
  std::vector<LnaColumnDesc> cols;
  ASSERT_TRUE(UnpackColumns(reply.buf.get(), &cols));
  ASSERT_EQ(cols.size(), 10u);
  struct Expect {
    int16_t type;
    int32_t precision;
  } expected[] = {{-3, 255}, {11, 23}, {8, 10}, {12, 40}, {8, 7},
                  {12, 8},   {9, 10},  {12, 5}, {12, 10}, {4, 10}};
  for (size_t i = 0; i < cols.size(); ++i) {
    SCOPED_TRACE(cols[i].name);
    EXPECT_EQ(cols[i].sql_type, expected[i].type);
    EXPECT_EQ(cols[i].precision, expected[i].precision);
    // Types 12, 1, 4 and 5 are accepted even when absent from the login's type table; any other
    // type must appear there.
    bool in_table = cols[i].sql_type == 12 || cols[i].sql_type == 1 || cols[i].sql_type == 4 ||
                    cols[i].sql_type == 5;
    for (const LnaTypeInfo& t : login.types) in_table = in_table || t.sql_type == cols[i].sql_type;
    EXPECT_TRUE(in_table);
  }
  // The 70-character label is cut to its first 64 characters.
  EXPECT_EQ(std::string(cols[8].label), std::string(64, 'L'));
  EXPECT_EQ(cols[7].nullable, 1);  // nullability unknown: may hold nulls
  // A nullable value of 2 is reported as nullable 1, and the low two attribute bits follow the
  // reported value.
  EXPECT_EQ(cols[7].attributes & 3, 1);
  EXPECT_EQ(cols[9].nullable, 0);
  // The flags column sets case sensitivity, searchability 2, signedness and auto increment; they
  // must pack to exactly this mask, so any change to the packing shows here.
  EXPECT_EQ(cols[9].attributes, 2 | 4 | 8 | 64 | 256);
}

// The 32-bit table-type mask sent by procedure 64 becomes the backend's quoted list. Null
// (nullopt) means no filter: a mask of 0, a mask holding every announced type, the all-ones mask,
// or a mask with no announced bit.
TEST(CatalogTest, TableTypeMaskBecomesTheBackendsTypeList) {
  struct Case {
    uint32_t mask;
    std::optional<std::string> types;
  } cases[] = {
      {0, std::nullopt},          {1, "'TABLE'"}, {6, "'VIEW','SYSTEM TABLE'"},
      {7, std::nullopt},           // every type the login announced
      {0xFFFFFFFF, std::nullopt},  // the client's "no type known"
      {8, std::nullopt},           // no announced type
  };
  Harness h;
  auto s = h.NewSession();
  int32_t id = h.LoginOk(*s);
  int32_t stmt = h.AllocStmt(*s, id);
  for (const Case& c : cases) {
    SCOPED_TRACE(c.mask);
    Reply reply;
    ASSERT_TRUE(h.Call(*s,
                       Request(64,
                               [&](MsgBuf* b) {
                                 return MsgBufPutI32(b, stmt) && MsgBufPutString(b, nullptr) &&
                                        MsgBufPutString(b, "") && MsgBufPutString(b, "T%") &&
                                        MsgBufPutU32(b, c.mask) && MsgBufPutU8(b, 1);
                               }),
                       &reply));
    EXPECT_EQ(reply.status, 0);
    std::vector<LnaColumnDesc> cols;
    EXPECT_TRUE(UnpackColumns(reply.buf.get(), &cols));
    // The last catalog call in the backend log is the one this request made.
    velsrv::CatalogCall call = h.backend().Log().catalog_calls.back();
    EXPECT_EQ(call.table_types, c.types);
    ASSERT_EQ(call.names.size(), 3u);
    // The three names sent as null, "" and "T%" arrive as null, empty and "T%"; null is not
    // collapsed into empty.
    EXPECT_FALSE(call.names[0].has_value());  // null stays null, empty stays empty
    EXPECT_EQ(call.names[1], std::optional<std::string>(""));
    EXPECT_EQ(call.names[2], std::optional<std::string>("T%"));
  }
}

// Each catalog procedure number is also the kind the backend logs. `names` counts the name
// arguments it passes, and the third of them is always the table name sent.
TEST(CatalogTest, EveryCatalogProcedureReadsItsArguments) {
  Harness h;
  auto s = h.NewSession();
  int32_t id = h.LoginOk(*s);
  int32_t stmt = h.AllocStmt(*s, id);
  struct Case {
    uint32_t procedure;
    size_t names;
  } cases[] = {{55, 4}, {56, 4}, {57, 6}, {58, 3}, {59, 4},
               {60, 3}, {61, 3}, {62, 3}, {63, 3}, {64, 3}};
  for (const Case& c : cases) {
    SCOPED_TRACE(c.procedure);
    Reply reply;
    ASSERT_TRUE(h.Call(*s, CatalogRequest(c.procedure, stmt, "orders"), &reply));
    EXPECT_EQ(reply.status, 0);
    std::vector<LnaColumnDesc> cols;
    EXPECT_TRUE(UnpackColumns(reply.buf.get(), &cols));
    EXPECT_EQ(cols.size(), 1u);
    velsrv::CatalogCall call = h.backend().Log().catalog_calls.back();
    EXPECT_EQ(static_cast<uint32_t>(call.kind), c.procedure);
    ASSERT_EQ(call.names.size(), c.names);
    EXPECT_EQ(call.names[2], std::optional<std::string>("orders"));
    // Procedures 61 and 62 also read numeric arguments, and these must reach the backend as
    // checked here.
    if (c.procedure == 61) {
      EXPECT_EQ(call.column_type, 1);
      EXPECT_EQ(call.nullable, 1);
    }
    if (c.procedure == 62) {
      EXPECT_EQ(call.unique, 1);
    }
  }
}

// Disconnect and losing the session both close the backend connection and roll it back, once each.
TEST(SessionEndTest, DisconnectAndLossOfTheConnectionRollBackAndCloseTheBackend) {
  Harness h;
  {
    auto s = h.NewSession();
    int32_t id = h.LoginOk(*s);
    int32_t stmt = h.AllocStmt(*s, id);
    Reply reply;
    ASSERT_TRUE(h.Call(*s, Request(10, [&](MsgBuf* b) { return PutConnection(b, id); }), &reply));
    EXPECT_EQ(reply.status, 0);
    EXPECT_TRUE(UnpackNothing(reply.buf.get()));
    EXPECT_EQ(h.backend().Log().open_connections, 0);
    EXPECT_EQ(h.backend().Log().rollbacks, 1);
    // Nothing of the login is left, and no second login comes.
    ASSERT_TRUE(h.Call(*s, Request(4, [&](MsgBuf* b) { return MsgBufPutI32(b, stmt); }), &reply));
    EXPECT_EQ(reply.status, -20);
    int16_t status;
    // A session whose login has been disconnected still refuses a new login.
    h.Login(*s, SalesLogin(), &status);
    EXPECT_EQ(status, -20);
  }
  {
    auto s = h.NewSession();
    ASSERT_NE(h.LoginOk(*s), 0);
    // The session is destroyed at the end of this block without a disconnect, which closes its
    // backend connection and adds a second rollback.
    EXPECT_EQ(h.backend().Log().open_connections, 1);
  }
  // The session went away without a disconnect.
  EXPECT_EQ(h.backend().Log().open_connections, 0);
  EXPECT_EQ(h.backend().Log().rollbacks, 2);
}

// With max_statements = 2, the third allocation gives 0 and leaves S1014 on the connection;
// dropping one with procedure 18 frees a slot again.
TEST(StatementTest, TheSessionsStatementLimitHolds) {
  velsrv::ServerConfig config = ScriptedConfig();
  config.max_statements = 2;
  Harness h(velsrv::DefaultScriptedData(), config);
  auto s = h.NewSession();
  int32_t id = h.LoginOk(*s);
  int32_t first = h.AllocStmt(*s, id);
  EXPECT_NE(first, 0);
  EXPECT_NE(h.AllocStmt(*s, id), 0);
  EXPECT_EQ(h.AllocStmt(*s, id), 0);
  std::vector<LnaDiagRecord> d = h.Errors(*s, id, 0);
  ASSERT_EQ(d.size(), 1u);
  EXPECT_STREQ(d[0].sqlstate, "S1014");
  // Dropping one makes room again.
  Reply reply;
  ASSERT_TRUE(h.Call(
      *s, Request(18, [&](MsgBuf* b) { return MsgBufPutI32(b, first) && MsgBufPutU16(b, 1); }),
      &reply));
  EXPECT_EQ(reply.status, 0);
  EXPECT_NE(h.AllocStmt(*s, id), 0);
}

TEST(ServerListTest, ListsFitTheCallersSizeInWholeItems) {
  velsrv::ServerConfig config = ScriptedConfig();
  config.server_list = {{"10.0.0.1", 1583}, {"10.0.0.2", 1600}, {"10.0.0.3", 1583}};
  Harness h(velsrv::DefaultScriptedData(), config);
  auto s = h.NewSession();
  struct ListCase {
    int32_t size;
    const char* list;  // null: the null string
  } lists[] = {
      {2048, "Server=10.0.0.1;Port=1583;Server=10.0.0.2;Port=1600;Server=10.0.0.3;Port=1583;"},
      {53, "Server=10.0.0.1;Port=1583;Server=10.0.0.2;Port=1600;"},
      {52, "Server=10.0.0.1;Port=1583;"},
      {1, ""},
      {0, nullptr},
  };
  for (const ListCase& c : lists) {
    SCOPED_TRACE(c.size);
    Reply reply;
    ASSERT_TRUE(h.Call(
        *s,
        Request(47,
                [&](MsgBuf* b) {
                  return MsgBufPutString(b, "ClntHostName=pc7;ClntUserName=ann;ClntIP=10.0.0.7;") &&
                         MsgBufPutI32(b, c.size);
                }),
        &reply));
    EXPECT_EQ(reply.status, 0);
    char* text = nullptr;
    ASSERT_TRUE(MsgBufGetString(reply.buf.get(), &text) && MsgBufAllRead(reply.buf.get()));
    if (c.list == nullptr) {
      EXPECT_EQ(text, nullptr);
    } else {
      ASSERT_NE(text, nullptr);
      EXPECT_STREQ(text, c.list);
    }
    // `text` is freed even when it is null.
    MemFree(text);
  }
  // Data-source items end with a NUL and the list with one more. "sales;Sales data\0" is 17 bytes
  // and the orphan item is 22, so the whole list is 40. A size of 39 holds one item plus the final
  // NUL (18), and a size of 17 holds only the final NUL.
  struct SourceCase {
    int32_t size;
    std::string bytes;
  } sources[] = {
      {4096, std::string("sales;Sales data\0orphan;Points nowhere\0\0", 40)},
      {39, std::string("sales;Sales data\0\0", 18)},
      {18, std::string("sales;Sales data\0\0", 18)},
      {17, std::string("\0", 1)},
      {0, ""},
  };
  for (const SourceCase& c : sources) {
    SCOPED_TRACE(c.size);
    Reply reply;
    ASSERT_TRUE(h.Call(*s,
                       Request(48,
                               [&](MsgBuf* b) {
                                 return MsgBufPutString(b, "ClntHostName=pc7;") &&
                                        MsgBufPutI32(b, c.size);
                               }),
                       &reply));
    EXPECT_EQ(reply.status, 0);
    int32_t n = -1;
    ASSERT_TRUE(MsgBufGetI32(reply.buf.get(), &n));
    ASSERT_EQ(n, static_cast<int32_t>(c.bytes.size()));
    std::string got(static_cast<size_t>(n), '?');
    ASSERT_TRUE(MsgBufGetBytes(reply.buf.get(), got.data(), static_cast<uint32_t>(n)) &&
                MsgBufAllRead(reply.buf.get()));
    EXPECT_EQ(got, c.bytes);
  }
}

TEST(ServerListTest, WithoutAListTheServerNamesItselfAsReached) {
  Harness h;
  h.context().set_listen_port(1700);
  auto s = h.NewSession();
  Reply reply;
  ASSERT_TRUE(h.Call(
      *s, Request(47, [](MsgBuf* b) { return MsgBufPutString(b, "") && MsgBufPutI32(b, 2048); }),
      &reply));
  char* text = nullptr;
  ASSERT_TRUE(MsgBufGetString(reply.buf.get(), &text));
  EXPECT_STREQ(text, "Server=127.0.0.1;Port=1700;");
  MemFree(text);
}

// Procedures 11 (list users) and 36 answer only if the admin setting allows the caller. kOff
// refuses even loopback, kLoopback refuses other addresses, and kAny accepts them. A refusal gives
// -20 and an empty user array.
TEST(AdminTest, AdministrationAnswersOnlyWhereTheConfigurationAllowsIt) {
  struct Case {
    velsrv::AdminAccess admin;
    bool loopback;
    bool allowed;
  } cases[] = {
      {velsrv::AdminAccess::kOff, true, false},
      {velsrv::AdminAccess::kLoopback, true, true},
      {velsrv::AdminAccess::kLoopback, false, false},
      {velsrv::AdminAccess::kAny, false, true},
  };
  for (const Case& c : cases) {
    // The trace key is the access value times ten plus the loopback flag, so each case is told
    // apart.
    SCOPED_TRACE(static_cast<int>(c.admin) * 10 + c.loopback);
    velsrv::ServerConfig config = ScriptedConfig();
    config.admin = c.admin;
    Harness h(velsrv::DefaultScriptedData(), config);
    auto user = h.NewSession();
    int32_t user_id = h.LoginOk(*user);
    auto admin = h.NewSession(c.loopback);
    Reply reply;
    ASSERT_TRUE(h.Call(*admin, Request(11, nullptr), &reply));
    EXPECT_EQ(reply.status, c.allowed ? 0 : -20);
    void* array = nullptr;
    uint32_t n = 0;
    ASSERT_TRUE(MsgBufGetArray(reply.buf.get(), &array, MsgBufGetElem<XdrUserList>,
                               sizeof(LnaUserList), &n, MsgBufRelease<XdrFreeUserList>) &&
                MsgBufAllRead(reply.buf.get()));
    if (c.allowed) {
      ASSERT_EQ(n, 1u);
      auto* list = static_cast<LnaUserList*>(array);
      ASSERT_EQ(list->count, 1);
      EXPECT_STREQ(list->users[0].text1, "ann");
      EXPECT_STREQ(list->users[0].text2, "10.0.0.7");
      EXPECT_STREQ(list->users[0].text3, "app");
      EXPECT_STREQ(list->users[0].text5, "sales");
      // The user entry's first number is the connection id of the logged-in user session.
      EXPECT_EQ(list->users[0].number[0], user_id);
    } else {
      EXPECT_EQ(n, 0u);
    }
    MsgBufFreeArray(array, sizeof(LnaUserList), MsgBufRelease<XdrFreeUserList>);

    ASSERT_TRUE(h.Call(*admin, Request(36, [](MsgBuf* b) { return MsgBufPutU16(b, 0); }), &reply));
    EXPECT_EQ(reply.status, c.allowed ? 0 : -20);
    // An allowed procedure 36 only marks the session; the server stops once the reply has gone
    // out.
    EXPECT_EQ(admin->stop_server_after_reply, c.allowed);
  }
}

// A request cut after its statement id still gets the whole layout of its
// reply, and the reason waits for procedure 12.
TEST(StatementProcTest, TruncatedRequestsAnswerWithTheirLayout) {
  // Each request carries only the statement id; the reply must still decode fully and be read to
  // the end.
  Harness h;
  auto s = h.NewSession();
  int32_t id = h.LoginOk(*s);
  int32_t stmt = h.AllocStmt(*s, id);
  auto row_block = [](MsgBuf* b) {
    LnaRowBlock block{};
    bool ok = XdrRowBlock(b, &block);
    XdrFreeRowBlock(&block);
    return ok;
  };
  // A null array is sent as a count of -1.
  auto empty_array = [](MsgBuf* b) {
    int32_t n;
    return MsgBufGetI32(b, &n) && n == -1;
  };
  auto u16 = [](MsgBuf* b) {
    uint16_t v;
    return MsgBufGetU16(b, &v);
  };
  auto i32 = [](MsgBuf* b) {
    int32_t v;
    return MsgBufGetI32(b, &v);
  };
  // Two pairs of a null array followed by a 16-bit value, shared by the replies of 13, 25 and 49.
  auto descriptions = [&](MsgBuf* b) {
    return empty_array(b) && u16(b) && empty_array(b) && u16(b);
  };
  struct Case {
    uint32_t procedure;
    std::function<bool(MsgBuf*)> unpack;
  } cases[] = {
      {2, row_block},
      {13, [&](MsgBuf* b) { return descriptions(b) && empty_array(b) && i32(b); }},
      {14, [&](MsgBuf* b) { return empty_array(b) && i32(b); }},
      {15,
       [](MsgBuf* b) {
         LnaSizedRow row{};
         bool ok = XdrSizedBytes(b, &row);
         XdrFreeSizedRow(&row);
         return ok;
       }},
      {21,
       [&](MsgBuf* b) {
         LnaTypedValue v{};
         bool ok = XdrTypedValue(b, &v) && i32(b);
         XdrFreeTypedValue(&v);
         return ok;
       }},
      {24, i32},
      {25, descriptions},
      {32, [](MsgBuf*) { return true; }},
      {49, [&](MsgBuf* b) { return descriptions(b) && empty_array(b) && i32(b) && row_block(b); }},
      {50, [&](MsgBuf* b) { return empty_array(b) && i32(b) && row_block(b); }},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.procedure);
    Reply reply;
    ASSERT_TRUE(
        h.Call(*s, Request(c.procedure, [&](MsgBuf* b) { return MsgBufPutI32(b, stmt); }), &reply));
    EXPECT_EQ(reply.status, -20);
    EXPECT_TRUE(c.unpack(reply.buf.get()) && MsgBufAllRead(reply.buf.get()));
    std::vector<LnaDiagRecord> d = h.Errors(*s, 0, stmt);
    ASSERT_EQ(d.size(), 1u);
    // Procedure 24's request is whole: it has no execution to finish.
    EXPECT_STREQ(d[0].sqlstate, c.procedure == 24 ? "S1010" : "S1000");
  }
}

// A reply that decodes whole as the driver's stub decodes it, an
// execution's for `procedure`.
template <typename Record>
std::function<bool(MsgBuf*)> Whole(uint32_t procedure = 0) {
  return [procedure](MsgBuf* b) {
    DecodedRecord<Record> r;
    // Casting to void silences the unused-capture warning for record types where neither branch
    // applies.
    static_cast<void>(procedure);  // read by the execution replies only
    if constexpr (requires { r.record.procedure; }) r.record.procedure = procedure;
    if constexpr (requires { r.record.executed; }) r.record.executed.procedure = procedure;
    return Decode(b, &r.record) && MsgBufAllRead(b);
  };
}

// A request beyond max_request_bytes, of which the server keeps only the
// start, is answered as its procedure answers one that does not parse:
// status -20, its reply's whole layout, and the reason, naming the bound,
// where the client asks for it. The session goes on.
TEST(RefusedRequestTest, AnswersWithItsProceduresLayoutAndNamesTheBound) {
  constexpr uint32_t kBound = 4096;
  Harness h;
  auto s = h.NewSession();
  int32_t id = h.LoginOk(*s);
  int32_t stmt = h.AllocStmt(*s, id);
  ASSERT_NE(stmt, 0);
  // 8192 bytes of text make every request larger than the 4096-byte bound.
  const std::string text(2 * kBound, 'x');
  enum Where { kStatement, kConnection, kNowhere };
  auto columns = [](MsgBuf* b) {
    std::vector<LnaColumnDesc> c;
    return UnpackColumns(b, &c) && c.empty();
  };
  auto users = [](MsgBuf* b) {
    EnumUsersReply r;
    bool ok = Decode(b, &r) && MsgBufAllRead(b) && r.count == 0;
    FreeUserLists(&r);
    return ok;
  };
  struct Case {
    uint32_t procedure;
    Where where;
    std::function<bool(MsgBuf*)> whole;
  } cases[] = {
      {kRpcAllocStmt, kConnection, Whole<AllocStmtReply>()},
      {kRpcFetchBlock, kStatement, Whole<FetchBlockReply>()},
      {kRpcCancelPending, kNowhere, UnpackNothing},
      {kRpcCancel, kStatement, UnpackNothing},
      {kRpcEnumUsers, kNowhere, users},
      {kRpcExecDirect, kStatement, Whole<ExecDirectReply>(kRpcExecDirect)},
      {kRpcExecute, kStatement, Whole<ExecuteReply>(kRpcExecute)},
      {kRpcFetch, kStatement, Whole<FetchReply>()},
      {kRpcFreeStmt, kStatement, UnpackNothing},
      {kRpcGetConnectOption, kConnection, Whole<GetOptionReply>()},
      {kRpcGetInfo, kConnection, Whole<GetInfoReply>()},
      {kRpcGetLongData, kStatement, Whole<GetLongDataReply>()},
      {kRpcGetStmtOption, kStatement, Whole<GetOptionReply>()},
      {kRpcParamData, kStatement, Whole<ParamDataReply>()},
      {kRpcPrepare, kStatement, Whole<StatementShape>()},
      {kRpcPutLongData, kStatement, UnpackNothing},
      {kRpcSetConnectOption, kConnection, UnpackNothing},
      {kRpcSetCursorName, kStatement, UnpackNothing},
      {kRpcSetStmtOption, kStatement, UnpackNothing},
      {kRpcShutdown, kNowhere, UnpackNothing},
      {kRpcTransact, kConnection, UnpackNothing},
      {kRpcGetServerList, kNowhere, Whole<ServerListReply>()},
      {kRpcGetDataSources, kNowhere, Whole<DataSourcesReply>()},
      {kRpcExecDirectArray, kStatement, Whole<ExecDirectReply>(kRpcExecDirectArray)},
      {kRpcExecuteArray, kStatement, Whole<ExecuteReply>(kRpcExecuteArray)},
      {kRpcKillConnections, kNowhere, UnpackNothing},
      {kRpcColumnPrivileges, kStatement, columns},
      {kRpcColumns, kStatement, columns},
      {kRpcTables, kStatement, columns},
      {kRpcDisconnect, kConnection, UnpackNothing},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.procedure);
    // Its first field names the statement or the connection, as the
    // client's request does; the rest makes it too long.
    int32_t named = c.where == kStatement ? stmt : id;
    Reply reply;
    ASSERT_TRUE(h.CallRefused(*s,
                              Request(c.procedure,
                                      [&](MsgBuf* b) {
                                        return MsgBufPutI32(b, named) &&
                                               MsgBufPutString(b, text.c_str());
                                      }),
                              kBound, &reply));
    EXPECT_EQ(reply.status, -20);
    EXPECT_TRUE(c.whole(reply.buf.get()));
    if (c.where == kNowhere) {
      // Sent on connections of their own, whose reason nobody reads.
      h.Errors(*s, id, 0);
      continue;
    }
    std::vector<LnaDiagRecord> d =
        c.where == kStatement ? h.Errors(*s, id, stmt) : h.Errors(*s, id, 0);
    ASSERT_EQ(d.size(), 1u);
    EXPECT_STREQ(d[0].sqlstate, "S1000");
    EXPECT_NE(std::string(d[0].text).find("more than the server takes (max_request_bytes = 4096)"),
              std::string::npos)
        << d[0].text;
  }
  // Procedure 12 itself keeps nothing to be asked for again.
  Reply reply;
  // A refused procedure 12 still answers in its own layout but files no reason, so the statement's
  // list is empty afterward.
  ASSERT_TRUE(h.CallRefused(
      *s,
      Request(kRpcGetErrors,
              [&](MsgBuf* b) { return MsgBufPutI32(b, id) && MsgBufPutString(b, text.c_str()); }),
      kBound, &reply));
  EXPECT_EQ(reply.status, -20);
  EXPECT_TRUE(Whole<GetErrorsReply>()(reply.buf.get()));
  // The session still answers, its statement too.
  EXPECT_NE(h.AllocStmt(*s, id), 0);
  EXPECT_TRUE(h.Errors(*s, id, stmt).empty());

  // A login too long for the bound gets back a completed text as long as
  // its own, which is what its client reads, and the reason.
  auto fresh = h.NewSession();
  // A 3000-byte login against a bound of 1024. The reply's completed text is read at the login's
  // own length, because that is what its client expects.
  const std::vector<uint8_t> login(3000, 'x');
  ASSERT_TRUE(h.CallRefused(*fresh,
                            Request(kRpcConnect,
                                    [&](MsgBuf* b) {
                                      return Encode(b, ConnectRequest{login, 1024});
                                    }),
                            1024, &reply));
  EXPECT_EQ(reply.status, -20);
  LoginResult r;
  ASSERT_TRUE(UnpackLogin(reply.buf.get(), login.size(), &r));
  std::vector<LnaDiagRecord> d = h.Errors(*fresh, r.connection_id, 0);
  ASSERT_EQ(d.size(), 1u);
  EXPECT_NE(std::string(d[0].text).find("max_request_bytes = 1024"), std::string::npos);
}

}  // namespace
}  // namespace velsrv_test
