/*
 * Logs a connection in and undoes a failed attempt. DrvConnect allocates the login and reply
 * buffers. Login fills unset keywords from the data source, builds the login string and calls
 * LnaConnectMP, then stores the options, types and function table the server returned. After a
 * login, pending options are replayed and DrvPostLogin adds the reply's unknown keys as optional
 * keywords whose names the connection owns. DrvConnect returns -1 on failure, 1 on success with a
 * warning and 0 otherwise. DropAddedKeywords removes those added keywords again.
 */
#include "driver/odbc/connect/drv_connect.h"

#include <sqlext.h>

#include <cstring>
#include <memory>

#include "common/memory/memory.h"
#include "common/memory/rec_array.h"
#include "common/settings/key_value_list.h"
#include "common/str_util.h"
#include "driver/lna/call/lna_call.h"
#include "driver/odbc/connect/conn_string.h"
#include "driver/odbc/connect/dsn_keywords.h"
#include "driver/odbc/connect/get_info_api.h"
#include "driver/odbc/connect/login_data.h"
#include "driver/odbc/connect/login_string.h"
#include "driver/odbc/core/conn_keyword.h"
#include "driver/odbc/core/diag.h"
#include "driver/odbc/core/drv_conn.h"
#include "driver/odbc/core/message_ids.h"
#include "driver/odbc/core/rpc_status.h"
#include "driver/odbc/options/conn_options_api.h"
#include "driver/odbc/options/pending_options.h"
#include "driver/odbc/options/translation.h"
#include "driver/odbc/statement/stmt_exec.h"

namespace {

// Size of the reply buffer; its last byte is forced to a terminator after the call.
constexpr uint32_t kReplySize = 8192;
// Longest value that still fits a keyword's value array with its terminator.
constexpr uint32_t kMaxValueLength = kConnKeywordValueSize - 1;

// What the login hands out, freed on every path.
struct LoginReply {
  LnaTypeInfo* types = nullptr;
  uint16_t type_count = 0;
  LnaTableType* table_types = nullptr;
  uint16_t table_type_count = 0;
  ~LoginReply() {
    MemFree(types);
    MemFree(table_types);
  }
};

// Owns one MemAlloc block until the end of its scope; data is null when the allocation fails, and
// an empty string otherwise.
struct Buffer {
  explicit Buffer(size_t size) : data(static_cast<char*>(MemAlloc(size))) {
    if (data != nullptr) data[0] = '\0';
  }
  ~Buffer() { MemFree(data); }
  char* data;
};

// Posts the message on the connection and returns -1, so callers can return it directly.
int32_t Fail(DrvConn* connection, uint32_t message) {
  PostDbcError(connection, message, 0, nullptr);
  return -1;
}

// Returns 0 once the server has accepted the login and its data is stored, and -1 on any failure;
// it may set *warning but never clears it.
int32_t Login(DrvConn* connection, char* login, char* reply_text, bool* warning) {
  // Unset keywords are filled from the data source first, so the string built next includes them.
  ReadDsnKeywords(connection->keywords, connection->keyword_count, connection->keyword_dsn,
                  connection->keyword_driver);
  ReadDsnArrayDefaults(connection->keywords, connection->keyword_count, connection->keyword_dsn,
                       connection->keyword_driver);
  int32_t length = 0;
  int32_t built =
      BuildConnectString(connection, login, static_cast<int32_t>(kLoginStringSize), &length, 0);
  if (built < 0) return -1;
  // A result of 1 is carried on as a warning, not treated as a failure.
  if (built == 1) *warning = true;
  if (AppendExtraDsnKeys(connection->keywords, connection->keyword_count, connection->keyword_dsn,
                         connection->keyword_driver, login, kLoginStringSize) != 0)
    return Fail(connection, kMsgErrOutOfMemory);
  if (DrvAddClientIdentity(login, kLoginStringSize) != 0)
    return Fail(connection, kMsgErrCommlinkFailed);
  if (DrvAddExecDesc(login, kLoginStringSize) != 0) return Fail(connection, kMsgErrOutOfMemory);
  // Applied after every addition, so it bounds the final text that is sent.
  FitLoginString(login, kLoginStringMaxSent);

  // Declared before the call, so its destructor frees the returned type lists on every return
  // below, failing ones included.
  LoginReply reply;
  LnaConnectResult connect_result{};
  LnaLoginInfo52 defaults{};
  uint16_t functions[kFunctionTableSize] = {};
  uint32_t extra = 0;
  // SQL_LOGIN_TIMEOUT bounds the greeting and the login's reply; without it
  // the data source's LoginTimeout does.
  LnaSetLoginTimeout(connection->lna, connection->login_timeout);
  int16_t status =
      LnaConnectMP(connection->lna, login, reply_text, static_cast<int32_t>(kReplySize), &extra,
                   &connection->server_info, &connection->info154, &connection->info96,
                   &reply.types, &reply.type_count, &reply.table_types, &reply.table_type_count,
                   functions, &connect_result, &defaults);
  // Terminated at the buffer's end in case the reply filled it, because DrvPostLogin later parses
  // it as a string.
  reply_text[kReplySize - 1] = '\0';
  SQLRETURN mapped = DrvMapRpcStatus(connection, status);
  if (mapped == SQL_ERROR) return -1;
  if (mapped == SQL_SUCCESS_WITH_INFO) *warning = true;
  // A login that reports success must have left the connection open.
  if (!LnaIsConnected(connection->lna)) return Fail(connection, kMsgErrConnectServer);

  StoreLoginOptions(connection, connect_result, defaults);
  if (StoreLoginTypes(connection, reply.types, reply.type_count, reply.table_types,
                      reply.table_type_count) != 0)
    return -1;
  connection->exec_direct = DrvExecDirect;
  SetFunctionTable(connection, functions);
  return 0;
}

}  // namespace

