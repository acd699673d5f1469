/*
 * Implements the platform socket calls over Linux IPv4 TCP sockets and reports failures as kWsa
 * codes kept per thread in t_last_error. On failure a call returns 0, -1 or kPlatNoSocket, after
 * FailErrno has mapped errno through PlatSockErrorFromErrno. PlatSocketTcp makes a socket with
 * keep-alive and no delay. PlatConnect connects it within a timeout by switching it to
 * non-blocking and polling. The send, receive, accept and wait calls retry when a signal
 * interrupts them. Addresses stay in network byte order throughout; only ports are converted.
 */
#include <arpa/inet.h>
#include <fcntl.h>
#include <netinet/in.h>
#include <netinet/tcp.h>
#include <poll.h>
#include <sys/socket.h>
#include <unistd.h>

#include <cerrno>
#include <chrono>
#include <climits>
#include <cstring>
#include <vector>

#include "platform/env.h"
#include "platform/net_socket.h"

namespace {

// The last failure of this thread's socket calls. It holds a kWsa code, or the raw errno when no
// mapping exists. Because it is thread_local, threads never overwrite each other's error.
thread_local int32_t t_last_error = 0;

// Keep-alive timing: the first probe after a minute of silence, then every
// 15 s; four unanswered probes end the connection. A busy server's system
// answers probes, so long queries are not cut.
constexpr int kKeepIdleSeconds = 60;
constexpr int kKeepIntervalSeconds = 15;
constexpr int kKeepCount = 4;

// Returns 0 so that a caller can end with `return FailErrno(errno)` and give its own failure
// result in the same step.
int FailErrno(int error) {
  t_last_error = PlatSockErrorFromErrno(error);
  return 0;
}

// The address is copied as is, because resolution already stores it in network byte order; only
// the port goes through htons. For example, port 8080 becomes the bytes 0x1F 0x90.
sockaddr_in ToSockaddr(const PlatInetAddress* a) {
  sockaddr_in sa{};
  sa.sin_family = AF_INET;
  sa.sin_addr.s_addr = a->address;
  sa.sin_port = htons(a->port);
  return sa;
}

// Reads the flags, changes only O_NONBLOCK and writes them back, so other flags survive. It
// returns 0 when either fcntl fails and leaves errno for the caller, without setting t_last_error.
int SetBlocking(PlatSocket s, bool blocking) {
  int flags = fcntl(s, F_GETFL, 0);
  if (flags < 0) return 0;
  flags = blocking ? (flags & ~O_NONBLOCK) : (flags | O_NONBLOCK);
  return fcntl(s, F_SETFL, flags) == 0;
}

// Drops what a failed or unfinished connect left on the socket, so that it
// can try again.
void Dissolve(PlatSocket s) {
  // A zeroed address whose family is AF_UNSPEC is the form that connect takes as a request to drop
  // the association. The call's own result is ignored, because the caller already holds the error
  // it will report.
  sockaddr unspec{};
  unspec.sa_family = AF_UNSPEC;
  (void)::connect(s, &unspec, sizeof unspec);
}

// Waits for the connect to finish: 0 when it did (result in SO_ERROR),
// an errno value otherwise.
int WaitConnected(PlatSocket s, int timeout_ms) {
  using Clock = std::chrono::steady_clock;
  // The deadline is fixed once, so a retry after EINTR waits only for the time that is left. For
  // example, with 5000 ms and an interruption after 1200 ms, the next poll waits about 3800 ms.
  auto deadline = Clock::now() + std::chrono::milliseconds(timeout_ms);
  for (;;) {
    auto left =
        std::chrono::duration_cast<std::chrono::milliseconds>(deadline - Clock::now()).count();
    // The value is clamped to 0, so an overdue wait makes a last immediate check; a negative
    // timeout would make poll wait forever.
    if (left < 0) left = 0;
    pollfd p{s, POLLOUT, 0};
    int rc = ::poll(&p, 1, static_cast<int>(left));
    // Writable means only that the connect finished, either way; its outcome is read from SO_ERROR
    // below.
    if (rc > 0) break;
    if (rc == 0) return ETIMEDOUT;
    if (errno != EINTR) return errno;
  }
  int error = 0;
  socklen_t len = sizeof error;
  // SO_ERROR is 0 after a successful connect, or the errno of the failed one.
  if (::getsockopt(s, SOL_SOCKET, SO_ERROR, &error, &len) != 0) return errno;
  return error;
}

}  // namespace

int32_t PlatSockLastError() {
  return t_last_error;
}

void PlatSockSetLastError(int32_t error) {
  t_last_error = error;
}

