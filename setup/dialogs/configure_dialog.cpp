// Dialog 101: the data source's names, its description and its primary
// server; OK checks them and writes the data source.
#include <odbcinst.h>

#include <string>

#include "setup/dialogs/setup_dialogs.h"
#include "setup/dsn_ini.h"
#include "setup/number_checks.h"
#include "setup/primary_server.h"
#include "setup/server_list.h"
#include "setup/setup_codes.h"
#include "setup/setup_module.h"
#include "setup/write_data_source.h"

namespace {

// Room for the texts read from the fields and the ini file.
constexpr int kFieldSize = 513;
// Host and port fields take at most 64 characters each.
constexpr int kServerFieldLimit = 64;

// The pointer is stored only when WM_INITDIALOG arrives; before that this reads nothing useful.
SetupContext* ContextOf(DlgHwnd dialog) {
  return reinterpret_cast<SetupContext*>(GetWindowLongPtr(dialog, DWL_USER));
}

void LimitText(DlgHwnd dialog, int id, uint32_t limit) {
  SendDlgItemMessage(dialog, id, EM_LIMITTEXT, limit, 0);
}

// A value the attribute list did not give comes from the data source.
void LoadAttributeValue(SetupContext* context, uint32_t index) {
  AttributeRecord& record = context->attributes[index];
  const char* dsn = context->attributes[kAttrDsn].value;
  // A value the call gave wins over the file; with an empty name there is no section to read from.
  if (record.given || *dsn == '\0') return;
  // A missing key reads as "", which leaves the field blank.
  SQLGetPrivateProfileString(dsn, record.keyword, "", record.value, kFieldSize, SetupOdbcIniName());
}

void ShowPrimaryServer(DlgHwnd dialog, SetupContext* context) {
  char primary[kAttrValueSize];
  // Start empty so that any part SplitServerEntry leaves unset shows as a blank field.
  char host[kAttrValueSize] = "";
  char port[kAttrValueSize] = "";
  GetPrimaryServerEntry(context->attributes[kAttrServerName].value, primary, sizeof primary);
  SplitServerEntry(primary, host, sizeof host, port, sizeof port);
  SetDlgItemText(dialog, kIdcHost, host);
  SetDlgItemText(dialog, kIdcPort, port);
}

bool FieldEmpty(DlgHwnd dialog, int id) {
  char text[kFieldSize];
  // GetDlgItemText returns the length copied, so 0 means the field is empty.
  return GetDlgItemText(dialog, id, text, sizeof text) == 0;
}

void EnableConfigureOk(DlgHwnd dialog) {
  // Description is not among these: OK needs the name, server name, host and port only.
  bool filled = !FieldEmpty(dialog, kIdcDsn) && !FieldEmpty(dialog, kIdcServerDsn) &&
                !FieldEmpty(dialog, kIdcHost) && !FieldEmpty(dialog, kIdcPort);
  EnableWindow(GetDlgItem(dialog, IDOK), filled);
}

uint32_t InitConfigureDialog(DlgHwnd dialog, SetupContext* context) {
  DlgCursor previous = BeginWaitCursor();
  AttributeRecord* records = context->attributes;
  // Done before any load, since each load reads the section named by kAttrDsn.
  if (context->is_default) SetAttributeValue(&records[kAttrDsn], SetupDefaultName());
  SetDlgItemText(dialog, kIdcDsn, records[kAttrDsn].value);
  LimitText(dialog, kIdcDsn, records[kAttrDsn].max_length);
  LoadAttributeValue(context, kAttrDescription);
  SetDlgItemText(dialog, kIdcDescription, records[kAttrDescription].value);
  LimitText(dialog, kIdcDescription, records[kAttrDescription].max_length);
  LoadAttributeValue(context, kAttrServerName);
  uint32_t code = kCfgDone;
  // The list is normalized into kAttrResolved; failing that, the rest of the setup still runs, but
  // the returned code makes WM_INITDIALOG end the dialog at once.
  if (!NormalizeServerList(records[kAttrServerName].value, records[kAttrResolved].value)) {
    code = kCfgTooManyServers;
  }
  ShowPrimaryServer(dialog, context);
  LimitText(dialog, kIdcHost, kServerFieldLimit);
  LimitText(dialog, kIdcPort, kServerFieldLimit);
  LoadAttributeValue(context, kAttrServerDsn);
  SetDlgItemText(dialog, kIdcServerDsn, records[kAttrServerDsn].value);
  LimitText(dialog, kIdcServerDsn, records[kAttrServerDsn].max_length);
  LoadAttributeValue(context, kAttrUid);
  LoadAttributeValue(context, kAttrArrayFetchOn);
  LoadAttributeValue(context, kAttrArrayBufferSize);
  uint32_t number = 0;
  // Out-of-range values fall back to the defaults 1 and 8, the same values a silent add stores.
  if (!CheckNumberRange(records[kAttrArrayFetchOn].value, 0, 1, &number)) {
    SetAttributeValue(&records[kAttrArrayFetchOn], "1");
  }
  if (!ValidateBufferSize(records[kAttrArrayBufferSize].value, &number)) {
    SetAttributeValue(&records[kAttrArrayBufferSize], "8");
  }
  CenterDialog(dialog);
  EnableConfigureOk(dialog);
  EndWaitCursor(previous);
  // kCfgDone keeps the dialog open; any other code ends it right away.
  return code;
}

void ReadField(DlgHwnd dialog, int id, AttributeRecord* record) {
  char text[kFieldSize];
  GetDlgItemText(dialog, id, text, sizeof text);
  SetAttributeValue(record, text);
}

// Checks run in order and the first failure returns its code: names, host, port, choice of
// primary, the user's consent to an unknown host, replacement in the list, and only then the
// write.
uint32_t SaveConfigureDialog(DlgHwnd dialog, SetupContext* context) {
  AttributeRecord* records = context->attributes;
  ReadField(dialog, kIdcDescription, &records[kAttrDescription]);
  char host[kFieldSize] = "";
  char port[kFieldSize] = "";
  if (!context->is_default) {
    ReadField(dialog, kIdcDsn, &records[kAttrDsn]);
    ReadField(dialog, kIdcServerDsn, &records[kAttrServerDsn]);
    GetDlgItemText(dialog, kIdcHost, host, sizeof host);
    GetDlgItemText(dialog, kIdcPort, port, sizeof port);
  } else {
    // The fields of "Default" are not read: its primary server is the one
    // the data source has.
    char primary[kAttrValueSize];
    GetPrimaryServerEntry(records[kAttrServerName].value, primary, sizeof primary);
    SplitServerEntry(primary, host, sizeof host, port, sizeof port);
  }
  // A name cut to its field would name another data source.
  if (records[kAttrDsn].truncated || !UsableDsnName(records[kAttrDsn].value)) return kCfgBadDsn;
  if (records[kAttrServerDsn].truncated || !UsableDsnName(records[kAttrServerDsn].value)) {
    return kCfgBadServerDsn;
  }
  // Only the first token of the host field counts; a blank field gives kCfgEmpty.
  std::string host_token(FirstToken(host));
  if (host_token.empty()) return kCfgEmpty;
  char port_token[kFieldSize];
  // port_token gets the port as it is stored; the raw field text is not used past this point.
  if (!ValidatePort(port, port_token, sizeof port_token)) return kCfgInvalidPort;
  PrimaryChoice choice;
  uint32_t code = ChoosePrimaryItem(dialog, context, host_token.c_str(), port_token, &choice);
  // A code from ChoosePrimaryItem, kCfgMatchPrimary among them, goes back to the caller, which may
  // show it.
  if (code != kCfgDone) return code;
  // Answering No returns kCfgCancelled, which shows nothing and leaves the dialog open.
  if (!choice.found && !AskContinueUnknownServer(dialog, context, kIdcHost, host_token.c_str())) {
    return kCfgCancelled;
  }
  AdoptPrimaryChoice(context, choice);
  if (!ReplacePrimaryServer(context, host_token.c_str(), port_token, choice.item)) {
    return kCfgInvalidListOp;
  }
  // The write's code is returned as is; kCfgOdbcWrite gets its box and the dialog stays open.
  return WriteDataSource(context);
}

// Codes below kCfgOdbcWrite are shown; so is a failed write, which leaves
// the dialog open for another try.
void ShowConfigureCode(DlgHwnd dialog, SetupContext* context, uint32_t code) {
  // Both mean nothing to report: success, or a choice the user already made.
  if (code == kCfgDone || code == kCfgCancelled) return;
  const AttributeRecord* records = context->attributes;
  switch (code) {
    case kCfgBadDsn:
      ShowConfigMessage(context->instance, dialog, code, records[kAttrDsn].value, kIdcDsn, 0);
      return;
    case kCfgBadServerDsn:
      ShowConfigMessage(context->instance, dialog, code, records[kAttrServerDsn].value,
                        kIdcServerDsn, 0);
      return;
    case kCfgInvalidPort:
      ShowConfigMessage(context->instance, dialog, code, nullptr, kIdcPort, 0);
      return;
    case kCfgMatchPrimary:
      // No box here: only the host field gets focus with its text selected.
      ShowConfigMessage(context->instance, dialog, kCfgFocusOnly, nullptr, kIdcHost, 0);
      return;
    case kCfgOdbcWrite:
      ShowConfigMessage(context->instance, dialog, code, nullptr, 0, 0);
      return;
    case kCfgOtherDriver:
      ShowConfigMessage(context->instance, dialog, code, records[kAttrDsn].value, kIdcDsn, 0);
      return;
    default:
      // Codes at or above kCfgOdbcWrite that no case above names show nothing.
      if (code < kCfgOdbcWrite) ShowConfigMessage(context->instance, dialog, code, nullptr, 0, 0);
      return;
  }
}

// EN_CHANGE on any of the four required fields updates OK. OK ends the dialog only on kCfgDone;
// any other code falls through to ShowConfigureCode and the dialog stays open. The two child
// dialogs report their codes the same way.
void ConfigureDlgCommand(DlgHwnd dialog, int id, uint16_t notification) {
  SetupContext* context = ContextOf(dialog);
  uint32_t code = kCfgDone;
  switch (id) {
    case kIdcDsn:
    case kIdcServerDsn:
    case kIdcHost:
    case kIdcPort:
      if (notification == EN_CHANGE) EnableConfigureOk(dialog);
      return;
    case IDOK:
      code = SaveConfigureDialog(dialog, context);
      if (code == kCfgDone) {
        EndDialog(dialog, kCfgDone);
        return;
      }
      break;
    case IDCANCEL:
      EndDialog(dialog, kCfgCancelled);
      return;
    case kIdcConfigureHelp:
      // Help topic 2 of the context's help file.
      WinHelp(dialog, context->help_file, HELP_CONTEXT, 2);
      return;
    case kIdcOptions:
      code = RunOptionsDialog(dialog, context);
      break;
    case kIdcSecondaryServers:
      code = RunSecondaryServersDialog(dialog, context);
      break;
    default:
      return;
  }
  ShowConfigureCode(dialog, context, code);
}

}  // namespace

DlgResult ConfigureDlgProc(DlgHwnd dialog, uint32_t message, DlgWParam wparam, DlgLParam lparam) {
  switch (message) {
    case WM_INITDIALOG: {
      // Stored before InitConfigureDialog, which reads the context back through ContextOf.
      SetWindowLongPtr(dialog, DWL_USER, lparam);
      uint32_t code = InitConfigureDialog(dialog, ContextOf(dialog));
      if (code != kCfgDone) EndDialog(dialog, code);
      // 1 marks the message as handled; anything else returns 0 and keeps the default handling.
      return 1;
    }
    case WM_COMMAND:
      ConfigureDlgCommand(dialog, LOWORD(wparam), HIWORD(wparam));
      return 1;
  }
  return 0;
}

uint32_t RunConfigureDialog(void* parent, SetupContext* context) {
  DlgResult result =
      DialogBoxIndirectParam(DlgFindInTable(&kSetupTemplates, 101), DlgForeignWindow(parent),
                             ConfigureDlgProc, reinterpret_cast<DlgLParam>(context));
  // -1 from DialogBoxIndirectParam becomes kCfgNoDialog; any other result is the code passed to
  // EndDialog.
  return result == -1 ? kCfgNoDialog : static_cast<uint32_t>(result);
}
