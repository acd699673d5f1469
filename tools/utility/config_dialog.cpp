/*
 * Runs the main configuration dialog over the settings in a UtilityContext. Checkbox and radio
 * clicks write straight into those settings, and the hours field reaches update_every_x_hour_sec
 * only when OK saves. RefreshEnabling derives the controls' states from enable_auto_update and
 * update_always, and RefreshButtons disables the action buttons and OK while the hours are needed
 * but empty. The advanced dialog edits a copy of context and settings that is taken back only when
 * it ends with 1; Update now runs the update and then reloads just the stored server list. OK
 * writes the settings and keeps the dialog open if that fails.
 */
#include "tools/utility/config_dialog.h"

#include <cstdio>
#include <cstdlib>

#include "common/files/res_dll.h"
#include "tools/shared/registration/update_run.h"
#include "tools/shared/tool_messages.h"
#include "tools/utility/advanced_dialog.h"
#include "tools/utility/remove_dialog.h"
#include "tools/utility/report_dialog.h"
#include "tools/utility/utility_boxes.h"
#include "tools/utility/utility_context.h"

namespace {

// The hours field counts only while it chooses the period.
bool HoursInUse(const ServiceSettings& s) {
  // E.g. automatic update on with update_always 0 means "every N hours", so the field matters;
  // automatic update off, or on at every start, makes it ignored.
  return s.enable_auto_update != 0 && s.update_always == 0;
}

// Nothing may run while the period it would need is missing.
void RefreshButtons(DlgHwnd dialog) {
  // Only emptiness blocks here; a text such as "0" or "abc" leaves the buttons enabled and is
  // refused later by ValidateHours.
  bool blocked = HoursInUse(*ContextOf(dialog)->settings) &&
                 GetWindowTextLength(GetDlgItem(dialog, kCfgHours)) == 0;
  // The enumerators are cast to int so the braced list deduces one element type together with
  // IDOK.
  for (int id : {static_cast<int>(kCfgUpdateNow), static_cast<int>(kCfgRemove),
                 static_cast<int>(kCfgReport), IDOK}) {
    EnableWindow(GetDlgItem(dialog, id), !blocked);
  }
}

void RefreshEnabling(DlgHwnd dialog) {
  const ServiceSettings& s = *ContextOf(dialog)->settings;
  bool automatic = s.enable_auto_update != 0;
  EnableWindow(GetDlgItem(dialog, kCfgEveryStart), automatic);
  EnableWindow(GetDlgItem(dialog, kCfgEveryHours), automatic);
  EnableWindow(GetDlgItem(dialog, kCfgHours), HoursInUse(s));
  // The control after the hours field in window order is taken by position and follows automatic
  // update alone, not HoursInUse.
  EnableWindow(GetWindow(GetDlgItem(dialog, kCfgHours), GW_HWNDNEXT), automatic);
  RefreshButtons(dialog);
}

// Shows the range message when the hours are needed and wrong.
bool ValidateHours(DlgHwnd dialog, long* hours) {
  // Returns true without setting *hours when the field is unused, so callers may read hours only
  // under HoursInUse, as the IDOK branch does.
  if (!HoursInUse(*ContextOf(dialog)->settings)) return true;
  char text[16];
  // 16 bytes take up to 15 characters, more than the 3 InitDialog allows.
  GetDlgItemText(dialog, kCfgHours, text, sizeof text);
  if (ParseHours(text, hours)) return true;
  // The message is filled in with the range bounds, 1 and 744.
  ShowCatalogMessageRange(dialog, kIdsUpdateEveryXHourErr, MB_ICONEXCLAMATION, kHoursMin,
                          kHoursMax);
  FocusControl(dialog, kCfgHours);
  return false;
}

void InitDialog(DlgHwnd dialog, DlgLParam param) {
  SetWindowLongPtr(dialog, DWL_USER, param);
  UtilityContext* context = ContextOf(dialog);
  const ServiceSettings& s = *context->settings;
  DlgCenterOverParent(dialog);
  CheckDlgButton(dialog, kCfgSystemDsn, s.system_dsn != 0 ? BST_CHECKED : BST_UNCHECKED);
  CheckDlgButton(dialog, kCfgAutoUpdate, s.enable_auto_update != 0 ? BST_CHECKED : BST_UNCHECKED);
  CheckRadioButton(dialog, kCfgEveryStart, kCfgEveryHours,
                   s.update_always != 0 ? kCfgEveryStart : kCfgEveryHours);
  char hours[24];
  // Stored seconds are shown as whole hours, e.g. 43200 shows 12; a remainder under an hour is
  // dropped by the integer division.
  std::snprintf(hours, sizeof hours, "%ld", static_cast<long>(s.update_every_x_hour_sec / 3600));
  SetDlgItemText(dialog, kCfgHours, hours);
  // Three digits are enough for kHoursMax, 744.
  SendDlgItemMessage(dialog, kCfgHours, EM_LIMITTEXT, 3, 0);
  RefreshEnabling(dialog);
}

void CloseHelp(DlgHwnd dialog) {
  WinHelp(dialog, ContextOf(dialog)->help_file.c_str(), HELP_QUIT, 0);
}

void OnCommand(DlgHwnd dialog, int id, uint16_t code) {
  UtilityContext* context = ContextOf(dialog);
  ServiceSettings& s = *context->settings;
  auto checked = [dialog](int control) { return IsDlgButtonChecked(dialog, control) != 0; };
  if (id == kCfgHours) {
    if (code == EN_CHANGE) RefreshButtons(dialog);
    return;
  }
  // Past this point only clicks act; other button notifications are ignored.
  if (code != BN_CLICKED) return;
  long hours = 0;
  switch (id) {
    case kCfgSystemDsn:
      s.system_dsn = checked(kCfgSystemDsn) ? 1 : 0;
      break;
    case kCfgAutoUpdate:
      s.enable_auto_update = checked(kCfgAutoUpdate) ? 1 : 0;
      RefreshEnabling(dialog);
      break;
    case kCfgEveryStart:
      s.update_always = checked(kCfgEveryStart) ? 1 : 0;
      RefreshEnabling(dialog);
      break;
    case kCfgEveryHours:
      // Checking "every N hours" clears update_always; focus moves to the hours so the user can
      // type them.
      s.update_always = checked(kCfgEveryHours) ? 0 : 1;
      RefreshEnabling(dialog);
      FocusControl(dialog, kCfgHours);
      break;
    case kCfgAdvanced: {
      // The advanced dialog works on a copy of both context and settings. Its kMsgTakeServer
      // writes the server into the copy as soon as the field loses focus, so a cancel or refused
      // OK still leaves s unchanged.
      ServiceSettings copy = s;
      UtilityContext advanced = *context;
      advanced.settings = &copy;
      // Only a result of 1, IDOK, takes the copy back.
      if (DialogBoxParam(ResDllHandle(), "VCCCONFIG2", dialog, AdvancedDlgProc,
                         reinterpret_cast<DlgLParam>(&advanced)) == 1) {
        s = copy;
      }
      break;
    }
    case kCfgUpdateNow:
      // These three buttons do not use hours; validating only stops them while the hours field
      // holds a bad value.
      if (!ValidateHours(dialog, &hours)) break;
      // The update gets the settings as they stand in the dialog, unsaved edits included.
      UpdateDataSourcesNow(dialog, kIdsCaption, *context->env, s);
      {
        // The update saved the servers it found; only they are taken over.
        ServiceSettings stored;
        // A fresh object read from the store; only its server list is kept, so the user's other
        // unsaved edits survive.
        ReadServiceSettings(*context->env, &stored);
        std::snprintf(s.server_list, sizeof s.server_list, "%s", stored.server_list);
      }
      break;
    case kCfgRemove:
      if (!ValidateHours(dialog, &hours)) break;
      DialogBoxParam(ResDllHandle(), "VCCREMOVE", dialog, RemoveDlgProc,
                     reinterpret_cast<DlgLParam>(context));
      break;
    case kCfgReport:
      if (!ValidateHours(dialog, &hours)) break;
      RunReportDialog(dialog, context);
      break;
    case IDOK:
      if (!ValidateHours(dialog, &hours)) break;
      // Hours become seconds, e.g. 744 gives 2678400; when the field is unused, the earlier stored
      // value is kept.
      if (HoursInUse(s)) s.update_every_x_hour_sec = static_cast<int32_t>(hours * 3600);
      // A write that fails keeps the dialog open: the user may try again
      // or cancel, knowing the settings were not saved.
      if (WriteServiceSettings(*context->env, s) != 0) {
        ShowCatalogMessage(dialog, kIdsWriteErr, MB_ICONEXCLAMATION);
        break;
      }
      // Help is closed only when the dialog really ends, both here and on cancel.
      CloseHelp(dialog);
      EndDialog(dialog, IDOK);
      break;
    case IDCANCEL:
      CloseHelp(dialog);
      EndDialog(dialog, IDCANCEL);
      break;
    case kCfgHelp:
      // The Help button opens the help finder rather than a single topic.
      WinHelp(dialog, context->help_file.c_str(), HELP_FINDER, 0);
      break;
  }
}

}  // namespace

// strtol skips leading blanks and takes a sign, so " 12" gives 12 and "-3" parses but fails the
// range; "12a" fails because end stops at the letter. A null or empty text is refused before
// parsing.
bool ParseHours(const char* text, long* hours) {
  if (text == nullptr || text[0] == '\0') return false;
  char* end = nullptr;
  long value = std::strtol(text, &end, 10);
  if (end == text || *end != '\0' || value < kHoursMin || value > kHoursMax) return false;
  *hours = value;
  return true;
}

DlgResult ConfigDlgProc(DlgHwnd dialog, uint32_t message, DlgWParam wparam, DlgLParam lparam) {
  switch (message) {
    case WM_INITDIALOG:
      InitDialog(dialog, lparam);
      return 1;
    case WM_COMMAND:
      // Every command is reported as handled, whatever OnCommand did with it.
      OnCommand(dialog, LOWORD(wparam), HIWORD(wparam));
      return 1;
  }
  return 0;
}
