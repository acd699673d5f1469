// The backend over unixODBC, used as an ODBC application with ODBC 2
// behaviour, so that type codes and SQLSTATEs are the 2.x ones the client
// expects.
#pragma once

#include <chrono>
#include <map>
#include <memory>
#include <mutex>
#include <string>

#include "server/backend/backend.h"
#include "server/backend/backend_driver.h"
#include "server/net/counting_gate.h"

namespace velsrv {

class OdbcBackend : public Backend {
 public:
  // Allocates the environment; `ok` says whether that worked.
  OdbcBackend();
  ~OdbcBackend() override;
  OdbcBackend(const OdbcBackend&) = delete;
  OdbcBackend& operator=(const OdbcBackend&) = delete;

  bool ok() const { return env_ != nullptr; }
  BackendRc Connect(const std::string& connection_string,
                    std::chrono::steady_clock::time_point deadline,
                    std::unique_ptr<BackendConnection>* connection, DiagList* diags) override;

 private:
  // The gate of a backend driver's calls that must not run on several
  // threads at once: one for every driver that sets the locale, else one
  // per library, made on first use.
  std::shared_ptr<CountingGate> Gate(const BackendDriver& driver);

  void* env_ = nullptr;
  std::mutex gates_mutex_;
  std::shared_ptr<CountingGate> locale_gate_;
  std::map<std::string, std::shared_ptr<CountingGate>> library_gates_;
};

}  // namespace velsrv
