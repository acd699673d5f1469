/*
 * Tests the login against a scripted peer that greets, takes one request and sends a prepared
 * reply, then checks the bytes sent and the outputs handed back. LoginReplyFields builds the reply
 * body in wire order. LoginOut gathers the outputs and releases the arrays and the connection when
 * it goes out of scope. The cases cover the request layout, the cut of long strings, dropping
 * unreachable servers, failures before and after connecting, and BuildLoginText's prefix and its
 * use of the random sequence.
 */
#include "driver/lna/stubs/login.h"

#include <cstdlib>
#include <cstring>
#include <string>

#include "common/memory/memory.h"
#include "common/sync/tls_slot.h"
#include "driver/lna/transport/net_error.h"
#include "driver/lna/transport/rpc_call.h"
#include "driver/lna/transport/server_pick.h"
#include "testing/wire/net_test_support.h"
#include "wire/scramble.h"

namespace {

using namespace lna_test;
using testing_peer::ExpectRequest;
using testing_peer::Greet;
using testing_peer::ScriptedPeer;

// The output is the same length as the input; it builds the reply's scrambled completed string.
Bytes Scrambled(const Bytes& plain) {
  Bytes out(plain.size());
  ScrambleConnString(plain.data(), plain.size(), out.data());
  return out;
}

// Lets the test read back the text the login scrambled into its request.
Bytes Unscrambled(const Bytes& scrambled) {
  Bytes out(scrambled.size());
  UnscrambleConnString(scrambled.data(), scrambled.size(), out.data());
  return out;
}

Bytes Repeat(const Bytes& item, int times) {
  Bytes out;
  for (int i = 0; i < times; ++i) out.insert(out.end(), item.begin(), item.end());
  return out;
}

// The login reply's fields: the completed string (with a 2-byte prefix)
// scrambled, one data type, one table type, and recognisable values in the
// records the driver keeps.
Bytes LoginReplyFields(const std::string& completed) {
  // The two prefix bytes come first, as in the login text, so the completed string follows them in
  // the plain text.
  Bytes plain = Cat({Bytes{0x11, 0x22}, Bytes(completed.begin(), completed.end())});
  Bytes server_info;
  for (int i = 0; i < 27; ++i) {
    // Twenty-seven strings fill the server information; only the fourth is distinct, so it can be
    // found again as dbms_name.
    Bytes s = Str(i == 3 ? "TestDBMS" : "Y");
    server_info.insert(server_info.end(), s.begin(), s.end());
  }
  Bytes info154;
  // Twenty-five longs from 100 to 124 come first, then 27 shorts, so longs[4] must read 104.
  for (uint32_t i = 0; i < 25; ++i) info154 = Cat({info154, Be32(100 + i)});
  info154 = Cat({info154, Repeat(Be16(3), 27)});
  Bytes type_info = Cat({Str("INTEGER"), Be16(4), Be32(10), Str(""), Str(""), Str(""),
                         Repeat(Be16(1), 6), Str("int"), Be16(0), Be16(0)});
  Bytes functions;
  // Alternating 0 and 1 over 100 entries, so functions[99] is 1.
  for (uint16_t i = 0; i < 100; ++i) functions = Cat({functions, Be16(i % 2)});
  // Field order matters: 4711 becomes server_conn, 0xBEEF the cancel key, 8 the extra value, the
  // 24 fives the info96 masks, 4096 the packet size and the 13 nines the info52 values.
  return Cat({Be32(4711),
              Be16(0xBEEF),
              Be32(static_cast<uint32_t>(plain.size())),
              Scrambled(plain),
              Be32(8),
              server_info,
              info154,
              Repeat(Be32(5), 24),
              Be32(1),
              type_info,
              Be16(1),
              Be32(1),
              Str("TABLE"),
              Be32(1),
              Be16(1),
              functions,
              Be32(1),
              Be32(1),
              Str("master"),
              Be32(15),
              Be32(4096),
              Be32(2),
              Repeat(Be32(9), 13)});
}

struct LoginOut {
  // Starts at -1, so a failed login's clearing to 0 can be seen.
  int32_t server_conn = -1;
  RpcConnection* conn = nullptr;
  uint16_t cancel_key = 0;
  // Room for 600 characters, at least every out_size the cases pass, so any cut comes only from
  // out_size.
  char completed[600];
  uint32_t extra = 0;
  LnaServerInfo server_info;
  LnaLoginInfo154 info154;
  LnaLoginInfo96 info96;
  LnaTypeInfo* types = nullptr;
  uint16_t type_count = 0;
  LnaTableType* table_types = nullptr;
  uint16_t table_type_count = 0;
  uint16_t functions[100];
  LnaConnectResult connect_result;
  LnaLoginInfo52 info52;

