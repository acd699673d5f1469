/*
 * Builds and holds the state that all sessions of one server share. The constructor sets up the
 * pool table, which the destructor releases, and loads the source catalog. The catalog is replaced
 * whole under sources_mutex_ and handed out as a shared pointer, so a reader keeps the catalog it
 * took while a reload installs another.
 */
#include "server/server_context.h"

#include "common/pool.h"
#include "server/log.h"

namespace velsrv {

ServerContext::ServerContext(const ServerConfig& config, Backend& backend)
    : config_(config),
      backend_(backend),
      login_backoff_(std::chrono::seconds(1), std::chrono::minutes(10), AddressBackoff::Clock::now,
                     kLoginFailuresTolerated),
      password_checks_(config.max_password_checks),
      memory_(config.max_server_memory, config.max_connection_memory) {
  PoolTableInit();
  listen_port_ = config.port;
  // When the first load fails, load_error_ holds Load's message and an empty catalog is installed,
  // so sources() still hands out a catalog.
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
  // A failed load returns before the lock is taken, leaving the current catalog in place; the load
  // itself runs outside the lock, so sources() is not held up meanwhile.
  if (!catalog->Load(fresh, error, &warnings, previous.get())) return false;
  for (const std::string& w : warnings) Log(LogLevel::kWarning, w);
  std::lock_guard<std::mutex> lock(sources_mutex_);
  sources_ = std::move(catalog);
  return true;
}

int32_t ServerContext::NextStatementId() {
  int32_t id = next_statement_id_.fetch_add(1);
  // fetch_add on the atomic wraps past the int32_t maximum into negative values, which are never
  // handed out: the caller that hits the wrap gets 1, and the counter restarts at 2.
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
