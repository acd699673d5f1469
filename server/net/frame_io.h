// The frames of one client connection: the greeting both sides send once,
// then one request frame and one reply frame per call. Network input is not
// trusted: a frame with a bad magic or with fields that disagree ends the
// connection; one beyond the size cap is read to its end and set aside, so
// that its request can be refused and the connection go on.
#pragma once

#include <chrono>
#include <cstdint>

#include "wire/msg_buf.h"
#include "wire/protocol.h"

namespace velsrv {

enum class FrameResult {
  kOk,
  kClosed,    // the peer closed or the socket was shut down, between frames
  kBad,       // a bad magic, fields that disagree, a cut frame
  kTimeout,   // begun but not finished in time; a reply the client took none of in time
  kIdle,      // no frame began before the bound the caller set
  kTooLarge,  // a whole frame beyond the size cap, its payload read and dropped
};

// What a frame beyond the size cap keeps of its payload: the request header
// and the field after it, the connection or statement the request names.
constexpr uint32_t kRefusedRequestPrefix = kMessageHeaderSize + 4;

// Reads the client's 255 greeting bytes and answers with 255 of the server's.
// All 255 must be in within `timeout_ms` of the call.
FrameResult ExchangeGreeting(int fd, int timeout_ms);

// The request frames of one connection. Each receive takes what the socket
// holds, up to a small buffer's worth, so that a frame usually arrives in
// one system call; bytes beyond the frame (the client's next request) wait
// here for the next read.
class FrameReader {
 public:
  explicit FrameReader(int fd) : fd_(fd) {}
  FrameReader(const FrameReader&) = delete;
  FrameReader& operator=(const FrameReader&) = delete;

  // Waits as long as it takes for a frame to begin; once it has, the whole
  // frame must be in within `timeout_ms` of its first byte. `request`
  // receives the payload (the message from its length slot on), read
  // position 0; its buffer grows with the bytes that arrive, not with the
  // size the header declares. `until`, when given, bounds both the wait
  // (kIdle when no frame began by then) and the frame. A frame whose
  // payload is beyond `max_payload` is read to its end within the same time
  // and gives kTooLarge: `request` then holds the payload's first
  // kRefusedRequestPrefix bytes at most, and refused_length() its length.
  FrameResult Read(uint32_t max_payload, int timeout_ms, MsgBuf* request,
                   const std::chrono::steady_clock::time_point* until = nullptr);

  // Whether the next request (or the connection's end) has begun to arrive.
  bool InputWaiting();

  // The payload length of the last frame read as kTooLarge.
  uint32_t refused_length() const { return refused_length_; }

 private:
  static constexpr size_t kStashSize = 64u << 10;
  int fd_;
  uint8_t stash_[kStashSize];
  size_t begin_ = 0;  // the unread bytes of stash_ run from begin_ to end_
  size_t end_ = 0;
  uint32_t refused_length_ = 0;
};

// Fills the reply's length slot and sends it in one frame: kTimeout when
// the client took none of it for `timeout_ms`, kClosed when the connection
// failed.
FrameResult WriteReplyFrame(int fd, MsgBuf* reply, int timeout_ms);

}  // namespace velsrv
