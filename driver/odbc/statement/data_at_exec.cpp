// The data-at-execution protocol: SQLParamData names the next parameter
// that waits for its value, SQLPutData hands over its pieces, and the last
// SQLParamData lets the server run the statement.
#include "driver/odbc/statement/data_at_exec.h"

#include <sqlext.h>

#include <cstring>

#include "common/memory/memory.h"
#include "common/trace.h"
#include "driver/lna/call/lna_call.h"
#include "driver/odbc/convert/type_predicates.h"
#include "driver/odbc/core/diag.h"
#include "driver/odbc/core/drv_conn.h"
#include "driver/odbc/core/drv_stmt.h"
#include "driver/odbc/core/get_info.h"
#include "driver/odbc/core/handle_entry.h"
#include "driver/odbc/core/message_ids.h"
#include "driver/odbc/core/rpc_status.h"
#include "driver/odbc/core/server_types.h"
#include "driver/odbc/core/stmt_state.h"
#include "driver/odbc/diag/trace_addr.h"
#include "driver/odbc/statement/exec_params.h"
#include "driver/odbc/statement/param_binding.h"
#include "driver/odbc/statement/stmt_exec.h"

namespace {

// Most a data-at-execution value may gather in the driver.
constexpr uint64_t kMaxAccumulated = 2000000000;
// Idle: a parameter is chosen but its opening with the server has not finished, so a resumed
// SQLParamData re-enters OpenParam.
constexpr uint16_t kPhaseIdle = 0;
// Done: the execution has returned, and a further SQLParamData is out of sequence.
constexpr uint16_t kPhaseDone = 1;
// Pieces: SQLPutData is accepted for the current parameter.
constexpr uint16_t kPhasePieces = 2;

bool Succeeded(SQLRETURN code) {
  return code == SQL_SUCCESS || code == SQL_SUCCESS_WITH_INFO;
}

// Unlike the out-of-sequence path in ParamData, this posts the error but leaves the fetch state
// alone.
SQLRETURN Refuse(DrvStmt* statement, uint32_t number) {
  PostStmtError(statement, number, 0, nullptr);
  return SQL_ERROR;
}

ParamBinding* Current(DrvStmt* statement) {
  // A negative index means no data-at-execution parameter has been chosen yet.
  if (statement->data_at_exec_param < 0) return nullptr;
  return ParamBindingAt(statement, static_cast<uint32_t>(statement->data_at_exec_param));
}

bool AnyAtExec(DrvStmt* statement) {
  for (uint32_t i = 0; i < statement->marker_count; ++i) {
    const ParamBinding* b = ParamBindingAt(statement, i);
    // kParamAtExec is set by PrepareExecParams for each parameter whose indicator asks for data at
    // execution.
    if (b != nullptr && (b->flags & kParamAtExec) != 0) return true;
  }
  return false;
}

// The piece's length in bytes: the fixed size of a fixed-size C type, the
// text's length for SQL_NTS, else what the application said.
SQLLEN PieceLength(const ParamBinding* b, const void* data, SQLLEN length) {
  // For a fixed-size C type the length the application passed is ignored.
  if (IsNonStringCType(b->c_type)) return DisplaySizeOf(data, b->c_type);
  if (length == SQL_NTS) return data != nullptr ? std::strlen(static_cast<const char*>(data)) : 0;
  return length;
}

// The most a value of this binding may gather in the driver.
uint64_t AccumulationLimit(DrvStmt* statement, const ParamBinding* b) {
  InfoValue need{};
  // When the driver reports SQL_NEED_LONG_DATA_LEN as starting with Y or y and the indicator was
  // built from kLenDataAtExecBase, the limit is the length encoded in it. For example, an
  // indicator of kLenDataAtExecBase - 500 gives a limit of 500.
  if (DrvGetInfo(statement->conn, SQL_NEED_LONG_DATA_LEN, 0, &need) != SQL_ERROR &&
      need.text != nullptr && (need.text[0] == 'Y' || need.text[0] == 'y') &&
      b->length != nullptr && *b->length <= kLenDataAtExecBase) {
    return static_cast<uint64_t>(kLenDataAtExecBase - *b->length);
  }
  int32_t index = -1;
  const TypeDescriptor* type = nullptr;
  // Otherwise the limit comes from the server's parameter type: its precision, or kMaxAccumulated
  // when no type matches. DECIMAL and NUMERIC take that maximum as it is; other types take the
  // smaller of the column size and the maximum, so column size 100 against precision 4000 gives
  // 100.
  if (FindServerTypeIndex(statement->conn, kParameterSide, b->sql_type,
                          static_cast<int32_t>(b->column_size), b->scale, &index) == 0)
    type = ServerTypeDesc(statement->conn, index);
  uint64_t type_max = type != nullptr ? type->precision : kMaxAccumulated;
  if (b->sql_type == SQL_DECIMAL || b->sql_type == SQL_NUMERIC) return type_max;
  return b->column_size < type_max ? b->column_size : type_max;
}

SQLRETURN Accumulate(DrvStmt* statement, ParamBinding* b, SQLPOINTER data, SQLLEN length) {
  // Once a value is NULL, no further piece may follow it.
  if (b->is_null != 0) return Refuse(statement, kMsgErrOutOfSequence);
  // NULL is recognised from the piece's length, from the bound indicator, or from a null pointer
  // with zero length. Marking the data received lets the next SQLParamData move on.
  if (length == SQL_NULL_DATA || (b->length != nullptr && *b->length == SQL_NULL_DATA) ||
      (data == nullptr && length == 0)) {
    b->is_null = 1;
    b->flags |= kParamDataReceived;
    return SQL_SUCCESS;
  }
  SQLLEN piece = PieceLength(b, data, length);
  // The sum is taken in 64 bits, so a large piece cannot wrap the 32-bit running length before it
  // is compared with kMaxAccumulated.
  uint64_t total = uint64_t{b->accumulated_length} + static_cast<uint64_t>(piece);
  if (total > kMaxAccumulated) return Refuse(statement, kMsgErrPutdataMaxlen);
  bool variable = b->c_type == SQL_C_CHAR || b->c_type == SQL_C_BINARY;
  // The per-type limit applies only to text and binary pieces bound to variable-size SQL types.
  if (variable && !IsFixedSizeType(b->sql_type) && total > AccumulationLimit(statement, b))
    return Refuse(statement, kMsgErrPrmRightTrunc);
  // Text keeps two spare bytes, one of them for the terminator written at total. For example, 10
  // bytes gathered plus a 5-byte piece gives total 15, room 17, and a NUL at index 15.
  size_t room = static_cast<size_t>(total) + (b->c_type == SQL_C_CHAR ? 2 : 0);
  // The block grows only when it is too small or not yet allocated. A zero room still allocates 1
  // byte, and the binding is updated only after MemRealloc reports success.
  if (room > b->accumulated_capacity || b->accumulated == nullptr) {
    void* block = b->accumulated;
    if (MemRealloc(&block, room == 0 ? 1 : room) != 0) return Refuse(statement, kMsgErrOutOfMemory);
    b->accumulated = static_cast<char*>(block);
    b->accumulated_capacity = static_cast<uint32_t>(room == 0 ? 1 : room);
  }
  if (piece > 0)
    std::memcpy(b->accumulated + b->accumulated_length, data, static_cast<size_t>(piece));
  if (b->c_type == SQL_C_CHAR) b->accumulated[total] = '\0';
  b->accumulated_length = static_cast<uint32_t>(total);
  b->flags |= kParamDataReceived;
  return SQL_SUCCESS;
}

// Step 4 of SQLParamData for parameter `index`.
SQLRETURN OpenParam(DrvStmt* statement, uint32_t index, SQLPOINTER* prgbValue) {
  ParamBinding* b = ParamBindingAt(statement, index);
  SQLRETURN code = DrvParamData(statement, index);
  // Success marks the parameter as long data, so from now on PutData streams its pieces to the
  // server instead of gathering them.
  if (Succeeded(code)) b->flags |= kParamLongData;
  if (code == SQL_ERROR) {
    StmtResetFetchState(statement);
    return code;
  }
  // On SQL_STILL_EXECUTING the phase stays Idle, so the resumed call comes back here for the same
  // index.
  if (code == SQL_STILL_EXECUTING) return code;
  // The application receives its own bound value pointer, which tells it which parameter now wants
  // data.
  if (prgbValue != nullptr) *prgbValue = b->app_value;
  b->accumulated_length = 0;
  statement->data_at_exec_phase = kPhasePieces;
  return SQL_NEED_DATA;
}

// Step 5: every value is in; the execution goes on.
SQLRETURN FinishParams(DrvStmt* statement, bool resuming) {
  // A resumed call skips SendExecParams: the parameters already went out before the call was
  // interrupted.
  bool info = false;
  if (!resuming) {
    SQLRETURN sent = SendExecParams(statement);
    if (sent == SQL_ERROR) {
      StmtResetFetchState(statement);
      return sent;
    }
    info = sent == SQL_SUCCESS_WITH_INFO;
  }
  SQLRETURN code = DrvExecute(statement);
  // Any result other than an error or SQL_STILL_EXECUTING ends the sequence, so a later
  // SQLParamData is refused.
  if (code != SQL_ERROR && code != SQL_STILL_EXECUTING) statement->data_at_exec_phase = kPhaseDone;
  if (!Succeeded(code) && code != SQL_NEED_DATA && code != SQL_STILL_EXECUTING)
    StmtResetFetchState(statement);
  // A warning from sending the parameters is reported only when the execution itself returned
  // plain SQL_SUCCESS.
  return code == SQL_SUCCESS && info ? SQL_SUCCESS_WITH_INFO : code;
}

SQLRETURN ParamData(DrvStmt* statement, SQLPOINTER* prgbValue) {
  // A pending call of another function cannot be resumed here. Idle with a chosen parameter means
  // OpenParam was interrupted; anything else means the final execution was.
  if (statement->pending != 0) {
    if (statement->pending_function != SQL_API_SQLPARAMDATA)
      return Refuse(statement, kMsgErrOutOfSequence);
    if (statement->data_at_exec_phase == kPhaseIdle && statement->data_at_exec_param >= 0)
      return OpenParam(statement, static_cast<uint32_t>(statement->data_at_exec_param), prgbValue);
    return FinishParams(statement, true);
  }
  // Unlike Refuse, this out-of-sequence path also resets the fetch state.
  ParamBinding* current = Current(statement);
  // Nothing waits for data: after the execution completed, before a
  // piece of the current parameter, or with no execution asking.
  if (statement->data_at_exec_phase == kPhaseDone ||
      (current != nullptr && (current->flags & kParamDataReceived) == 0) ||
      (current == nullptr && !AnyAtExec(statement))) {
    PostStmtError(statement, kMsgErrOutOfSequence, 0, nullptr);
    StmtResetFetchState(statement);
    return SQL_ERROR;
  }
  // The search starts after the current parameter; when none remain, every value is in and the
  // statement is executed.
  int32_t next = NextDataAtExecParam(statement);
  if (next >= 0) {
    statement->data_at_exec_param = next;
    statement->data_at_exec_phase = kPhaseIdle;
    return OpenParam(statement, static_cast<uint32_t>(next), prgbValue);
  }
  return FinishParams(statement, false);
}

SQLRETURN PutData(DrvStmt* statement, SQLPOINTER data, SQLLEN length) {
  ParamBinding* b = Current(statement);
  // A resumed call repeats DrvPutData for the current parameter, which re-issues only its last
  // request.
  if (statement->pending != 0) {
    if (statement->pending_function != SQL_API_SQLPUTDATA || b == nullptr)
      return Refuse(statement, kMsgErrOutOfSequence);
    SQLRETURN resumed =
        DrvPutData(statement, static_cast<uint32_t>(statement->data_at_exec_param), data, length);
    if (Succeeded(resumed)) b->flags |= kParamDataReceived;
    return resumed;
  }
  // SQLPutData is accepted only after an execution asked for data and SQLParamData opened a
  // parameter.
  if (statement->state < kStmtExecuted || statement->data_at_exec_phase != kPhasePieces ||
      b == nullptr)
    return Refuse(statement, kMsgErrOutOfSequence);
  if (data != nullptr && length < 0 && length != SQL_NTS && length != SQL_NULL_DATA)
    return Refuse(statement, kMsgErrInvalStrLen);
  // A piece with no bytes to read from cannot be sent.
  if (data == nullptr && length != 0 && length != SQL_NULL_DATA)
    return Refuse(statement, kMsgErrInvalArg);
  // Only text and binary values may arrive in several pieces; a second piece of a fixed-size value
  // is refused.
  if ((b->flags & kParamDataReceived) != 0 && b->c_type != SQL_C_CHAR && b->c_type != SQL_C_BINARY)
    return Refuse(statement, kMsgErrOutOfRange);
  // Parameters the server did not take as long data are gathered here until FinishParams sends
  // them with the others.
  if ((b->flags & kParamLongData) == 0) return Accumulate(statement, b, data, length);
  SQLRETURN code =
      DrvPutData(statement, static_cast<uint32_t>(statement->data_at_exec_param), data, length);
  if (Succeeded(code)) b->flags |= kParamDataReceived;
  return code;
}

// Sends one request of long data.
int16_t SendPiece(DrvStmt* statement, int16_t c_type, const char* data, SQLLEN length,
                  uint8_t async) {
  return LnaPutLongDataSP(statement->lna, c_type, data, static_cast<int32_t>(length), async);
}

}  // namespace

