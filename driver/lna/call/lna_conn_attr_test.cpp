// The call layer's settings read from a login's connection string, the
// masked password of its trace, and the records' list and pool.
#include "driver/lna/call/lna_conn_attr.h"

#include <string>

#include "common/settings/profile.h"
#include "testing/base/temp_dir.h"
#include "testing/driver/lna_call_test_support.h"

namespace lna_call_test {
namespace {

// Each test allocates and frees its own connections through the shared CallLayerTest fixture.
class ConnAttrTest : public CallLayerTest {};

TEST_F(ConnAttrTest, ItemValues) {
  struct Case {
    const char* name;
    const char* conn_string;
    const char* key;
    size_t size;
    int16_t expected;
    const char* value;
    // The native error code the connection's diagnostic must hold. 0 also requires that no
    // diagnostic is waiting.
    int32_t native;  // of the diagnostic; 0: none
  };
  // Shows how keys are matched and values bounded. "found inside a longer key" yields "x" because
  // the first occurrence anywhere in the string is taken. "value too long" fails because 6
  // characters and a NUL do not fit size 6, while five do.
  const Case cases[] = {
      {"plain", "DSN=a;ServerName=h.1;UID=u", "ServerName", 64, kLnaOk, "h.1", 0},
      {"absent", "DSN=a", "ServerName", 64, kLnaOk, "", 0},
      {"last item", "DSN=a;UID=u", "UID", 64, kLnaOk, "u", 0},
      {"quotes keep ';'", "X=\"a;b\";Y=1", "X", 64, kLnaOk, "\"a;b\"", 0},
      {"found inside a longer key", "MyServerName=x;ServerName=y", "ServerName", 64, kLnaOk, "x",
       0},
      {"empty value", "UID=;PWD=p", "UID", 64, kLnaOk, "", 0},
      {"no '='", "DSN=a;ArrayFetchOn", "ArrayFetchOn", 64, kLnaFailed, "", 1501},
      {"value too long", "UID=abcdef", "UID", 6, kLnaFailed, "", 1502},
      {"value just fits", "UID=abcde", "UID", 6, kLnaOk, "abcde", 0},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    LnaConnection* conn = nullptr;
    ASSERT_EQ(LnaAllocConnect(&conn), kLnaOk);
    // Starts as "junk" so that each case, including the failing ones, also checks that the buffer
    // was cleared.
    char out[64] = "junk";
    EXPECT_EQ(LnaGetConnAttr(conn, nullptr, c.key, c.conn_string, out, c.size), c.expected);
    EXPECT_STREQ(out, c.value);
    // A diagnostic is left waiting only in the failing cases, never for an absent key.
    EXPECT_EQ(conn->diag_waiting, c.native != 0 ? 1u : 0u);
    if (c.native != 0) {
      EXPECT_EQ(conn->diag.native_error, c.native);
    }
    LnaFreeConnect(conn);
  }
}

TEST_F(ConnAttrTest, ArrayFetchAndAsyncSettings) {
  struct Case {
    const char* conn_string;
    uint32_t array_fetch;
    uint32_t buffer_size;
    uint32_t async_disabled;
  };
  // 130 digits do not fit the 128-byte buffer LnaReadArrayFetch reads into. The read fails, the
  // size is skipped, and array fetch stays on with the default 8192 bytes.
  const std::string long_size = "ArrayFetchOn=1;ArrayBufferSize=" + std::string(130, '9');
  // Sizes count kilobytes: 63 gives 64512 bytes, while 64, 0 and "abc" switch array fetch off. In
  // "ArrayBufferSize=4;ArrayFetchOn" the key has no '='; that failure turns array fetch on, and
  // the size 4 gives 4096 bytes.
  const Case cases[] = {
      {"DSN=a", 0, 8192, 0},
      {"ArrayFetchOn=Yes;ArrayBufferSize=63", 1, 64512, 0},
      {"ArrayFetchOn=on;ArrayBufferSize=64", 0, 8192, 0},
      {"ArrayFetchOn=1;ArrayBufferSize=0", 0, 8192, 0},
      {"ArrayFetchOn=1", 1, 8192, 0},
      {"ArrayFetchOn=1;ArrayBufferSize=abc", 0, 8192, 0},
      // So many kilobytes that their bytes would wrap round to 1 KB.
      {"ArrayFetchOn=1;ArrayBufferSize=4194305", 0, 8192, 0},
      {long_size.c_str(), 1, 8192, 0},
      {"ArrayFetchOn=false;ArrayBufferSize=4", 0, 8192, 0},
      {"ArrayBufferSize=4;ArrayFetchOn", 1, 4096, 0},
      {"AsyncEnable=off", 0, 8192, 1},
      {"AsyncEnable=0", 0, 8192, 1},
      {"AsyncEnable=yes", 0, 8192, 0},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.conn_string);
    LnaConnection* conn = nullptr;
    ASSERT_EQ(LnaAllocConnect(&conn), kLnaOk);
    LnaReadArrayFetch(conn, c.conn_string);
    // Both readers run on every case. Each case checks array settings and async settings together,
    // so one reader must not disturb the other's field.
    LnaReadAsyncEnable(conn, c.conn_string);
    EXPECT_EQ(conn->array_fetch, c.array_fetch);
    EXPECT_EQ(conn->array_buffer_size, c.buffer_size);
    EXPECT_EQ(conn->async_disabled, c.async_disabled);
    LnaFreeConnect(conn);
  }
}

TEST_F(ConnAttrTest, PasswordMasking) {
  // "XPWD" has no '=', so it is skipped up to its ';'. Keys are trimmed of spaces and matched in
  // any case, while "OldPassword" and "PWDX" are not password keys. In the last case the DSN's
  // brace is not read as an opening, so the PWD after it is still masked.
  const std::pair<const char*, const char*> cases[] = {
      {"DSN=a;PWD=secret;UID=u", "DSN=a;PWD=******;UID=u"},
      {"PWD=x;PWD=y", "PWD=*;PWD=*"},
      {"DSN=a;PWD=one;UID=u;PWD=two", "DSN=a;PWD=***;UID=u;PWD=***"},
      {"XPWD;PWD=tiger", "XPWD;PWD=*****"},
      {"PWD=;UID=u", "PWD=;UID=u"},
      {"UID=u", "UID=u"},
      // Other drivers' key, which users paste into connection strings.
      {"DSN=a;Password=secret;UID=u", "DSN=a;Password=******;UID=u"},
      {"pwd=x; PASSWORD =y", "pwd=*; PASSWORD =*"},
      {"OldPassword=1;PWDX=2", "OldPassword=1;PWDX=2"},
      // A quoted or braced password is masked whole; another item's stray
      // quote hides nothing.
      {"PWD=\"a;b\";UID=u", "PWD=*****;UID=u"},
      {"PWD={a;b};UID=u", "PWD=*****;UID=u"},
      {"DSN={x;PWD=secret", "DSN={x;PWD=******"},
  };
  // Masking works in place, so each case runs on its own writable copy of the input.
  for (const auto& [in, out] : cases) {
    std::string s = in;
    MaskConnPassword(s.data());
    EXPECT_EQ(s, out) << in;
  }
}

// The login's trace shows the connection string with the password masked,
// also when the login then fails.
TEST_F(ConnAttrTest, LoginTraceMasksThePassword) {
  constexpr const char* kPath = "HKEY_CURRENT_USER\\Software\\odbc\\odbc.ini";
  TempDir dir;
  // Switches on the trace for TracedDsn, which LnaOpenTrace finds through the DSN item of the
  // login string.
  ASSERT_EQ(ProfileWriteString(kPath, "TracedDsn", "LnaTrace", "1"), 1);
  ASSERT_EQ(ProfileWriteString(kPath, "TracedDsn", "TraceOutput", dir.Path("lna.log").c_str()), 1);
  LnaConnection* conn = nullptr;
  ASSERT_EQ(LnaAllocConnect(&conn), kLnaOk);
  // The password sits between two other items. The log must show it as five '*', the length of
  // "tiger", with UID still following.
  std::string login = "DSN=TracedDsn;ServerName=" + RefusedAddress() + ";PWD=tiger;UID=scott";
  EXPECT_EQ(LoginOuts().Login(conn, login), kLnaFailed);
  // The failed connect leaves the connection broken, unlike a login that lacks a server name.
  EXPECT_EQ(LnaIsBroken(conn), 1u);
  LnaFreeConnect(conn);  // closes the trace
  ProfileWriteString(kPath, "TracedDsn", nullptr, nullptr);

  // Read only after LnaFreeConnect has closed the trace.
  std::string log = dir.Read("lna.log");
  EXPECT_NE(log.find("PWD=*****;UID=scott"), std::string::npos) << log;
  EXPECT_EQ(log.find("tiger"), std::string::npos) << log;
  // -20 is the failed status, so this checks that the trace was written through the failure.
  EXPECT_NE(log.find("LnaConnectMP returned -20"), std::string::npos) << log;
}

// A server host whose name does not resolve is named in the diagnostic.
TEST_F(ConnAttrTest, LoginToAnUnknownHostNamesIt) {
  LnaConnection* conn = nullptr;
  ASSERT_EQ(LnaAllocConnect(&conn), kLnaOk);
  // The diagnostic is expected to quote the host as "no-such-host.invalid", without the final
  // ".1583".
  EXPECT_EQ(LoginOuts().Login(conn, "DSN=a;ServerName=no-such-host.invalid.1583"), kLnaFailed);
  LnaDiagRecord d{};
  uint16_t count = 0;
  ASSERT_EQ(LnaGetDiagnostics(conn, nullptr, &d, &count), kLnaOk);
  ASSERT_EQ(count, 1);
  EXPECT_STREQ(d.sqlstate, "08001");
  EXPECT_NE(std::string(d.text).find("\"no-such-host.invalid\""), std::string::npos) << d.text;
  LnaFreeConnect(conn);
}

TEST_F(ConnAttrTest, LoginWithoutServerNameIsRefusedAndNotBroken) {
  LnaConnection* conn = nullptr;
  ASSERT_EQ(LnaAllocConnect(&conn), kLnaOk);
  // A missing server name is refused before any connect, so the connection is not marked broken.
  EXPECT_EQ(LoginOuts().Login(conn, "DSN=a;UID=u"), kLnaFailed);
  EXPECT_EQ(LnaIsBroken(conn), 0u);
  LnaDiagRecord d = Diagnostic(conn, nullptr);
  EXPECT_STREQ(d.sqlstate, "S1000");
  EXPECT_EQ(d.native_error, 1101);
  EXPECT_EQ(std::string(d.text), Prefixed(Text(8125)));
  LnaFreeConnect(conn);
}

TEST_F(ConnAttrTest, LastConnectionTakesThePoolAlong) {
  LnaConnection* first = nullptr;
  LnaConnection* second = nullptr;
  ASSERT_EQ(LnaAllocConnect(&first), kLnaOk);
  ASSERT_EQ(LnaAllocConnect(&second), kLnaOk);
  // Counts the connections in the shared list. It must reach 0 when the last one is freed.
  EXPECT_EQ(TEST_LnaConnectionCount(), 2u);
  LnaFreeConnect(first);
  EXPECT_EQ(TEST_LnaConnectionCount(), 1u);
  LnaFreeConnect(second);
  EXPECT_EQ(TEST_LnaConnectionCount(), 0u);
  // After the count reaches 0, allocating again must still work, with a new pool.
  ASSERT_EQ(LnaAllocConnect(&first), kLnaOk);  // a new pool
  EXPECT_EQ(TEST_LnaConnectionCount(), 1u);
  LnaFreeConnect(first);
}

}  // namespace
}  // namespace lna_call_test
