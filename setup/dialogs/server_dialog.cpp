// Dialog 104: one secondary server's host and port, added to both lists or
// replacing its entries there.
#include <cstring>
#include <string>

#include "common/messages/messages.h"
#include "common/str_util.h"
#include "setup/dialogs/setup_dialogs.h"
#include "setup/host_lookup.h"
#include "setup/number_checks.h"
#include "setup/server_list.h"
#include "setup/setup_codes.h"

namespace {

// Size of the buffers the host and port fields are read into.
constexpr int kFieldSize = 513;
// The EM_LIMITTEXT cap on what can be typed into the host and port fields.
constexpr int kServerFieldLimit = 64;

// The parameters ServerDlgProc stored at WM_INITDIALOG.
ServerDialogParams* ParamsOf(DlgHwnd dialog) {
  return reinterpret_cast<ServerDialogParams*>(GetWindowLongPtr(dialog, DWL_USER));
}

// GetDlgItemText returns the copied length, so only a field with no characters counts as empty;
// blanks do not.
bool FieldEmpty(DlgHwnd dialog, int id) {
  char text[kFieldSize];
  return GetDlgItemText(dialog, id, text, sizeof text) == 0;
}

// Called at the start and on each EN_CHANGE, so OK is enabled only while both fields hold text.
void EnableServerOk(DlgHwnd dialog) {
  EnableWindow(GetDlgItem(dialog, IDOK),
               !FieldEmpty(dialog, kIdcServerHost) && !FieldEmpty(dialog, kIdcServerPort));
}

void InitServerDialog(DlgHwnd dialog, ServerDialogParams* params) {
  char caption[kFieldSize];
  // Picks the caption by params->add, recorded in the tests as "Add Server" and "Modify Server".
  MsgGetText(params->add ? kCfgAddServer : kCfgModifyServer, caption, sizeof caption);
  SetWindowText(dialog, caption);
  // Modify fills the fields from the entry at params->index. Add leaves them empty, so OK starts
  // disabled.
  if (!params->add) {
    char entry[kAttrValueSize] = "";
    char host[kAttrValueSize] = "";
    char port[kAttrValueSize] = "";
    // The result is not checked; the buffers start empty, so a failed read leaves both fields
    // empty.
    GetNthListEntry(params->context->attributes[kAttrServerName].value, entry, sizeof entry,
                    params->index);
    SplitServerEntry(entry, host, sizeof host, port, sizeof port);
    SetDlgItemText(dialog, kIdcServerHost, host);
    SetDlgItemText(dialog, kIdcServerPort, port);
  }
  // Applied after the fields are filled, so a loaded entry longer than the cap is still shown
  // whole.
  SendDlgItemMessage(dialog, kIdcServerHost, EM_LIMITTEXT, kServerFieldLimit, 0);
  SendDlgItemMessage(dialog, kIdcServerPort, EM_LIMITTEXT, kServerFieldLimit, 0);
  EnableServerOk(dialog);
  CenterDialog(dialog);
}

// Both lists change together or not at all.
bool StoreEntry(ServerDialogParams* params, const char* entry, const char* item) {
  AttributeRecord* records = params->context->attributes;
  char servers[kAttrValueSize];
  char resolved[kAttrValueSize];
  std::memcpy(servers, records[kAttrServerName].value, kAttrValueSize);
  std::memcpy(resolved, records[kAttrResolved].value, kAttrValueSize);
  // Add appends to the end of both lists. Modify replaces index params->index in both, with the
  // looked-up item going to the resolved list.
  bool stored = params->add ? AppendListEntry(servers, entry) && AppendListEntry(resolved, item)
                            : ReplaceNthListEntry(servers, entry, params->index) &&
                                  ReplaceNthListEntry(resolved, item, params->index);
  // On failure neither attribute is touched.
  if (!stored) return false;
  std::memcpy(records[kAttrServerName].value, servers, kAttrValueSize);
  std::memcpy(records[kAttrResolved].value, resolved, kAttrValueSize);
  return true;
}

uint32_t SaveServerDialog(DlgHwnd dialog, ServerDialogParams* params) {
  char host[kFieldSize];
  char port[kFieldSize];
  GetDlgItemText(dialog, kIdcServerHost, host, sizeof host);
  GetDlgItemText(dialog, kIdcServerPort, port, sizeof port);
  // Only the first token of the host counts. A host of blanks gives kCfgEmpty, and FocusFor sends
  // the focus back to the host field.
  std::string host_token(FirstToken(host));
  if (host_token.empty()) return kCfgEmpty;
  char port_token[kFieldSize];
  // The port check fills port_token, which the duplicate search below compares against.
  if (!ValidatePort(port, port_token, sizeof port_token)) return kCfgInvalidPort;
  char item[kAttrValueSize];
  DlgCursor previous = BeginWaitCursor();
  // The look-up runs under the wait cursor, and the previous cursor is put back right after it.
  bool found = ResolveHostToText(host_token.c_str(), item, sizeof item) != 0;
  EndWaitCursor(previous);
  const AttributeRecord* records = params->context->attributes;
  const char* servers = records[kAttrServerName].value;
  const char* resolved = records[kAttrResolved].value;
  // Another server on the same machine is a server of its own; only the
  // same address with the same port is a duplicate.
  uint32_t at = 0;
  for (uint32_t from = 0; FindServer(servers, resolved, item, port_token, from, &at);
       from = at + 1) {
    if (params->add || at != params->index) return kCfgMatchSecondary;
  }
  char own[kAttrValueSize];
  // A host that was taken before counts as resolved.
  if (!params->add && GetNthListEntry(resolved, own, sizeof own, params->index) &&
      StrCaseCompare(own, item) == 0) {
    found = true;
  }
  // An unresolved host is kept only after Yes. No returns kCfgCancelled, which ServerDlgCommand
  // shows nothing for, so the dialog stays open.
  if (!found &&
      !AskContinueUnknownServer(dialog, params->context, kIdcServerHost, host_token.c_str())) {
    return kCfgCancelled;
  }
  char entry[kAttrValueSize];
  if (!BuildServerEntry(host, port, entry, sizeof entry)) return kCfgInvalidListOp;
  // kCfgInvalidListOp when either list cannot take the entry.
  return StoreEntry(params, entry, item) ? kCfgDone : kCfgInvalidListOp;
}

// The control the message box leaves focused: the host for an empty or duplicate host, the port
// for a refused port, and none (0) otherwise.
int FocusFor(uint32_t code) {
  switch (code) {
    case kCfgEmpty:
    case kCfgMatchSecondary:
      return kIdcServerHost;
    case kCfgInvalidPort:
      return kIdcServerPort;
  }
  return 0;
}

void ServerDlgCommand(DlgHwnd dialog, int id, uint16_t notification) {
  ServerDialogParams* params = ParamsOf(dialog);
  switch (id) {
    case kIdcServerHost:
    case kIdcServerPort:
      if (notification == EN_CHANGE) EnableServerOk(dialog);
      return;
    case IDOK: {
      uint32_t code = SaveServerDialog(dialog, params);
      if (code == kCfgDone) {
        EndDialog(dialog, kCfgDone);
      } else if (code != kCfgCancelled) {
        // Any other failure shows its message and keeps the dialog open for another try.
        ShowConfigMessage(params->context->instance, dialog, code, nullptr, FocusFor(code), 0);
      }
      return;
    }
    case IDCANCEL:
      EndDialog(dialog, kCfgCancelled);
      return;
    case kIdcServerHelp:
      WinHelp(dialog, params->context->help_file, HELP_CONTEXT, 5);
      return;
  }
}

}  // namespace

DlgResult ServerDlgProc(DlgHwnd dialog, uint32_t message, DlgWParam wparam, DlgLParam lparam) {
  switch (message) {
    case WM_INITDIALOG:
      // Stores the parameters before InitServerDialog reads them through ParamsOf.
      SetWindowLongPtr(dialog, DWL_USER, lparam);
      InitServerDialog(dialog, ParamsOf(dialog));
      return 1;
    case WM_COMMAND:
      ServerDlgCommand(dialog, LOWORD(wparam), HIWORD(wparam));
      return 1;
  }
  return 0;
}

uint32_t RunServerDialog(DlgHwnd dialog, ServerDialogParams* params) {
  DlgResult result = DialogBoxIndirectParam(DlgFindInTable(&kSetupTemplates, 104), dialog,
                                            ServerDlgProc, reinterpret_cast<DlgLParam>(params));
  // -1 means the dialog could not be created; otherwise the EndDialog value is returned: kCfgDone
  // or kCfgCancelled.
  return result == -1 ? kCfgNoDialog : static_cast<uint32_t>(result);
}
