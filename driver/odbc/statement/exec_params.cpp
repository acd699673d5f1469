/*
 * Turns the application's parameter bindings into the input and output value lists an execution
 * sends, and copies returned values back afterwards. PrepareExecParams checks every marker, clears
 * per-execution flags, measures each value and reports SQL_NEED_DATA when some value comes at
 * execution. SendExecParams or PrepareExecuteParams then calls BuildParamBuffer for each index in
 * order. Index 0 allocates both lists while no build is marked; later indexes fill entries,
 * copying text and 64-bit integers into blocks owned by value_copies. ReturnOutputParams reads the
 * output list back into the application's buffers. The Free functions release copies, lists and
 * bindings.
 */
#include "driver/odbc/statement/exec_params.h"

#include <sqlext.h>

#include <algorithm>
#include <climits>
#include <cstring>
#include <string>

#include "common/memory/memory.h"
#include "common/memory/rec_array.h"
#include "driver/lna/call/lna_call.h"
#include "driver/odbc/convert/type_predicates.h"
#include "driver/odbc/core/diag.h"
#include "driver/odbc/core/drv_stmt.h"
#include "driver/odbc/core/message_ids.h"
#include "driver/odbc/diag/drv_messages.h"
#include "driver/odbc/statement/param_bigint.h"
#include "driver/odbc/statement/param_binding.h"
#include "wire/records/column_desc.h"

