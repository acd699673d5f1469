#include "server/net/listener.h"

#include <fcntl.h>
#include <netinet/in.h>
#include <netinet/tcp.h>
#include <poll.h>
#include <sys/socket.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <chrono>
#include <cstring>
#include <exception>
#include <iterator>
#include <system_error>

#include "platform/net_socket.h"
#include "server/log.h"
#include "server/net/session_loop.h"
#include "server/net/socket_address.h"
#include "server/session/session.h"

namespace velsrv {

namespace {

constexpr char kWakeStop = 's';
constexpr char kWakeReload = 'h';

// Refused clients are told why by workers of their own, this many at most
// at once (and this many for one address), each for this long at most: a
// flood of refused connections costs a few short-lived threads, beyond
// them a bare close, and one address that floods cannot keep the others'
// refusals from being heard.
constexpr size_t kMaxRefusalsAtOnce = 16;
constexpr size_t kMaxRefusalsPerAddress = 2;

// How often connections waiting for a place look for one.
constexpr int kWaitingLookMs = 20;

// The server's own address on an accepted connection.
std::string LocalAddress(int fd) {
  sockaddr_storage local{};
  socklen_t local_len = sizeof local;
  ::getsockname(fd, reinterpret_cast<sockaddr*>(&local), &local_len);
  return AddressText(local);
}

}  // namespace

Listener::Listener(const ServerConfig& config, Backend& backend) : context_(config, backend) {
  context_.set_stop_handler([this] { RequestStop(); });
}

Listener::~Listener() {
  Stop();
  // The sessions a stop left behind use this listener until their backend
  // calls return.
  for (std::list<Worker>* list : {&workers_, &refusals_}) {
    for (Worker& w : *list) {
      if (w.thread.joinable()) w.thread.join();
    }
  }
  if (canceller_.joinable()) canceller_.join();
  if (listen_fd_ >= 0) ::close(listen_fd_);
  for (int& fd : wake_pipe_) {
    if (fd >= 0) ::close(fd);
    fd = -1;
  }
}

bool Listener::Open(std::string* error) {
  const ServerConfig& config = context_.config();
  if (::pipe2(wake_pipe_, O_CLOEXEC | O_NONBLOCK) != 0) {
    *error = std::string("pipe: ") + std::strerror(errno);
    return false;
  }
  if (!context_.load_error().empty()) {
    *error = context_.load_error();
    return false;
  }
  sockaddr_storage addr{};
  socklen_t addr_len = 0;
  if (!ResolveListenAddress(config.listen_address, config.port, &addr, &addr_len, error))
    return false;
  listen_fd_ = ::socket(addr.ss_family, SOCK_STREAM | SOCK_CLOEXEC, 0);
  if (listen_fd_ < 0) {
    *error = std::string("socket: ") + std::strerror(errno);
    return false;
  }
  int one = 1;
  ::setsockopt(listen_fd_, SOL_SOCKET, SO_REUSEADDR, &one, sizeof one);
  if (addr.ss_family == AF_INET6) {
    // "::" takes IPv4 clients too, whatever the system's default.
    int zero = 0;
    ::setsockopt(listen_fd_, IPPROTO_IPV6, IPV6_V6ONLY, &zero, sizeof zero);
  }
  if (::bind(listen_fd_, reinterpret_cast<sockaddr*>(&addr), addr_len) != 0 ||
      ::listen(listen_fd_, 128) != 0) {
    *error =
        config.listen_address + ":" + std::to_string(config.port) + ": " + std::strerror(errno);
    return false;
  }
  socklen_t len = sizeof addr;
  ::getsockname(listen_fd_, reinterpret_cast<sockaddr*>(&addr), &len);
  context_.set_listen_port(ntohs(addr.ss_family == AF_INET6
                                     ? reinterpret_cast<sockaddr_in6&>(addr).sin6_port
                                     : reinterpret_cast<sockaddr_in&>(addr).sin_port));
  return true;
}

void Listener::Wake(char what) {
  if (wake_pipe_[1] >= 0) {
    ssize_t ignored = ::write(wake_pipe_[1], &what, 1);
    (void)ignored;
  }
}

void Listener::RequestStop() {
  Wake(kWakeStop);
}

void Listener::RequestReload() {
  Wake(kWakeReload);
}

bool Listener::TakeWakes() {
  bool stop = false;
  bool reload = false;
  char bytes[64];
  ssize_t n;
  while ((n = ::read(wake_pipe_[0], bytes, sizeof bytes)) > 0) {
    for (ssize_t i = 0; i < n; ++i) {
      if (bytes[i] == kWakeStop) stop = true;
      if (bytes[i] == kWakeReload) reload = true;
    }
  }
  if (reload && !stop) {
    std::lock_guard<std::mutex> lock(reload_mutex_);
    reload_pending_ = true;
    reload_wanted_.notify_one();
  }
  return stop;
}

void Listener::RunReloads() {
  std::unique_lock<std::mutex> lock(reload_mutex_);
  for (;;) {
    reload_wanted_.wait(lock, [this] { return reload_pending_ || reload_stop_; });
    if (reload_stop_) return;
    reload_pending_ = false;
    lock.unlock();
    try {
      if (reload_handler_) reload_handler_();
    } catch (const std::exception& e) {
      Log(LogLevel::kError, std::string("reload failed, the configuration stays: ") + e.what());
    }
    lock.lock();
  }
}

void Listener::CancelCalls(std::vector<std::shared_ptr<Session>> sessions) {
  for (const std::shared_ptr<Session>& s : sessions) s->CancelActiveCall();
}

void Listener::ReapFinished(std::list<Worker>* workers) {
  for (auto it = workers->begin(); it != workers->end();) {
    if (it->done.load()) {
      it->thread.join();
      it = workers->erase(it);
    } else {
      ++it;
    }
  }
}

void Listener::Serve(Worker* worker) {
  try {
    RunSession(worker->session, worker->fd);
  } catch (const std::exception&) {
    // Out of memory even for the session's own end: the rest of it goes
    // with the session object.
  }
  worker->session->CloseSocket();
  {
    std::lock_guard<std::mutex> lock(workers_mutex_);
    worker->done = true;
  }
  worker_ended_.notify_all();
}

std::string Listener::FullRefusal() const {
  const ServerConfig& config = context_.config();
  if (static_cast<int>(workers_.size()) >= config.max_connections)
    return "too many connections (" + std::to_string(config.max_connections) + ")";
  return "";
}

bool Listener::AddressHasPlace(const std::string& peer) const {
  int waiting = 0;
  for (const Worker& w : workers_) {
    if (w.peer == peer && !w.done.load() && !w.session->logged_in()) ++waiting;
  }
  return waiting < context_.config().max_unauthenticated_per_address;
}

std::string Listener::AddressRefusal() const {
  return "too many connections from this address that have not logged in (" +
         std::to_string(context_.config().max_unauthenticated_per_address) + ")";
}

std::string Listener::Start(std::list<Worker>* workers, std::shared_ptr<Session> session, int fd,
                            const std::string& peer) {
  bool added = false;
  try {
    session->set_peer_address(peer);
    Worker& w = workers->emplace_back();
    added = true;
    w.session = std::move(session);
    w.fd = fd;
    w.peer = peer;
    w.thread = std::thread(&Listener::Serve, this, &w);
    return "";
  } catch (const std::exception& e) {
    // Without a thread nobody serves it: the session goes, and with it the
    // connection.
    if (added) workers->pop_back();
    return e.what();
  }
}

void Listener::Refuse(int* fd, const std::string& peer, const std::string& reason) {
  Log(LogLevel::kWarning, "connection from " + peer + " refused: " + reason);
  size_t from_there = 0;
  for (const Worker& w : refusals_) from_there += w.peer == peer ? 1 : 0;
  if (refusals_.size() >= kMaxRefusalsAtOnce || from_there >= kMaxRefusalsPerAddress) {
    ::close(*fd);
    *fd = -1;
    return;
  }
  // The client learns the reason as its login's diagnostic.
  auto session = std::make_shared<Session>(context_, *fd, false, "");
  const int socket = *fd;
  *fd = -1;
  session->set_refusal("The server refused the connection: " + reason + "; try again later.");
  session->set_login_deadline(
      std::chrono::steady_clock::now() +
      std::chrono::seconds(std::min(kRefusalSeconds, context_.config().login_timeout_seconds)));
  // Without a thread for the answer the connection is just closed.
  Start(&refusals_, std::move(session), socket, peer);
}

void Listener::BeginSession(int* fd, const std::string& peer, bool loopback,
                            const std::string& local,
                            std::chrono::steady_clock::time_point deadline) {
  auto session = std::make_shared<Session>(context_, *fd, loopback, local);
  const int socket = *fd;
  *fd = -1;
  session->set_login_deadline(deadline);
  Log(LogLevel::kInfo, "connection from " + peer);
  std::string failed = Start(&workers_, std::move(session), socket, peer);
  if (!failed.empty())
    Log(LogLevel::kWarning, "connection from " + peer +
                                " refused: the server could not start a thread for it (" + failed +
                                ")");
}

void Listener::Admit(int* fd, const sockaddr_storage& peer) {
  // A reply goes out in one send as soon as it is whole: waiting for the
  // client's acknowledgement first would add a round trip to every call.
  int one = 1;
  ::setsockopt(*fd, IPPROTO_TCP, TCP_NODELAY, &one, sizeof one);
  // A client that vanishes without a word is noticed while it is idle.
  PlatKeepAlive(*fd);
  std::string peer_text = AddressText(peer);
  const ServerConfig& config = context_.config();
  const auto deadline =
      std::chrono::steady_clock::now() + std::chrono::seconds(config.login_timeout_seconds);
  std::lock_guard<std::mutex> lock(workers_mutex_);
  ReapFinished(&workers_);
  ReapFinished(&refusals_);
  std::string refusal = FullRefusal();
  if (refusal.empty() && !AddressHasPlace(peer_text)) {
    // A burst of logins from one place (a pool that opens its
    // connections) waits for the first of them to log in, holding no
    // thread meanwhile; as many again as may hold places, and no more.
    long from_there = std::count_if(waiting_.begin(), waiting_.end(),
                                    [&](const Waiting& w) { return w.peer == peer_text; });
    if (from_there < config.max_unauthenticated_per_address &&
        static_cast<long>(waiting_.size()) < config.max_connections) {
      waiting_.push_back(Waiting{*fd, peer_text, IsLoopback(peer), LocalAddress(*fd), deadline});
      *fd = -1;
      Log(LogLevel::kInfo, "connection from " + peer_text + " waits: " + AddressRefusal());
      return;
    }
    refusal = AddressRefusal();
  }
  if (!refusal.empty()) {
    // Refused at once rather than left waiting, and told why.
    Refuse(fd, peer_text, refusal);
    return;
  }
  BeginSession(fd, peer_text, IsLoopback(peer), LocalAddress(*fd), deadline);
}

void Listener::AdmitWaiting() {
  const auto now = std::chrono::steady_clock::now();
  for (auto it = waiting_.begin(); it != waiting_.end();) {
    Waiting& w = *it;
    if (w.fd >= 0 && FullRefusal().empty() && AddressHasPlace(w.peer))
      BeginSession(&w.fd, w.peer, w.loopback, w.local, w.deadline);
    else if (w.fd >= 0 && now >= w.deadline)
      Refuse(&w.fd, w.peer, FullRefusal().empty() ? AddressRefusal() : FullRefusal());
    it = w.fd < 0 ? waiting_.erase(it) : std::next(it);
  }
}

void Listener::Run() {
  if (listen_fd_ < 0) return;
  std::thread reloads;
  try {
    reloads = std::thread(&Listener::RunReloads, this);
  } catch (const std::system_error& e) {
    Log(LogLevel::kError, std::string("no thread for reloads, SIGHUP is not heard: ") + e.what());
  }
  for (;;) {
    pollfd p[2] = {{listen_fd_, POLLIN, 0}, {wake_pipe_[0], POLLIN, 0}};
    int r = ::poll(p, 2, waiting_.empty() ? -1 : kWaitingLookMs);
    if (r < 0 && errno == EINTR) continue;
    if (r < 0) break;
    if ((p[1].revents & POLLIN) != 0 && TakeWakes()) break;
    if (!waiting_.empty()) {
      try {
        std::lock_guard<std::mutex> lock(workers_mutex_);
        ReapFinished(&workers_);
        AdmitWaiting();
      } catch (const std::exception&) {
        // Out of memory: the waiting try again at the next look.
      }
    }
    if ((p[0].revents & POLLIN) == 0) continue;
    sockaddr_storage peer{};
    socklen_t peer_len = sizeof peer;
    int fd = ::accept4(listen_fd_, reinterpret_cast<sockaddr*>(&peer), &peer_len, SOCK_CLOEXEC);
    if (fd < 0) continue;
    try {
      Admit(&fd, peer);
    } catch (const std::exception&) {
      // Out of memory taking it: that one connection is closed.
    }
    if (fd >= 0) ::close(fd);
  }
  ::close(listen_fd_);
  listen_fd_ = -1;
  for (Waiting& w : waiting_) {
    if (w.fd >= 0) ::close(w.fd);
  }
  waiting_.clear();
  {
    std::lock_guard<std::mutex> lock(reload_mutex_);
    reload_stop_ = true;
    reload_wanted_.notify_one();
  }
  if (reloads.joinable()) reloads.join();
  // End every session: its running call is cancelled and its connection
  // shut down, so that its thread ends its login and returns.
  std::unique_lock<std::mutex> lock(workers_mutex_);
  // Sessions that ended on their own since the last accept are not reaped yet.
  long live = std::count_if(workers_.begin(), workers_.end(),
                            [](const Worker& w) { return !w.done.load(); });
  Log(LogLevel::kInfo, "stopping: ending " + std::to_string(live) + " connection(s)");
  // The connections are shut down at once; the cancels run on a thread of
  // their own, as a backend's cancel may itself wait (on a database server
  // that does not answer).
  std::vector<std::shared_ptr<Session>> sessions;
  for (std::list<Worker>* list : {&workers_, &refusals_}) {
    for (Worker& w : *list) {
      w.session->ShutDownSocket();
      sessions.push_back(w.session);
    }
  }
  try {
    canceller_ = std::thread(&Listener::CancelCalls, sessions);
  } catch (const std::system_error&) {
    CancelCalls(sessions);  // no thread to spare: here, then
  }
  // A backend call that the cancel does not end (a driver waiting on a
  // lock another program holds, say) is not waited for beyond the grace.
  const auto grace = std::chrono::steady_clock::now() + kStopGrace;
  for (std::list<Worker>* list : {&workers_, &refusals_}) {
    for (Worker& w : *list) {
      if (worker_ended_.wait_until(lock, grace, [&w] { return w.done.load(); })) w.thread.join();
    }
    list->remove_if([](const Worker& w) { return !w.thread.joinable(); });
    left_behind_ += list->size();
  }
  // A cancel still under way holds a session back: with none left behind
  // the cancels are done or about to be.
  if (left_behind_ == 0 && canceller_.joinable()) canceller_.join();
  if (left_behind_ > 0)
    Log(LogLevel::kWarning, "stopping: " + std::to_string(left_behind_) +
                                " connection(s) left behind, their backend calls still running");
}

void Listener::Start() {
  runner_ = std::thread(&Listener::Run, this);
}

void Listener::Stop() {
  RequestStop();
  if (runner_.joinable()) runner_.join();
}

}  // namespace velsrv