int32_t NextDataAtExecParam(DrvStmt* statement) {
  // The scan resumes after the current parameter and takes bound parameters whose indicator asks
  // for data at execution. It returns -1 when none remain.
  uint32_t from = statement->data_at_exec_param < 0
                      ? 0
                      : static_cast<uint32_t>(statement->data_at_exec_param) + 1;
  for (uint32_t i = from; i < statement->marker_count; ++i) {
    const ParamBinding* b = ParamBindingAt(statement, i);
    if (b != nullptr && (b->flags & kParamBound) != 0 && b->length != nullptr &&
        IsDataAtExecLength(*b->length))
      return static_cast<int32_t>(i);
  }
  return -1;
}

SQLRETURN DrvParamData(DrvStmt* statement, uint32_t index) {
  ParamBinding* b = ParamBindingAt(statement, index);
  // For SQL_LONGVARCHAR the running length restarts at zero for each new parameter before
  // DrvPutData counts its pieces.
  if (b != nullptr && b->sql_type == SQL_LONGVARCHAR) b->accumulated_length = 0;
  bool info = false;
  // Only the first parameter of a sequence runs the statement. param_data_pending keeps later
  // parameters from executing it again, and PrepareExecParams clears it for the next execution.
  if (statement->param_data_pending == 0) {
    SQLRETURN code = DrvExecute(statement);
    if (code == SQL_ERROR || code == SQL_STILL_EXECUTING) return code;
    info = code == SQL_SUCCESS_WITH_INFO;
    statement->param_data_pending = 1;
  }
  int32_t returned = 0;
  SQLRETURN code = DrvStmtStatus(statement, LnaParamDataSP(statement->lna, &returned));
  statement->row_count = static_cast<uint32_t>(returned);
  // The server's request for data is reported as success here; OpenParam turns it into
  // SQL_NEED_DATA for the application.
  if (code == SQL_NEED_DATA) return info ? SQL_SUCCESS_WITH_INFO : SQL_SUCCESS;
  return code;
}