// Several errno values fold into one code, such as EACCES and EPERM, or ENOBUFS and ENOMEM. A
// value with no case is returned unchanged, so callers may see a raw errno; 0 stays 0.
int32_t PlatSockErrorFromErrno(int error) {
  switch (error) {
    case 0:
      return 0;
    case EINTR:
      return kWsaEintr;
    case EBADF:
      return kWsaEbadf;
    case EACCES:
    case EPERM:
      return kWsaEacces;
    case EFAULT:
      return kWsaEfault;
    case EINVAL:
      return kWsaEinval;
    case EMFILE:
    case ENFILE:
      return kWsaEmfile;
    // On Linux EAGAIN has the same value as EWOULDBLOCK, so both land here.
    case EWOULDBLOCK:
      return kWsaEwouldblock;
    case EINPROGRESS:
      return kWsaEinprogress;
    case EALREADY:
      return kWsaEalready;
    case ENOTSOCK:
      return kWsaEnotsock;
    case EDESTADDRREQ:
      return kWsaEdestaddrreq;
    case EMSGSIZE:
      return kWsaEmsgsize;
    case EPROTOTYPE:
      return kWsaEprototype;
    case ENOPROTOOPT:
      return kWsaEnoprotoopt;
    case EPROTONOSUPPORT:
      return kWsaEprotonosupport;
    case ESOCKTNOSUPPORT:
      return kWsaEsocktnosupport;
    case EOPNOTSUPP:
      return kWsaEopnotsupp;
    case EPFNOSUPPORT:
      return kWsaEpfnosupport;
    case EAFNOSUPPORT:
      return kWsaEafnosupport;
    case EADDRINUSE:
      return kWsaEaddrinuse;
    case EADDRNOTAVAIL:
      return kWsaEaddrnotavail;
    case ENETDOWN:
      return kWsaEnetdown;
    case ENETUNREACH:
      return kWsaEnetunreach;
    case ENETRESET:
      return kWsaEnetreset;
    case ECONNABORTED:
      return kWsaEconnaborted;
    case ECONNRESET:
    case EPIPE:  // writing to a connection the peer has dropped
      return kWsaEconnreset;
    case ENOBUFS:
    case ENOMEM:
      return kWsaEnobufs;
    case EISCONN:
      return kWsaEisconn;
    case ENOTCONN:
      return kWsaEnotconn;
    case ESHUTDOWN:
      return kWsaEshutdown;
    case ETOOMANYREFS:
      return kWsaEtoomanyrefs;
    case ETIMEDOUT:
      return kWsaEtimedout;
    case ECONNREFUSED:
      return kWsaEconnrefused;
    case ELOOP:
      return kWsaEloop;
    case ENAMETOOLONG:
      return kWsaEnametoolong;
    case EHOSTDOWN:
      return kWsaEhostdown;
    case EHOSTUNREACH:
      return kWsaEhostunreach;
    case ENOTEMPTY:
      return kWsaEnotempty;
    case EUSERS:
      return kWsaEusers;
    case EDQUOT:
      return kWsaEdquot;
    case ESTALE:
      return kWsaEstale;
    case EREMOTE:
      return kWsaEremote;
    default:
      return error;
  }
}

// Linux sockets need no start-up step, so this always reports success.
int32_t PlatNetStartup() {
  return 0;
}

// Returns 1 with the address in network byte order, or 0 with t_last_error set.
int PlatResolveHost(const char* host, uint32_t* address) {
  in_addr_t dotted = ::inet_addr(host);
  if (dotted != INADDR_NONE) {
    *address = dotted;
    return 1;
  }
  std::vector<uint32_t> found;
  int32_t error = PlatformEnvGet().HostAddresses(host, &found);
  if (error != 0 || found.empty()) {
    // A lookup that succeeds but finds no address is reported as kWsaNoData. Only the first
    // address found is used.
    t_last_error = error != 0 ? error : kWsaNoData;
    return 0;
  }
  *address = found.front();
  return 1;
}

int PlatResolveService(const char* name, const char* protocol, uint16_t* port) {
  uint32_t number = 0;
  // A number the port field cannot hold would name another service.
  if (!PlatformEnvGet().ServicePort(name, protocol, &number) || number > UINT16_MAX) {
    t_last_error = kWsaNoData;
    return 0;
  }
  *port = static_cast<uint16_t>(number);
  return 1;
}

// SOCK_CLOEXEC keeps the socket from being inherited by programs this process executes. If
// keep-alive or no delay cannot be set, the socket is closed, and t_last_error holds the error of
// the step that failed.
PlatSocket PlatSocketTcp() {
  PlatSocket s = ::socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
  if (s < 0) {
    FailErrno(errno);
    return kPlatNoSocket;
  }
  int on = 1;
  bool ready = PlatKeepAlive(s) != 0;
  // Requests go out whole in one send; none waits for an acknowledgement.
  if (ready && ::setsockopt(s, IPPROTO_TCP, TCP_NODELAY, &on, sizeof on) != 0)
    ready = FailErrno(errno) != 0;
  if (!ready) {
    ::close(s);
    return kPlatNoSocket;
  }
  return s;
}

// The options are set in order, and the chain stops at the first failure, so options set before it
// stay on the socket. The function then returns 0 with t_last_error set.
int PlatKeepAlive(PlatSocket s) {
  int on = 1;
  int idle = kKeepIdleSeconds, interval = kKeepIntervalSeconds, count = kKeepCount;
  if (::setsockopt(s, SOL_SOCKET, SO_KEEPALIVE, &on, sizeof on) != 0 ||
      ::setsockopt(s, IPPROTO_TCP, TCP_KEEPIDLE, &idle, sizeof idle) != 0 ||
      ::setsockopt(s, IPPROTO_TCP, TCP_KEEPINTVL, &interval, sizeof interval) != 0 ||
      ::setsockopt(s, IPPROTO_TCP, TCP_KEEPCNT, &count, sizeof count) != 0)
    return FailErrno(errno);
  return 1;
}

