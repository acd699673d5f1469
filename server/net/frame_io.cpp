#include "server/net/frame_io.h"

#include <poll.h>
#include <sys/socket.h>

#include <algorithm>
#include <cerrno>
#include <chrono>
#include <climits>
#include <cstring>

#include "wire/byte_order.h"

namespace velsrv {

namespace {

constexpr uint32_t kFirstReadStep = 64u << 10;

enum class ReadResult { kOk, kClosed, kTimeout };

using Clock = std::chrono::steady_clock;

// What is left of the time from `deadline`, for poll: at least 0.
int RemainingMs(Clock::time_point deadline) {
  auto left = std::chrono::duration_cast<std::chrono::milliseconds>(deadline - Clock::now());
  return left.count() > 0 ? static_cast<int>(std::min<int64_t>(left.count(), INT32_MAX)) : 0;
}

// Waits for input until the deadline, or without limit when there is none.
ReadResult WaitReadable(int fd, const Clock::time_point* deadline) {
  for (;;) {
    pollfd p{fd, POLLIN, 0};
    int r = ::poll(&p, 1, deadline != nullptr ? RemainingMs(*deadline) : -1);
    if (r < 0 && errno == EINTR) continue;
    if (r == 0) return ReadResult::kTimeout;
    if (r < 0) return ReadResult::kClosed;
    return ReadResult::kOk;
  }
}

// Reads up to `n` bytes once input is there.
ReadResult ReadSome(int fd, uint8_t* out, size_t n, const Clock::time_point* deadline,
                    size_t* got) {
  for (;;) {
    ReadResult w = WaitReadable(fd, deadline);
    if (w != ReadResult::kOk) return w;
    ssize_t k = ::recv(fd, out, n, 0);
    if (k < 0 && (errno == EINTR || errno == EAGAIN)) continue;
    if (k <= 0) return ReadResult::kClosed;
    *got = static_cast<size_t>(k);
    return ReadResult::kOk;
  }
}

// The whole of `n` bytes by the deadline: a client that sends a byte now and
// then cannot stretch it.
ReadResult ReadExact(int fd, uint8_t* out, size_t n, const Clock::time_point* deadline) {
  size_t got = 0;
  while (got < n) {
    size_t k = 0;
    ReadResult r = ReadSome(fd, out + got, n - got, deadline, &k);
    if (r != ReadResult::kOk) return r;
    got += k;
  }
  return ReadResult::kOk;
}

FrameResult FromRead(ReadResult r) {
  return r == ReadResult::kTimeout ? FrameResult::kTimeout : FrameResult::kBad;
}

// Sends what the socket takes now, or waits up to `timeout_ms` for it to
// take some: a client that takes nothing for that long is given up on,
// however long the whole takes while it keeps reading.
FrameResult SendSome(int fd, const msghdr& msg, int timeout_ms, size_t* sent) {
  for (;;) {
    ssize_t k = ::sendmsg(fd, &msg, MSG_NOSIGNAL | MSG_DONTWAIT);
    if (k >= 0) {
      *sent = static_cast<size_t>(k);
      return FrameResult::kOk;
    }
    if (errno == EINTR) continue;
    if (errno != EAGAIN && errno != EWOULDBLOCK) return FrameResult::kClosed;
    pollfd p{fd, POLLOUT, 0};
    int r = ::poll(&p, 1, timeout_ms);
    if (r < 0 && errno == EINTR) continue;
    if (r == 0) return FrameResult::kTimeout;
    if (r < 0) return FrameResult::kClosed;
  }
}

// All of the parts, in order.
FrameResult WriteAll(int fd, iovec* parts, size_t count, int timeout_ms) {
  while (count > 0) {
    msghdr msg{};
    msg.msg_iov = parts;
    msg.msg_iovlen = count;
    size_t sent = 0;
    FrameResult r = SendSome(fd, msg, timeout_ms, &sent);
    if (r != FrameResult::kOk) return r;
    while (count > 0 && sent >= parts->iov_len) {
      sent -= parts->iov_len;
      ++parts;
      --count;
    }
    if (count > 0) {
      parts->iov_base = static_cast<uint8_t*>(parts->iov_base) + sent;
      parts->iov_len -= sent;
    }
  }
  return FrameResult::kOk;
}

}  // namespace

FrameResult ExchangeGreeting(int fd, int timeout_ms) {
  uint8_t theirs[kGreetingSize];
  // The time runs from the connection's start: a client that says nothing
  // holds no connection either.
  Clock::time_point deadline = Clock::now() + std::chrono::milliseconds(timeout_ms);
  ReadResult r = ReadExact(fd, theirs, sizeof theirs, &deadline);
  if (r != ReadResult::kOk) return FromRead(r);
  uint8_t ours[kGreetingSize] = {};
  static const char kText[] = "velsrv";
  std::memcpy(ours, kText, sizeof kText - 1);
  iovec part{ours, sizeof ours};
  return WriteAll(fd, &part, 1, timeout_ms);
}

FrameResult FrameReader::Read(uint32_t max_payload, int timeout_ms, MsgBuf* request,
                              const Clock::time_point* until) {
  request->write_len = 0;
  request->read_pos = 0;
  // Idle between calls for as long as the client likes: a plain receive
  // blocks until the next frame begins (or the connection ends).
  if (begin_ == end_) {
    begin_ = end_ = 0;
    if (until != nullptr) {
      ReadResult w = WaitReadable(fd_, until);
      if (w == ReadResult::kTimeout) return FrameResult::kIdle;
      if (w != ReadResult::kOk) return FrameResult::kClosed;
    }
    ssize_t k;
    do {
      k = ::recv(fd_, stash_, sizeof stash_, 0);
    } while (k < 0 && errno == EINTR);
    if (k <= 0) return FrameResult::kClosed;
    end_ = static_cast<size_t>(k);
  }
  Clock::time_point deadline = Clock::now() + std::chrono::milliseconds(timeout_ms);
  if (until != nullptr && *until < deadline) deadline = *until;
  // Takes up to `n` bytes into `out`: first what is held, then at most one
  // receive into the stash (only ever of what this frame still lacks when
  // `direct`, which reads straight into `out`).
  auto take = [&](uint8_t* out, size_t n, bool direct, size_t* got) -> ReadResult {
    if (begin_ == end_) {
      begin_ = end_ = 0;
      size_t k = 0;
      ReadResult r = direct ? ReadSome(fd_, out, n, &deadline, &k)
                            : ReadSome(fd_, stash_, sizeof stash_, &deadline, &k);
      if (r != ReadResult::kOk) return r;
      if (direct) {
        *got = k;
        return ReadResult::kOk;
      }
      end_ = k;
    }
    *got = std::min(n, end_ - begin_);
    std::memcpy(out, stash_ + begin_, *got);
    begin_ += *got;
    return ReadResult::kOk;
  };
  uint8_t header[kFrameHeaderSize];
  for (size_t have = 0; have < sizeof header;) {
    size_t k = 0;
    ReadResult r = take(header + have, sizeof header - have, false, &k);
    if (r != ReadResult::kOk) return FromRead(r);
    have += k;
  }
  FrameHeader frame = ParseFrameHeader(header);
  // A sound frame beyond the cap is read to its end, but only its start is
  // kept: enough to answer its request with a refusal.
  if (!FrameHeaderValid(frame, UINT32_MAX)) return FrameResult::kBad;
  uint32_t payload_length = frame.payload_length;
  bool too_large = payload_length > max_payload;
  uint32_t keep = too_large ? std::min(payload_length, kRefusedRequestPrefix) : payload_length;
  // The buffer grows with what has arrived, never ahead of it by more than
  // what has arrived already: a header alone cannot pin the declared size.
  while (request->write_len < keep) {
    uint32_t left = keep - request->write_len;
    uint32_t step = std::min(left, std::max(kFirstReadStep, request->write_len));
    if (!MsgBufReserveWithin(request, step, keep)) return FrameResult::kBad;
    size_t room = std::min<size_t>(left, request->capacity - request->write_len);
    size_t k = 0;
    // A large remainder is read in place; a small one through the stash,
    // which may bring the next request along.
    ReadResult r = take(request->data + request->write_len, room, room >= sizeof stash_, &k);
    if (r != ReadResult::kOk) return FromRead(r);
    request->write_len += static_cast<uint32_t>(k);
  }
  // The message's own length slot says the same again.
  if (LoadBe32(request->data) != payload_length) return FrameResult::kBad;
  if (!too_large) return FrameResult::kOk;
  // The rest goes through the stash and is dropped; what follows the frame
  // stays there for the next read.
  for (uint32_t left = payload_length - keep; left > 0;) {
    if (begin_ == end_) {
      begin_ = end_ = 0;
      ReadResult r = ReadSome(fd_, stash_, sizeof stash_, &deadline, &end_);
      if (r != ReadResult::kOk) return FromRead(r);
    }
    size_t n = std::min<size_t>(left, end_ - begin_);
    begin_ += n;
    left -= static_cast<uint32_t>(n);
  }
  refused_length_ = payload_length;
  return FrameResult::kTooLarge;
}

bool FrameReader::InputWaiting() {
  if (begin_ != end_) return true;
  pollfd p{fd_, POLLIN, 0};
  int r;
  do {
    r = ::poll(&p, 1, 0);
  } while (r < 0 && errno == EINTR);
  return r != 0;
}

FrameResult WriteReplyFrame(int fd, MsgBuf* reply, int timeout_ms) {
  uint32_t n = reply->write_len;
  if (n < 4) return FrameResult::kBad;
  SetLengthSlot(reply);
  uint8_t header[kFrameHeaderSize];
  EncodeFrameHeader(n, header);
  // Header and message in one send where the kernel takes them so.
  iovec parts[2] = {{header, sizeof header}, {reply->data, n}};
  return WriteAll(fd, parts, 2, timeout_ms);
}

}  // namespace velsrv