namespace {

// Room a returned in/out text gets when the application gave no buffer
// length.
constexpr int32_t kDefaultOutRoom = 2048;
// Room for a message template formatted with a parameter number.
constexpr size_t kFormattedRoom = 512;

// The indicator as the checks read it: no indicator means a terminated
// text (or a fixed-size value).
SQLLEN IndicatorOf(const ParamBinding* b) {
  return b->length != nullptr ? *b->length : SQL_NTS;
}

bool IsOutputOnly(const ParamBinding* b) {
  // Output and return-value parameters send nothing; only the server writes them.
  return b->param_type == kParamOutput || b->param_type == kParamReturnValue;
}

// Posts `number` with the text of `piece`, its "%d" replaced by `param`.
// The text may come from a message file, so it is never used as a format.
void PostFormatted(DrvStmt* statement, uint32_t number, uint32_t piece, uint32_t param) {
  char pattern[kFormattedRoom];
  // A failed lookup leaves an empty text, and only the first "%d" is replaced. For example,
  // "parameter %d" with 3 becomes "parameter 3".
  if (DrvMessageText(piece, pattern, sizeof pattern) != 1) pattern[0] = '\0';
  std::string text = pattern;
  size_t at = text.find("%d");
  if (at != std::string::npos) text.replace(at, 2, std::to_string(param));
  PostStmtError(statement, number, 0, text.c_str());
}

void PostPiece(DrvStmt* statement, uint32_t number, uint32_t piece) {
  char text[kFormattedRoom];
  // When the message text cannot be read, the error is posted with no text.
  PostStmtError(statement, number, 0,
                DrvMessageText(piece, text, sizeof text) == 1 ? text : nullptr);
}

// A length the wire's 32-bit fields can carry.
bool FitsWire(SQLLEN length) {
  return length >= 0 && length <= INT32_MAX;
}

// A copy of `length` bytes of `source` in a block of `room` bytes (at least
// length + 1), NUL-terminated at `length`; kept for FreeParamValueCopies.
char* KeepCopy(DrvStmt* statement, const void* source, uint32_t length, size_t room) {
  ParamBuffer& buffer = statement->param_buffer;
  // The list of copies is created on first use. A copy that cannot be recorded is freed at once,
  // so every copy returned is owned by value_copies, and nullptr means an allocation failed.
  if (buffer.value_copies == nullptr) {
    buffer.value_copies = ArrCreate(4, sizeof(char*), 0, 0);
    if (buffer.value_copies == nullptr) return nullptr;
  }
  if (room < static_cast<size_t>(length) + 1) room = static_cast<size_t>(length) + 1;
  auto* copy = static_cast<char*>(MemAlloc(room));
  if (copy == nullptr) return nullptr;
  if (source != nullptr && length > 0) std::memcpy(copy, source, length);
  copy[length] = '\0';
  if (ArrAppend(buffer.value_copies, &copy) != kArrOk) {
    MemFree(copy);
    return nullptr;
  }
  return copy;
}

// The length a value goes to the server with: -1 for NULL, the indicator
// for a value that follows at execution, else the computed length.
int32_t InputLength(const ParamBinding* b) {
  if (b->is_null != 0) return SQL_NULL_DATA;
  if ((b->flags & kParamAtExec) != 0) {
    // The server is told to expect the value after the execution request.
    SQLLEN indicator = IndicatorOf(b);
    // An indicator below INT32_MIN cannot be carried and is sent as SQL_DATA_AT_EXEC.
    return indicator >= INT32_MIN ? static_cast<int32_t>(indicator) : SQL_DATA_AT_EXEC;
  }
  return static_cast<int32_t>(b->value_length);
}

// The length an entry of a value coming back goes with: the application's
// indicator, else the value's size by its C type. The buffer of an output
// parameter holds nothing yet, so nothing in it is measured.
int32_t ReturnedEntryLength(const ParamBinding* b, int32_t input_length) {
  if (b->length != nullptr)
    return static_cast<int32_t>(std::clamp<SQLLEN>(*b->length, INT32_MIN, INT32_MAX));
  if (!IsOutputOnly(b)) return input_length;
  return static_cast<int32_t>(DisplaySizeOf(nullptr, b->c_type));
}

// A 64-bit integer as the text the server receives in its place.
bool StoreBigIntText(DrvStmt* statement, const ParamBinding* b, ParamValueEntry* entry) {
  char text[kBigIntTextSize];
  uint32_t length = BigIntParamText(b->value, b->c_type, text);
  // The text replaces the integer in the entry, which becomes SQL_C_CHAR with room for its
  // terminator.
  char* copy = KeepCopy(statement, text, length, length + 1);
  if (copy == nullptr) return false;
  entry->c_type = SQL_C_CHAR;
  entry->value = copy;
  entry->value_length = static_cast<int32_t>(length);
  entry->buffer_length = static_cast<int32_t>(length + 1);
  return true;
}

bool StoreParamValue(DrvStmt* statement, const ParamBinding* b, ParamValueEntry* list,
                     uint16_t count, bool output_list) {
  ParamValueEntry* entry = nullptr;
  // The entry already numbered for this parameter is taken, or else the first with number 0. With
  // neither, nothing is stored and the call still succeeds.
  for (uint16_t i = 0; i < count && entry == nullptr; ++i) {
    if (list[i].number == 0 || list[i].number == b->number) entry = &list[i];
  }
  if (entry == nullptr) return true;
  entry->number = b->number;
  entry->param_type = b->param_type;
  entry->c_type = b->c_type;
  entry->sql_type = b->sql_type;
  entry->column_size = b->column_size;
  entry->scale = b->scale;
  entry->value = b->value;
  entry->buffer_length = b->buffer_length;
  // Output-only parameters go as SQL_NULL_DATA; an entry in the output list takes the
  // returned-entry length instead.
  int32_t input_length = IsOutputOnly(b) ? SQL_NULL_DATA : InputLength(b);
  entry->value_length = output_list ? ReturnedEntryLength(b, input_length) : input_length;
  // 64-bit integers travel as text only in the input list.
  if (IsBigIntParamType(b->c_type) && input_length >= 0 && !output_list)
    return StoreBigIntText(statement, b, entry);
  bool char_copy = b->c_type == SQL_C_CHAR && input_length >= 0 &&
                   (b->param_type == kParamInput || b->param_type == kParamInputOutput);
  if (!char_copy) return true;
  auto length = static_cast<uint32_t>(input_length);
  size_t room = static_cast<size_t>(length) + 1;
  // An in/out text gets at least the application's buffer length, or kDefaultOutRoom without one.
  // For example, "abc" with buffer length 50 gets room 50; with buffer length 0 it gets 2048.
  if (b->param_type == kParamInputOutput) {
    // The returned text is written into the copy, never beyond its size.
    int32_t out_room = b->buffer_length >= 1 ? b->buffer_length : kDefaultOutRoom;
    if (room < static_cast<size_t>(out_room)) room = static_cast<size_t>(out_room);
    entry->buffer_length = room > INT32_MAX ? INT32_MAX : static_cast<int32_t>(room);
  }
  char* copy = KeepCopy(statement, b->value, length, room);
  if (copy == nullptr) return false;
  entry->value = copy;
  return true;
}

ParamValueEntry* NewEntries(uint16_t count) {
  return static_cast<ParamValueEntry*>(MemAlloc(sizeof(ParamValueEntry) * count));
}

// The returned text of an in/out parameter into the application's buffer.
bool CopyBackText(const ParamBinding* b, const ParamValueEntry& entry) {
  // With no separate copy there is nothing to move, and only the length check remains. The result
  // is true when the returned length fits below buffer_length.
  if (b->app_value == nullptr || entry.value == nullptr || entry.value == b->app_value)
    return entry.value_length < b->buffer_length;
  auto* target = static_cast<char*>(b->app_value);
  if (b->buffer_length < 1) return entry.value_length <= 0;
  auto room = static_cast<size_t>(b->buffer_length);
  // Copying stops at the first NUL within the returned length and leaves room for the terminator.
  // For example, buffer length 5 and "abcdefg" (length 7) give "abcd", and the function returns
  // false.
  size_t n =
      strnlen(static_cast<const char*>(entry.value), static_cast<size_t>(entry.value_length));
  if (n > room - 1) n = room - 1;
  std::memcpy(target, entry.value, n);
  target[n] = '\0';
  return entry.value_length < b->buffer_length;
}

}  // namespace

