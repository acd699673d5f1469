#include "server/net/session_loop.h"

#include <algorithm>
#include <chrono>
#include <climits>
#include <cstdio>
#include <exception>
#include <new>

#include "server/log.h"
#include "server/net/frame_io.h"
#include "server/procs/dispatcher.h"
#include "server/results/ended_cursor.h"
#include "server/results/row_block_builder.h"
#include "server/session/freed_memory.h"

namespace velsrv {

namespace {

// The log line of a connection that the server ends for what it sent.
void LogFault(Session& session, FrameResult r, const char* what) {
  // A refused connection's refusal is in the log already.
  if (!session.refusal().empty()) return;
  if (r == FrameResult::kTimeout)
    Log(LogLevel::kWarning, "connection from " + session.peer_address() + " closed: " + what +
                                " not finished within the request timeout");
  else if (r == FrameResult::kBad)
    Log(LogLevel::kWarning, "connection from " + session.peer_address() + " closed: bad " + what);
  else if (r == FrameResult::kIdle)
    Log(LogLevel::kWarning,
        "connection from " + session.peer_address() + " closed: no login within the login timeout");
}

// Runs one step of the session's work. A step that runs out of memory (or
// fails in any other way C++ reports) ends its own connection, never the
// server: what it left half done goes with the connection, whose client
// sees its link fail. False, logged, when it did.
template <typename Step>
bool Guarded(Session& session, Step step) {
  try {
    step();
    return true;
  } catch (const std::bad_alloc&) {
    Log(LogLevel::kWarning,
        "connection from " + session.peer_address() + " closed: the server ran out of memory");
  } catch (const std::exception& e) {
    Log(LogLevel::kError, "connection from " + session.peer_address() +
                              " closed: the server failed to answer it: " + e.what());
  }
  return false;
}

// The largest request served before a login (a login's text, the lists,
// the administrative calls take a few kilobytes): a connection without one
// gets no buffer of max_request_bytes.
constexpr uint32_t kMaxRequestBeforeLogin = 64u << 10;

// What is left of the time until `t`, in milliseconds, at least 0.
int MsUntil(std::chrono::steady_clock::time_point t) {
  auto left =
      std::chrono::duration_cast<std::chrono::milliseconds>(t - std::chrono::steady_clock::now());
  return static_cast<int>(std::clamp<int64_t>(left.count(), 0, INT32_MAX));
}

// "12.3 s": how long a connection lasted.
std::string Seconds(std::chrono::steady_clock::duration lasted) {
  char text[32];
  std::snprintf(text, sizeof text, "%.1f s", std::chrono::duration<double>(lasted).count());
  return text;
}

}  // namespace

void RunSession(const std::shared_ptr<Session>& session, int fd) {
  const auto started = std::chrono::steady_clock::now();
  const ServerConfig& config = session->context().config();
  int timeout_ms = config.request_timeout_seconds * 1000;
  MsgBuf* request = MsgBufCreate();
  MsgBuf* reply = MsgBufCreate();
  FrameResult r = FrameResult::kClosed;
  // Until it has logged in, a connection lives no longer than the login
  // timeout: one that says nothing holds no place for long.
  if (request != nullptr && reply != nullptr)
    r = ExchangeGreeting(fd, std::min(timeout_ms, MsUntil(session->login_deadline())));
  if (r != FrameResult::kOk) {
    LogFault(*session, r, "greeting");
  } else {
    FrameReader frames(fd);
    std::chrono::steady_clock::time_point login_deadline;
    auto bound = [&]() -> const std::chrono::steady_clock::time_point* {
      if (session->logged_in()) return nullptr;
      login_deadline = session->login_deadline();
      return &login_deadline;
    };
    auto cap = [&] {
      return session->logged_in() ? config.max_request_bytes
                                  : std::min(config.max_request_bytes, kMaxRequestBeforeLogin);
    };
    while ((r = frames.Read(cap(), timeout_ms, request, bound())) == FrameResult::kOk ||
           r == FrameResult::kTooLarge) {
      if (r == FrameResult::kTooLarge && frames.refused_length() <= config.max_request_bytes) {
        r = FrameResult::kBad;
        break;
      }
      DispatchOutcome outcome = DispatchOutcome::kClose;
      if (r == FrameResult::kOk) {
        if (!Guarded(*session, [&] { outcome = Dispatch(*session, request, reply); })) break;
      } else {
        Log(LogLevel::kWarning, "connection from " + session->peer_address() + ": request of " +
                                    std::to_string(frames.refused_length()) +
                                    " bytes refused (max_request_bytes " +
                                    std::to_string(config.max_request_bytes) + ")");
        if (!Guarded(*session, [&] {
              outcome = DispatchRefused(*session, request, frames.refused_length(),
                                        config.max_request_bytes, reply);
            }))
          break;
      }
      if (outcome != DispatchOutcome::kReply) {
        if (session->refusal().empty())
          Log(LogLevel::kWarning,
              "connection from " + session->peer_address() + " closed: bad request");
        break;
      }
      // Without a login the reply, too, goes by the login's deadline.
      const bool logged_in = session->logged_in();
      FrameResult sent = WriteReplyFrame(
          fd, reply, logged_in ? timeout_ms : std::min(timeout_ms, MsUntil(*bound())));
      if (sent == FrameResult::kTimeout && logged_in)
        Log(LogLevel::kWarning, "connection from " + session->peer_address() +
                                    " closed: the client took none of a reply within the "
                                    "request timeout");
      else if (sent == FrameResult::kTimeout)
        LogFault(*session, FrameResult::kIdle, "reply");
      if (sent != FrameResult::kOk) break;
      if (session->stop_server_after_reply) session->context().RequestStop();
      if (session->end_after_reply) break;
      // While the client reads a result's last rows, its cursor closes.
      if (!Guarded(*session, [&] { CloseEndedCursor(*session); })) break;
      // While the client decodes a block the next one is built, until its
      // next request comes.
      if (!Guarded(*session,
                   [&] { BuildBlockAhead(*session, [&frames] { return frames.InputWaiting(); }); }))
        break;
      // A large request or reply is not kept for the rest of the session.
      if (request->capacity > (1u << 20)) {
        MsgBufFree(request);
        request = MsgBufCreate();
        if (request == nullptr) break;
      }
      if (reply->capacity > (1u << 20)) {
        MsgBufFree(reply);
        reply = MsgBufCreate();
        if (reply == nullptr) break;
      }
    }
    LogFault(*session, r, "frame");
  }
  MsgBufFree(request);
  MsgBufFree(reply);
  // Named by its login's connection id, as the login line names it.
  LoginState state = session->login_state();
  int32_t id = state == LoginState::kLoggedIn || state == LoginState::kLoggedOut
                   ? session->connection_id()
                   : 0;
  session->EndLogin();
  ReturnFreedMemory();
  Log(LogLevel::kInfo,
      (id != 0 ? "connection " + std::to_string(id) : std::string("connection without a login")) +
          " from " + session->peer_address() + " ended after " +
          Seconds(std::chrono::steady_clock::now() - started));
}

}  // namespace velsrv
