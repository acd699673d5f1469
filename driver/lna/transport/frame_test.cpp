/*
 * Tests the frame layer over an in-memory transport whose send collects bytes and whose read
 * serves a prepared byte string. RpcSendFrame must put the frame header before the message and
 * fill in the message's length slot. RpcRecvFrame must leave the payload in the buffer with the
 * read position at 0, grow the buffer only as bytes arrive, and reject bad headers after reading
 * no more bytes than it needs. The globals are reset by Serve or by hand before each use, so the
 * tests depend on running one at a time.
 */
#include "driver/lna/transport/frame.h"

#include <gtest/gtest.h>

#include <cstring>

#include "common/sync/tls_slot.h"
#include "driver/lna/transport/net_error.h"
#include "testing/wire/scripted_peer.h"
#include "testing/wire/wire_test_bytes.h"

namespace {

using wire_test::Be16;
using wire_test::Be32;
using wire_test::BufFrom;
using wire_test::Bytes;
using wire_test::Cat;
using wire_test::NewBuf;
using wire_test::Written;

// A transport over memory: sends are collected, reads are served from
// `incoming` exactly as the TCP reads are (all n bytes, or 0 at the end).
Bytes g_sent;
// Bytes that FakeRead serves, starting at g_consumed.
Bytes g_incoming;
// How many bytes of g_incoming have been handed out; the failure cases check it to show how far a
// receive read before it stopped.
size_t g_consumed = 0;

int32_t FakeSend(NetSocket, const void* data, int32_t n) {
  const auto* p = static_cast<const uint8_t*>(data);
  g_sent.insert(g_sent.end(), p, p + n);
  return n;
}

// All or nothing: if fewer than n bytes remain, it sets kNetErrClosed and returns 0 without
// consuming any, so a short read leaves g_consumed where the last whole read ended.
int32_t FakeRead(NetSocket, void* buffer, int32_t n) {
  if (g_incoming.size() - g_consumed < static_cast<size_t>(n)) {
    TlsSlotSet(kNetErrClosed);
    return 0;
  }
  std::memcpy(buffer, g_incoming.data() + g_consumed, static_cast<size_t>(n));
  g_consumed += static_cast<size_t>(n);
  return n;
}

// Only the send and read slots are filled, the two that RpcSendFrame and RpcRecvFrame check before
// using the table.
const NetTransport kFake = {nullptr, nullptr, nullptr, FakeSend, FakeRead, nullptr};

// Also rewinds g_consumed, so each receive starts at the first byte of the new input.
void Serve(const Bytes& bytes) {
  g_incoming = bytes;
  g_consumed = 0;
}

TEST(Frame, RequestGoesOutBehindTheFrameHeader) {
  g_sent.clear();
  // The first four bytes are the message's length slot; RpcSendFrame overwrites them with the
  // message length, 14.
  Bytes message = {0xFF, 0xFF, 0xFF, 0xFF, 0, 0, 0, 1, 0, 1, 0, 1, 0, 1};
  auto buf = BufFrom(message);
  ASSERT_EQ(RpcSendFrame(0, &kFake, buf.get()), 1);
  message[0] = message[1] = message[2] = 0;
  message[3] = 14;
  // 30 is the 16 header bytes plus the 14 message bytes; the payload length field after the two
  // zero fields carries 14 again.
  EXPECT_EQ(g_sent, Cat({Be32(0x27B25D1A), Be32(30), Be16(0), Be16(0), Be32(14), message}));
  EXPECT_EQ(Written(buf.get()), message);  // its length slot now filled in
}

TEST(Frame, ReplyIsReadIntoTheMessage) {
  Bytes payload(1500, 0x33);
  Serve(testing_peer::Frame(payload));
  auto buf = NewBuf();
  // Set away from 0 to show that the receive resets the read position.
  buf->read_pos = 9;
  ASSERT_EQ(RpcRecvFrame(0, &kFake, buf.get()), 1);
  EXPECT_EQ(buf->capacity, 2048u);  // grown once, to the power-of-two multiple of 1024
  EXPECT_EQ(buf->read_pos, 0u);
  Bytes frame = testing_peer::Frame(payload);
  EXPECT_EQ(Written(buf.get()), Bytes(frame.begin() + 16, frame.end()));
}

// A peer that declares the largest payload and sends little of it makes the
// buffer grow only with what it sent; a payload that does come whole is
// read whole, however it was split.
TEST(Frame, ThePayloadIsReservedAsItArrives) {
  // 100 KiB is sent, far less than the kRpcMaxPayload that the header declares.
  Bytes sent(100 << 10, 0x44);
  // The frame length, the payload length field and the payload's own length slot all agree, so the
  // header passes validation and only the missing bytes can fail the read.
  Bytes head = Cat({Be32(0x27B25D1A), Be32(kRpcMaxPayload + 16), Be16(0), Be16(0),
                    Be32(kRpcMaxPayload), Be32(kRpcMaxPayload)});
  Serve(Cat({head, sent}));
  auto buf = NewBuf();
  TlsSlotSet(0);
  EXPECT_EQ(RpcRecvFrame(0, &kFake, buf.get()), 0);
  EXPECT_EQ(TlsSlotGet(), kNetErrClosed);
  // Reserving step by step keeps the buffer near what arrived, not near the declared 256 MiB.
  EXPECT_LE(buf->capacity, 4 * sent.size());

  // A pattern with period 251 makes a chunk copied to the wrong offset show in the comparison.
  Bytes payload(3 << 20);
  for (size_t i = 0; i < payload.size(); ++i) payload[i] = static_cast<uint8_t>(i % 251);
  Serve(testing_peer::Frame(payload));
  buf = NewBuf();
  ASSERT_EQ(RpcRecvFrame(0, &kFake, buf.get()), 1);
  Bytes frame = testing_peer::Frame(payload);
  EXPECT_EQ(Written(buf.get()), Bytes(frame.begin() + 16, frame.end()));
}

TEST(Frame, BadRepliesFailTheReceive) {
  Bytes good_head = Cat({Be32(0x27B25D1A), Be32(16 + 20), Be16(0), Be16(0), Be32(20)});
  struct Case {
    const char* name;
    Bytes incoming;
    uint32_t code;
    size_t consumed;
  };
  // consumed is 4 when only the magic is read before failing, and 20 when the 16-byte header and
  // the 4-byte length slot are read before the lengths are checked or the payload read stops.
  const Case cases[] = {
      {"magic in the other byte order", Cat({Be32(0x1A5DB227), Be32(36), Be32(0), Be32(20)}),
       kWireErrBadRead, 4},
      {"payload of the length slot only",
       Cat({Be32(0x27B25D1A), Be32(20), Be32(0), Be32(4), Be32(4)}), kWireErrBadRead, 20},
      {"frame length disagrees",
       Cat({Be32(0x27B25D1A), Be32(99), Be32(0), Be32(20), Be32(20), Bytes(16)}), kWireErrBadRead,
       20},
      {"payload length field disagrees",
       Cat({Be32(0x27B25D1A), Be32(36), Be32(0), Be32(21), Be32(20), Bytes(16)}), kWireErrBadRead,
       20},
      {"payload beyond any real reply",
       Cat({Be32(0x27B25D1A), Be32(kRpcMaxPayload + 17), Be32(0), Be32(kRpcMaxPayload + 1),
            Be32(kRpcMaxPayload + 1)}),
       kWireErrBadRead, 20},
      {"connection closed inside the payload", Cat({good_head, Be32(20), Bytes(10)}), kNetErrClosed,
       20},
      {"connection closed inside the header", Bytes(good_head.begin(), good_head.begin() + 9),
       kNetErrClosed, 4},
  };
  for (const Case& c : cases) {
    Serve(c.incoming);
    auto buf = NewBuf();
    TlsSlotSet(0);
    EXPECT_EQ(RpcRecvFrame(0, &kFake, buf.get()), 0) << c.name;
    EXPECT_EQ(TlsSlotGet(), c.code) << c.name;
    EXPECT_EQ(g_consumed, c.consumed) << c.name;
    // No failing frame grows the buffer beyond 1024 bytes.
    EXPECT_EQ(buf->capacity, 1024u) << c.name;
    EXPECT_EQ(buf->read_pos, 0u) << c.name;
  }
}

}  // namespace
