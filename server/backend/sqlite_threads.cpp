#include "server/backend/sqlite_threads.h"

#include <dlfcn.h>

#include <atomic>

namespace velsrv {

namespace {

constexpr int kSqliteConfigMultithread = 2;  // SQLITE_CONFIG_MULTITHREAD
constexpr int kSqliteOk = 0;

using Interrupt = void (*)(void*);
std::atomic<Interrupt> g_interrupt{nullptr};

thread_local void* t_opened = nullptr;

// An automatic extension of SQLite's: it runs in every connection's open,
// on the opening thread.
int NoteOpened(void* connection, const char**, const void*) {
  t_opened = connection;
  return kSqliteOk;
}

}  // namespace

bool UseSqliteConnectionsOneThreadAtATime() {
  // Loaded for good: the setting lives in the library, which the driver
  // loads again later by the same name.
  void* library = dlopen("libsqlite3.so.0", RTLD_NOW | RTLD_GLOBAL | RTLD_NODELETE);
  if (library == nullptr) return false;
  using Config = int (*)(int, ...);
  using AutoExtension = int (*)(void (*)());
  auto config = reinterpret_cast<Config>(dlsym(library, "sqlite3_config"));
  auto extension = reinterpret_cast<AutoExtension>(dlsym(library, "sqlite3_auto_extension"));
  auto interrupt = reinterpret_cast<Interrupt>(dlsym(library, "sqlite3_interrupt"));
  if (config == nullptr || extension == nullptr || interrupt == nullptr) return false;
  // Once SQLite is in use the mode is refused, and stays serialized.
  const bool taken = config(kSqliteConfigMultithread) == kSqliteOk;
  // Registering starts SQLite, so it comes after the mode. Without it no
  // SQLite connection is cancelled from another thread (see OdbcBackend).
  if (extension(reinterpret_cast<void (*)()>(&NoteOpened)) == kSqliteOk) g_interrupt = interrupt;
  return taken;
}

void* TakeSqliteOpenedHere() {
  void* opened = t_opened;
  t_opened = nullptr;
  return g_interrupt.load() != nullptr ? opened : nullptr;
}

void InterruptSqlite(void* connection) {
  Interrupt interrupt = g_interrupt.load();
  if (interrupt != nullptr && connection != nullptr) interrupt(connection);
}

}  // namespace velsrv