int32_t DrvConnect(DrvConn* connection) {
  bool warning = false;
  int32_t result = -1;
  {
    Buffer login(kLoginStringSize);
    Buffer reply(kReplySize);
    if (login.data == nullptr || reply.data == nullptr) {
      Fail(connection, kMsgErrOutOfMemory);
    } else if (Login(connection, login.data, reply.data, &warning) == 0) {
      // A failed option replay only turns the result into a warning.
      if (ReplayPendingOptions(connection) != SQL_SUCCESS) warning = true;
      if (DrvPostLogin(connection, reply.data) == 0) result = warning ? 1 : 0;
    }
  }
  // Pending options are dropped whether or not the connect worked.
  DropPendingOptions(connection);
  // On failure, a link the login opened is closed again.
  if (result < 0 && LnaIsConnected(connection->lna)) DrvDisconnect(connection);
  // Types are dropped here as well, because DrvDisconnect keeps them when it fails and is not
  // called at all when no link is open.
  if (result < 0) DropLoginTypes(connection);
  return result;
}

// Parses the reply as a key/value list. Each key not yet in the table, compared case-insensitively
// over its full length, is appended as a set optional keyword with its own copy of the name; for
// instance a key uid is skipped when UID is already in the table.
int32_t DrvPostLogin(DrvConn* connection, const char* reply) {
  RecArray* pairs = ArrCreate(8, sizeof(KeyValueRecord), 0, 0);
  if (pairs == nullptr) return Fail(connection, kMsgErrOutOfMemory);
  std::unique_ptr<RecArray, void (*)(RecArray*)> hold(pairs, ArrDestroy);
  switch (ParseKeyValueList(pairs, reply)) {
    case kKeyValueOk:
      break;
    case kKeyValueMissingEquals:
      return Fail(connection, kMsgErrNoEqualsInConstr);
    case kKeyValueBadKey:
      return Fail(connection, kMsgErrConstrSyntax);
    default:
      return Fail(connection, kMsgErrOutOfMemory);
  }
  const uint32_t count = ArrCount(pairs);
  // An empty reply leaves the table untouched.
  if (count == 0) return 0;
  void* grown = connection->keywords;
  // Grows once for the worst case, with every pair new; keyword_count rises only as entries are
  // filled, so slots left unused are never read.
  if (MemRealloc(&grown, (connection->keyword_count + count) * sizeof(ConnKeyword)) != 0)
    return Fail(connection, kMsgErrOutOfMemory);
  connection->keywords = static_cast<ConnKeyword*>(grown);
  for (uint32_t p = 0; p < count; ++p) {
    const auto* pair = static_cast<const KeyValueRecord*>(ArrAt(pairs, p));
    // Checked before the lookup, so an overlong value fails the call even for a known key;
    // keywords added before it stay in the table.
    if (pair->value_length > kMaxValueLength) return Fail(connection, kMsgErrConstrValueTooLong);
    bool known = false;
    // The search also covers keywords added for earlier pairs, so a key repeated in the reply is
    // added only once.
    for (uint32_t k = 0; k < connection->keyword_count && !known; ++k) {
      const char* name = connection->keywords[k].name;
      known = std::strlen(name) == pair->key_length &&
              StrCaseNCompare(name, pair->key, pair->key_length) == 0;
    }
    if (known) continue;
    auto* name = static_cast<char*>(MemAlloc(pair->key_length + 1));
    if (name == nullptr) return Fail(connection, kMsgErrOutOfMemory);
    std::memcpy(name, pair->key, pair->key_length);
    name[pair->key_length] = '\0';
    ConnKeyword& added = connection->keywords[connection->keyword_count++];
    // Resets the entry so its flags, choices and value start zeroed.
    added = ConnKeyword{};
    added.name = name;
    // Marks the name for DropAddedKeywords to free.
    added.owned_name = 1;
    added.kind = kKeywordOptional;
    if (pair->value_length > 0) std::memcpy(added.value, pair->value, pair->value_length);
    // The value length was checked against kMaxValueLength, so the terminator still fits.
    added.value[pair->value_length] = '\0';
    added.set = 1;
  }
  return 0;
}

// On SQL_ERROR the login types are kept; any other mapped result, including success with info,
// drops them.
SQLRETURN DrvDisconnect(DrvConn* connection) {
  SQLRETURN result = DrvMapRpcStatus(connection, LnaDisconnectSP(connection->lna));
  if (result == SQL_ERROR) return result;
  DropLoginTypes(connection);
  return result;
}

// Only a connected handle is disconnected and set back to allocated; keyword values are cleared
// and added keywords removed in every case.
void AbortConnectAttempt(DrvConn* connection) {
  UnloadTranslationLibrary(connection);
  if (connection->state == kConnConnected) {
    DrvDisconnect(connection);
    connection->state = kConnAllocated;
  }
  ClearConnectKeywords(connection);
  DropAddedKeywords(connection);
}

// Compacts the table in place and keeps the order of the kept entries; for example, with 13
// entries of which the last two are owned, the count becomes 11.
void DropAddedKeywords(DrvConn* connection) {
  uint32_t kept = 0;
  for (uint32_t k = 0; k < connection->keyword_count; ++k) {
    ConnKeyword& keyword = connection->keywords[k];
    if (keyword.owned_name) {
      MemFree(const_cast<char*>(keyword.name));
      // An owned entry's choices list is destroyed together with its name.
      ArrDestroy(keyword.choices);
      continue;
    }
    if (kept != k) connection->keywords[kept] = keyword;
    ++kept;
  }
  connection->keyword_count = kept;
}
