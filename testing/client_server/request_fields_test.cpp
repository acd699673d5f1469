// What the driver's requests carry, as the server receives them: a relay
// between the driver's workers and a velsrv over the scripted backend
// records every request, read here with the protocol's own codecs. The
// values that come back from an execution, and connection options outside
// the standard list, before the login and after it.
#include <gtest/gtest.h>
#include <sqlext.h>

#include <algorithm>
#include <cstring>
#include <iterator>
#include <memory>
#include <string>
#include <vector>

#include "driver/odbc/connect/connect_api.h"
#include "driver/odbc/core/drv_conn.h"
#include "driver/odbc/core/drv_stmt.h"
#include "driver/odbc/options/conn_options_api.h"
#include "driver/odbc/statement/param_api.h"
#include "driver/odbc/statement/stmt_exec.h"
#include "driver/odbc/statement/stmt_handle.h"
#include "testing/base/guarded_page.h"
#include "testing/client_server/server_conn_support.h"
#include "testing/driver/conn_test_support.h"
#include "testing/wire/scripted_peer.h"
#include "testing/wire/wire_test_bytes.h"
#include "wire/calls/option_calls.h"
#include "wire/calls/statement_calls.h"
#include "wire/protocol.h"

namespace {

using testing_peer::Bytes;

SQLCHAR* Text(const char* text) {
  return reinterpret_cast<SQLCHAR*>(const_cast<char*>(text));
}

SQLULEN Address(const char* text) {
  return reinterpret_cast<SQLULEN>(text);
}

class RequestFieldsTest : public ::testing::Test {
 protected:
  RequestFieldsTest() : relay_({{testing_peer::Relay(server_.Port(), log_)}}) {}
  void TearDown() override {
    if (conn()->state >= kConnConnected) {
      EXPECT_NE(SQLDisconnectImpl(conn()), SQL_ERROR);
    }
  }

  DrvConn* conn() const { return fixture_.conn(); }
  SQLRETURN Connect() {
    const std::string text = "ServerName=127.0.0.1." + std::to_string(relay_.port()) +
                             ";ServerDSN=sales;UID=scott;PWD=tiger";
    return SQLDriverConnectImpl(conn(), nullptr, Text(text.c_str()), SQL_NTS, nullptr, 0, nullptr,
                                SQL_DRIVER_NOPROMPT);
  }
  // The requests of `procedures` sent since the last call, decoded.
  template <typename Record>
  std::vector<std::unique_ptr<DecodedRecord<Record>>> Sent(std::vector<uint32_t> procedures) {
    std::vector<std::unique_ptr<DecodedRecord<Record>>> out;
    for (const Bytes& payload : log_->Take()) {
      wire_test::BufPtr buf = wire_test::BufFrom(payload);
      RequestHeader header{};
      if (!ParseRequestHeader(buf.get(), &header) ||
          std::find(procedures.begin(), procedures.end(), header.procedure) == procedures.end())
        continue;
      auto decoded = std::make_unique<DecodedRecord<Record>>();
      EXPECT_EQ(Decode(buf.get(), &decoded->record), 1) << header.procedure;
      EXPECT_EQ(MsgBufAllRead(buf.get()), 1) << header.procedure;
      out.push_back(std::move(decoded));
    }
    return out;
  }

