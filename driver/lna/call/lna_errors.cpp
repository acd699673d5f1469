/*
 * Builds the call layer's own diagnostics and keeps each in one slot per statement or connection,
 * where a new one replaces any not yet read. Every record goes through MakeLnaDiagnostic, which
 * cuts the SQLSTATE to five characters and leads the text with the layer prefix. PostLnaError and
 * RefuseBroken take their texts from message numbers. The transport path reads the thread's last
 * transport error code from the TLS slot and maps it to a message. PostTransportError and
 * PostUnknownOutcome also mark the owning connection broken, which the diagnostics reader then
 * answers with RefuseBroken.
 */
#include "driver/lna/call/lna_errors.h"

#include <cstdio>
#include <cstring>
#include <string>

#include "common/str_util.h"
#include "common/sync/tls_slot.h"
#include "driver/lna/call/lna_messages.h"
#include "driver/lna/call/lna_shared_state.h"
#include "driver/lna/transport/net_error.h"
#include "driver/lna/transport/unresolved_host.h"

namespace {

// Message texts begin with their SQLSTATE, so the message proper starts after these five
// characters.
constexpr size_t kSqlStateLength = 5;

// The message text behind the 5-character SQLSTATE of `full`.
const char* AfterSqlState(const char* full) {
  // A text no longer than the SQLSTATE yields an empty message.
  return std::strlen(full) > kSqlStateLength ? full + kSqlStateLength : "";
}

// The network template with "%d" and "%ld" filled in. The template may
// come from a message file, so it is never handed to printf: any other
// conversion stays as written.
void FillHostText(char* out, const char* tmpl, const char* host) {
  // Only the first "%s" is replaced by the host, and any later one is copied as text. A template
  // without one is appended unchanged.
  const char* at = std::strstr(tmpl, "%s");
  if (at == nullptr) {
    AppendDiagText(out, tmpl);
    return;
  }
  std::string before(tmpl, static_cast<size_t>(at - tmpl));
  AppendDiagText(out, before.c_str());
  AppendDiagText(out, host);
  AppendDiagText(out, at + 2);
}

void FillNetworkText(char* out, const char* tmpl, uint32_t procedure, uint32_t code) {
  char number[24];
  char piece[2] = {0, 0};
  // Copies one character at a time: "%d" becomes the procedure and "%ld" the code, so "call %d:
  // %ld" with procedure 7 and code 140 gives "call 7: 140". A lone trailing '%' is copied, since
  // the next character checked is the NUL.
  for (const char* p = tmpl; *p != '\0'; ++p) {
    if (p[0] == '%' && p[1] == 'd') {
      std::snprintf(number, sizeof number, "%d", static_cast<int>(procedure));
      AppendDiagText(out, number);
      ++p;
    } else if (p[0] == '%' && p[1] == 'l' && p[2] == 'd') {
      std::snprintf(number, sizeof number, "%ld", static_cast<long>(code));
      AppendDiagText(out, number);
      p += 2;
    } else {
      piece[0] = *p;
      AppendDiagText(out, piece);
    }
  }
}

void CopySqlState(char* out, const char* text) {
  // Copies at most five characters and always terminates, so `out` needs kSqlStateLength + 1
  // bytes; a shorter text gives a shorter SQLSTATE.
  size_t n = strnlen(text, kSqlStateLength);
  std::memcpy(out, text, n);
  out[n] = '\0';
}

// Into the statement's slot, else the connection's, else nowhere.
void Store(LnaConnection* conn, LnaStatement* stmt, const LnaDiagRecord& made) {
  // Record and waiting flag are written under one guard, the same one TakeSaved holds when it
  // reads and clears them.
  LnaFieldGuard guard;
  if (stmt != nullptr) {
    stmt->diag = made;
    stmt->diag_waiting = 1;
  } else if (conn != nullptr) {
    conn->diag = made;
    conn->diag_waiting = 1;
  }
}

}  // namespace

void AppendDiagText(char* buffer, const char* text) {
  StrAppendBounded(buffer, text, kLnaDiagTextMax + 1);
}

LnaDiagRecord MakeLnaDiagnostic(const char* sqlstate, int32_t location, const char* text) {
  // Zero-initialised, so the text starts empty for the appends below.
  LnaDiagRecord made{};
  CopySqlState(made.sqlstate, sqlstate != nullptr ? sqlstate : "");
  made.native_error = location;
  char prefix[kLnaDiagTextMax + 1];
  LnaMessageText(kLnaMsgLayerPrefix, prefix, sizeof prefix);
  // The prefix goes first so it always leads; the caller's text is then cut once 512 characters
  // are filled.
  AppendDiagText(made.text, prefix);
  AppendDiagText(made.text, text != nullptr ? text : "");
  return made;
}

void SaveLnaDiagnostic(LnaConnection* conn, LnaStatement* stmt, const char* sqlstate,
                       int32_t location, const char* text) {
  Store(conn, stmt, MakeLnaDiagnostic(sqlstate, location, text));
}

LnaDiagRecord MakeLnaError(uint32_t message, uint32_t native_message, int32_t location) {
  char primary[kLnaDiagTextMax + 1];
  LnaMessageText(message, primary, sizeof primary);
  char sqlstate[kSqlStateLength + 1];
  CopySqlState(sqlstate, primary);
  // Without a native message the text is the primary's rest; otherwise the native message's whole
  // text, with the SQLSTATE still from the primary.
  if (native_message == 0) return MakeLnaDiagnostic(sqlstate, location, AfterSqlState(primary));
  char text[kLnaDiagTextMax + 1];
  LnaMessageText(native_message, text, sizeof text);
  return MakeLnaDiagnostic(sqlstate, location, text);
}

