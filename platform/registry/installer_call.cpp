/*
 * The lock is taken in the initializer list before the mode is read or switched. The destructor
 * restores the saved mode while the lock is still held.
 */
#include "platform/registry/installer_call.h"

#include <odbcinst.h>

namespace plat_installer {

namespace {
std::mutex g_mutex;
}  // namespace

Call::Call(int mode) : lock_(g_mutex) {
  if (mode == kKeepMode) return;
  UWORD saved = ODBC_BOTH_DSN;
  switched_ = SQLGetConfigMode(&saved) && SQLSetConfigMode(static_cast<UWORD>(mode));
  saved_mode_ = saved;
  ok_ = switched_;
}

Call::~Call() {
  if (switched_) SQLSetConfigMode(saved_mode_);
}

}  // namespace plat_installer