  int16_t Login(const std::string& servers, const char* conn_string, int32_t out_size = 511) {
    return _rpcLnaConnectMP(servers.c_str(), &server_conn, &conn, &cancel_key, conn_string,
                            completed, out_size, &extra, &server_info, &info154, &info96, &types,
                            &type_count, &table_types, &table_type_count, functions,
                            &connect_result, &info52);
  }
  // Runs even after a failed assertion, so a connection handed back on failure is still closed.
  ~LoginOut() {
    MemFree(types);
    MemFree(table_types);
    RpcConnClose(conn);
  }
};

using LoginTest = NetTest;

TEST_F(LoginTest, SendsTheScrambledStringAndKeepsWhatTheServerSays) {
  const std::string conn_string = "DSN=sales;UID=ann;PWD=secret";
  const std::string completed = "DSN=sales;UID=ann;PWD=secret";  // the same length comes back
  ScriptedPeer peer({{Greet(), ExpectRequest(),
                      testing_peer::Reply(ReplyBytes(0, LoginReplyFields(completed)))}});
  LoginOut out;
  EXPECT_EQ(out.Login(peer.address(), conn_string.c_str()), 0);
  ASSERT_NE(out.conn, nullptr);
  EXPECT_EQ(out.conn->error_kind, kRpcErrNone);

  std::vector<Bytes> received = peer.Received(0);
  ASSERT_EQ(received.size(), 1u);
  const Bytes& request = received[0];
  size_t n = conn_string.size() + 2;
  // Four leading bytes, a 10-byte header for procedure 65, the 4-byte text length, the n text
  // bytes and the 4-byte out_size: the 28-character string gives n = 30 and 52 bytes.
  ASSERT_EQ(request.size(), 14 + 4 + n + 4);
  EXPECT_EQ(Bytes(request.begin() + 4, request.begin() + 18),
            Cat({Be32(65), Be16(1), Be16(1), Be16(1), Be32(static_cast<uint32_t>(n))}));
  Bytes plain = Unscrambled(Bytes(request.begin() + 18, request.begin() + 18 + n));
  EXPECT_LT(plain[1], 128);  // the prefix is a 15-bit number
  EXPECT_EQ(std::string(plain.begin() + 2, plain.end()), conn_string);
  EXPECT_EQ(Bytes(request.end() - 4, request.end()), Be32(511));

  EXPECT_EQ(out.server_conn, 4711);
  EXPECT_EQ(out.cancel_key, 0xBEEF);
  EXPECT_STREQ(out.completed, completed.c_str());
  EXPECT_EQ(out.extra, 8u);
  EXPECT_STREQ(out.server_info.dbms_name, "TestDBMS");
  EXPECT_EQ(out.info154.longs[4], 104u);
  EXPECT_EQ(out.info96.masks[23], 5u);
  ASSERT_EQ(out.type_count, 1);
  EXPECT_STREQ(out.types[0].type_name, "INTEGER");
  ASSERT_EQ(out.table_type_count, 1);
  EXPECT_STREQ(out.table_types[0].name, "TABLE");
  EXPECT_EQ(out.functions[99], 1);
  EXPECT_STREQ(out.connect_result.qualifier, "master");
  EXPECT_EQ(out.connect_result.packet_size, 4096u);
  EXPECT_EQ(out.info52.values[12], 9u);
}

TEST_F(LoginTest, LongConnectionStringsAreCut) {
  struct Case {
    int32_t out_size;
    size_t expected;
  };
  // A 600-character string is always sent as 510 characters. The 510-character completed string is
  // cut to out_size - 1 but never beyond 510, so 511 and 600 both give 510 and 20 gives 19.
  const Case cases[] = {{511, 510}, {600, 510}, {20, 19}};
  const std::string conn_string(600, 'k');
  for (const Case& c : cases) {
    ScriptedPeer peer(
        {{Greet(), ExpectRequest(),
          testing_peer::Reply(ReplyBytes(0, LoginReplyFields(std::string(510, 'c'))))}});
    LoginOut out;
    EXPECT_EQ(out.Login(peer.address(), conn_string.c_str(), c.out_size), 0);
    std::vector<Bytes> received = peer.Received(0);
    ASSERT_EQ(received.size(), 1u);
    EXPECT_EQ(received[0].size(), 14 + 4 + 512 + 4u);  // prefix and 510 characters
    EXPECT_EQ(std::strlen(out.completed), c.expected) << c.out_size;
  }
}

TEST_F(LoginTest, UnreachableServersAreDroppedUntilOneAnswers) {
  std::string refused1 = RefusedAddress(), refused2 = RefusedAddress();
  // Each round gets a fresh peer between two refused addresses and must end connected to it, with
  // exactly one accepted connection.
  for (int round = 0; round < 3; ++round) {
    ScriptedPeer peer(
        {{Greet(), ExpectRequest(), testing_peer::Reply(ReplyBytes(0, LoginReplyFields("x")))}});
    LoginOut out;
    EXPECT_EQ(out.Login(refused1 + "," + peer.address() + "," + refused2, "x"), 0);
    EXPECT_NE(out.conn, nullptr);
    EXPECT_EQ(out.server_conn, 4711);
    EXPECT_EQ(peer.accepted(), 1);
  }
}

TEST_F(LoginTest, NoReachableServerEndsTheLogin) {
  struct Case {
    std::string list;
    uint32_t code;
    size_t attempts;
  };
  // Three refused servers give three attempts. A list of only commas, or an empty one, names no
  // host, so no attempt is made and the last error is host-not-found.
  const Case cases[] = {
      {RefusedAddress(), kNetErrRefused, 1},
      {RefusedAddress() + "," + RefusedAddress() + "," + RefusedAddress(), kNetErrRefused, 3},
      {",,", kNetErrHostNotFound, 0},
      {"", kNetErrHostNotFound, 0},
  };
  for (const Case& c : cases) {
    {
      // Clears the recorded waits under their lock, so each case counts only its own.
      std::lock_guard<std::mutex> hold(g_waits_mutex);
      g_waits.clear();
    }
    LoginOut out;
    EXPECT_EQ(out.Login(c.list, "DSN=x"), kReplyFailed) << c.list;
    EXPECT_EQ(out.conn, nullptr) << c.list;
    EXPECT_EQ(TlsSlotGet(), c.code) << c.list;
    // Three refused servers make 27 waits; the hostless lists make none.
    EXPECT_EQ(Waits().size(), 9 * c.attempts) << c.list;  // nine waits per server tried
  }
}

TEST_F(LoginTest, AReplyThatCannotBeReadStillHandsBackTheConnection) {
  Bytes fields = LoginReplyFields("x");
  // Drops one byte of the last info52 value, so the unpack cannot finish.
  fields.pop_back();  // the last record cut short
  ScriptedPeer peer({{Greet(), ExpectRequest(), testing_peer::Reply(ReplyBytes(0, fields))}});
  LoginOut out;
  EXPECT_EQ(out.Login(peer.address(), "x"), kReplyFailed);
  ASSERT_NE(out.conn, nullptr);  // the caller closes it
  EXPECT_EQ(out.conn->error_kind, kRpcErrUnpack);
  // The value was -1 before the call and is 0 after it: the outputs were cleared first and nothing
  // from the reply was kept.
  EXPECT_EQ(out.server_conn, 0);
  EXPECT_EQ(out.types, nullptr);
  EXPECT_EQ(out.type_count, 0);
  EXPECT_EQ(out.table_types, nullptr);
  EXPECT_STREQ(out.completed, "");
}

TEST_F(LoginTest, TheApplicationsRandomSequenceIsLeftAlone) {
  // Reseeding replays the same three values; rand must still give them after the texts and picks,
  // so neither draws from std::rand.
  std::srand(1234);
  int expected[3] = {std::rand(), std::rand(), std::rand()};
  std::srand(1234);
  uint8_t text[kLoginMaxText];
  for (int i = 0; i < 3; ++i) {
    BuildLoginText("DSN=x", text);
    char list[] = "a:1,b:2,c:3";
    char entry[8];
    PickServerFromList(list, entry, sizeof entry, nullptr);
  }
  for (int value : expected) EXPECT_EQ(std::rand(), value);
}

TEST_F(LoginTest, TheLoginTextIsAFifteenBitPrefixAndTheString) {
  uint8_t text[kLoginMaxText];
  bool high_byte_varies = false;
  for (int i = 0; i < 200; ++i) {
    // Two prefix bytes plus the five characters of DSN=x.
    ASSERT_EQ(BuildLoginText("DSN=x", text), 7u);
    EXPECT_LT(text[1], 128);
    // Over 200 runs the high byte must be nonzero at least once, so the prefix uses more than
    // eight bits.
    if (text[1] != 0) high_byte_varies = true;
    EXPECT_EQ(std::memcmp(text + 2, "DSN=x", 5), 0);
  }
  EXPECT_TRUE(high_byte_varies);
  EXPECT_EQ(BuildLoginText(nullptr, text), 2u);
}

}  // namespace