void PostLnaError(LnaConnection* conn, LnaStatement* stmt, uint32_t message,
                  uint32_t native_message, int32_t location) {
  Store(conn, stmt, MakeLnaError(message, native_message, location));
}

int16_t RefuseBroken(LnaConnection* conn, LnaStatement* stmt, int32_t location) {
  // The connection failed: what the application learns of it is a
  // communication failure, call after call, not a general error.
  char sqlstate[kSqlStateLength + 1];
  char text[kLnaDiagTextMax + 1];
  LnaMessageText(kLnaMsgSqlState, sqlstate, sizeof sqlstate);
  LnaMessageText(kLnaMsgDeadConnection, text, sizeof text);
  SaveLnaDiagnostic(conn, stmt, sqlstate, location, text);
  return kLnaFailed;
}

namespace {

// The SQLSTATE and message of the thread's last transport error for a
// failure of `procedure`; false when none is set.
bool TransportReason(uint32_t procedure, char (&sqlstate)[kSqlStateLength + 1],
                     char (&message)[kLnaDiagTextMax + 1]) {
  // Zero means no transport error is set for this thread, which tells a transport failure from the
  // server's own.
  uint32_t code = TlsSlotGet();
  if (code == 0) return false;

  sqlstate[0] = '\0';
  message[0] = '\0';
  char text[kLnaDiagTextMax + 1];
  // Codes not listed keep the network message, which gets the procedure and code filled in.
  uint32_t number = kLnaMsgNetwork;
  switch (code) {
    case 2:
      number = kLnaMsgNoMemory;
      break;
    case 3:
    case 4:
      number = kLnaMsgProtocolLib;
      break;
    case 126:
    case 130:
    case 152:
      number = kLnaMsgServerCrash;
      break;
    case 133:
      number = kLnaMsgServerNotRunning;
      break;
    case 137:
      number = kLnaMsgServerNotFound;
      break;
    case 148:
    case 151:
      number = kLnaMsgDataNotFound;
      break;
    case kNetErrTimedOut:
      number = kLnaMsgNoReply;
      std::strcpy(sqlstate, "S1T00");
      break;
    case 201:
      number = kLnaMsgPack;
      break;
    case 202:
      number = kLnaMsgUnpack;
      break;
    default:
      break;
  }
  // A host whose name did not resolve is named.
  if (code >= 148 && code <= 151 && NetUnresolvedHost()[0] != '\0') {
    number = kLnaMsgUnknownHost;
    std::strcpy(sqlstate, "08001");
  }
  LnaMessageText(number, text, sizeof text);
  if (number == kLnaMsgUnknownHost) {
    FillHostText(message, text, NetUnresolvedHost());
  } else if (number == kLnaMsgNoMemory) {
    // This message carries its SQLSTATE at its head, so it is split like a primary message.
    CopySqlState(sqlstate, text);
    AppendDiagText(message, AfterSqlState(text));
  } else if (number == kLnaMsgNetwork) {
    FillNetworkText(message, text, procedure, code);
  } else {
    AppendDiagText(message, text);
  }
  // Any case that set no SQLSTATE takes the text of kLnaMsgSqlState.
  if (sqlstate[0] == '\0') LnaMessageText(kLnaMsgSqlState, sqlstate, sizeof sqlstate);
  return true;
}

}  // namespace

bool LnaTransportDiagnostic(uint32_t procedure, LnaDiagRecord* out) {
  char sqlstate[kSqlStateLength + 1];
  char message[kLnaDiagTextMax + 1];
  if (!TransportReason(procedure, sqlstate, message)) return false;
  *out = MakeLnaDiagnostic(sqlstate, kLocTransportBase + static_cast<int32_t>(procedure), message);
  return true;
}

void PostTransportError(LnaConnection* conn, LnaStatement* stmt, uint32_t procedure) {
  LnaDiagRecord made;
  if (!LnaTransportDiagnostic(procedure, &made)) return;
  Store(conn, stmt, made);
  // A post on a statement alone still breaks that statement's connection.
  LnaConnection* owner = conn != nullptr ? conn : (stmt != nullptr ? stmt->conn : nullptr);
  LnaSetBroken(owner, 1);
}

void PostUnknownOutcome(LnaConnection* conn, uint32_t procedure) {
  char reason_state[kSqlStateLength + 1];
  char reason[kLnaDiagTextMax + 1];
  if (!TransportReason(procedure, reason_state, reason)) return;
  char primary[kLnaDiagTextMax + 1];
  LnaMessageText(kLnaMsgConnFailedInTxn, primary, sizeof primary);
  char sqlstate[kSqlStateLength + 1];
  CopySqlState(sqlstate, primary);
  char unknown[kLnaDiagTextMax + 1];
  LnaMessageText(kLnaMsgOutcomeUnknown, unknown, sizeof unknown);
  char text[kLnaDiagTextMax + 1] = "";
  // The primary's message past its SQLSTATE, the unknown-outcome text and the transport reason,
  // joined by spaces and cut at 512 characters.
  AppendDiagText(text, AfterSqlState(primary));
  AppendDiagText(text, " ");
  AppendDiagText(text, unknown);
  AppendDiagText(text, " ");
  AppendDiagText(text, reason);
  // Always the connection's slot, never a statement's.
  Store(conn, nullptr,
        MakeLnaDiagnostic(sqlstate, kLocTransportBase + static_cast<int32_t>(procedure), text));
  LnaSetBroken(conn, 1);
}
