// The server: listens on TCP, runs one thread per client connection up to
// the configured maximum, and stops cleanly (every session's running call
// cancelled, its transactions rolled back, its backend connection closed)
// within a short grace: a session whose backend call does not return by
// then is left behind.
#pragma once

#include <sys/socket.h>

#include <atomic>
#include <chrono>
#include <condition_variable>
#include <cstdint>
#include <functional>
#include <list>
#include <memory>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

#include "server/backend/backend.h"
#include "server/config/config.h"
#include "server/session/server_context.h"

namespace velsrv {

class Session;

class Listener {
 public:
  Listener(const ServerConfig& config, Backend& backend);
  ~Listener();
  Listener(const Listener&) = delete;
  Listener& operator=(const Listener&) = delete;

  // Binds and listens; false with a message when it cannot.
  bool Open(std::string* error);
  // The port it listens on (the ephemeral one when the configuration said 0).
  uint16_t port() const { return context_.listen_port(); }
  ServerContext& context() { return context_; }

  // Accepts and serves until a stop is requested, then ends every session
  // and returns, after kStopGrace at the most.
  void Run();
  // How long a stop waits for the sessions to end.
  static constexpr std::chrono::seconds kStopGrace{2};
  // After Run: the sessions it left behind, still in a backend call. Their
  // threads are waited for only when the listener is destroyed; a program
  // that stops ends without them.
  size_t left_behind() const { return left_behind_; }
  // Run on a thread of its own.
  void Start();
  // Async-signal-safe: asks Run to stop.
  void RequestStop();
  // Async-signal-safe: asks for the reload handler to run, on a thread of
  // its own, so that the accepts go on meanwhile; requests that come while
  // it runs make one more run.
  void RequestReload();
  void set_reload_handler(std::function<void()> handler) { reload_handler_ = std::move(handler); }
  // Requests a stop and waits until Run has ended every session.
  void Stop();

 private:
  struct Worker {
    std::shared_ptr<Session> session;
    int fd = -1;
    std::string peer;  // the client's address
    std::thread thread;
    std::atomic<bool> done{false};
  };
  // A connection from an address whose places for connections without a
  // login are all taken: held without a thread until one comes free.
  struct Waiting {
    int fd = -1;
    std::string peer;
    bool loopback = false;
    std::string local;                               // the server's own address on it
    std::chrono::steady_clock::time_point deadline;  // its login's
  };
  void Serve(Worker* worker);
  static void ReapFinished(std::list<Worker>* workers);
  // Why no connection may start now, from wherever it comes, or empty;
  // workers_mutex_ held.
  std::string FullRefusal() const;
  // Whether `peer` has a place for one more connection without a login.
  bool AddressHasPlace(const std::string& peer) const;
  std::string AddressRefusal() const;
  // Those that take a socket as `*fd` set it to -1 once something else
  // owns it: what is left is the caller's to close. workers_mutex_ held,
  // except by Admit, which takes it.
  // Takes an accepted connection: served, refused or left waiting.
  void Admit(int* fd, const sockaddr_storage& peer);
  // Serves the waiting connections that have a place now, in the order
  // they came, and refuses those whose login time ran out.
  void AdmitWaiting();
  // Gives the connection a session on a thread of its own.
  void BeginSession(int* fd, const std::string& peer, bool loopback, const std::string& local,
                    std::chrono::steady_clock::time_point deadline);
  // Tells a refused client why, on a short-lived worker of its own, as
  // long as not too many refusals are under way; else just closes.
  void Refuse(int* fd, const std::string& peer, const std::string& reason);
  // Starts the worker's thread: empty, or why it could not (and then the
  // session, which closes its socket, is dropped).
  std::string Start(std::list<Worker>* workers, std::shared_ptr<Session> session, int fd,
                    const std::string& peer);
  void Wake(char what);
  // Reads what woke Run: true when a stop is among it; a reload asked for
  // is handed to the reload thread.
  bool TakeWakes();
  void RunReloads();
  // Cancels the sessions' running calls, on a thread of its own.
  static void CancelCalls(std::vector<std::shared_ptr<Session>> sessions);

  ServerContext context_;
  int listen_fd_ = -1;
  int wake_pipe_[2] = {-1, -1};
  std::mutex workers_mutex_;
  std::condition_variable worker_ended_;  // a worker's `done` turned true
  std::list<Worker> workers_;
  std::list<Worker> refusals_;
  std::list<Waiting> waiting_;  // the Run thread's alone
  std::thread runner_;
  std::thread canceller_;  // a stop's cancels
  std::function<void()> reload_handler_;
  std::mutex reload_mutex_;
  std::condition_variable reload_wanted_;
  bool reload_pending_ = false;
  bool reload_stop_ = false;
  size_t left_behind_ = 0;
};

}  // namespace velsrv
