/*
 * Keeps connection options set before the login in a record array on the connection, to be
 * replayed once a server is reachable. AddPendingOption creates the array on first use and appends
 * one record holding a number or a short copied text. DropPendingOptions frees the array and
 * clears the pointer, so the next add starts a new one.
 */
#include "driver/odbc/options/pending_options.h"

#include <sqlext.h>

#include <cstring>

#include "common/memory/rec_array.h"
#include "driver/lna/call/lna_call.h"
#include "driver/odbc/core/diag.h"
#include "driver/odbc/core/drv_conn.h"
#include "driver/odbc/core/message_ids.h"

namespace {

constexpr uint32_t kPendingGrowth = 4;

}  // namespace

int32_t AddPendingOption(DrvConn* connection, uint16_t option, uint16_t kind, uintptr_t value) {
  if (connection->pending_options == nullptr)
    connection->pending_options = ArrCreate(kPendingGrowth, sizeof(PendingOption), 0, 0);
  // A null array means its creation failed, and that case shares the out-of-memory path with a
  // failed append.
  auto* pending = connection->pending_options != nullptr
                      ? static_cast<PendingOption*>(ArrAppendNew(connection->pending_options))
                      : nullptr;
  if (pending == nullptr) {
    PostDbcError(connection, kMsgErrOutOfMemory, 0, nullptr);
    return -1;
  }
  pending->option = option;
  pending->kind = kind;
  if (kind == kPendingText) {
    const char* text = reinterpret_cast<const char*>(value);
    // Keeps at most kPendingTextSize - 1 bytes of the text, followed by a NUL.
    size_t n = strnlen(text, kPendingTextSize - 1);
    std::memcpy(pending->text, text, n);
    pending->text[n] = '\0';
  } else {
    // Numbers are kept as 32 bits, the width the wire carries.
    pending->value = static_cast<uint32_t>(value);
  }
  return 0;
}

void DropPendingOptions(DrvConn* connection) {
  ArrDestroy(connection->pending_options);
  // Clearing the pointer lets callers test for an empty list, and lets AddPendingOption create a
  // fresh array.
  connection->pending_options = nullptr;
}
