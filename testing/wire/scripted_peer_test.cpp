/*
 * Tests that the scripted peer plays its script steps in order, builds frames in the byte layout
 * the tests spell out, and closes at once any connection that has no script.
 */
#include "testing/wire/scripted_peer.h"

#include <arpa/inet.h>
#include <gtest/gtest.h>
#include <netinet/in.h>
#include <sys/socket.h>
#include <unistd.h>

namespace testing_peer {
namespace {

// Returns a connected loopback socket, or -1 when the connect fails, so each test can assert on
// the descriptor before wrapping it.
int ConnectTo(uint16_t port) {
  int fd = ::socket(AF_INET, SOCK_STREAM, 0);
  sockaddr_in addr{};
  addr.sin_family = AF_INET;
  addr.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
  addr.sin_port = htons(port);
  if (::connect(fd, reinterpret_cast<sockaddr*>(&addr), sizeof addr) != 0) {
    ::close(fd);
    return -1;
  }
  return fd;
}

TEST(ScriptedPeer, PlaysGreetingRequestAndReply) {
  Bytes request = {0, 0, 0, 0, 0, 1, 0, 2, 0, 2, 0, 1};
  Bytes expected = request;
  // WriteFrame overwrites the first 4 payload bytes with the payload length, so the peer sees 12
  // in the last of them.
  expected[3] = 12;  // a sender fills the length slot
  ScriptedPeer peer({{Greet(), ExpectRequest(expected), Reply({0, 0, 0, 0, 0xAB})}});
  int fd = ConnectTo(peer.port());
  ASSERT_GE(fd, 0);
  PeerConnection client(fd);
  Bytes greeting(kGreetingSize, 'x');
  ASSERT_TRUE(client.WriteAll(greeting.data(), greeting.size()));
  ASSERT_TRUE(client.ReadExact(greeting.data(), greeting.size()));
  ASSERT_TRUE(client.WriteFrame(request));
  Bytes reply;
  ASSERT_TRUE(client.ReadFrame(&reply));
  // The 5-byte reply comes back with its length slot set to 5 and its other bytes unchanged.
  EXPECT_EQ(reply, (Bytes{0, 0, 0, 5, 0xAB}));
  EXPECT_TRUE(peer.AllStepsPassed());
  ASSERT_EQ(peer.Received(0).size(), 1u);
}

TEST(ScriptedPeer, FrameLayout) {
  Bytes payload(14, 0);
  Bytes frame = Frame(payload);
  Bytes head(frame.begin(), frame.begin() + 20);
  EXPECT_EQ(head,
            (Bytes{0x27, 0xB2, 0x5D, 0x1A, 0, 0, 0, 30, 0, 0, 0, 0, 0, 0, 0, 14, 0, 0, 0, 14}));
  EXPECT_EQ(frame.size(), 30u);
}

TEST(ScriptedPeer, ConnectionsBeyondTheScriptsAreClosed) {
  // With no scripts, connection 0 is already beyond them, so the peer closes it and the client's
  // read ends without a byte.
  ScriptedPeer peer({});
  int fd = ConnectTo(peer.port());
  ASSERT_GE(fd, 0);
  PeerConnection client(fd);
  uint8_t byte;
  EXPECT_FALSE(client.ReadExact(&byte, 1));
}

}  // namespace
}  // namespace testing_peer
