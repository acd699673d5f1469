// Dialog 103: the secondary servers, one list line each (host, a tab, the
// port), added, modified and removed through dialog 104; Cancel puts both
// lists back as they were when it opened.
#include <cstring>
#include <string>

#include "common/server_address_text.h"
#include "setup/dialogs/setup_dialogs.h"
#include "setup/number_checks.h"
#include "setup/primary_server.h"
#include "setup/server_list.h"
#include "setup/setup_codes.h"

namespace {

// Size of the buffer a list line is read back into in SelectedEntry before it is compared with
// formatted entries.
constexpr int kFieldSize = 513;
// The list box's single tab stop, set in InitSecondaryServersDialog, so the port after the tab
// that FormatListLine inserts starts in one column on every line.
constexpr int32_t kHostColumn = 130;

// The pointer SecondaryServersDlgProc stores in DWL_USER at WM_INITDIALOG; it is only meaningful
// once that message has stored it.
SetupContext* ContextOf(DlgHwnd dialog) {
  return reinterpret_cast<SetupContext*>(GetWindowLongPtr(dialog, DWL_USER));
}

// The ServerName value: entry 0 is the primary server, and entries 1 and up are the secondaries
// this dialog lists.
char* Servers(SetupContext* context) {
  return context->attributes[kAttrServerName].value;
}

// The resolved list runs beside ServerName entry for entry, so one index names a server in both;
// every change here edits the two at the same index.
char* Resolved(SetupContext* context) {
  return context->attributes[kAttrResolved].value;
}

// The entry with the separator of host and port made a tab.
std::string FormatListLine(const char* entry) {
  ServerAddressText split;
  // An entry that does not split is shown as it stands. It still gets a line, and SelectedEntry
  // can match it by formatting it the same way. For example, "hostA.2" and "hostA:3" become
  // "hostA<tab>2" and "hostA<tab>3".
  if (!SplitServerAddress(entry, &split)) return entry;
  return split.host + "\t" + split.port;
}

void EnableServerListButtons(DlgHwnd dialog) {
  // Modify and Remove act on the selected line, so both are enabled only while LB_GETCURSEL
  // reports a selection rather than LB_ERR.
  bool selected = SendDlgItemMessage(dialog, kIdcServerLines, LB_GETCURSEL, 0, 0) != LB_ERR;
  EnableWindow(GetDlgItem(dialog, kIdcModifyServer), selected);
  EnableWindow(GetDlgItem(dialog, kIdcRemoveServer), selected);
}

// Returns the list box's answer: the new line's position, or LB_ERR or LB_ERRSPACE, which callers
// turn into kCfgOutOfMemory.
DlgResult AddLine(DlgHwnd dialog, const char* entry) {
  std::string line = FormatListLine(entry);
  return SendDlgItemMessage(dialog, kIdcServerLines, LB_ADDSTRING, 0,
                            reinterpret_cast<DlgLParam>(line.c_str()));
}

// Lines for the entries after the primary one; 0 or kCfgOutOfMemory.
uint32_t FillServerListBox(DlgHwnd dialog, SetupContext* context) {
  // NextListEntry steps past entry 0, so the list starts at the first secondary.
  const char* secondary = NextListEntry(Servers(context));
  for (const char* at = secondary; at != nullptr; at = NextListEntry(at)) {
    char entry[kAttrValueSize];
    // An entry that CopyListEntry cannot copy gets no line, and the loop goes on with the next
    // one.
    if (!CopyListEntry(at, entry, sizeof entry)) continue;
    DlgResult added = AddLine(dialog, entry);
    // The first refused line ends the fill. With room for one line and secondaries hostB and
    // hostC, hostB is added, hostC fails, and the dialog ends with this code.
    if (added == LB_ERRSPACE || added == LB_ERR) return kCfgOutOfMemory;
  }
  // Selects the first line; an empty list has nothing to select, so the buttons stay disabled.
  SendDlgItemMessage(dialog, kIdcServerLines, LB_SETCURSEL, 0, 0);
  return kCfgDone;
}

uint32_t InitSecondaryServersDialog(DlgHwnd dialog, SetupContext* context) {
  int32_t stops[] = {kHostColumn};
  SendDlgItemMessage(dialog, kIdcServerLines, LB_SETTABSTOPS, 1,
                     reinterpret_cast<DlgLParam>(stops));
  AttributeRecord* records = context->attributes;
  // Both lists are copied whole, kAttrValueSize bytes each, into the saved slots before any
  // change, so IDCANCEL can copy them back.
  std::memcpy(records[kAttrSavedServers].value, Servers(context), kAttrValueSize);
  std::memcpy(records[kAttrSavedResolved].value, Resolved(context), kAttrValueSize);
  uint32_t code = FillServerListBox(dialog, context);
  // The message is shown here, and the code goes back to WM_INITDIALOG, which ends the dialog with
  // it.
  if (code != kCfgDone) {
    ShowConfigMessage(context->instance, dialog, code, nullptr, 0, 0);
    return code;
  }
  EnableServerListButtons(dialog);
  CenterDialog(dialog);
  return kCfgDone;
}

int SelectedLine(DlgHwnd dialog) {
  return static_cast<int>(SendDlgItemMessage(dialog, kIdcServerLines, LB_GETCURSEL, 0, 0));
}

// The secondary entry of ServerName that the selected line shows, found by
// host and port: one machine may serve on several ports.
bool SelectedEntry(DlgHwnd dialog, SetupContext* context, int* line, uint32_t* index) {
  *line = SelectedLine(dialog);
  // With no selection, *line is LB_ERR and *index is left as it was.
  if (*line == LB_ERR) return false;
  char text[kFieldSize];
  if (DlgGetListText(dialog, kIdcServerLines, *line, text, sizeof text) == LB_ERR) return false;
  const char* at = nullptr;
  // Walks ServerName from index 1, the first secondary, and compares each formatted entry with the
  // line's text. Because the port is part of the text, "hostA<tab>2" and "hostA<tab>3" find
  // different entries. When two entries format alike, the earlier one is chosen.
  for (uint32_t n = 1; FindNthListEntry(Servers(context), &at, n); ++n) {
    char entry[kAttrValueSize];
    if (CopyListEntry(at, entry, sizeof entry) && FormatListLine(entry) == text) {
      *index = n;
      return true;
    }
  }
  // Callers turn false into kCfgInvalidListOp.
  return false;
}

uint32_t AddSecondaryServer(DlgHwnd dialog, SetupContext* context) {
  // add is 1, so the server dialog appends to both lists and never reads index.
  ServerDialogParams params{context, 0, 1};
  uint32_t code = RunServerDialog(dialog, &params);
  if (code == kCfgDone) {
    // Counts the lines before the add. With the primary at index 0 and one line per secondary, the
    // appended entry is at lines + 1: two secondary lines mean the new entry is index 3.
    auto lines =
        static_cast<uint32_t>(SendDlgItemMessage(dialog, kIdcServerLines, LB_GETCOUNT, 0, 0));
    char entry[kAttrValueSize];
    if (!GetNthListEntry(Servers(context), entry, sizeof entry, lines + 1)) {
      code = kCfgInvalidListOp;
    } else {
      DlgResult added = AddLine(dialog, entry);
      if (added == LB_ERR || added == LB_ERRSPACE) {
        code = kCfgOutOfMemory;
      } else {
        // The new line is selected, so Modify and Remove apply to it at once.
        SendDlgItemMessage(dialog, kIdcServerLines, LB_SETCURSEL, static_cast<DlgWParam>(added), 0);
      }
    }
  }
  // Runs whatever the outcome, including kCfgCancelled from the server dialog's Cancel, so the
  // buttons follow the selection.
  EnableServerListButtons(dialog);
  CenterDialog(dialog);
  return code;
}

uint32_t ModifySecondaryServer(DlgHwnd dialog, SetupContext* context) {
  int line = 0;
  // add is 0, so the server dialog loads and replaces the entry at params.index, which
  // SelectedEntry fills from the selected line.
  ServerDialogParams params{context, 0, 0};
  if (!SelectedEntry(dialog, context, &line, &params.index)) return kCfgInvalidListOp;
  uint32_t code = RunServerDialog(dialog, &params);
  // On Cancel or a failure in the server dialog, ServerName and the line stay as they were.
  if (code != kCfgDone) {
    EnableServerListButtons(dialog);
    return code;
  }
  char entry[kAttrValueSize];
  // The entry is read back after the server dialog stored it, so the line shows what ServerName
  // now holds.
  if (!GetNthListEntry(Servers(context), entry, sizeof entry, params.index)) {
    return kCfgInvalidListOp;
  }
  std::string text = FormatListLine(entry);
  // Deleting and then inserting at the same position keeps the line's place. Changing
  // "hostA<tab>2" to port 5 leaves it above "hostA<tab>4".
  SendDlgItemMessage(dialog, kIdcServerLines, LB_DELETESTRING, line, 0);
  DlgResult inserted = SendDlgItemMessage(dialog, kIdcServerLines, LB_INSERTSTRING, line,
                                          reinterpret_cast<DlgLParam>(text.c_str()));
  if (inserted == LB_ERR || inserted == LB_ERRSPACE) return kCfgOutOfMemory;
  SendDlgItemMessage(dialog, kIdcServerLines, LB_SETCURSEL, line, 0);
  EnableServerListButtons(dialog);
  return kCfgDone;
}

uint32_t RemoveSecondaryServer(DlgHwnd dialog, SetupContext* context) {
  // Checked before the question, so nothing is asked when no line is selected.
  if (SelectedLine(dialog) == LB_ERR) return kCfgInvalidListOp;
  // Answering No is not a failure: kCfgDone is returned and nothing is removed.
  if (!ConfirmRemoveServer(dialog, context)) return kCfgDone;
  int line = 0;
  uint32_t index = 0;
  if (!SelectedEntry(dialog, context, &line, &index)) return kCfgInvalidListOp;
  if (SendDlgItemMessage(dialog, kIdcServerLines, LB_DELETESTRING, line, 0) == LB_ERR) {
    return kCfgInvalidListOp;
  }
  // Both deletions run on copies, which are copied back only when both succeed; a failure leaves
  // ServerName and the resolved list still aligned by index.
  char servers[kAttrValueSize];
  char resolved[kAttrValueSize];
  std::memcpy(servers, Servers(context), kAttrValueSize);
  std::memcpy(resolved, Resolved(context), kAttrValueSize);
  if (!DeleteNthListEntry(servers, index) || !DeleteNthListEntry(resolved, index)) {
    return kCfgInvalidListOp;
  }
  std::memcpy(Servers(context), servers, kAttrValueSize);
  std::memcpy(Resolved(context), resolved, kAttrValueSize);
  // After a removal the first line is selected; the removed line's position is not kept.
  SendDlgItemMessage(dialog, kIdcServerLines, LB_SETCURSEL, 0, 0);
  EnableServerListButtons(dialog);
  return kCfgDone;
}

void SecondaryServersDlgCommand(DlgHwnd dialog, int id, uint16_t notification) {
  SetupContext* context = ContextOf(dialog);
  uint32_t code = kCfgDone;
  switch (id) {
    case kIdcServerLines:
      // A double click posts a Modify click rather than calling ModifySecondaryServer directly, so
      // it runs later through the same WM_COMMAND path. Other notifications only refresh the
      // buttons.
      if (notification == LBN_DBLCLK) {
        PostMessage(dialog, WM_COMMAND, MAKEWPARAM(kIdcModifyServer, BN_CLICKED), 0);
      } else {
        EnableServerListButtons(dialog);
      }
      return;
    case kIdcAddServer:
      code = AddSecondaryServer(dialog, context);
      break;
    case kIdcModifyServer:
      code = ModifySecondaryServer(dialog, context);
      break;
    case kIdcRemoveServer:
      code = RemoveSecondaryServer(dialog, context);
      break;
    // OK leaves the edited lists in the context for the caller.
    case IDOK:
      EndDialog(dialog, kCfgDone);
      return;
    // The resolved list is restored too, because the server dialog's duplicate check reads it.
    // Without it, a server added and then cancelled would still be refused as a duplicate.
    case IDCANCEL: {
      AttributeRecord* records = context->attributes;
      std::memcpy(Servers(context), records[kAttrSavedServers].value, kAttrValueSize);
      std::memcpy(Resolved(context), records[kAttrSavedResolved].value, kAttrValueSize);
      EndDialog(dialog, kCfgCancelled);
      return;
    }
    case kIdcServersHelp:
      WinHelp(dialog, context->help_file, HELP_CONTEXT, 5);
      return;
    default:
      return;
  }
  // No message is shown for kCfgDone, for kCfgCancelled from a server dialog closed by Cancel, or
  // for codes from kCfgOdbcWrite up.
  if (code != kCfgDone && code != kCfgCancelled && code < kCfgOdbcWrite) {
    ShowConfigMessage(context->instance, dialog, code, nullptr, 0, 0);
  }
}

}  // namespace