SQLRETURN DrvPutData(DrvStmt* statement, uint32_t index, SQLPOINTER data, SQLLEN length) {
  ParamBinding* b = ParamBindingAt(statement, index);
  if (b == nullptr) return Refuse(statement, kMsgErrOutOfSequence);
  uint8_t async = StmtIsAsync(statement) ? 1 : 0;
  bool resuming = statement->pending != 0;
  // Values of fixed size travel as their bytes: the server takes only text
  // and binary pieces and reads the bytes with the parameter's own type.
  int16_t c_type = b->c_type == SQL_C_CHAR ? SQL_C_CHAR : SQL_C_BINARY;
  // A null pointer or SQL_NULL_DATA goes as a single null piece.
  if (data == nullptr || length == SQL_NULL_DATA)
    return DrvStmtStatus(statement, SendPiece(statement, c_type, nullptr, SQL_NULL_DATA, async));
  SQLLEN total = PieceLength(b, data, length);
  if (b->sql_type == SQL_LONGVARCHAR) {
    uint64_t grown = uint64_t{b->accumulated_length} + static_cast<uint64_t>(total);
    // The running length saturates at UINT32_MAX rather than wrapping.
    b->accumulated_length = grown > UINT32_MAX ? UINT32_MAX : static_cast<uint32_t>(grown);
  }
  const auto* bytes = static_cast<const char*>(data);
  // Every request but the last goes at once; only the last one may be left
  // outstanding, so that a resumed call re-issues just that one.
  SQLLEN last = total > 0 ? (total - 1) / kLongDataPieceMax * kLongDataPieceMax : 0;
  if (!resuming) {
    for (SQLLEN sent = 0; sent < last; sent += kLongDataPieceMax) {
      SQLRETURN code = DrvStmtStatus(
          statement, SendPiece(statement, c_type, bytes + sent, kLongDataPieceMax, 0));
      if (!Succeeded(code)) return code;
    }
  }
  return DrvStmtStatus(statement, SendPiece(statement, c_type, bytes + last, total - last, async));
}