ParamBinding* ParamBindingAt(DrvStmt* statement, uint32_t index) {
  RecArray* bindings = statement->param_bindings;
  // nullptr comes back when there are no bindings or the index is past their end.
  if (bindings == nullptr || index >= ArrCount(bindings)) return nullptr;
  return static_cast<ParamBinding*>(ArrAt(bindings, index));
}

bool ComputeParamLength(DrvStmt* statement, ParamBinding* b) {
  // Sets value_length by the C type. NULL gives 0 and 64-bit integers give 8 bytes. Other
  // non-string types use their fixed size, and at-execution values use the gathered length. Text
  // and binary use the indicator, or strlen for SQL_NTS.
  if (b->is_null != 0) {
    b->value_length = 0;
    return true;
  }
  if (IsBigIntParamType(b->c_type)) {
    b->value_length = sizeof(int64_t);
    return true;
  }
  if (b->c_type != SQL_C_CHAR && b->c_type != SQL_C_BINARY) {
    b->value_length = DisplaySizeOf(b->value, b->c_type);
    return true;
  }
  bool at_exec = (b->flags & kParamAtExec) != 0;
  SQLLEN indicator = b->length != nullptr ? *b->length : SQL_NTS;
  bool has_indicator = b->length != nullptr;
  if (at_exec) {
    b->value_length = b->accumulated != nullptr ? b->accumulated_length : 0;
    return true;
  }
  // Binary needs an indicator within the 32-bit wire range, so binary without an indicator fails.
  if (b->c_type == SQL_C_BINARY) {
    if (has_indicator && FitsWire(indicator)) {
      b->value_length = static_cast<uint32_t>(indicator);
      return true;
    }
  } else if (has_indicator && indicator >= 0) {
    if (FitsWire(indicator)) {
      b->value_length = static_cast<uint32_t>(indicator);
      return true;
    }
  } else if (indicator == SQL_NTS) {
    size_t n = b->value != nullptr ? std::strlen(static_cast<const char*>(b->value)) : 0;
    if (FitsWire(static_cast<SQLLEN>(n))) {
      b->value_length = static_cast<uint32_t>(n);
      return true;
    }
  } else {
    // Other negative indicators, such as SQL_DEFAULT_PARAM, pass with value_length left as it was.
    return true;
  }
  PostPiece(statement, kMsgErrInvalStrLen, kMsgDrsInvPcbval);
  return false;
}

