/*
 * Tests the mapping of socket and system errors to codes, the parsing and resolution of server
 * texts, and the TCP transport against ScriptedPeer servers. The transport tests cover connects
 * with either separator, proxy settings read from the profile, refused and unanswered connects
 * retried within deadlines, reads served from stashed bytes, sends to a peer that has gone, the
 * NetPeerName kinds and the protocol trace. TransportTest clears the proxy section before and
 * after each test, so proxy settings never carry over. Retry waits are checked through the
 * recorded Waits().
 */
#include "driver/lna/transport/transport.h"

#include <fcntl.h>
#include <netinet/in.h>
#include <netinet/tcp.h>
#include <sys/socket.h>
#include <unistd.h>

#include <cerrno>
#include <chrono>
#include <cstring>
#include <numeric>
#include <string>
#include <thread>

#include "common/settings/profile.h"
#include "common/sync/tls_slot.h"
#include "driver/lna/transport/net_error.h"
#include "driver/lna/transport/net_stash.h"
#include "driver/lna/transport/server_address.h"
#include "testing/base/temp_dir.h"
#include "testing/wire/net_test_support.h"

namespace {

using namespace lna_test;
using testing_peer::ScriptedPeer;
using Clock = std::chrono::steady_clock;

long MsSince(Clock::time_point start) {
  return static_cast<long>(
      std::chrono::duration_cast<std::chrono::milliseconds>(Clock::now() - start).count());
}

// The profile key and section from which the proxy settings are read.
constexpr char kProxyPath[] = "\\HKEY_CURRENT_USER\\SOFTWARE\\Velto";
constexpr char kProxySection[] = "Client\\6.1\\Firewall Tunneling";

// Kind 5 does not use the socket, so none is passed, and the buffer has room for the longest real
// server text.
std::string RealServer() {
  char text[kNetMaxRealServer + 1] = "";
  uint32_t size = sizeof text;
  EXPECT_EQ(NetPeerName(kNetNoSocket, kNetRealServer, text, &size), 1);
  return text;
}

// Each socket error number has its own code. Numbers without a mapping, 0 among them, give 100.
TEST(NetError, SocketErrorsBecomeCodes) {
  struct Case {
    int32_t socket_error;
    uint32_t code;
  };
  const Case cases[] = {
      {kWsaEintr, 101},
      {kWsaEbadf, 102},
      {kWsaEacces, 103},
      {kWsaEfault, 104},
      {kWsaEinval, 105},
      {kWsaEmfile, 106},
      {kWsaEwouldblock, 107},
      {kWsaEnetunreach, 123},
      {kWsaEconnreset, 126},
      {kWsaEtimedout, 132},
      {kWsaEconnrefused, 133},
      {kWsaEhostunreach, 137},
      {kWsaEremote, 143},
      {kWsaEdiscon, 144},
      {kWsaSysNotReady, 145},
      {kWsaVerNotSupported, 146},
      {kWsaNotInitialised, 147},
      {kWsaHostNotFound, 148},
      {kWsaNoData, 151},
      {10072, 100},
      {0, 100},
      {11005, 100},
  };
  for (const Case& c : cases) EXPECT_EQ(NetErrorCode(c.socket_error), c.code) << c.socket_error;
}

// errno values map through their socket meaning: EPIPE, like ECONNRESET, gives 126. ENOENT has no
// socket meaning and gives 100.
TEST(NetError, SystemErrorsTakeTheCodesOfTheirSocketMeaning) {
  struct Case {
    int error;
    uint32_t code;
  };
  const Case cases[] = {
      {ECONNREFUSED, 133}, {ETIMEDOUT, 132}, {ENETUNREACH, 123}, {EHOSTUNREACH, 137},
      {ECONNRESET, 126},   {EPIPE, 126},     {EINTR, 101},       {EMFILE, 106},
      {EAGAIN, 107},       {ENOTSOCK, 110},  {EISCONN, 128},     {ENOENT, 100},
  };
  for (const Case& c : cases) {
    EXPECT_EQ(NetErrorCode(PlatSockErrorFromErrno(c.error)), c.code) << std::strerror(c.error);
  }
}

// The last '.' becomes ':' only when the text has no ':'; a text with neither separator stays as
// it is.
TEST(ServerAddress, RealServerTextTakesEitherSeparator) {
  struct Case {
    const char* given;
    const char* real;
  };
  const Case cases[] = {
      {"dbhost:1583", "dbhost:1583"},     {"dbhost.1583", "dbhost:1583"},
      {"10.1.2.3:1583", "10.1.2.3:1583"},  // a colon keeps the dots as they are
      {"10.1.2.3.1583", "10.1.2.3:1583"}, {"dbhost", "dbhost"},
  };
  for (const Case& c : cases) {
    char out[kNetMaxRealServer + 1];
    NetRealServerText(c.given, out);
    EXPECT_STREQ(out, c.real) << c.given;
  }
}

TEST(ServerAddress, Resolves) {
  struct Case {
    const char* address;
    bool ok;
    uint16_t port;
    uint32_t code;
  };
  // A leading blank before the port is accepted, and a service name is looked up. An unknown
  // service fails with the look-up's no-data code. A missing separator, an empty port, or a number
  // above 65535 fails with host-not-found. Accumulation stops once the value passes 0xFFFF, so
  // 99999999999 cannot overflow into a valid port.
  const Case cases[] = {
      {"127.0.0.1:1583", true, 1583, 0},
      {"127.0.0.1.1583", true, 1583, 0},
      {"127.0.0.1: 1583", true, 1583, 0},
      {"127.0.0.1:http", true, 80, 0},  // a service name, through the services database
      {"127.0.0.1:no-such-service", false, 0, kNetErrNoData},
      {"dbhost", false, 0, kNetErrHostNotFound},  // no separator at all
      {"127.0.0.1:", false, 0, kNetErrHostNotFound},
      {"127.0.0.1:65536", false, 0, kNetErrHostNotFound},  // would wrap to another port
      {"127.0.0.1:99999999999", false, 0, kNetErrHostNotFound},
  };
  for (const Case& c : cases) {
    PlatInetAddress a{};
    // Cleared so that a stale code cannot satisfy the failure check.
    TlsSlotSet(0);
    EXPECT_EQ(NetResolveAddress(c.address, &a), c.ok ? 1 : 0) << c.address;
    if (c.ok) {
      // The resolved address is kept in network byte order.
      EXPECT_EQ(a.address, htonl(INADDR_LOOPBACK)) << c.address;
      EXPECT_EQ(a.port, c.port) << c.address;
    } else {
      EXPECT_EQ(TlsSlotGet(), c.code) << c.address;
    }
  }
}

class TransportTest : public NetTest {
 protected:
  void SetUp() override {
    NetTest::SetUp();
    // A null key and value clear the proxy section, so each test starts without a proxy.
    ProfileWriteString(kProxyPath, kProxySection, nullptr, nullptr);
  }
  void TearDown() override {
    ProfileWriteString(kProxyPath, kProxySection, nullptr, nullptr);
    NetTest::TearDown();
  }
};

TEST_F(TransportTest, ConnectsWithEitherSeparator) {
  for (const char* separator : {":", "."}) {
    ScriptedPeer peer({{testing_peer::ReadGreeting()}});
    std::string text = "127.0.0.1" + std::string(separator) + std::to_string(peer.port());
    // The code is set to 77 so that the check below shows a successful connect resets it to 0.
    TlsSlotSet(77);
    NetSocket s = hNetConnect(text.c_str());
    ASSERT_NE(s, kNetNoSocket) << text;
    EXPECT_EQ(TlsSlotGet(), 0u);
    // The real server text uses ':' even when the request used '.'.
    EXPECT_EQ(RealServer(), peer.address());
    uint8_t greeting[255] = {};
    // Sending the 255 bytes lets the peer's ReadGreeting step pass.
    EXPECT_EQ(i32NetSend(s, greeting, sizeof greeting), 255);
    EXPECT_TRUE(peer.AllStepsPassed());

    // The connected socket must have keep-alive and no-delay turned on; len fits both int options.
    int keepalive = 0, no_delay = 0;
    socklen_t len = sizeof keepalive;
    ASSERT_EQ(getsockopt(s, SOL_SOCKET, SO_KEEPALIVE, &keepalive, &len), 0);
    EXPECT_EQ(keepalive, 1);
    // A request must not wait for the acknowledgement of the one before.
    ASSERT_EQ(getsockopt(s, IPPROTO_TCP, TCP_NODELAY, &no_delay, &len), 0);
    EXPECT_EQ(no_delay, 1);
    NetClose(s);
  }
}

TEST_F(TransportTest, ThroughTheProxyTheRealServerStaysTheRequestedOne) {
  // Each spelling of true enables the proxy. The peer serves as the proxy, so the connect reaches
  // it, while the real server stays the requested "dbhost:1583", which is never resolved.
  for (const char* use : {"TRUE", "1", "true"}) {
    ScriptedPeer peer({{testing_peer::ReadGreeting()}});
    ProfileWriteString(kProxyPath, kProxySection, "UseProxyServer", use);
    ProfileWriteString(kProxyPath, kProxySection, "ProxyServer", "127.0.0.1");
    ProfileWriteString(kProxyPath, kProxySection, "ProxyPort", std::to_string(peer.port()).c_str());
    NetSocket s = hNetConnect("dbhost.1583");
    ASSERT_NE(s, kNetNoSocket) << use;
    EXPECT_EQ(RealServer(), "dbhost:1583");
    uint8_t greeting[255] = {};
    i32NetSend(s, greeting, sizeof greeting);
    EXPECT_TRUE(peer.AllStepsPassed());
    // Exactly one connection reached the peer.
    EXPECT_EQ(peer.accepted(), 1);
    NetClose(s);
  }
}

TEST_F(TransportTest, ProxyOffOrUnnamedConnectsDirectly) {
  struct Case {
    const char* use;
    const char* server;
  };
  // "0" and "yes" leave the proxy off, and "1" with an empty server name connects directly too.
  const Case cases[] = {{"0", "127.0.0.1"}, {"yes", "127.0.0.1"}, {"1", ""}};
  for (const Case& c : cases) {
    ScriptedPeer peer({testing_peer::Script{}});
    ProfileWriteString(kProxyPath, kProxySection, "UseProxyServer", c.use);
    ProfileWriteString(kProxyPath, kProxySection, "ProxyServer", c.server);
    // A proxy port where nothing listens: using it would fail the connect.
    ProfileWriteString(kProxyPath, kProxySection, "ProxyPort",
                       std::to_string(testing_peer::UnusedLoopbackPort()).c_str());
    NetSocket s = hNetConnect(peer.address().c_str());
    EXPECT_NE(s, kNetNoSocket) << c.use << " " << c.server;
    NetClose(s);
  }
}

TEST_F(TransportTest, RefusedConnectsAreRetriedWithDoublingWaits) {
  TlsSlotSet(0);
  EXPECT_EQ(hNetConnect(RefusedAddress().c_str()), kNetNoSocket);
  EXPECT_EQ(TlsSlotGet(), kNetErrRefused);
  // Ten refused attempts give nine waits, doubling from 10 ms, and the code says refused.
  EXPECT_EQ(Waits(), (std::vector<uint32_t>{10, 20, 40, 80, 160, 320, 640, 1280, 2560}));
}

// A server whose SYNs are dropped answers no attempt: the connect ends with
// its deadline, not after ten attempts of 5 s each.
TEST_F(TransportTest, AnUnansweredConnectEndsAtItsDeadline) {
  // While silent is in scope, connects go unanswered and each attempt's timeout is recorded.
  ScopedSilentConnects silent;
  Clock::time_point start = Clock::now();
  TlsSlotSet(0);
  EXPECT_EQ(hNetConnect("127.0.0.1:1583", NetDeadline::After(700)), kNetNoSocket);
  EXPECT_LT(MsSince(start), 3000);
  EXPECT_EQ(TlsSlotGet(), kNetErrTimedOut);
  std::vector<int> timeouts = silent.timeouts();
  ASSERT_FALSE(timeouts.empty());
  // The attempts' timeouts add up to no more than the 700 ms deadline, since each is capped at
  // what is left.
  EXPECT_LE(std::accumulate(timeouts.begin(), timeouts.end(), 0), 700);
}

// Used as the sleep, so the waits really pass and the deadline runs down while each wait is
// recorded.
void SleepAndRecord(uint32_t milliseconds) {
  RecordWait(milliseconds);
  std::this_thread::sleep_for(std::chrono::milliseconds(milliseconds));
}

// Refused attempts are retried only while the deadline leaves time for the
// next one; the code still says refused.
TEST_F(TransportTest, RefusedConnectsStopRetryingAtTheDeadline) {
  ScopedSleep sleeping(SleepAndRecord);
  Clock::time_point start = Clock::now();
  TlsSlotSet(0);
  EXPECT_EQ(hNetConnect(RefusedAddress().c_str(), NetDeadline::After(300)), kNetNoSocket);
  EXPECT_LT(MsSince(start), 2000);  // the whole retry waits 5.1 s
  EXPECT_EQ(TlsSlotGet(), kNetErrRefused);
  std::vector<uint32_t> waits = Waits();
  // Example: waits of 10 + 20 + 40 + 80 = 150 ms fit in 300 ms, and the next one, 160 ms, would
  // not.
  EXPECT_LE(std::accumulate(waits.begin(), waits.end(), 0u), 300u);
  EXPECT_LT(waits.size(), 9u);
}

// Listens on the refused port once the second wait comes: the attempts after
// the failed ones must still be able to connect on the same socket.
int g_late_listener = -1;
uint16_t g_late_port = 0;
// Runs at each retry wait. At the second wait (20 ms) it starts listening on the port, so the
// third attempt connects.
void OpenLateListener(uint32_t milliseconds) {
  RecordWait(milliseconds);
  // The wait just recorded is counted, so a size of 2 means the second wait.
  if (Waits().size() != 2) return;
  g_late_listener = socket(AF_INET, SOCK_STREAM, 0);
  sockaddr_in addr{};
  addr.sin_family = AF_INET;
  addr.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
  addr.sin_port = htons(g_late_port);
  if (bind(g_late_listener, reinterpret_cast<sockaddr*>(&addr), sizeof addr) != 0 ||
      listen(g_late_listener, 1) != 0) {
    ADD_FAILURE() << "cannot listen on " << g_late_port;
  }
}

TEST_F(TransportTest, AServerThatComesUpDuringTheRetriesIsReached) {
  g_late_port = testing_peer::UnusedLoopbackPort();
  ScopedSleep late(OpenLateListener);
  std::string address = "127.0.0.1:" + std::to_string(g_late_port);
  NetSocket s = hNetConnect(address.c_str());
  EXPECT_NE(s, kNetNoSocket);
  EXPECT_EQ(TlsSlotGet(), 0u);
  EXPECT_EQ(Waits(), (std::vector<uint32_t>{10, 20}));
  NetClose(s);
  close(g_late_listener);
}

// A pipe end is not a socket. The connect fails with code 110, which is not retried, so no wait is
// recorded.
TEST_F(TransportTest, OtherConnectErrorsAreNotRetried) {
  int pipe_ends[2];
  ASSERT_EQ(pipe(pipe_ends), 0);
  PlatInetAddress to{htonl(INADDR_LOOPBACK), testing_peer::UnusedLoopbackPort()};
  EXPECT_EQ(NetConnectRetry(pipe_ends[0], &to), 0);  // not a socket
  EXPECT_EQ(TlsSlotGet(), 110u);
  EXPECT_TRUE(Waits().empty());
  close(pipe_ends[0]);
  close(pipe_ends[1]);
}

TEST_F(TransportTest, ReadsGatherPiecesAndReportAPeerThatCloses) {
  using testing_peer::SendRaw;
  using testing_peer::StallMs;
  // The first connection gets the first script: 255 bytes in three 85-byte pieces, 20 ms apart.
  // The second gets 100 bytes and then a hang-up.
  Bytes piece(85, 0x5A);
  ScriptedPeer peer({
      {SendRaw(piece), StallMs(20), SendRaw(piece), StallMs(20), SendRaw(piece)},
      {SendRaw(Bytes(100, 1)), testing_peer::CloseConnection()},
  });
  uint8_t buffer[255];

  NetSocket whole = hNetConnect(peer.address().c_str());
  ASSERT_NE(whole, kNetNoSocket);
  // One read gathers all three pieces.
  EXPECT_EQ(i32NetRead(whole, buffer, 255), 255);
  EXPECT_EQ(buffer[254], 0x5A);

  NetSocket cut = hNetConnect(peer.address().c_str());
  ASSERT_NE(cut, kNetNoSocket);
  // The 100 bytes are fewer than the 255 asked for, so the read reports the close with 0.
  EXPECT_EQ(i32NetRead(cut, buffer, 255), 0);
  EXPECT_EQ(TlsSlotGet(), kNetErrClosed);
  EXPECT_EQ(i32NetRead(cut, buffer, 0), 0);
  NetClose(whole);
  NetClose(cut);
}

// What arrived in one piece serves several reads; the wait for readable
// bytes knows of it; a read larger than the stash arrives whole; a read
// whose bytes do not come fails at its bound.
TEST_F(TransportTest, ReadsAreServedFromWhatArrivedAndEndAtTheirBound) {
  using testing_peer::SendRaw;
  using testing_peer::StallMs;
  Bytes small(300);
  for (size_t i = 0; i < small.size(); ++i) small[i] = static_cast<uint8_t>(i);
  // Larger than three stashes, so a single read must take bytes beyond the stash's size.
  Bytes large(3 * kNetStashSize + 17);
  for (size_t i = 0; i < large.size(); ++i) large[i] = static_cast<uint8_t>(i * 7);
  // The last stall keeps the connection open past the 200 ms bound set below.
  ScriptedPeer peer({{SendRaw(small), StallMs(100), SendRaw(large), StallMs(1200)}});
  NetSocket s = hNetConnect(peer.address().c_str());
  ASSERT_NE(s, kNetNoSocket);

  ASSERT_EQ(NetWaitReadable(s, 2000), 1);
  // The pause lets the rest of the 300 bytes arrive before the reads.
  std::this_thread::sleep_for(std::chrono::milliseconds(20));
  Bytes got(small.size());
  EXPECT_EQ(i32NetRead(s, got.data(), 4), 4);
  EXPECT_EQ(NetWaitReadable(s, 0), 1);  // the rest is held already
  EXPECT_EQ(i32NetRead(s, got.data() + 4, 296), 296);
  EXPECT_EQ(got, small);

  got.assign(large.size(), 0);
  EXPECT_EQ(i32NetRead(s, got.data(), static_cast<int32_t>(got.size())),
            static_cast<int32_t>(got.size()));
  EXPECT_EQ(got, large);

  // Timed out, not closed: the peer hangs up only after 1.2 s.
  NetBoundReceives(s, 200);
  TlsSlotSet(0);
  // The bound fails the read with -1 and timed out, not with 0 and closed.
  EXPECT_EQ(i32NetRead(s, got.data(), 1), -1);
  EXPECT_EQ(TlsSlotGet(), kNetErrTimedOut);
  NetClose(s);
}

// Sending to a peer that has closed must not raise a signal; the send fails with code 126 instead.
TEST_F(TransportTest, SendingToAVanishedPeerFailsWithoutASignal) {
  ScriptedPeer peer({{testing_peer::CloseConnection()}});
  NetSocket s = hNetConnect(peer.address().c_str());
  ASSERT_NE(s, kNetNoSocket);
  EXPECT_TRUE(peer.AllStepsPassed());
  Bytes data(4096, 7);
  int32_t result = 0;
  // The first sends may still be taken by the system; a later one fails.
  for (int i = 0; i < 100 && result != -1; ++i) {
    result = i32NetSend(s, data.data(), static_cast<int32_t>(data.size()));
    // The pause gives the peer's reset time to reach the client.
    if (result != -1) usleep(1000);
  }
  EXPECT_EQ(result, -1);
  EXPECT_EQ(TlsSlotGet(), 126u);
  NetClose(s);
}

TEST_F(TransportTest, PeerNameKinds) {
  ScriptedPeer peer({testing_peer::Script{}});
  NetSocket s = hNetConnect(peer.address().c_str());
  ASSERT_NE(s, kNetNoSocket);
  char text[64] = "";
  uint32_t size = sizeof text;
  EXPECT_EQ(NetPeerName(s, kNetPeerAddress, text, &size), 1);
  EXPECT_STREQ(text, "127.0.0.1");

  // The real server text is copied only into a buffer with room for its NUL.
  std::string real = peer.address();
  std::memset(text, 'x', sizeof text);
  // A size equal to the length leaves no room for the NUL. Nothing is copied, but the call still
  // returns 1.
  size = static_cast<uint32_t>(real.size());
  EXPECT_EQ(NetPeerName(s, kNetRealServer, text, &size), 1);
  EXPECT_EQ(text[0], 'x');
  size = static_cast<uint32_t>(real.size() + 1);
  EXPECT_EQ(NetPeerName(s, kNetRealServer, text, &size), 1);
  EXPECT_EQ(std::string(text), real);

  // Kind 3 is not handled and returns 0.
  EXPECT_EQ(NetPeerName(s, 3, text, &size), 0);
  NetClose(s);
}

TEST_F(TransportTest, TheProtocolTraceFollowsConnectsSendsAndReads) {
  const char kDriverPath[] = "HKEY_LOCAL_MACHINE\\Software\\ODBC\\ODBCINST.INI";
  TempDir dir;
  // Level 2 includes I/O tracing, as the expected i32NetSend lines show.
  ProfileWriteString(kDriverPath, "Velto Client", "ProtocolTrace", "2");
  ProfileWriteString(kDriverPath, "Velto Client", "TraceOutput", dir.Path("protocol.log").c_str());
  ScriptedPeer peer({{testing_peer::ReadGreeting(), testing_peer::CloseConnection()}});
  NetSocket s = hNetConnect(peer.address().c_str());
  ASSERT_NE(s, kNetNoSocket);
  uint8_t greeting[255] = {};
  EXPECT_EQ(i32NetSend(s, greeting, sizeof greeting), 255);
  // The peer has hung up after the greeting, so the read returns 0 and traces the close.
  EXPECT_EQ(i32NetRead(s, greeting, 1), 0);
  NetClose(s);
  // Clears the driver section so the trace is off for later tests.
  ProfileWriteString(kDriverPath, "Velto Client", nullptr, nullptr);

  std::string log = dir.Read("protocol.log");
  // A line starting with '>' marks a call's entry, and one starting with '<' marks its return.
  const std::string lines[] = {">hNetConnect: pszHostPort = " + peer.address(),
                               "   REG_CLI_WIN32_KEY = \\HKEY_CURRENT_USER\\SOFTWARE\\Velto.\n",
                               "   UseProxyServer = .\n",
                               "   _RealServer = " + peer.address() + ".\n",
                               "<iNetConnect returned ",
                               ">i32NetSend(0x",
                               "<i32NetSend returned 255.",
                               "   Connection closed in i32NetRead.\n",
                               "<i32NetRead returned 0."};
  for (const std::string& line : lines) {
    EXPECT_NE(log.find(line), std::string::npos) << line << " in:\n" << log;
  }
}

}  // namespace
