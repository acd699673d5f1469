/*
 * Sends connection and statement options to the server through the call layer, or reads them back,
 * mapping each call's status to an SQLRETURN and posting diagnostics on the handle. A connection
 * option set before the login goes to the pending list instead. Values read back land in
 * ReceivedOption, whose union takes either a pointer-sized number or a text, and are copied out as
 * 32 bits or as a NUL-ended text.
 */
#include "driver/odbc/options/remote_options.h"

#include <sqlext.h>

#include <cstring>

#include "driver/lna/call/lna_call.h"
#include "driver/odbc/core/diag.h"
#include "driver/odbc/core/drv_conn.h"
#include "driver/odbc/core/drv_stmt.h"
#include "driver/odbc/core/message_ids.h"
#include "driver/odbc/core/rpc_status.h"
#include "driver/odbc/options/conn_option_kind.h"
#include "driver/odbc/options/option_store.h"
#include "driver/odbc/options/pending_options.h"
#include "wire/records/typed_value.h"

namespace {

// Options from this number up are asked of the server; below it, only SQL_CURRENT_QUALIFIER is.
constexpr uint16_t kFirstDriverOption = 1000;
// option_mask has one bit per option taken modulo 32, so option 35 tests bit 3.
constexpr uint32_t kMaskBits = 32;

// The call layer writes a number pointer-sized or a text of up to
// kLnaOptionTextSize bytes; the caller's buffer gets 32 bits or the text.
struct ReceivedOption {
  union {
    uintptr_t number;
    char text[kLnaOptionTextSize];
  };
  uint16_t c_type = 0;
  // Starts as all zero bytes, which also leaves number at 0.
  ReceivedOption() : text{} {}

  // Writes at most kLnaOptionTextSize bytes: a text capped at kLnaOptionTextSize - 1 characters
  // plus its NUL, or the low 32 bits of a number.
  void WriteTo(void* out) const {
    if (c_type == kCTypeChar) {
      std::memcpy(out, text, strnlen(text, kLnaOptionTextSize - 1) + 1);
    } else {
      const auto value = static_cast<uint32_t>(number);
      std::memcpy(out, &value, sizeof value);
    }
  }
};

}  // namespace

SQLRETURN DrvSetConnectOption(DrvConn* connection, uint16_t option, SQLULEN value) {
  const OptionKind kind = ConnOptionKind(option);
  // kRefused posts driver-incapable; kLocal succeeds without sending or keeping anything.
  if (kind == OptionKind::kRefused) {
    PostDbcError(connection, kMsgErrDriverIncapable, 0, nullptr);
    return SQL_ERROR;
  }
  if (kind == OptionKind::kLocal) return SQL_SUCCESS;
  // The wire carries 32 bits; the server has no use for a window handle of
  // this machine, so one that does not fit stays here.
  if (option == SQL_QUIET_MODE && value > 0xFFFFFFFFu) return SQL_SUCCESS;
  // Only kProbed options are classified by their value; kText options are taken as text addresses
  // and every other option as a long.
  OptionForm form = kind == OptionKind::kText ? OptionForm::kText : OptionForm::kLong;
  size_t text_length = 0;
  if (kind == OptionKind::kProbed) form = ProbeOptionValue(value, &text_length);
  const bool connected = LnaIsConnected(connection->lna);
  // A text or a number is sent whole or not at all; the pending list keeps a
  // short text.
  if (form == OptionForm::kUnterminated || form == OptionForm::kTooWide ||
      (kind == OptionKind::kProbed && form == OptionForm::kText && !connected &&
       text_length >= kPendingTextSize)) {
    // Example: before the login, a probed text of kPendingTextSize characters is refused here,
    // while after the login the same text is sent.
    PostDbcError(connection, kMsgErrInvalArg, 0, nullptr);
    return SQL_ERROR;
  }
  if (connected) {
    // The C type tells the call layer how to read value: as a text address, a short or a long.
    const int16_t c_type = form == OptionForm::kText    ? kCTypeChar
                           : form == OptionForm::kShort ? kCTypeShort
                                                        : kCTypeLong;
    return DrvMapRpcStatus(connection,
                           LnaSetConnectOptionMP(connection->lna, option, value, c_type));
  }
  // Before the login the form picks the pending record kind; the options test shows 3 waiting as
  // kPendingPointer and 70000 as kPendingInteger.
  const uint16_t pending = form == OptionForm::kText    ? kPendingText
                           : form == OptionForm::kShort ? kPendingPointer
                                                        : kPendingInteger;
  // AddPendingOption has already posted out-of-memory when it fails.
  if (AddPendingOption(connection, option, pending, value) != 0) return SQL_ERROR;
  return SQL_SUCCESS;
}

SQLRETURN DrvGetConnectOption(DrvConn* connection, uint16_t option, void* out) {
  // Standard options other than SQL_CURRENT_QUALIFIER return success without touching out.
  if (option < kFirstDriverOption && option != SQL_CURRENT_QUALIFIER) return SQL_SUCCESS;
  if (!LnaIsConnected(connection->lna)) {
    PostDbcError(connection, kMsgErrConnectNotOpen, 0, nullptr);
    return SQL_ERROR;
  }
  ReceivedOption received;
  SQLRETURN result = DrvMapRpcStatus(
      connection,
      LnaGetConnectOptionMP(connection->lna, option, &received.number, &received.c_type));
  if (result == SQL_ERROR) return result;
  // The qualifier is copied only when text came back, yet its last byte is NUL-ended in every
  // case.
  if (option == SQL_CURRENT_QUALIFIER) {
    if (received.c_type == kCTypeChar)
      std::memcpy(connection->qualifier, received.text, kQualifierSize);
    connection->qualifier[kQualifierSize - 1] = '\0';
  }
  received.WriteTo(out);
  return result;
}

SQLRETURN DrvSetStmtOption(DrvStmt* statement, uint16_t option, uint32_t value) {
  if (option == SQL_ASYNC_ENABLE) {
    PostStmtError(statement, kMsgErrDriverIncapable, 0, nullptr);
    return SQL_ERROR;
  }
  return DrvStmtStatus(statement, LnaSetStmtOptionSP(statement->lna, option, value, kCTypeLong));
}

SQLRETURN DrvGetStmtOption(DrvStmt* statement, uint16_t option, void* out) {
  if (option >= kFirstDriverOption) {
    ReceivedOption received;
    SQLRETURN result = DrvStmtStatus(
        statement, LnaGetStmtOptionSP(statement->lna, option, &received.number, &received.c_type));
    if (result != SQL_ERROR) received.WriteTo(out);
    return result;
  }
  // Below 1000 the answer is local: success, with nothing written, when the option's bit is set,
  // else driver-incapable.
  if ((statement->option_mask >> (option % kMaskBits)) & 1u) return SQL_SUCCESS;
  PostStmtError(statement, kMsgErrDriverIncapable, 0, nullptr);
  return SQL_ERROR;
}