bool CheckParamLength(DrvStmt* statement, ParamBinding* b) {
  // Only compatible type pairs with a positive, SQL_NTS or data-at-execution indicator are
  // checked. For example, column size 10 and "hello world" with SQL_NTS gives 11 > 10 and a
  // right-truncation error naming the parameter.
  if (!TypesCompatible(b->c_type, b->sql_type)) return true;
  SQLLEN indicator = IndicatorOf(b);
  if (!(indicator >= 1 || indicator == SQL_NTS || IsDataAtExecLength(indicator))) return true;
  if (b->value_length <= b->column_size) return true;
  PostFormatted(statement, kMsgErrPrmRightTrunc, kMsgDrsStrLeninv, b->number);
  return false;
}

SQLRETURN PrepareExecParams(DrvStmt* statement) {
  // A data-at-execution sequence left unfinished is over: the server
  // dropped it with the new request.
  statement->param_data_pending = 0;
  // param_data_pending is cleared even with no markers, so no earlier sequence survives any
  // execution.
  if (statement->marker_count == 0) return SQL_SUCCESS;
  statement->data_at_exec_param = -1;
  statement->data_at_exec_phase = 0;
  bool missing = false;
  bool need_data = false;
  for (uint32_t i = 0; i < statement->marker_count; ++i) {
    ParamBinding* b = ParamBindingAt(statement, i);
    // Every unbound marker is reported by its 1-based number before the call fails, while the
    // other errors stop at once.
    if (b == nullptr || (b->flags & kParamBound) == 0) {
      PostFormatted(statement, kMsgErrPrmNotSet, kMsgDrsPrmNotcalled, i + 1);
      missing = true;
      continue;
    }
    // Flags from a previous execution are cleared so that none carries over into this one.
    b->flags &= static_cast<uint16_t>(
        ~(kParamDataReceived | kParamCharData | kParamLongData | kParamAtExec));
    b->is_null = 0;
    b->value = b->app_value;
    if (IsOutputOnly(b)) {
      // An output parameter's indicator is written, not read.
      b->value_length = 0;
      continue;
    }
    SQLLEN indicator = IndicatorOf(b);
    bool at_exec = IsDataAtExecLength(indicator);
    if (at_exec) {
      b->flags |= kParamAtExec;
      need_data = true;
    }
    if (b->c_type == SQL_C_CHAR) b->flags |= kParamCharData;
    bool fixed = IsNonStringCType(b->c_type);
    // A null value pointer is allowed only for NULL, a zero-length string, SQL_DEFAULT_PARAM or
    // data at execution.
    if (b->app_value == nullptr && !at_exec &&
        ((indicator != SQL_NULL_DATA && indicator != 0 && indicator != SQL_DEFAULT_PARAM) ||
         (indicator == 0 && fixed))) {
      PostPiece(statement, kMsgErrInvalStrLen, kMsgDrsRgbNull);
      return SQL_ERROR;
    }
    // The only negative string indicators accepted are SQL_NTS, SQL_NULL_DATA, SQL_DEFAULT_PARAM
    // and data-at-execution lengths.
    if (!fixed && indicator < 0 && indicator != SQL_NTS && indicator != SQL_NULL_DATA &&
        indicator != SQL_DEFAULT_PARAM && !at_exec) {
      PostPiece(statement, kMsgErrInvalStrLen, kMsgDrsInvPcbval);
      return SQL_ERROR;
    }
    if (indicator == SQL_NULL_DATA) b->is_null = 1;
    if (!ComputeParamLength(statement, b) || !CheckParamLength(statement, b)) return SQL_ERROR;
  }
  if (missing) return SQL_ERROR;
  return need_data ? SQL_NEED_DATA : SQL_SUCCESS;
}

