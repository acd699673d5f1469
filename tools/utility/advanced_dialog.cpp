/*
 * Runs the direct-mode server dialog over the UtilityContext passed as its parameter. InitDialog
 * stores that parameter in the dialog before any handler calls ContextOf, then fills the server
 * and port fields from the context's settings. The OK button stays enabled only while both fields
 * hold text. On OK the server must resolve and the port must parse as a number or a service name
 * before the port is written; a failure shows a catalogue message and focuses the bad field.
 * Leaving the server field posts kMsgTakeServer, which copies the server text into the settings at
 * once.
 */
#include "tools/utility/advanced_dialog.h"

#include <cstdio>
#include <cstdlib>
#include <vector>

#include "tools/shared/discovery/resolver.h"
#include "tools/shared/tool_messages.h"
#include "tools/utility/config_dialog.h"
#include "tools/utility/utility_boxes.h"
#include "tools/utility/utility_context.h"

namespace {

constexpr int kTextMax = 64;

// Reads at most kTextMax characters plus the NUL, which matches the limit InitDialog puts on both
// fields; longer text would be cut.
std::string ItemText(DlgHwnd dialog, int id) {
  char text[kTextMax + 1];
  GetDlgItemText(dialog, id, text, sizeof text);
  return text;
}

// Checks only that the fields are non-empty, not what they hold; OnOk does the real checks.
void RefreshOk(DlgHwnd dialog) {
  bool both = GetWindowTextLength(GetDlgItem(dialog, kAdvServer)) > 0 &&
              GetWindowTextLength(GetDlgItem(dialog, kAdvPort)) > 0;
  EnableWindow(GetDlgItem(dialog, IDOK), both);
}

void InitDialog(DlgHwnd dialog, DlgLParam param) {
  // Must come first: ContextOf on the next line looks the context up from the dialog, so the
  // parameter has to be stored before it.
  SetWindowLongPtr(dialog, DWL_USER, param);
  const ServiceSettings& s = *ContextOf(dialog)->settings;
  DlgCenterOverParent(dialog);
  SetDlgItemText(dialog, kAdvServer, s.svc_server);
  SendDlgItemMessage(dialog, kAdvServer, CB_LIMITTEXT, kTextMax, 0);
  char port[16];
  // The port is shown as plain decimal, e.g. 1583 becomes "1583"; 16 bytes hold any uint16_t
  // value.
  std::snprintf(port, sizeof port, "%u", static_cast<unsigned>(s.svc_srv_port));
  SetDlgItemText(dialog, kAdvPort, port);
  SendDlgItemMessage(dialog, kAdvPort, EM_LIMITTEXT, kTextMax, 0);
  // Sets OK's first state from the filled fields, so an empty stored server starts with OK
  // disabled.
  RefreshOk(dialog);
}

void OnOk(DlgHwnd dialog) {
  UtilityContext* context = ContextOf(dialog);
  std::string server = ItemText(dialog, kAdvServer);
  std::vector<uint32_t> addresses;
  // The name is checked before the port; a failure returns with the dialog still open and the port
  // unchanged.
  if (!ToolHostAddresses(server, &addresses)) {
    ShowCatalogMessage(dialog, kIdsCantResolveName, MB_ICONEXCLAMATION);
    FocusControl(dialog, kAdvServer);
    return;
  }
  uint16_t port = 0;
  if (!ParsePortOrService(ItemText(dialog, kAdvPort), &port)) {
    ShowCatalogMessage(dialog, kIdsInvalidPort, MB_ICONEXCLAMATION);
    FocusControl(dialog, kAdvPort);
    return;
  }
  // Reached only after both checks pass, so a refused OK never changes the stored port; snprintf
  // cuts the server to the field's size.
  ServiceSettings& s = *context->settings;
  std::snprintf(s.svc_server, sizeof s.svc_server, "%s", server.c_str());
  s.svc_srv_port = port;
  // Closes the help window the Help button may have opened before the dialog ends.
  WinHelp(dialog, context->help_file.c_str(), HELP_QUIT, 0);
  EndDialog(dialog, IDOK);
}

}  // namespace

// Tries decimal first. A text that parses to its end is judged only as a number: "1600" gives
// 1600, while "0" and "65536" fail without a service lookup. Anything else, such as "12a" or
// "sqlsrv", goes to the service lookup, and a service port of 0 is refused. Empty text fails at
// once.
bool ParsePortOrService(const std::string& text, uint16_t* port) {
  if (text.empty()) return false;
  char* end = nullptr;
  long value = std::strtol(text.c_str(), &end, 10);
  if (end != text.c_str() && *end == '\0') {
    if (value < 1 || value > 65535) return false;
    *port = static_cast<uint16_t>(value);
    return true;
  }
  uint16_t service = 0;
  if (!ToolServicePort(text, &service) || service == 0) return false;
  *port = service;
  return true;
}

DlgResult AdvancedDlgProc(DlgHwnd dialog, uint32_t message, DlgWParam wparam, DlgLParam lparam) {
  switch (message) {
    case WM_INITDIALOG:
      InitDialog(dialog, lparam);
      return 1;
    case kMsgTakeServer: {
      // The port field keeps what the user typed: only the server text is
      // taken over.
      ServiceSettings& s = *ContextOf(dialog)->settings;
      // Copies even an empty or unresolved name; nothing is validated until OK.
      std::snprintf(s.svc_server, sizeof s.svc_server, "%s", ItemText(dialog, kAdvServer).c_str());
      return 1;
    }
    case WM_COMMAND: {
      int id = LOWORD(wparam);
      uint16_t code = HIWORD(wparam);
      if (id == kAdvServer) {
        // The server field refreshes OK only on losing focus, while every change in the port field
        // does.
        if (code == EN_KILLFOCUS) {
          PostMessage(dialog, kMsgTakeServer, 0, 0);
          RefreshOk(dialog);
        }
      } else if (id == kAdvPort) {
        if (code == EN_CHANGE) RefreshOk(dialog);
      } else if (id == IDOK) {
        OnOk(dialog);
      } else if (id == IDCANCEL) {
        WinHelp(dialog, ContextOf(dialog)->help_file.c_str(), HELP_QUIT, 0);
        EndDialog(dialog, IDCANCEL);
      } else if (id == kCfgHelp) {
        // Opens help context 12; every WM_COMMAND, handled or not, is reported as handled.
        WinHelp(dialog, ContextOf(dialog)->help_file.c_str(), HELP_CONTEXT, 12);
      }
      return 1;
    }
  }
  // Messages not handled return 0 so the default dialog processing takes them.
  return 0;
}
