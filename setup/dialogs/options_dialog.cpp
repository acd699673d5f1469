// Dialog 102: array fetch on or off, and the size of its buffer.
#include <cstdio>
#include <cstdlib>

#include "setup/dialogs/setup_dialogs.h"
#include "setup/number_checks.h"
#include "setup/setup_codes.h"

namespace {

// The range shown with the buffer size's message: 1 in the low word, 64 in
// the high one.
constexpr uint32_t kBufferSizeRange = 0x400001;

// Same lookup as the configure dialog's: valid only once WM_INITDIALOG has stored the pointer.
SetupContext* ContextOf(DlgHwnd dialog) {
  return reinterpret_cast<SetupContext*>(GetWindowLongPtr(dialog, DWL_USER));
}

bool ArrayFetchChecked(DlgHwnd dialog) {
  return IsDlgButtonChecked(dialog, kIdcArrayFetch) != 0;
}

void EnableBufferSizeField(DlgHwnd dialog) {
  EnableWindow(GetDlgItem(dialog, kIdcBufferSize), ArrayFetchChecked(dialog));
}

void EnableOptionsOk(DlgHwnd dialog) {
  // Only emptiness matters here, so a short buffer serves.
  char text[8];
  bool empty = GetDlgItemText(dialog, kIdcBufferSize, text, sizeof text) == 0;
  // OK is disabled only when array fetch is on and the size is empty; with fetch off an empty size
  // still allows OK, and the save then refuses it.
  EnableWindow(GetDlgItem(dialog, IDOK), !(ArrayFetchChecked(dialog) && empty));
}

void InitOptionsDialog(DlgHwnd dialog, SetupContext* context) {
  AttributeRecord* records = context->attributes;
  // strtoll gives 0 for text with no leading number, so "abc" unchecks the box and "1" checks it.
  bool on = std::strtoll(records[kAttrArrayFetchOn].value, nullptr, 10) != 0;
  CheckDlgButton(dialog, kIdcArrayFetch, on ? 1 : 0);
  EnableBufferSizeField(dialog);
  SetDlgItemText(dialog, kIdcBufferSize, records[kAttrArrayBufferSize].value);
  SendDlgItemMessage(dialog, kIdcBufferSize, EM_LIMITTEXT, records[kAttrArrayBufferSize].max_length,
                     0);
  EnableOptionsOk(dialog);
  CenterDialog(dialog);
}

// The size is checked whether or not array fetch is on.
uint32_t SaveOptionsDialog(DlgHwnd dialog, SetupContext* context) {
  char text[kAttrValueSize];
  GetDlgItemText(dialog, kIdcBufferSize, text, sizeof text);
  uint32_t size = 0;
  // On failure nothing is stored and the caller shows the message with the 1 to 64 range.
  if (!ValidateBufferSize(text, &size)) return kCfgInvalidNumber;
  char value[16];
  // The stored text is the parsed number in decimal, not the typed text.
  std::snprintf(value, sizeof value, "%lu", static_cast<unsigned long>(size));
  SetAttributeValue(&context->attributes[kAttrArrayBufferSize], value);
  // The box's state is saved as "1" or "0" after the size, so a bad size leaves both values as
  // they were.
  std::snprintf(value, sizeof value, "%d", ArrayFetchChecked(dialog) ? 1 : 0);
  SetAttributeValue(&context->attributes[kAttrArrayFetchOn], value);
  return kCfgDone;
}

void OptionsDlgCommand(DlgHwnd dialog, int id, uint16_t notification) {
  SetupContext* context = ContextOf(dialog);
  switch (id) {
    case kIdcArrayFetch:
      // Toggling the box enables or disables the size field and checks again whether OK may be
      // pressed.
      EnableBufferSizeField(dialog);
      EnableOptionsOk(dialog);
      return;
    case kIdcBufferSize:
      if (notification == EN_CHANGE) EnableOptionsOk(dialog);
      return;
    case IDOK: {
      uint32_t code = SaveOptionsDialog(dialog, context);
      if (code == kCfgDone) {
        EndDialog(dialog, kCfgDone);
      } else {
        // The message names the size field and the range, and the field gets focus with its text
        // selected for retyping.
        ShowConfigMessage(context->instance, dialog, code, nullptr, kIdcBufferSize,
                          kBufferSizeRange);
      }
      return;
    }
    case IDCANCEL:
      EndDialog(dialog, kCfgCancelled);
      return;
    case kIdcOptionsHelp:
      // Help topic 3 of the context's help file.
      WinHelp(dialog, context->help_file, HELP_CONTEXT, 3);
      return;
  }
}

}  // namespace

DlgResult OptionsDlgProc(DlgHwnd dialog, uint32_t message, DlgWParam wparam, DlgLParam lparam) {
  switch (message) {
    case WM_INITDIALOG:
      // Stored before InitOptionsDialog, which reads the context back through ContextOf.
      SetWindowLongPtr(dialog, DWL_USER, lparam);
      InitOptionsDialog(dialog, ContextOf(dialog));
      return 1;
    case WM_COMMAND:
      OptionsDlgCommand(dialog, LOWORD(wparam), HIWORD(wparam));
      return 1;
  }
  return 0;
}

uint32_t RunOptionsDialog(DlgHwnd dialog, SetupContext* context) {
  // The configure dialog is the parent, so this box opens over it; -1 again maps to kCfgNoDialog.
  DlgResult result = DialogBoxIndirectParam(DlgFindInTable(&kSetupTemplates, 102), dialog,
                                            OptionsDlgProc, reinterpret_cast<DlgLParam>(context));
  return result == -1 ? kCfgNoDialog : static_cast<uint32_t>(result);
}