SQLRETURN SendExecParams(DrvStmt* statement) {
  bool info = false;
  for (uint32_t i = 0; i < statement->marker_count; ++i) {
    ParamBinding* b = ParamBindingAt(statement, i);
    // Long-data parameters were already streamed by DrvPutData and are left out of the lists.
    if (b == nullptr || (b->flags & kParamLongData) != 0) continue;
    if ((b->flags & kParamAtExec) != 0) {
      // Gathered values are measured and checked only now, because their length was unknown before
      // execution.
      b->value = b->accumulated;
      if (!ComputeParamLength(statement, b) || !CheckParamLength(statement, b)) return SQL_ERROR;
    } else {
      b->value = b->app_value;
    }
    SQLRETURN code = BuildParamBuffer(statement, i);
    if (code == SQL_ERROR) return code;
    if (code == SQL_SUCCESS_WITH_INFO) info = true;
  }
  return info ? SQL_SUCCESS_WITH_INFO : SQL_SUCCESS;
}

SQLRETURN PrepareExecuteParams(DrvStmt* statement) {
  if (statement->param_bindings == nullptr || ArrCount(statement->param_bindings) == 0)
    return SQL_SUCCESS;
  // Clearing built makes BuildParamBuffer for index 0 rebuild both lists.
  statement->param_buffer.built = 0;
  if (statement->marker_count == 0) {
    FreeStmtParamBuffers(statement);
    return SQL_SUCCESS;
  }
  bool info = false;
  for (uint32_t i = 0; i < statement->marker_count; ++i) {
    SQLRETURN code = BuildParamBuffer(statement, i);
    if (code == SQL_ERROR) return code;
    if (code == SQL_SUCCESS_WITH_INFO) info = true;
  }
  return info ? SQL_SUCCESS_WITH_INFO : SQL_SUCCESS;
}

SQLRETURN BuildParamBuffer(DrvStmt* statement, uint32_t index) {
  ParamBuffer& buffer = statement->param_buffer;
  // A parameter that is both input and output counts in both lists; each count must fit the lists'
  // 16-bit sizes.
  if (index == 0 && buffer.built == 0) {
    FreeStmtParamBuffers(statement);
    uint32_t in_count = 0;
    uint32_t out_count = 0;
    for (uint32_t i = 0; i < statement->marker_count; ++i) {
      const ParamBinding* b = ParamBindingAt(statement, i);
      if (b == nullptr) continue;
      if (b->param_type == kParamInput || b->param_type == kParamInputOutput) ++in_count;
      if (b->param_type == kParamInputOutput || IsOutputOnly(b)) ++out_count;
    }
    if (in_count > UINT16_MAX || out_count > UINT16_MAX) {
      PostStmtError(statement, kMsgErrInvalParam, 0, nullptr);
      return SQL_ERROR;
    }
    if (in_count > 0) buffer.in_list = NewEntries(static_cast<uint16_t>(in_count));
    if (out_count > 0) buffer.out_list = NewEntries(static_cast<uint16_t>(out_count));
    if ((in_count > 0 && buffer.in_list == nullptr) ||
        (out_count > 0 && buffer.out_list == nullptr)) {
      FreeStmtParamBuffers(statement);
      PostStmtError(statement, kMsgErrOutOfMemory, 0, nullptr);
      return SQL_ERROR;
    }
    buffer.in_count = static_cast<uint16_t>(in_count);
    buffer.out_count = static_cast<uint16_t>(out_count);
    buffer.built = 1;
  }
  const ParamBinding* b = ParamBindingAt(statement, index);
  // A marker with no binding leaves its slots unfilled.
  if (b == nullptr) return SQL_SUCCESS;
  bool stored = true;
  if (b->param_type == kParamInput || b->param_type == kParamInputOutput)
    stored = StoreParamValue(statement, b, buffer.in_list, buffer.in_count, false);
  if (stored && (b->param_type == kParamInputOutput || IsOutputOnly(b)))
    stored = StoreParamValue(statement, b, buffer.out_list, buffer.out_count, true);
  if (stored) return SQL_SUCCESS;
  PostStmtError(statement, kMsgErrOutOfMemory, 0, nullptr);
  return SQL_ERROR;
}

