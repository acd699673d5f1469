#include "server/session/server_context.h"

#include <algorithm>
#include <string>

#include "common/memory/pool.h"
#include "server/log.h"

namespace velsrv {

namespace {

// Connections from one address that have not logged in take at most half
// the places: the rest stay for logins from elsewhere, whatever one
// address's silent sockets hold.
ServerConfig KeepPlacesForOthers(ServerConfig config) {
  const int most = std::max(1, config.max_connections / 2);
  if (config.max_unauthenticated_per_address > most) {
    Log(LogLevel::kWarning,
        "max_unauthenticated_per_address = " +
            std::to_string(config.max_unauthenticated_per_address) +
            " would leave logins from other addresses too few of max_connections = " +
            std::to_string(config.max_connections) + ": it is " + std::to_string(most));
    config.max_unauthenticated_per_address = most;
  }
  return config;
}

}  // namespace

ServerContext::ServerContext(const ServerConfig& config, Backend& backend)
    : config_(KeepPlacesForOthers(config)),
      backend_(backend),
      login_backoff_(std::chrono::seconds(1), std::chrono::minutes(10), AddressBackoff::Clock::now,
                     kLoginFailuresTolerated),
      password_checks_(config.max_password_checks),
      memory_(config.max_server_memory, config.max_connection_memory) {
  PoolTableInit();
  listen_port_ = config.port;
  if (!ReloadSources(config, &load_error_)) sources_ = std::make_shared<SourceCatalog>();
}

ServerContext::~ServerContext() {
  PoolTableTerm();
}

std::shared_ptr<const SourceCatalog> ServerContext::sources() const {
  std::lock_guard<std::mutex> lock(sources_mutex_);
  return sources_;
}

std::vector<DsnEntry> ServerContext::dsns() const {
  std::vector<DsnEntry> out;
  // Held for the loop: a reload may drop the catalog meanwhile.
  std::shared_ptr<const SourceCatalog> catalog = sources();
  for (const OfferedSource& s : catalog->sources()) out.push_back(s.dsn);
  return out;
}

bool ServerContext::ReloadSources(const ServerConfig& fresh, std::string* error) {
  auto catalog = std::make_shared<SourceCatalog>();
  std::vector<std::string> warnings;
  std::shared_ptr<const SourceCatalog> previous = sources();
  if (!catalog->Load(fresh, error, &warnings, previous.get())) return false;
  for (const std::string& w : warnings) Log(LogLevel::kWarning, w);
  std::lock_guard<std::mutex> lock(sources_mutex_);
  sources_ = std::move(catalog);
  return true;
}

int32_t ServerContext::NextStatementId() {
  int32_t id = next_statement_id_.fetch_add(1);
  if (id <= 0) {
    // After two thousand million statements: start again above 0; ids still
    // in use are skipped by the session, which checks its own table.
    next_statement_id_ = 2;
    id = 1;
  }
  return id;
}

void ServerContext::RequestStop() {
  if (stop_handler_) stop_handler_();
}

}  // namespace velsrv