// The socket is non-blocking only for the connect, so that the timeout applies; blocking mode is
// restored on both the success and the failure path. It returns 1, or 0 with t_last_error set.
int PlatConnect(PlatSocket s, const PlatInetAddress* to, int timeout_ms) {
  sockaddr_in sa = ToSockaddr(to);
  if (!SetBlocking(s, false)) return FailErrno(errno);
  int error = 0;
  if (::connect(s, reinterpret_cast<const sockaddr*>(&sa), sizeof sa) != 0) {
    error = errno;
    // A connect interrupted by a signal goes on in the background, so it is waited for like
    // EINPROGRESS. Any other error fails at once.
    if (error == EINPROGRESS || error == EINTR) error = WaitConnected(s, timeout_ms);
  }
  // Linux keeps a failed connect's state on the socket; dissolving it lets
  // the next attempt start afresh.
  if (error != 0) Dissolve(s);
  // A failure to restore blocking mode is reported only when the connect itself succeeded, so a
  // connect error takes precedence.
  if (!SetBlocking(s, true) && error == 0) error = errno;
  if (error != 0) return FailErrno(error);
  return 1;
}

// Loops because send may write fewer bytes than asked. MSG_NOSIGNAL turns a write to a dropped
// peer into EPIPE, which maps to kWsaEconnreset, instead of a SIGPIPE. It returns n or -1, and
// bytes sent before a failure are not reported. When n is 0, send is never called.
int64_t PlatSend(PlatSocket s, const void* data, size_t n) {
  const auto* p = static_cast<const uint8_t*>(data);
  size_t sent = 0;
  while (sent < n) {
    ssize_t r = ::send(s, p + sent, n - sent, MSG_NOSIGNAL);
    if (r < 0) {
      if (errno == EINTR) continue;
      FailErrno(errno);
      return -1;
    }
    sent += static_cast<size_t>(r);
  }
  return static_cast<int64_t>(n);
}

// Blocks until data arrives. A result of 0 means the peer closed the connection in order.
int64_t PlatRecv(PlatSocket s, void* buffer, size_t n) {
  for (;;) {
    ssize_t r = ::recv(s, buffer, n, 0);
    if (r >= 0) return r;
    if (errno == EINTR) continue;
    FailErrno(errno);
    return -1;
  }
}

// Returns at once: with no data waiting, the result is -1 with kWsaEwouldblock.
int64_t PlatRecvNow(PlatSocket s, void* buffer, size_t n) {
  for (;;) {
    ssize_t r = ::recv(s, buffer, n, MSG_DONTWAIT);
    if (r >= 0) return r;
    if (errno == EINTR) continue;
    FailErrno(errno);
    return -1;
  }
}

// Returns 1 when poll reports an event, 0 on timeout, and -1 on error. kPlatWaitForever becomes
// poll's infinite -1. A larger wait such as 3,000,000,000 ms is cut to INT_MAX, about 24.8 days.
int PlatWaitReadable(PlatSocket s, uint32_t ms) {
  pollfd p{s, POLLIN, 0};
  int timeout = ms == kPlatWaitForever ? -1 : ms > INT_MAX ? INT_MAX : static_cast<int>(ms);
  for (;;) {
    int rc = ::poll(&p, 1, timeout);
    if (rc > 0) return 1;
    if (rc == 0) return 0;
    if (errno == EINTR) continue;
    FailErrno(errno);
    return -1;
  }
}

void PlatCloseSocket(PlatSocket s) {
  // Negative descriptors are ignored.
  if (s >= 0) ::close(s);
}

PlatSocket PlatAccept(PlatSocket listener) {
  for (;;) {
    // The peer's address is not requested here; PlatPeerAddress reads it. The accepted socket gets
    // close-on-exec, but not the keep-alive or no-delay options of PlatSocketTcp.
    PlatSocket s = ::accept4(listener, nullptr, nullptr, SOCK_CLOEXEC);
    if (s >= 0) return s;
    if (errno == EINTR) continue;
    FailErrno(errno);
    return kPlatNoSocket;
  }
}

int PlatPeerAddress(PlatSocket s, uint32_t* address) {
  sockaddr_in sa{};
  socklen_t len = sizeof sa;
  if (::getpeername(s, reinterpret_cast<sockaddr*>(&sa), &len) != 0) return FailErrno(errno);
  // Only IPv4 peers are supported; any other family fails with kWsaEafnosupport.
  if (sa.sin_family != AF_INET) return FailErrno(EAFNOSUPPORT);
  *address = sa.sin_addr.s_addr;
  return 1;
}

void PlatInetText(uint32_t address, char* out) {
  in_addr a{};
  a.s_addr = address;
  if (::inet_ntop(AF_INET, &a, out, 16) == nullptr) out[0] = '\0';
}