void FreeParamValueCopies(DrvStmt* statement) {
  ParamBuffer& buffer = statement->param_buffer;
  // Clearing built forces the next BuildParamBuffer for index 0 to start over.
  buffer.built = 0;
  if (buffer.value_copies == nullptr) return;
  for (uint32_t i = 0; i < ArrCount(buffer.value_copies); ++i)
    MemFree(*static_cast<char**>(ArrAt(buffer.value_copies, i)));
  ArrDestroy(buffer.value_copies);
  buffer.value_copies = nullptr;
}

void FreeStmtParamBuffers(DrvStmt* statement) {
  FreeParamValueCopies(statement);
  ParamBuffer& buffer = statement->param_buffer;
  MemFree(buffer.in_list);
  MemFree(buffer.out_list);
  // Resetting the buffer clears its counts, its list pointers and its built flag.
  buffer = ParamBuffer{};
}

void FreeParamBindings(DrvStmt* statement) {
  RecArray* bindings = statement->param_bindings;
  if (bindings == nullptr) return;
  for (uint32_t i = 0; i < ArrCount(bindings); ++i) {
    auto* b = static_cast<ParamBinding*>(ArrAt(bindings, i));
    // Gathered data-at-execution bytes belong to the binding and are freed with it.
    MemFree(b->accumulated);
    *b = ParamBinding{};
  }
  ArrDestroy(bindings);
  statement->param_bindings = nullptr;
}

SQLRETURN BuildParamDescs(DrvStmt* statement, const LnaParamDesc* params, uint16_t count) {
  // The old descriptors are replaced, and marker_count takes the new count even when no
  // descriptors were given.
  ArrDestroy(statement->param_descs);
  statement->param_descs = nullptr;
  statement->marker_count = count;
  if (count == 0 || params == nullptr) return SQL_SUCCESS;
  statement->param_descs = ArrCreate(count, sizeof(LnaParamDesc), 0, 0);
  bool stored = statement->param_descs != nullptr;
  for (uint16_t i = 0; stored && i < count; ++i)
    stored = ArrAppend(statement->param_descs, &params[i]) == kArrOk;
  if (stored) return SQL_SUCCESS;
  ArrDestroy(statement->param_descs);
  statement->param_descs = nullptr;
  PostStmtError(statement, kMsgErrOutOfMemory, 0, nullptr);
  return SQL_ERROR;
}

SQLRETURN ReturnOutputParams(DrvStmt* statement) {
  const ParamBuffer& buffer = statement->param_buffer;
  bool truncated = false;
  for (uint32_t i = 0; i < statement->marker_count; ++i) {
    ParamBinding* b = ParamBindingAt(statement, i);
    if (b == nullptr || !(b->param_type == kParamInputOutput || IsOutputOnly(b))) continue;
    const ParamValueEntry* entry = nullptr;
    for (uint16_t k = 0; k < buffer.out_count && entry == nullptr; ++k) {
      if (buffer.out_list[k].number == b->number) entry = &buffer.out_list[k];
    }
    if (entry == nullptr) continue;
    // The indicator receives the returned length even when the text is cut.
    if (b->length != nullptr) *b->length = entry->value_length;
    if (b->c_type != SQL_C_CHAR || entry->value_length < 0) continue;
    // A text that filled the buffer lost its end: the indicator keeps the
    // whole length and the application is told.
    if (!CopyBackText(b, *entry)) truncated = true;
  }
  // Truncation of any text is reported once, as a single SQL_SUCCESS_WITH_INFO.
  if (!truncated) return SQL_SUCCESS;
  PostStmtError(statement, kMsgErrDataTruncation, 0, nullptr);
  return SQL_SUCCESS_WITH_INFO;
}
