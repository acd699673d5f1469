/*
 * Keeps each handle's diagnostic list: records are stored with copied text, merged into an earlier
 * record that says the same, emptied by ClearHandleErrors and freed with the handle. The Post
 * helpers and ClearList serialize through one process-wide mutex, g_lists, via DiagListLock.
 * AddDiagRecord and MergeDuplicateDiag take no lock, so callers outside Post must hold one. A
 * record that cannot be stored sets the handle's overflow flag, which ClearList resets. Posting
 * with a SQLSTATE also moves the connection's state through StateAfterSqlState.
 */
#include "driver/odbc/core/diag.h"

#include <cstring>
#include <mutex>

#include "common/memory/memory.h"
#include "common/memory/rec_array.h"
#include "driver/lna/call/lna_call.h"
#include "driver/odbc/core/drv_conn.h"
#include "driver/odbc/core/drv_env.h"
#include "driver/odbc/core/drv_stmt.h"

namespace {

// Passed to ArrCreate as the list's growth step; the overflow test counts on a fourth record
// needing a new allocation.
constexpr uint32_t kDiagGrowth = 3;

// One mutex for every handle's list, so a post and a clear cannot interleave even on different
// handles. std::mutex is not recursive: code already holding a DiagListLock must not call Post or
// ClearList.
std::mutex g_lists;

// Copies the NUL too; returns null when MemAlloc fails, which AddDiagRecord reports as -1.
char* CopyText(const char* text) {
  size_t size = std::strlen(text) + 1;
  auto* copy = static_cast<char*>(MemAlloc(size));
  if (copy != nullptr) std::memcpy(copy, text, size);
  return copy;
}

// Frees only the texts and nulls them; the records themselves stay until ArrClear or ArrDestroy.
void FreeTexts(RecArray* list) {
  for (uint32_t i = 0; i < list->count; ++i) {
    auto* record = static_cast<DiagRecord*>(ArrAt(list, i));
    MemFree(record->text);
    record->text = nullptr;
  }
}

// A null list still gets its overflow flag cleared, under the lock.
void ClearList(RecArray* list, uint32_t* overflow) {
  DiagListLock hold;
  if (list != nullptr) {
    FreeTexts(list);
    ArrClear(list);
  }
  *overflow = 0;
}

// AddDiagRecord returns -1 for a null list, a failed text copy or a failed append; each sets the
// flag and drops the record.
int32_t Post(RecArray* list, uint32_t* overflow, uint32_t number, const char* sqlstate,
             int32_t native, const char* text) {
  DiagListLock hold;
  if (AddDiagRecord(list, number, sqlstate, native, text) == 0) return 0;
  *overflow = 1;
  return -1;
}

}  // namespace

DiagListLock::DiagListLock() {
  g_lists.lock();
}

DiagListLock::~DiagListLock() {
  g_lists.unlock();
}

RecArray* CreateDiagList() {
  return ArrCreate(kDiagGrowth, sizeof(DiagRecord), 0, 0);
}

void DestroyDiagList(RecArray* list) {
  if (list == nullptr) return;
  FreeTexts(list);
  ArrDestroy(list);
}

// Only the first record with the same number and native error is looked at: if its text differs, 0
// is returned and the new record is appended, even if a later one matches. The SQLSTATE is not
// compared. A record without text never merges, so repeated by-number posts stay separate.
// Example: listed 5135 without text, new 5135 with "late": the listed record takes "late" and
// keeps its place.
int MergeDuplicateDiag(RecArray* list, DiagRecord* record) {
  if (list == nullptr || record->text == nullptr) return 0;
  for (uint32_t i = 0; i < list->count; ++i) {
    auto* listed = static_cast<DiagRecord*>(ArrAt(list, i));
    if (listed->number != record->number || listed->native != record->native) continue;
    if (listed->text != nullptr && std::strcmp(listed->text, record->text) != 0) return 0;
    // The listed text is freed even when equal; nulling record->text hands the new copy over so
    // the caller does not free it.
    MemFree(listed->text);
    listed->text = record->text;
    record->text = nullptr;
    return 1;
  }
  return 0;
}

int32_t AddDiagRecord(RecArray* list, uint32_t number, const char* sqlstate, int32_t native,
                      const char* text) {
  if (list == nullptr) return -1;
  // Zeroing leaves sqlstate empty and text null when they are not given.
  DiagRecord record = {};
  record.number = number;
  record.native = native;
  if (sqlstate != nullptr) {
    // At most five characters are copied and the NUL is set explicitly, so "ABCDEFG" becomes
    // "ABCDE".
    std::strncpy(record.sqlstate, sqlstate, kSqlStateSize - 1);
    record.sqlstate[kSqlStateSize - 1] = '\0';
  }
  if (text != nullptr) {
    record.text = CopyText(text);
    if (record.text == nullptr) return -1;
  }
  // After a merge the copied text belongs to the listed record, so nothing is freed here.
  if (MergeDuplicateDiag(list, &record)) return 0;
  // On failure the copied text has no owner, so it is freed here.
  if (ArrAppend(list, &record) != kArrOk) {
    MemFree(record.text);
    return -1;
  }
  return 0;
}

void ClearHandleErrors(DrvEnv* env, DrvConn* connection, DrvStmt* statement) {
  if (env != nullptr) ClearList(env->diagnostics, &env->diag_overflow);
  if (connection != nullptr) ClearList(connection->diagnostics, &connection->diag_overflow);
  if (statement != nullptr) ClearList(statement->diagnostics, &statement->diag_overflow);
}

int32_t PostEnvError(DrvEnv* env, uint32_t number, int32_t native, const char* text) {
  if (env == nullptr) return -1;
  return Post(env->diagnostics, &env->diag_overflow, number, nullptr, native, text);
}

int32_t PostDbcError(DrvConn* connection, uint32_t number, int32_t native, const char* text) {
  if (connection == nullptr) return -1;
  return Post(connection->diagnostics, &connection->diag_overflow, number, nullptr, native, text);
}

int32_t PostStmtError(DrvStmt* statement, uint32_t number, int32_t native, const char* text) {
  if (statement == nullptr) return -1;
  return Post(statement->diagnostics, &statement->diag_overflow, number, nullptr, native, text);
}

int32_t PostDbcStateError(DrvConn* connection, const char* sqlstate, int32_t native,
                          const char* text) {
  if (connection == nullptr) return -1;
  int32_t result =
      Post(connection->diagnostics, &connection->diag_overflow, 0, sqlstate, native, text);
  // The state changes whether or not the record was stored.
  connection->state = StateAfterSqlState(connection->state, sqlstate);
  return result;
}

int32_t PostStmtStateError(DrvStmt* statement, const char* sqlstate, int32_t native,
                           const char* text) {
  if (statement == nullptr) return -1;
  int32_t result =
      Post(statement->diagnostics, &statement->diag_overflow, 0, sqlstate, native, text);
  // A statement without a connection stores the record but changes no state.
  if (statement->conn != nullptr) {
    statement->conn->state = StateAfterSqlState(statement->conn->state, sqlstate);
  }
  return result;
}

uint16_t StateAfterSqlState(uint16_t state, const char* sqlstate) {
  if (sqlstate == nullptr) return state;
  // "40001" ends the transaction from any state (4 becomes 3); a lost connection does so only from
  // state 5, so 4 with "08S01" stays 4.
  bool ended = std::strcmp(sqlstate, "40001") == 0 ||
               (state == kConnInTransaction && LnaSaysConnectionLost(sqlstate));
  return ended ? static_cast<uint16_t>(kConnConnected) : state;
}