SQLRETURN SQLParamDataImpl(SQLHSTMT hstmt, SQLPOINTER* prgbValue) {
  return StatementEntry(
      hstmt, "SQLParamData",
      [&](TraceHandle* trace) {
        TraceEnter(trace, "SQLParamData(0x%08lx, 0x%08lx)", TraceAddr(hstmt), TraceAddr(prgbValue));
      },
      [&](DrvStmt* statement) -> SQLRETURN {
        SQLRETURN code = ParamData(statement, prgbValue);
        // A still-running call is recorded so that the next SQLParamData resumes it. The record is
        // cleared when this call finishes its own pending work or none was pending; another
        // function's pending call, which ParamData refused, is left in place.
        if (code == SQL_STILL_EXECUTING) {
          statement->pending = 1;
          statement->pending_function = SQL_API_SQLPARAMDATA;
        } else if (statement->pending_function == SQL_API_SQLPARAMDATA || statement->pending == 0) {
          statement->pending = 0;
          statement->pending_function = 0;
        }
        return code;
      });
}

SQLRETURN SQLPutDataImpl(SQLHSTMT hstmt, SQLPOINTER rgbValue, SQLLEN cbValue) {
  return StatementEntry(
      hstmt, "SQLPutData",
      [&](TraceHandle* trace) {
        TraceEnter(trace, "SQLPutData(0x%08lx, 0x%08lx, %ld)", TraceAddr(hstmt),
                   TraceAddr(rgbValue), static_cast<long>(cbValue));
      },
      [&](DrvStmt* statement) -> SQLRETURN {
        SQLRETURN code = PutData(statement, rgbValue, cbValue);
        if (code == SQL_STILL_EXECUTING) {
          statement->pending = 1;
          statement->pending_function = SQL_API_SQLPUTDATA;
        } else if (statement->pending_function == SQL_API_SQLPUTDATA) {
          statement->pending = 0;
          statement->pending_function = 0;
        }
        return code;
      });
}