DlgResult SecondaryServersDlgProc(DlgHwnd dialog, uint32_t message, DlgWParam wparam,
                                  DlgLParam lparam) {
  switch (message) {
    case WM_INITDIALOG: {
      // Stores the context passed by RunSecondaryServersDialog before ContextOf reads it during
      // the start.
      SetWindowLongPtr(dialog, DWL_USER, lparam);
      uint32_t code = InitSecondaryServersDialog(dialog, ContextOf(dialog));
      // A failed start ends the dialog with its code, which becomes the dialog's end value.
      if (code != kCfgDone) EndDialog(dialog, code);
      // Returning 1 from WM_INITDIALOG lets the system give the default control the focus.
      return 1;
    }
    case WM_COMMAND:
      SecondaryServersDlgCommand(dialog, LOWORD(wparam), HIWORD(wparam));
      return 1;
  }
  // 0 leaves unhandled messages to the default dialog handling.
  return 0;
}

uint32_t RunSecondaryServersDialog(DlgHwnd dialog, SetupContext* context) {
  char host[kFieldSize] = "";
  char port[kFieldSize] = "";
  GetDlgItemText(dialog, kIdcHost, host, sizeof host);
  GetDlgItemText(dialog, kIdcPort, port, sizeof port);
  std::string host_token(FirstToken(host));
  std::string port_token(FirstToken(port));
  PrimaryChoice choice;
  const char* item = nullptr;
  // A blank host skips the choice, and ReplacePrimaryServer gets a null item.
  if (!host_token.empty()) {
    uint32_t code =
        ChoosePrimaryItem(dialog, context, host_token.c_str(), port_token.c_str(), &choice);
    // Any code other than kCfgDone stops here, and the list never opens.
    if (code != kCfgDone) return code;
    AdoptPrimaryChoice(context, choice);
    item = choice.item;
  }
  if (!ReplacePrimaryServer(context, host_token.c_str(), port_token.c_str(), item)) {
    return kCfgInvalidListOp;
  }
  DlgResult result =
      DialogBoxIndirectParam(DlgFindInTable(&kSetupTemplates, 103), dialog, SecondaryServersDlgProc,
                             reinterpret_cast<DlgLParam>(context));
  // -1 means the dialog could not be created; otherwise the EndDialog value is returned.
  return result == -1 ? kCfgNoDialog : static_cast<uint32_t>(result);
}
