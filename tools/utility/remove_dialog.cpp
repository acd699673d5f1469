/*
 * Lists this driver's data sources in the configured scope and removes the ones the user picks.
 * RemoveDlgProc keeps the UtilityContext it receives at creation in DWL_USER, then posts
 * kMsgStartWork so that FillList runs only after the dialog is shown. FillList runs discovery
 * first, and only then puts the installed names into the multi-select list. RefreshButtons brings
 * Remove, Select All and Deselect All into line with the selection after every fill and every
 * selection change. RemoveChosen asks for confirmation, removes the chosen names one at a time,
 * and then refills the list so that it shows what remains.
 */
#include "tools/utility/remove_dialog.h"

#include <string>
#include <vector>

#include "tools/shared/discovery/tcp_discovery.h"
#include "tools/shared/registration/dsn_store.h"
#include "tools/shared/registration/update_run.h"
#include "tools/shared/tool_messages.h"
#include "tools/shared/tool_status.h"
#include "tools/utility/config_dialog.h"
#include "tools/utility/utility_boxes.h"
#include "tools/utility/utility_context.h"

namespace {

// Negative results (LB_ERR) count as zero. Select All stays enabled only while some line is
// unselected. For example, with 3 lines and 1 chosen, all three buttons are on; with 3 of 3
// chosen, Select All is off; with an empty list, all three are off.
void RefreshButtons(DlgHwnd dialog) {
  DlgResult count = SendDlgItemMessage(dialog, kRmvList, LB_GETCOUNT, 0, 0);
  DlgResult chosen = SendDlgItemMessage(dialog, kRmvList, LB_GETSELCOUNT, 0, 0);
  if (count < 0) count = 0;
  if (chosen < 0) chosen = 0;
  EnableWindow(GetDlgItem(dialog, kRmvRemove), chosen > 0);
  EnableWindow(GetDlgItem(dialog, kRmvDeselectAll), chosen > 0);
  EnableWindow(GetDlgItem(dialog, kRmvSelectAll), chosen < count);
}

void FillList(DlgHwnd dialog) {
  UtilityContext* context = ContextOf(dialog);
  SendDlgItemMessage(dialog, kRmvList, LB_RESETCONTENT, 0, 0);
  ServerEntries servers;
  int32_t found = DiscoverDataSources(*context->env, &servers, *context->settings);
  // Names are listed only when discovery completed or found nothing. Any other status is shown to
  // the user, and the list stays empty.
  if (found != kCspDone && found != kCspNothingFound) {
    ShowDiscoveryFailure(dialog, kIdsCaption, found);
  } else {
    std::vector<std::string> names;
    PlatDsnScope scope = DsnScope(*context->settings);
    // A failed collection is reported, but any names the call left in `names` are still listed.
    if (!CollectDriverDataSources(*context->env, scope, &names)) {
      ShowDataSourceFileError(dialog, scope);
    }
    for (const std::string& name : names) {
      SendDlgItemMessage(dialog, kRmvList, LB_ADDSTRING, 0,
                         reinterpret_cast<DlgLParam>(name.c_str()));
    }
  }
  // This runs on every path, so the buttons match the list whether it was emptied or refilled.
  RefreshButtons(dialog);
}

std::vector<std::string> ChosenNames(DlgHwnd dialog) {
  std::vector<std::string> names;
  DlgResult chosen = SendDlgItemMessage(dialog, kRmvList, LB_GETSELCOUNT, 0, 0);
  // Zero, or LB_ERR from a list that is not multi-select, means nothing is chosen.
  if (chosen <= 0) return names;
  std::vector<int32_t> lines(static_cast<size_t>(chosen));
  DlgResult got = SendDlgItemMessage(dialog, kRmvList, LB_GETSELITEMS, lines.size(),
                                     reinterpret_cast<DlgLParam>(lines.data()));
  // The loop uses the count the box actually copied, which can be smaller than the count asked
  // for.
  for (DlgResult i = 0; i < got; ++i) {
    // Whole, however long: a name cut short would remove another one, or
    // none.
    DlgResult length = SendDlgItemMessage(dialog, kRmvList, LB_GETTEXTLEN, lines[i], 0);
    if (length < 0) continue;
    std::vector<char> name(static_cast<size_t>(length) + 1, '\0');
    // A name is kept only when the copied length equals the length reported just before. A line
    // whose text changed between the two calls is skipped rather than taken in part.
    if (DlgGetListText(dialog, kRmvList, lines[i], name.data(), static_cast<int>(name.size())) ==
        length)
      names.emplace_back(name.data(), static_cast<size_t>(length));
  }
  return names;
}

void RemoveChosen(DlgHwnd dialog) {
  UtilityContext* context = ContextOf(dialog);
  // Nothing is removed unless the user answers Yes.
  if (ShowCatalogMessage(dialog, kIdsRemoveScr, MB_YESNO | MB_ICONQUESTION) != IDYES) return;
  PlatDsnScope scope = DsnScope(*context->settings);
  for (const std::string& name : ChosenNames(dialog)) {
    if (!RemoveDataSource(scope, name)) {
      ShowCatalogMessage(dialog, kIdsRemoveErr, MB_ICONEXCLAMATION);
      // The first failure stops the loop, so later names stay installed; the refill below shows
      // them.
      break;
    }
  }
  // The list is refilled after a failure too, so it matches what is actually left.
  FillList(dialog);
}

}  // namespace

DlgResult RemoveDlgProc(DlgHwnd dialog, uint32_t message, DlgWParam wparam, DlgLParam lparam) {
  switch (message) {
    case WM_INITDIALOG:
      SetWindowLongPtr(dialog, DWL_USER, lparam);
      DlgCenterOverParent(dialog);
      // Posting instead of filling here lets the dialog appear before the slow discovery starts.
      PostMessage(dialog, kMsgStartWork, 0, 0);
      return 1;
    case kMsgStartWork:
      FillList(dialog);
      return 1;
    case WM_COMMAND:
      switch (LOWORD(wparam)) {
        case kRmvList:
          if (HIWORD(wparam) == LBN_SELCHANGE) RefreshButtons(dialog);
          break;
        case kRmvDeselectAll:
          SendDlgItemMessage(dialog, kRmvList, LB_SETSEL, 0, -1);
          RefreshButtons(dialog);
          break;
        case kRmvSelectAll:
          SendDlgItemMessage(dialog, kRmvList, LB_SETSEL, 1, -1);
          RefreshButtons(dialog);
          break;
        case kRmvRemove:
          RemoveChosen(dialog);
          break;
        case IDOK:
        case IDCANCEL:
          EndDialog(dialog, LOWORD(wparam));
          break;
        case kCfgHelp:
          WinHelp(dialog, ContextOf(dialog)->help_file.c_str(), HELP_CONTEXT, 8);
          break;
      }
      // Every command is reported as handled, unknown ids included.
      return 1;
  }
  return 0;
}