  ConnFixture fixture_;
  ServerFixture server_;
  std::shared_ptr<testing_peer::RelayLog> log_ = std::make_shared<testing_peer::RelayLog>();
  testing_peer::ScriptedPeer relay_;
};

// For {call p(?, ?, ?)} with an input, an output and an input/output
// parameter, the values that come back go with the application's C types
// and indicators.
TEST_F(RequestFieldsTest, ReturnedValuesGoWithTheApplicationsIndicators) {
  ASSERT_EQ(Connect(), SQL_SUCCESS) << testing::PrintToString(fixture_.States());
  SQLHSTMT handle = nullptr;
  ASSERT_EQ(SQLAllocStmtImpl(conn(), &handle), SQL_SUCCESS);
  auto* s = static_cast<DrvStmt*>(handle);
  SQLINTEGER in = 5;
  SQLINTEGER out = 0;
  SQLLEN out_ind = 0;
  char in_out[16] = "abc";
  SQLLEN in_out_ind = 3;
  ASSERT_EQ(
      SQLBindParameterImpl(s, 1, SQL_PARAM_INPUT, SQL_C_SLONG, SQL_INTEGER, 0, 0, &in, 0, nullptr),
      SQL_SUCCESS);
  ASSERT_EQ(SQLBindParameterImpl(s, 2, SQL_PARAM_OUTPUT, SQL_C_SLONG, SQL_INTEGER, 0, 0, &out, 0,
                                 &out_ind),
            SQL_SUCCESS);
  ASSERT_EQ(SQLBindParameterImpl(s, 3, SQL_PARAM_INPUT_OUTPUT, SQL_C_CHAR, SQL_VARCHAR, 15, 0,
                                 in_out, sizeof in_out, &in_out_ind),
            SQL_SUCCESS);
  log_->Take();
  // The scripted backend runs no procedure; what was asked is what counts.
  SQLExecDirectImpl(s, Text("{call p(?, ?, ?)}"), SQL_NTS);
  auto sent = Sent<ExecDirectRequest>({kRpcExecDirect, kRpcExecDirectArray});
  ASSERT_EQ(sent.size(), 1u);
  const LnaDescList& back = sent[0]->record.bound_columns;
  ASSERT_EQ(back.count, 2);
  struct Want {
    uint16_t number;
    uint16_t param_type;
    int16_t c_type;
    int32_t length;
    int32_t buffer_size;
  };
  const Want want[] = {{2, SQL_PARAM_OUTPUT, SQL_C_SLONG, 0, 0},
                       {3, SQL_PARAM_INPUT_OUTPUT, SQL_C_CHAR, 3, 16}};
  for (uint16_t i = 0; i < back.count; ++i) {
    const LnaDescriptor& d = back.descs[i];
    EXPECT_EQ(d.number, want[i].number);
    EXPECT_EQ(d.param_type, want[i].param_type) << d.number;
    EXPECT_EQ(d.value.c_type, want[i].c_type) << d.number;
    EXPECT_EQ(d.value.length, want[i].length) << d.number;
    EXPECT_EQ(d.buffer_size, want[i].buffer_size) << d.number;
  }
  EXPECT_EQ(back.descs[0].value.value.i32, 0);  // it has a buffer
  EXPECT_EQ(back.descs[1].value.value.text, nullptr);
  EXPECT_EQ(SQLFreeStmtImpl(s, SQL_DROP), SQL_SUCCESS);
}

// An option outside the standard list goes as its value says: a value no
// address is a number in 16 bits, the address of a text the text; whether
// set on an open connection or before the login.
TEST_F(RequestFieldsTest, OptionsOutsideTheStandardListGoAsTheirValuesSay) {
  static const char kOn[] = "on";
  struct Case {
    uint16_t option;
    SQLULEN value;
    int16_t c_type;
    uint32_t number;
    const char* text;
  };
  const Case cases[] = {
      {1500, 3, SQL_C_SHORT, 3, nullptr},
      {1501, Address(kOn), SQL_C_CHAR, 0, kOn},
      {SQL_OPT_TRACE, SQL_OPT_TRACE_ON, SQL_C_SHORT, 1, nullptr},
      {SQL_ACCESS_MODE, SQL_MODE_READ_ONLY, SQL_C_LONG, SQL_MODE_READ_ONLY, nullptr},
  };
  auto check = [&](const std::vector<std::unique_ptr<DecodedRecord<SetOptionRequest>>>& sent) {
    ASSERT_EQ(sent.size(), std::size(cases));
    for (size_t i = 0; i < sent.size(); ++i) {
      const Case& c = cases[i];
      const SetOptionRequest& r = sent[i]->record;
      const LnaTypedValue& v = r.value.get();
      EXPECT_EQ(r.option, c.option);
      EXPECT_EQ(v.c_type, c.c_type) << c.option;
      if (c.text != nullptr) {
        EXPECT_EQ(v.length, static_cast<int32_t>(std::strlen(c.text) + 1)) << c.option;
        ASSERT_NE(v.value.text, nullptr);
        EXPECT_STREQ(v.value.text, c.text) << c.option;
      } else {
        EXPECT_EQ(v.c_type == SQL_C_SHORT ? v.value.u16 : v.value.u32, c.number) << c.option;
      }
    }
  };
  // Before the login they wait, and go after it; the server refuses the
  // options it does not know, which makes the login a warning.
  for (const Case& c : cases)
    EXPECT_EQ(SQLSetConnectOptionImpl(conn(), c.option, c.value), SQL_SUCCESS);
  EXPECT_EQ(Connect(), SQL_SUCCESS_WITH_INFO);
  fixture_.States();
  check(Sent<SetOptionRequest>({kRpcSetConnectOption}));
  for (const Case& c : cases) SQLSetConnectOptionImpl(conn(), c.option, c.value);
  fixture_.States();
  check(Sent<SetOptionRequest>({kRpcSetConnectOption}));

  // An address of bytes that run into memory that cannot be read is no
  // text the driver can send.
  GuardedPage guarded;
  ASSERT_TRUE(guarded.ok());
  const char* unended = guarded.Ending("abcdef", 6);
  EXPECT_EQ(SQLSetConnectOptionImpl(conn(), 1500, Address(unended)), SQL_ERROR);
  EXPECT_EQ(fixture_.States(), std::vector<std::string>{"S1009"});
  EXPECT_TRUE(Sent<SetOptionRequest>({kRpcSetConnectOption}).empty());
}

}  // namespace
